/*
 * Counts requests and database calls and renders the totals in the Prometheus text format.
 * RequestMetrics keeps the numbers, by route and status for requests, and MeteredStorage wraps
 * another storage to add the time and failures of its calls. Updates are relaxed atomic additions
 * without a lock, so output made under load may mix slightly different moments. For output,
 * RequestMetrics::write() passes each family to MetricsText, which appends to one text; a family's
 * header must come before its samples.
 */
#include "metrics.h"

#include <cmath>
#include <cstdio>

namespace korvane::web {

// The bounds must ascend, because observe() stops at the first that fits. One bucket more than
// there are bounds takes the values above the last. Its size is read from bounds_, as upperBounds
// has been moved from, so bounds_ must be declared before buckets_ in the class.
Histogram::Histogram(std::vector<double> upperBounds)
    : bounds_(std::move(upperBounds)), buckets_(new std::atomic<std::uint64_t>[bounds_.size() + 1]) {
    for (std::size_t i = 0; i <= bounds_.size(); ++i) buckets_[i] = 0;
}

void Histogram::observe(double seconds) {
    // Finds the first bound not below the value. With kRequestBuckets, 0.0003 passes 0.0001 and
    // 0.00025 and lands at index 2, under 0.0005; a value equal to a bound stays in that bucket,
    // and 3.0 ends at index 12, past all bounds.
    std::size_t i = 0;
    while (i < bounds_.size() && seconds > bounds_[i]) ++i;
    // Only this one bucket is raised; read() does the adding up. The sum follows as a separate
    // step, so a reader in between can see the one without the other.
    buckets_[i].fetch_add(1, std::memory_order_relaxed);
    sum_.fetch_add(seconds, std::memory_order_relaxed);
}

// Turns separate counts into running totals, as the output format wants them: 2, 0, 3 becomes 2,
// 2, 5. The last entry is therefore the number of observations.
std::pair<std::vector<std::uint64_t>, double> Histogram::read() const {
    std::vector<std::uint64_t> cumulative;
    std::uint64_t running = 0;
    for (std::size_t i = 0; i <= bounds_.size(); ++i) {
        running += buckets_[i].load(std::memory_order_relaxed);
        cumulative.push_back(running);
    }
    return {std::move(cumulative), sum_.load(std::memory_order_relaxed)};
}

namespace {

// Whole numbers below 1e15 are printed in full, since nine significant digits would turn a count
// of 12345678901 into 1.23456789e+10. Fractions such as 0.00025 take the second form.
std::string number(double value) {
    char buffer[32];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

// Upper bounds in seconds, from 0.1 ms to 1 s, shared by the route histograms and the database
// one.
const std::vector<double> kRequestBuckets = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                             0.01,   0.025,   0.05,   0.1,   0.25,   1.0};

}  // namespace

// The help text is written unescaped, so it must not contain a line break or a backslash.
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

// Writes nothing at all when there are no labels. The extra one, used for a bucket's bound, comes
// last and saves copying the label list for every bucket.
void MetricsText::labels(const Labels& labels, const std::pair<std::string, std::string>* extra) {
    if (labels.empty() && !extra) return;
    text_ += '{';
    bool first = true;
    const auto one = [&](const std::pair<std::string, std::string>& l) {
        if (!first) text_ += ',';
        first = false;
        text_ += l.first;
        text_ += "=\"";
        for (char c : l.second) {
            // Backslash and quote get a backslash in front, while a line break is replaced by two
            // characters; left raw, it would end the sample line early.
            if (c == '\\' || c == '"') text_ += '\\';
            if (c == '\n') {
                text_ += "\\n";
                continue;
            }
            text_ += c;
        }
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

void MetricsText::histogram(std::string_view name, const Labels& l, const Histogram& h) {
    // Buckets, sum and count all come from this one read, so the "+Inf" bucket and the _count
    // sample always agree.
    const auto [cumulative, sum] = h.read();
    for (std::size_t i = 0; i < cumulative.size(); ++i) {
        const std::pair<std::string, std::string> le{
            "le", i < h.bounds().size() ? number(h.bounds()[i]) : std::string("+Inf")};
        text_ += name;
        text_ += "_bucket";
        labels(l, &le);
        text_ += ' ';
        text_ += number(static_cast<double>(cumulative[i]));
        text_ += '\n';
    }
    sample(std::string(name) + "_sum", l, sum);
    sample(std::string(name) + "_count", l, static_cast<double>(cumulative.back()));
}

RequestMetrics::RequestMetrics() : database_(kRequestBuckets) {
    // Each histogram sits behind a pointer because its atomics cannot be moved when the vector
    // grows.
    for (std::size_t i = 0; i < kMetricRoutes.size(); ++i)
        durations_.push_back(std::make_unique<Histogram>(kRequestBuckets));
}

// The route is an index into kMetricRoutes and is used unchecked, so it must be below that array's
// size.
void RequestMetrics::record(std::size_t route, int status, double seconds) {
    std::size_t slot = kMetricStatuses.size() - 1;  // "other"
    // The loop leaves out the last entry, so a status that matches none of the others stays in the
    // "other" slot.
    for (std::size_t i = 0; i + 1 < kMetricStatuses.size(); ++i)
        if (kMetricStatuses[i] == status) slot = i;
    counts_[route][slot].fetch_add(1, std::memory_order_relaxed);
    durations_[route]->observe(seconds);
}

void RequestMetrics::write(MetricsText& out) const {
    out.family("korvane_web_requests_total", "counter", "Requests answered, by route and status.");
    for (std::size_t r = 0; r < kMetricRoutes.size(); ++r)
        for (std::size_t s = 0; s < kMetricStatuses.size(); ++s) {
            const std::uint64_t n = counts_[r][s].load(std::memory_order_relaxed);
            if (n == 0) continue;  // only the pairs that happened
            // A zero in kMetricStatuses stands for no real status and is shown as "other".
            out.sample("korvane_web_requests_total",
                       {{"route", std::string(kMetricRoutes[r])},
                        {"status", kMetricStatuses[s] ? std::to_string(kMetricStatuses[s]) : "other"}},
                       static_cast<double>(n));
        }
    out.family("korvane_web_request_duration_seconds", "histogram",
               "Time from a request read to its reply made, by route.");
    for (std::size_t r = 0; r < kMetricRoutes.size(); ++r) {
        // The last running total is the number of observations, so a route without requests is
        // left out.
        if (durations_[r]->read().first.back() == 0) continue;
        out.histogram("korvane_web_request_duration_seconds", {{"route", std::string(kMetricRoutes[r])}},
                      *durations_[r]);
    }
    out.family("korvane_web_database_duration_seconds", "histogram", "Time each call to the database took.");
    out.histogram("korvane_web_database_duration_seconds", {}, database_);
    out.family("korvane_web_database_errors_total", "counter", "Calls to the database that failed.");
    out.sample("korvane_web_database_errors_total", {}, static_cast<double>(databaseErrors_.load()));
}

// Runs the call and lets the destructor of observe record its time, on a normal return and on an
// exception alike. The failed flag is cleared only after the call has returned, so a call that
// throws is also counted as an error. The definition must stay above its uses, which need the
// deduced return type.
template <class Call>
auto MeteredStorage::timed(Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    struct Observe {
        RequestMetrics& metrics;
        std::chrono::steady_clock::time_point start;
        bool failed = true;
        ~Observe() {
            metrics.database().observe(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (failed) metrics.databaseError();
        }
    } observe{metrics_, start};
    // A void result cannot be kept in a variable, so such calls need a branch of their own.
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        observe.failed = false;
    } else {
        auto result = call();
        observe.failed = false;
        return result;
    }
}

std::optional<PlayerRecord> MeteredStorage::findPlayer(std::string_view id) {
    return timed([&] { return inner_.findPlayer(id); });
}
std::vector<std::optional<PlayerRecord>> MeteredStorage::findPlayers(const std::vector<std::string>& ids) {
    return timed([&] { return inner_.findPlayers(ids); });
}
void MeteredStorage::addKills(std::string_view id, std::string_view name, int kills, int month) {
    timed([&] { inner_.addKills(id, name, kills, month); });
}
// False is an ordinary answer here and not an error; only an exception raises the error count.
bool MeteredStorage::setFlag(std::string_view id, int flag) {
    return timed([&] { return inner_.setFlag(id, flag); });
}
JoinResult MeteredStorage::joinPlayers(std::string_view oldId, std::string_view newId, std::string_view name) {
    return timed([&] { return inner_.joinPlayers(oldId, newId, name); });
}
std::vector<RankedPlayer> MeteredStorage::topAllTime(int limit) {
    return timed([&] { return inner_.topAllTime(limit); });
}
std::vector<RankedPlayer> MeteredStorage::topMonthly(int month, int limit) {
    return timed([&] { return inner_.topMonthly(month, limit); });
}
int MeteredStorage::addServer(const ServerRegistration& server, const SecretHash& secret, std::optional<int> id,
                              std::int64_t nowMs) {
    return timed([&] { return inner_.addServer(server, secret, id, nowMs); });
}
bool MeteredStorage::removeServer(int id) {
    return timed([&] { return inner_.removeServer(id); });
}
std::vector<ServerRecord> MeteredStorage::servers() {
    return timed([&] { return inner_.servers(); });
}
std::optional<ServerCredentials> MeteredStorage::serverCredentials(int id) {
    return timed([&] { return inner_.serverCredentials(id); });
}
bool MeteredStorage::recordPulse(int id, int status, int players, std::int64_t nowMs) {
    return timed([&] { return inner_.recordPulse(id, status, players, nowMs); });
}
std::vector<ServerRecord> MeteredStorage::listedServers(int version, std::int64_t sinceMs) {
    return timed([&] { return inner_.listedServers(version, sinceMs); });
}
// Not timed: a check of an in-memory counter (or a pragma), asked on every list request.
std::uint64_t MeteredStorage::outsideChangeCount() { return inner_.outsideChangeCount(); }
// Timed into the same unlabelled histogram as the other calls, so the output cannot tell which
// method a slow call came from.
Bytes MeteredStorage::serviceKey(std::string_view name) {
    return timed([&] { return inner_.serviceKey(name); });
}

}  // namespace korvane::web
