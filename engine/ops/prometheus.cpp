/*
 * Counts observations into buckets with relaxed atomics and writes metrics out as text. A
 * Histogram is filled by observe() and copied by snapshot() without a lock; MetricsText turns that
 * copy, and plain values, into lines appended to one growing string. Callers must write family()
 * before its samples, since nothing here checks the order.
 */
#include "engine/ops/prometheus.h"

#include <cmath>
#include <cstdio>

namespace engine::ops {

Histogram::Histogram(std::vector<double> upperBounds)
    : bounds_(std::move(upperBounds)), buckets_(new std::atomic<std::uint64_t>[bounds_.size() + 1]) {
    for (std::size_t i = 0; i <= bounds_.size(); ++i) buckets_[i] = 0;
}

void Histogram::observe(double value) {
    // Bounds are inclusive: with bounds 1 and 5, a value of 5 lands in the second bucket and 7 in
    // the last, unbounded one.
    std::size_t i = 0;
    while (i < bounds_.size() && value > bounds_[i]) ++i;
    buckets_[i].fetch_add(1, std::memory_order_relaxed);
    sum_.fetch_add(value, std::memory_order_relaxed);
}

// Bucket counts 2, 1, 3 become 2, 3, 6. An observe() running meanwhile may show in the buckets and
// not yet in the sum, or the reverse.
Histogram::Snapshot Histogram::snapshot() const {
    Snapshot s;
    s.bounds = bounds_;
    std::uint64_t running = 0;
    for (std::size_t i = 0; i <= bounds_.size(); ++i) {
        running += buckets_[i].load(std::memory_order_relaxed);
        s.cumulative.push_back(running);
    }
    s.sum = sum_.load(std::memory_order_relaxed);
    return s;
}

namespace {

std::string number(double value) {
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    if (std::isnan(value)) return "NaN";
    char buffer[32];
    // Whole numbers print in full, as 12345678901 would lose digits in the form 1.23456789e+10.
    // The limit keeps the text well inside the buffer.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

// A label value with backslash, quote and line feed escaped, as the format requires.
void appendEscaped(std::string& out, std::string_view value) {
    for (char c : value) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
}

}  // namespace

void MetricsText::family(std::string_view name, std::string_view type, std::string_view help) {
    text_ += "# HELP ";
    text_ += name;
    text_ += ' ';
    text_ += help;
    text_ += "\n# TYPE ";
    text_ += name;
    text_ += ' ';
    text_ += type;
    text_ += '\n';
}

// extra goes after the caller's labels, which lets histogram() add le without copying them.
void MetricsText::labels(const Labels& labels, const std::pair<std::string, std::string>* extra) {
    if (labels.empty() && !extra) return;
    text_ += '{';
    bool first = true;
    const auto one = [&](const std::pair<std::string, std::string>& l) {
        if (!first) text_ += ',';
        first = false;
        text_ += l.first;
        text_ += "=\"";
        appendEscaped(text_, l.second);
        text_ += '"';
    };
    for (const auto& l : labels) one(l);
    if (extra) one(*extra);
    text_ += '}';
}

void MetricsText::sample(std::string_view name, const Labels& l, double value) {
    text_ += name;
    labels(l, nullptr);
    text_ += ' ';
    text_ += number(value);
    text_ += '\n';
}

void MetricsText::histogram(std::string_view name, const Labels& l, const Histogram::Snapshot& h) {
    const std::string bucket = std::string(name) + "_bucket";
    for (std::size_t i = 0; i < h.cumulative.size(); ++i) {
        const std::pair<std::string, std::string> le{
            "le", i < h.bounds.size() ? number(h.bounds[i]) : std::string("+Inf")};
        text_ += bucket;
        labels(l, &le);
        text_ += ' ';
        text_ += number(static_cast<double>(h.cumulative[i]));
        text_ += '\n';
    }
    sample(std::string(name) + "_sum", l, h.sum);
    // The count reuses the last running total, so it always equals the +Inf bucket; an empty
    // snapshot gives 0.
    sample(std::string(name) + "_count", l, h.cumulative.empty() ? 0.0 : static_cast<double>(h.cumulative.back()));
}

}  // namespace engine::ops
