/*
 * Turns each web request into a call on storage and a short text reply. handle() passes the
 * request through a table of paths to one handler, which reads its parameters through the checking
 * helpers, calls storage_ and builds the body; a failed check leaves by exception and becomes a
 * refusal. Handlers share atomic counters, a small cache of server lists under listMutex_ and the
 * log limiter's window under logMutex_. A pulse moves a count that the cached lists are compared
 * with, so the next list request sees the change.
 */
#include "service.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <limits>

#include "page.h"
#include "text.h"

namespace korvane::web {

// A request that is refused: thrown by the checks below, turned into a 4xx by handle().
struct Service::Refusal {
    int status;
    // Sent to the client and written to the log, so it must hold nothing the client may not see.
    std::string reason;
};

namespace {

using Refusal = Service::Refusal;  // NOLINT: the checks below throw it

// Being noreturn, it lets callers use a value right after the check, and lets masterServer() end
// without a return.
[[noreturn]] void malformed(std::string reason) { throw Service::Refusal{400, std::move(reason)}; }

// A parameter that must appear exactly once.
std::string_view param(const Request& r, const char* name) {
    // The empty range is ruled out first, because std::next() may not step past the end of the
    // parameters. The result is a view, so it must not be kept beyond the request.
    const auto [first, last] = r.params.equal_range(name);
    if (first == last) malformed(std::string("missing ") + name);
    if (std::next(first) != last) malformed(std::string("repeated ") + name);
    return first->second;
}

// Several callers narrow the result to int, so the upper bound they pass must itself fit an int.
std::int64_t integerParam(const Request& r, const char* name, std::int64_t min, std::int64_t max) {
    const auto value = parseInteger(param(r, name), min, max);
    if (!value) malformed(std::string(name) + " is not a whole number from " + std::to_string(min) +
                          " to " + std::to_string(max));
    return *value;
}

std::string_view playerIdParam(const Request& r, const char* name) {
    const std::string_view id = param(r, name);
    if (!isValidPlayerId(id)) malformed(std::string(name) + " is not a player id");
    return id;
}

std::string nameParam(const Request& r, const char* name) {
    auto cleaned = cleanName(param(r, name));
    if (!cleaned) malformed(std::string(name) + " is not UTF-8");
    return std::move(*cleaned);
}

Reply ok(std::string body) { return Reply{200, std::move(body)}; }

}  // namespace

// storage_ is bound to the metering wrapper, so what the handlers ask of storage is measured; only
// the key is read from the bare storage. Members are initialised in the order the class declares
// them, so clock_ must be declared before log_, whose default is built from it.
Service::Service(Storage& storage, ServiceOptions options)
    : metered_(storage, metrics_),
      storage_(metered_),
      clock_(options.clock ? std::move(options.clock) : systemClock()),
      log_(options.log ? std::move(options.log) : stderrLogger(clock_)),
      ids_(storage.serviceKey("player_id_key")) {}

namespace {

// The route a request is counted under (an index of kMetricRoutes); unknown paths share one.
std::size_t metricRoute(const Request& r) {
    // The numbers 7, 8 and 9 are positions in kMetricRoutes and must move with it. A missing,
    // repeated or unknown action counts under 9. Nothing is refused here: this also runs for
    // requests already refused, outside the try block of handle().
    if (r.path == "/masterserver.php") {
        const auto [first, last] = r.params.equal_range("action");
        if (first != last && std::next(first) == last) {
            if (first->second == "pulse") return 7;
            if (first->second == "get") return 8;
        }
        return 9;
    }
    // Stops one short of the end, since the last entry is the shared one for unknown paths.
    // Made-up paths therefore cannot add routes to the metrics.
    for (std::size_t i = 0; i + 1 < kMetricRoutes.size(); ++i)
        if (kMetricRoutes[i] == r.path) return i;
    return kMetricRoutes.size() - 1;
}

}  // namespace

Reply Service::handle(const Request& r) {
    ++counters_.requests;
    const auto start = std::chrono::steady_clock::now();
    Reply reply;
    try {
        reply = dispatch(r);
    } catch (const Refusal& refusal) {
        reply = refuse(r, refusal.status, refusal.reason);
    } catch (const std::exception& e) {
        // The exception's text goes to the log only; the client gets a fixed sentence that tells
        // nothing about the database.
        ++counters_.storageErrors;
        logLimited("failed " + std::string(r.method) + " " + std::string(r.path) + ": " + e.what());
        reply = Reply{500, "error: the service could not complete the request"};
    }
    metrics_.record(metricRoute(r), reply.status,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return reply;
}

// For a request that is refused without going through dispatch(). It keeps the same books as
// handle(), so the totals still agree, and records a duration of 0 because no handler ran.
Reply Service::refuseUnreadable(const Request& r, int status, std::string_view reason) {
    ++counters_.requests;
    Reply reply = refuse(r, status, reason);
    metrics_.record(metricRoute(r), status, 0);
    return reply;
}

Reply Service::dispatch(const Request& r) {
    using Handler = Reply (Service::*)(const Request&);
    struct Route {
        std::string_view path;
        std::string_view method;
        Handler handler;
    };
    // Every endpoint, once: a new one is a line here and its handler.
    static constexpr Route routes[] = {
        {"/getid.php", "GET", &Service::getId},
        {"/updateacc.php", "POST", &Service::updateAccount},
        {"/getfullrank.php", "GET", &Service::fullRank},
        {"/setflag.php", "POST", &Service::setFlag},
        {"/index.php", "GET", &Service::topPlayers},
        {"/post.php", "POST", &Service::postKills},
        {"/getplayersdata.php", "GET", &Service::playersData},
        {"/masterserver.php", "GET", &Service::masterServer},
        {"/health", "GET", &Service::health},
        {"/stats", "GET", &Service::stats},
        {"/metrics", "GET", &Service::metrics},
        {"/", "GET", &Service::page},
    };
    // The first entry with the path decides. A path listed twice with different methods would
    // answer 405 for the second method, so each path may stand in the table once.
    for (const Route& route : routes) {
        if (route.path != r.path) continue;
        if (route.method != r.method) throw Refusal{405, "method not allowed"};
        return (this->*route.handler)(r);
    }
    throw Refusal{404, "no such endpoint"};
}

Reply Service::getId(const Request&) {
    ++counters_.idsIssued;
    return ok("1337," + ids_.issue());
}

// All checks come before the join, so a refused request changes no record. The new id needs only
// the right form, while the old one must also have been issued here.
Reply Service::updateAccount(const Request& r) {
    const std::string_view oldId = playerIdParam(r, "oid");
    const std::string_view newId = playerIdParam(r, "nid");
    const std::string name = nameParam(r, "name");
    // Only an id this service issued can be given away: those are unguessable, while a
    // sign-in id may be known to others, who could otherwise take over its kills.
    if (!ids_.issuedHere(oldId)) throw Refusal{403, "the old id was not issued by this service"};
    switch (storage_.joinPlayers(oldId, newId, name)) {
    case JoinResult::Joined:
        log_("joined a player id into another");
        return ok(std::string(kSuccess));
    // Repeating a join that already took place gets the same answer as the first time, so a client
    // that lost the reply can ask again. Only the first is logged.
    case JoinResult::AlreadyJoined:
        return ok(std::string(kSuccess));
    case JoinResult::OldUnknown:
        break;
    }
    throw Refusal{404, "the old id has no record"};
}

// A known player named Ann with 12 kills and flag 3 gives "Ann,12,3". An unknown id is a normal
// answer with status 200, not a 404.
Reply Service::fullRank(const Request& r) {
    const auto player = storage_.findPlayer(playerIdParam(r, "nick"));
    if (!player) return ok(",-1,0");  // -1: no record of this id
    return ok(player->name + "," + std::to_string(player->kills) + "," +
              std::to_string(player->flag));
}

Reply Service::setFlag(const Request& r) {
    const std::string_view id = playerIdParam(r, "id");
    const auto flag = static_cast<int>(integerParam(r, "flag", 0, kMaxFlag));
    // A flag is only put on an existing record; false from storage means there was none.
    if (!storage_.setFlag(id, flag)) throw Refusal{404, "no record of this player"};
    return ok(std::string(kSuccess));
}

Reply Service::topPlayers(const Request& r) {
    const auto type = integerParam(r, "type", 1, 2);
    const auto rows = type == 1 ? storage_.topMonthly(monthOf(clock_()), kTopRows)
                                : storage_.topAllTime(kTopRows);
    // The game always reads ten rows of "unused,name,kills"; rows past the last player are
    // sent with an empty name and kill count so they show as blank lines.
    std::string body;
    // Every row has the same number of commas, so the fields stay in step. With a single player
    // Ann on 5 kills the body starts "1,Ann,5,2,,,3,,".
    for (int k = 0; k < kTopRows; ++k) {
        if (k > 0) body += ',';
        body += std::to_string(k + 1);
        body += ',';
        if (k < static_cast<int>(rows.size())) {
            body += rows[static_cast<std::size_t>(k)].name;
            body += ',';
            body += std::to_string(rows[static_cast<std::size_t>(k)].kills);
        } else {
            body += ',';
        }
    }
    return ok(std::move(body));
}

Reply Service::postKills(const Request& r) {
    // Runs before the parameters are read, so a caller without valid credentials gets 401 or 403
    // whatever else it sent. The returned credentials are not needed here.
    authorise(r);
    const std::string_view id = playerIdParam(r, "id");
    const std::string name = nameParam(r, "name");
    const auto kills = static_cast<int>(integerParam(r, "kills", 1, kMaxKillsPerPost));
    // The month comes from the service's clock, not from the game server, so a server with a wrong
    // clock cannot post into another month.
    storage_.addKills(id, name, kills, monthOf(clock_()));
    ++counters_.killPosts;
    return ok(std::string(kSuccess));
}

Reply Service::playersData(const Request& r) {
    // One id, or ids each followed by ",".
    const std::string_view list = param(r, "info");
    std::vector<std::string> ids;
    std::size_t start = 0;
    // Running while start equals the size lets a trailing comma end the list cleanly. For "A,B,"
    // of size 4, start goes 0, 2, 4: the last piece is empty and skipped, then start becomes 5 and
    // the loop ends.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view id = list.substr(start, end - start);
        if (!id.empty()) {
            if (!isValidPlayerId(id)) malformed("info holds something that is not a player id");
            ids.emplace_back(id);
        }
        start = end + 1;
    }
    if (ids.empty()) malformed("info holds no id");
    // Repeated ids count each time they appear.
    if (ids.size() > kMaxIdsPerRequest)
        malformed("info holds more than " + std::to_string(kMaxIdsPerRequest) + " ids");
    // The loop below pairs players[i] with ids[i], so storage must return one entry per id, in the
    // same order, with an empty one for an unknown id.
    const auto players = storage_.findPlayers(ids);
    std::string body;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!players[i]) continue;  // unknown ids are left out; the game keeps what it had
        // Tests the body rather than i, so a skipped first id leaves no leading ";". If no id is
        // known the reply is an empty body with status 200.
        if (!body.empty()) body += ';';
        body += ids[i];
        body += ',';
        body += std::to_string(players[i]->kills);
        body += ',';
        body += std::to_string(players[i]->flag);
    }
    return ok(std::move(body));
}

Reply Service::masterServer(const Request& r) {
    const std::string_view action = param(r, "action");
    if (action == "pulse") return pulse(r);
    if (action == "get") return serverList(r);
    malformed("unknown action");
}

Reply Service::pulse(const Request& r) {
    const auto [id, server] = authorise(r);
    const auto claimed = parseInteger(param(r, "serverid"), 1, std::numeric_limits<int>::max());
    if (!claimed) malformed("serverid is not a server id");
    // The id proven by the credentials is the one used from here on; the parameter may only agree
    // with it.
    if (*claimed != id) throw Refusal{403, "serverid does not match the server's credentials"};
    const auto status = static_cast<int>(integerParam(r, "status", 1, 2));
    // The upper bound is the maximum stored for this server, so it cannot report more players than
    // it registered for.
    const auto players = static_cast<int>(integerParam(r, "players", 0, server.maxPlayers));
    const std::int64_t now = clock_();
    // The server was found by authorise(), but it can be removed before this write; it then gets
    // the answer an unknown server gets.
    if (!storage_.recordPulse(id, status, players, now))
        throw Refusal{403, "unknown server or wrong secret"};
    // Must follow the write. If the count moved first, a list read in between could be cached
    // without this pulse under the new count, and would go on being served.
    ++pulseCount_;
    ++counters_.pulses;
    // Judged from the state authorise() read before this pulse was stored. Pulses repeat, so only
    // changes are logged: a server whose last pulse has fallen out of the window is announced
    // again when it returns.
    const bool wasListed = server.status == 1 && server.lastPulseMs &&
                           now - *server.lastPulseMs <= kListingWindowMs;
    if (status == 1 && !wasListed) log_("server " + std::to_string(id) + " is up and joinable");
    if (status == 2 && server.status != 2)
        log_("server " + std::to_string(id) + " started its mission and leaves the list");
    return ok(std::string(kSuccess));
}

Reply Service::serverList(const Request& r) {
    // "adrs" carries the asking player's id; the list is the same for everyone.
    const auto version = static_cast<int>(
        integerParam(r, "version", 0, std::numeric_limits<int>::max()));
    // Read the change marks before the servers, so a change in between drops the entry.
    const std::uint64_t pulses = pulseCount_.load();
    // pulseCount_ only knows pulses taken by this object; this count covers changes from outside.
    // With PostgreSQL it moves on every call while the listener is not connected, so no cached
    // entry matches then.
    const std::uint64_t outside = storage_.outsideChangeCount();
    const std::int64_t now = clock_();
    {
        // The lock is not held during the database read below. Two requests may therefore both
        // miss and both query, which costs a query but leaves one entry per version.
        std::lock_guard lock(listMutex_);
        for (const CachedList& c : lists_)
            if (c.version == version && c.pulseCount == pulses && c.outsideChanges == outside &&
                now <= c.validUntilMs) {
                ++listCacheHits_;
                return ok(c.body);
            }
    }
    ++listCacheMisses_;
    const auto servers = storage_.listedServers(version, now - kListingWindowMs);
    // Six fields per server, each followed by ",": the game counts (fields - 1) / 6.
    std::string body;
    body.reserve(servers.size() * 64);
    // Stays at the maximum when no server is listed: an empty list cannot run out by time, only be
    // replaced after a change moves one of the counts.
    std::int64_t validUntil = std::numeric_limits<std::int64_t>::max();
    for (const auto& s : servers) {
        const ServerRegistration& g = s.registration;
        body += g.name;
        body += ',';
        body += std::to_string(s.players);
        body += ',';
        body += std::to_string(g.maxPlayers);
        body += ',';
        body += g.gameType;
        body += ',';
        body += g.address;
        body += ',';
        body += std::to_string(g.port);
        body += ',';
        // The entry lasts until the first of its servers drops out of the window. With pulses at
        // 1000 and 5000 it ends at 1000 plus the window.
        if (s.lastPulseMs) validUntil = std::min(validUntil, *s.lastPulseMs + kListingWindowMs);
    }
    {
        std::lock_guard lock(listMutex_);
        constexpr std::size_t kVersionsKept = 8;  // asking for many versions cannot grow this
        std::erase_if(lists_, [&](const CachedList& c) { return c.version == version; });
        // New entries go to the back, so the front is the one stored longest ago.
        if (lists_.size() >= kVersionsKept) lists_.erase(lists_.begin());
        // Stores the counts read before the query, not the present ones, so a pulse that arrived
        // meanwhile makes this entry miss.
        lists_.push_back({version, pulses, outside, validUntil, body});
    }
    return ok(std::move(body));
}

// Gives back the id and the stored credentials, so that pulse() can use the server's previous
// state and player limit without a second lookup.
std::pair<int, ServerCredentials> Service::authorise(const Request& r) {
    if (r.serverId.empty() || r.serverSecret.empty())
        throw Refusal{401, "server credentials missing"};
    const auto id = parseInteger(r.serverId, 1, std::numeric_limits<int>::max());
    // An id that is not a number skips the lookup and ends in the same 403 as an unknown one. The
    // length check below runs before secretMatches(), so overlong text never reaches it.
    auto server = id ? storage_.serverCredentials(static_cast<int>(*id)) : std::nullopt;
    // The same answer for an unknown server and a wrong secret.
    if (!server || r.serverSecret.size() > 256 || !secretMatches(r.serverSecret, server->secret))
        throw Refusal{403, "unknown server or wrong secret"};
    return {static_cast<int>(*id), std::move(*server)};
}

Reply Service::refuse(const Request& r, int status, std::string_view reason) {
    // These groups feed the refusal figures in stats() and metrics(). The last one takes 400 and
    // whatever other status refuseUnreadable() is given.
    if (status == 401 || status == 403) ++counters_.unauthorised;
    else if (status == 404 || status == 405) ++counters_.notFound;
    else ++counters_.malformed;
    std::string line = "refused ";
    line += r.method;
    line += ' ';
    // The path is decoded outside text: keep a line a line.
    for (char c : r.path.substr(0, 64))
        line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    line += " from ";
    line += r.remoteAddress;
    line += " (";
    line += std::to_string(status);
    line += "): ";
    line += reason;
    logLimited(line);
    return Reply{status, "error: " + std::string(reason)};
}

// Writes at most ten lines per window of a second and counts the rest. If 25 lines come within one
// window, 10 are written, and the next line after it is preceded by "15 similar lines left out".
void Service::logLimited(std::string_view line) {
    constexpr int kLinesPerSecond = 10;
    std::uint64_t suppressed = 0;
    {
        std::lock_guard lock(logMutex_);
        const std::int64_t now = clock_();
        // The second test handles a clock that was set back; without it, a full window would stay
        // closed until the clock caught up again.
        if (now - logWindowStartMs_ >= 1000 || now < logWindowStartMs_) {
            logWindowStartMs_ = now;
            logLinesInWindow_ = 0;
        }
        if (logLinesInWindow_ >= kLinesPerSecond) {
            ++logSuppressed_;
            return;
        }
        ++logLinesInWindow_;
        // Takes the count and clears it under the lock, so one thread alone reports it. The
        // writing happens after the lock is released, so a slow log does not hold up other threads
        // here.
        suppressed = std::exchange(logSuppressed_, 0);
    }
    if (suppressed > 0) {
        std::string note = std::to_string(suppressed);
        note += " similar lines left out";
        log_(note);
    }
    log_(line);
}

// The values must stand in the order of the fields of ServiceCounters. Each is loaded on its own,
// so under load they need not belong to the same instant.
ServiceCounters Service::counters() const {
    return {counters_.requests.load(),     counters_.idsIssued.load(),
            counters_.killPosts.load(),    counters_.pulses.load(),
            counters_.malformed.load(),    counters_.unauthorised.load(),
            counters_.notFound.load(),     counters_.storageErrors.load()};
}

// Makes no storage call, so it shows that the process answers, not that the database does.
Reply Service::health(const Request&) { return ok("ok"); }

Reply Service::stats(const Request&) {
    // handle() counts a request before dispatching it, so the figure for requests includes this
    // one.
    const ServiceCounters c = counters();
    std::string body;
    const auto line = [&](const char* name, std::uint64_t value) {
        body += name;
        body += ' ';
        body += std::to_string(value);
        body += '\n';
    };
    line("requests", c.requests);
    line("ids_issued", c.idsIssued);
    line("kill_posts", c.killPosts);
    line("pulses", c.pulses);
    line("refused_malformed", c.malformed);
    line("refused_unauthorised", c.unauthorised);
    line("refused_not_found", c.notFound);
    line("storage_errors", c.storageErrors);
    return ok(std::move(body));
}

}  // namespace korvane::web

namespace korvane::web {

Reply Service::metrics(const Request&) {
    MetricsText m;
    // handle() records a request after its reply is built, so this scrape's own status and
    // duration appear only in a later one.
    metrics_.write(m);
    const ServiceCounters c = counters();
    const auto counter = [&](const char* name, const char* help, std::uint64_t value) {
        m.family(name, "counter", help);
        m.sample(name, {}, static_cast<double>(value));
    };
    counter("korvane_web_ids_issued_total", "Player ids handed out.", c.idsIssued);
    counter("korvane_web_kill_posts_total", "Kill posts stored.", c.killPosts);
    counter("korvane_web_pulses_total", "Server pulses taken.", c.pulses);
    m.family("korvane_web_refused_total", "counter", "Requests refused, by kind.");
    m.sample("korvane_web_refused_total", {{"reason", "malformed"}}, static_cast<double>(c.malformed));
    m.sample("korvane_web_refused_total", {{"reason", "unauthorised"}}, static_cast<double>(c.unauthorised));
    m.sample("korvane_web_refused_total", {{"reason", "not_found"}}, static_cast<double>(c.notFound));
    counter("korvane_web_storage_errors_total", "Requests that failed in the database (answered 500).",
            c.storageErrors);
    counter("korvane_web_server_list_cache_hits_total", "Server lists answered from the cache.",
            listCacheHits_.load());
    counter("korvane_web_server_list_cache_misses_total", "Server lists read from the database.",
            listCacheMisses_.load());
    // What the list holds now, per game version, from the database (one query a scrape).
    const std::int64_t now = clock_();
    std::map<int, int> listed;
    int registered = 0;
    for (const ServerRecord& s : storage_.servers()) {
        ++registered;
        // Enters the version even if this server is not live, so a version whose servers are all
        // down is reported as 0 instead of vanishing.
        listed.try_emplace(s.registration.version, 0);
        if (s.status == 1 && s.lastPulseMs && *s.lastPulseMs >= now - kListingWindowMs)
            ++listed[s.registration.version];
    }
    m.family("korvane_web_servers_registered", "gauge", "Game servers registered.");
    m.sample("korvane_web_servers_registered", {}, registered);
    m.family("korvane_web_servers_listed", "gauge", "Game servers the list shows now, by game version.");
    for (const auto& [version, count] : listed)
        m.sample("korvane_web_servers_listed", {{"version", std::to_string(version)}}, count);
    return Reply{200, m.take(), kMetricsContentType};
}

Reply Service::page(const Request&) {
    PageData data;
    // One reading of the clock serves the month, the window and the time shown, so the page cannot
    // straddle two months.
    const std::int64_t now = clock_();
    data.nowMs = now;
    data.monthly = storage_.topMonthly(monthOf(now), kTopRows);
    data.allTime = storage_.topAllTime(kTopRows);
    // The loop owns the list returned by servers(), so its records can be moved out instead of
    // copied. Servers of all game versions are shown, unlike in serverList().
    for (ServerRecord& s : storage_.servers())
        if (s.status == 1 && s.lastPulseMs && *s.lastPulseMs >= now - kListingWindowMs)
            data.servers.push_back(std::move(s));
    return Reply{200, renderPage(data), kPageContentType};
}

}  // namespace korvane::web
