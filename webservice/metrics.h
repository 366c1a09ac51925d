// The service's metrics in Prometheus' text format: requests by route and status, their
// handling time, the time spent in the database, and a storage wrapper that measures it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage.h"

namespace korvane::web {

using Labels = std::vector<std::pair<std::string, std::string>>;

// Fixed buckets, filled from any thread.
class Histogram {
public:
    explicit Histogram(std::vector<double> upperBounds);
    void observe(double seconds);
    // Cumulative counts, one per bound and a last one for +Inf, and the sum.
    std::pair<std::vector<std::uint64_t>, double> read() const;
    const std::vector<double>& bounds() const { return bounds_; }

private:
    std::vector<double> bounds_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> buckets_;
    std::atomic<double> sum_{0};
};

// One scrape's text.
class MetricsText {
public:
    void family(std::string_view name, std::string_view type, std::string_view help);
    void sample(std::string_view name, const Labels& labels, double value);
    void histogram(std::string_view name, const Labels& labels, const Histogram& h);
    std::string take() { return std::move(text_); }

private:
    void labels(const Labels& labels, const std::pair<std::string, std::string>* extra);
    std::string text_;
};

inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// The routes metrics are kept for: a fixed set, so no request can add a series.
inline constexpr std::array<std::string_view, 15> kMetricRoutes = {
    "/getid.php",        "/updateacc.php",      "/getfullrank.php",
    "/setflag.php",      "/index.php",          "/post.php",
    "/getplayersdata.php", "/masterserver.php?action=pulse", "/masterserver.php?action=get",
    "/masterserver.php", "/health",             "/stats",
    "/metrics",          "/",                   "other"};
inline constexpr std::array<int, 10> kMetricStatuses = {200, 400, 401, 403, 404, 405, 413, 500, 503, 0};

class RequestMetrics {
public:
    RequestMetrics();
    // `route` indexes kMetricRoutes.
    void record(std::size_t route, int status, double seconds);
    void write(MetricsText& out) const;
    Histogram& database() { return database_; }
    void databaseError() { ++databaseErrors_; }

private:
    std::array<std::array<std::atomic<std::uint64_t>, kMetricStatuses.size()>, kMetricRoutes.size()> counts_{};
    std::vector<std::unique_ptr<Histogram>> durations_;  // one per route
    Histogram database_;
    std::atomic<std::uint64_t> databaseErrors_{0};
};

// Every call to the wrapped storage, timed into RequestMetrics::database().
class MeteredStorage final : public Storage {
public:
    MeteredStorage(Storage& inner, RequestMetrics& metrics) : inner_(inner), metrics_(metrics) {}

    std::optional<PlayerRecord> findPlayer(std::string_view id) override;
    std::vector<std::optional<PlayerRecord>> findPlayers(const std::vector<std::string>& ids) override;
    void addKills(std::string_view id, std::string_view name, int kills, int month) override;
    bool setFlag(std::string_view id, int flag) override;
    JoinResult joinPlayers(std::string_view oldId, std::string_view newId, std::string_view name) override;
    std::vector<RankedPlayer> topAllTime(int limit) override;
    std::vector<RankedPlayer> topMonthly(int month, int limit) override;
    int addServer(const ServerRegistration& server, const SecretHash& secret, std::optional<int> id,
                  std::int64_t nowMs) override;
    bool removeServer(int id) override;
    std::vector<ServerRecord> servers() override;
    std::optional<ServerCredentials> serverCredentials(int id) override;
    bool recordPulse(int id, int status, int players, std::int64_t nowMs) override;
    std::vector<ServerRecord> listedServers(int version, std::int64_t sinceMs) override;
    std::uint64_t outsideChangeCount() override;
    Bytes serviceKey(std::string_view name) override;

private:
    template <class Call>
    auto timed(Call&& call);
    Storage& inner_;
    RequestMetrics& metrics_;
};

}  // namespace korvane::web
