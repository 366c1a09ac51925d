// What the web service keeps, behind an interface so another backend can replace SQLite.
// Every method is safe to call from several threads at once. A method that cannot complete
// throws StorageError and has changed nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "crypto.h"

namespace korvane::web {

struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PlayerRecord {
    std::string name;
    std::int64_t kills = 0;  // all-time
    int flag = 0;            // 0 none, 1 to 35
};

struct RankedPlayer {
    std::string name;
    std::int64_t kills = 0;
    int flag = 0;
};

enum class JoinResult {
    Joined,         // the old id's record moved into the new id's
    AlreadyJoined,  // both ids already name the same record: nothing to do
    OldUnknown,     // the old id has no record: nothing changed
};

// A game server as the operator registered it.
struct ServerRegistration {
    std::string name;
    std::string address;
    int port = 0;
    std::string gameType;  // the label shown in the browser ("Coop", "TDM")
    int maxPlayers = 0;
    int version = 0;  // the game's network protocol version
};

struct ServerRecord {
    int id = 0;
    ServerRegistration registration;
    int status = 0;   // of the last pulse: 1 joinable, 2 mission started; 0 never pulsed
    int players = 0;  // of the last pulse
    std::optional<std::int64_t> lastPulseMs;
};

// What a pulse or a kill post needs to check its sender and its numbers.
struct ServerCredentials {
    SecretHash secret;
    int maxPlayers = 0;
    int status = 0;
    std::optional<std::int64_t> lastPulseMs;
};

class Storage {
public:
    virtual ~Storage() = default;

    // Players. Every id given here may be one that was joined into another; it then stands
    // for that other record.
    virtual std::optional<PlayerRecord> findPlayer(std::string_view id) = 0;
    virtual std::vector<std::optional<PlayerRecord>> findPlayers(
        const std::vector<std::string>& ids) = 0;
    // Adds kills to the all-time and the month's count, creating the record if needed. A
    // non-empty name replaces the stored one.
    virtual void addKills(std::string_view id, std::string_view name, int kills, int month) = 0;
    // False when the id has no record.
    virtual bool setFlag(std::string_view id, int flag) = 0;
    // The new id takes over the old id's record: kills and monthly kills are added to the new
    // id's, the old name replaces the new one unless it is empty (then `name` is used if the
    // new record has none), the old flag replaces the new one unless it is 0. From then on the
    // old id stands for the new record.
    virtual JoinResult joinPlayers(std::string_view oldId, std::string_view newId,
                                   std::string_view name) = 0;
    virtual std::vector<RankedPlayer> topAllTime(int limit) = 0;
    virtual std::vector<RankedPlayer> topMonthly(int month, int limit) = 0;

    // Game servers. addServer picks the next free id unless one is given; it throws
    // StorageError if a given id is taken.
    virtual int addServer(const ServerRegistration& server, const SecretHash& secret,
                          std::optional<int> id, std::int64_t nowMs) = 0;
    virtual bool removeServer(int id) = 0;
    virtual std::vector<ServerRecord> servers() = 0;
    virtual std::optional<ServerCredentials> serverCredentials(int id) = 0;
    // False when the server is not registered (any more).
    virtual bool recordPulse(int id, int status, int players, std::int64_t nowMs) = 0;
    // Servers of a version whose last pulse said joinable and came at or after sinceMs.
    virtual std::vector<ServerRecord> listedServers(int version, std::int64_t sinceMs) = 0;

    // Grows whenever another process changed the stored data, so caches can be dropped.
    virtual std::uint64_t outsideChangeCount() = 0;

    // A random key kept with the data, made on first use (for the id issuer).
    virtual Bytes serviceKey(std::string_view name) = 0;
};

}  // namespace korvane::web
