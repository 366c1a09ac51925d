/*
 * Checks an operator's registration, gives the new server its secret, and turns the stored servers
 * into a tab-separated table. The checks all come before the secret is drawn, so a registration
 * refused by them never reaches storage. Both functions take the current time from the caller
 * instead of reading a clock.
 */
#include "admin.h"

#include <stdexcept>

#include "service.h"
#include "text.h"

namespace korvane::web {

NewServer registerServer(Storage& storage, const ServerRegistration& server,
                         std::optional<int> id, std::int64_t nowMs) {
    const auto check = [](const char* field, const std::string& problem) {
        if (!problem.empty()) throw std::invalid_argument(std::string(field) + " " + problem);
    };
    check("--name", labelProblem(server.name));
    check("--type", labelProblem(server.gameType));
    if (!isValidAddress(server.address))
        throw std::invalid_argument("--address must be a host name or an IP address");
    if (server.port < 1 || server.port > 65535)
        throw std::invalid_argument("--port must be from 1 to 65535");
    if (server.maxPlayers < 1 || server.maxPlayers > kMaxPlayersLimit)
        throw std::invalid_argument("--max-players must be from 1 to " +
                                    std::to_string(kMaxPlayersLimit));
    if (server.version < 0) throw std::invalid_argument("--version must not be negative");
    if (id && *id < 1) throw std::invalid_argument("--id must be at least 1");

    NewServer made;
    // The hash is taken over the 64 hex characters, not the 32 raw bytes, so the hex text is what
    // has to be presented later. The plain secret leaves only through the return value.
    made.secret = toHex(randomBytes(32));
    made.id = storage.addServer(server, hashSecret(made.secret), id, nowMs);
    return made;
}

std::string describeServers(Storage& storage, std::int64_t nowMs) {
    std::string out = "id\tname\taddress\tport\ttype\tplayers\tversion\tstate\n";
    for (const ServerRecord& s : storage.servers()) {
        const ServerRegistration& g = s.registration;
        std::string state = "never pulsed";
        if (s.lastPulseMs) {
            const std::int64_t age = (nowMs - *s.lastPulseMs) / 1000;
            // Freshness is compared in milliseconds while the printed age is cut to whole seconds:
            // 1999 ms prints as 1 s.
            const bool fresh = nowMs - *s.lastPulseMs <= kListingWindowMs;
            // Status 2 is tested first, so the age decides only between "listed" and "silent".
            state = s.status == 2 ? "mission started" : (fresh ? "listed" : "silent");
            state += ", last pulse " + std::to_string(age) + " s ago";
        }
        out += std::to_string(s.id) + '\t' + g.name + '\t' + g.address + '\t' +
               std::to_string(g.port) + '\t' + g.gameType + '\t' + std::to_string(s.players) +
               '/' + std::to_string(g.maxPlayers) + '\t' + std::to_string(g.version) + '\t' +
               state + '\n';
    }
    return out;
}

}  // namespace korvane::web
