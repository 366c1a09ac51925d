// The web service's endpoints, independent of the HTTP library: a request in, a status and
// a plain-text body out. Replies keep the exact texts the game reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "crypto.h"
#include "log.h"
#include "metrics.h"
#include "storage.h"

namespace korvane::web {

using Params = std::multimap<std::string, std::string>;

struct Request {
    std::string_view method;  // "GET" or "POST"
    std::string_view path;    // "/getid.php"
    const Params& params;     // query string and form fields, decoded
    std::string_view serverId;      // header X-Korvane-Server-Id, empty if absent
    std::string_view serverSecret;  // header X-Korvane-Server-Secret, empty if absent
    std::string_view remoteAddress;
};

struct Reply {
    int status = 200;
    std::string body;
    const char* contentType = "text/plain; charset=utf-8";
};

struct ServiceOptions {
    Clock clock = systemClock();
    Logger log;  // standard error with timestamps when empty
};

struct ServiceCounters {
    std::uint64_t requests = 0;
    std::uint64_t idsIssued = 0;
    std::uint64_t killPosts = 0;
    std::uint64_t pulses = 0;
    std::uint64_t malformed = 0;      // refused with 400 (or 413, 414, 415, 431)
    std::uint64_t unauthorised = 0;   // refused with 401 or 403
    std::uint64_t notFound = 0;       // 404 and 405
    std::uint64_t storageErrors = 0;  // 500
};

inline constexpr std::string_view kServerIdHeader = "X-Korvane-Server-Id";
inline constexpr std::string_view kServerSecretHeader = "X-Korvane-Server-Secret";
inline constexpr std::string_view kSuccess = "1succes";  // the text the game checks for
inline constexpr std::int64_t kListingWindowMs = 30'000;  // a server is listed this long after a pulse
inline constexpr int kTopRows = 10;
inline constexpr int kMaxKillsPerPost = 1000;
inline constexpr int kMaxFlag = 35;
inline constexpr std::size_t kMaxIdsPerRequest = 100;

class Service {
public:
    explicit Service(Storage& storage, ServiceOptions options = {});

    // Never throws: storage failures become a 500 and change nothing.
    Reply handle(const Request& request);
    // A request the HTTP layer could not read (a malformed form, an oversized header): counted
    // and logged like any other refusal.
    Reply refuseUnreadable(const Request& request, int status, std::string_view reason);

    ServiceCounters counters() const;
    const Logger& log() const { return log_; }

    struct Refusal;  // a refused request (service.cpp)

private:

    Reply dispatch(const Request& r);
    Reply getId(const Request& r);
    Reply updateAccount(const Request& r);
    Reply fullRank(const Request& r);
    Reply setFlag(const Request& r);
    Reply topPlayers(const Request& r);
    Reply postKills(const Request& r);
    Reply playersData(const Request& r);
    Reply masterServer(const Request& r);
    Reply pulse(const Request& r);
    Reply serverList(const Request& r);
    Reply health(const Request& r);
    Reply stats(const Request& r);
    Reply metrics(const Request& r);
    Reply page(const Request& r);

    // Checks the server headers; returns the server's id and what is stored for it.
    std::pair<int, ServerCredentials> authorise(const Request& r);
    Reply refuse(const Request& r, int status, std::string_view reason);
    void logLimited(std::string_view line);

    RequestMetrics metrics_;
    MeteredStorage metered_;
    Storage& storage_;  // metered_, so every call is timed
    Clock clock_;
    Logger log_;
    IdIssuer ids_;

    struct Counters {
        std::atomic<std::uint64_t> requests{0}, idsIssued{0}, killPosts{0}, pulses{0},
            malformed{0}, unauthorised{0}, notFound{0}, storageErrors{0};
    } counters_;

    // The server list is asked for far more often than it changes: each version's reply is
    // kept until a pulse or another process changes the servers, or a listed server ages out.
    struct CachedList {
        int version = 0;
        std::uint64_t pulseCount = 0;
        std::uint64_t outsideChanges = 0;
        std::int64_t validUntilMs = 0;
        std::string body;
    };
    std::mutex listMutex_;
    std::atomic<std::uint64_t> listCacheHits_{0}, listCacheMisses_{0};
    std::vector<CachedList> lists_;
    std::atomic<std::uint64_t> pulseCount_{0};

    // Refusals are logged at most a few per second so a flood cannot fill the disk.
    std::mutex logMutex_;
    std::int64_t logWindowStartMs_ = 0;
    int logLinesInWindow_ = 0;
    std::uint64_t logSuppressed_ = 0;
};

}  // namespace korvane::web
