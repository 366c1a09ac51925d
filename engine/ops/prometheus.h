#pragma once
// Prometheus' text exposition format, and a histogram that one thread fills while another
// reads it (the game loop observes frame times; the metrics endpoint's thread renders them).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::ops {

using Labels = std::vector<std::pair<std::string, std::string>>;

class Histogram {
public:
    // Upper bounds of the buckets, ascending; a last +Inf bucket is implied.
    explicit Histogram(std::vector<double> upperBounds);
    void observe(double value);

    struct Snapshot {
        std::vector<double> bounds;
        std::vector<std::uint64_t> cumulative;  // one per bound, then +Inf (= count)
        double sum = 0;
    };
    Snapshot snapshot() const;

private:
    std::vector<double> bounds_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> buckets_;  // not cumulative; bounds_ + 1
    std::atomic<double> sum_{0};
};

// Builds one scrape's text: a family's HELP and TYPE lines, then its samples.
class MetricsText {
public:
    void family(std::string_view name, std::string_view type, std::string_view help);
    void sample(std::string_view name, const Labels& labels, double value);
    void sample(std::string_view name, double value) { sample(name, {}, value); }
    // name_bucket{le=...}, name_sum and name_count.
    void histogram(std::string_view name, const Labels& labels, const Histogram::Snapshot& h);
    const std::string& text() const { return text_; }

private:
    void labels(const Labels& labels, const std::pair<std::string, std::string>* extra);
    std::string text_;
};

// The content type of the format, for the reply's header.
inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace engine::ops
