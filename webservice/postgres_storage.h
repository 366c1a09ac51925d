// The PostgreSQL backend, for several service processes sharing one database. libpq, a small
// pool of connections, every value a bound parameter. Each call is one transaction. Writes to
// a player's record hold a lock on that record (a join holds both), so two processes never
// interleave a join and a kill post into a wrong record.
// Changes to the game servers are announced with NOTIFY (a trigger), so every process drops
// its cached server list when another one changes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage.h"

namespace korvane::web {

struct PostgresOptions {
    int maxConnections = 16;  // per process; a request holds one while it runs
};

class PostgresStorage final : public Storage {
public:
    // Connects, creates or migrates the schema. `location` is a libpq connection string or a
    // postgresql:// URL; a password is better given through PGPASSWORD or ~/.pgpass than in
    // the URL. Throws StorageError.
    explicit PostgresStorage(const std::string& location, PostgresOptions options = {});
    ~PostgresStorage() override;
    PostgresStorage(const PostgresStorage&) = delete;
    PostgresStorage& operator=(const PostgresStorage&) = delete;

    std::optional<PlayerRecord> findPlayer(std::string_view id) override;
    std::vector<std::optional<PlayerRecord>> findPlayers(
        const std::vector<std::string>& ids) override;
    void addKills(std::string_view id, std::string_view name, int kills, int month) override;
    bool setFlag(std::string_view id, int flag) override;
    JoinResult joinPlayers(std::string_view oldId, std::string_view newId,
                           std::string_view name) override;
    std::vector<RankedPlayer> topAllTime(int limit) override;
    std::vector<RankedPlayer> topMonthly(int month, int limit) override;

    int addServer(const ServerRegistration& server, const SecretHash& secret,
                  std::optional<int> id, std::int64_t nowMs) override;
    bool removeServer(int id) override;
    std::vector<ServerRecord> servers() override;
    std::optional<ServerCredentials> serverCredentials(int id) override;
    bool recordPulse(int id, int status, int players, std::int64_t nowMs) override;
    std::vector<ServerRecord> listedServers(int version, std::int64_t sinceMs) override;

    std::uint64_t outsideChangeCount() override;
    Bytes serviceKey(std::string_view name) override;

    class Connection;  // one libpq connection and the statements prepared on it
    class Lease;       // a connection borrowed from the pool

private:
    enum class Kind { Durable, Relaxed };
    Lease acquire(Kind kind);
    void release(std::unique_ptr<Connection> connection, Kind kind);
    std::unique_ptr<Connection> connect(Kind kind);
    template <class Body>
    auto transaction(const char* begin, Body&& body);
    template <class Body>
    auto withConnection(Kind kind, Body&& body);
    void listenLoop();

    std::string location_;
    PostgresOptions options_;

    std::mutex poolMutex_;
    std::condition_variable poolFreed_;
    std::vector<std::unique_ptr<Connection>> idleDurable_, idleRelaxed_;
    int openConnections_ = 0;

    // The listener: a connection of its own waiting for notifications. While it is not
    // connected the count moves on every call, so nothing is cached on a guess.
    std::atomic<std::uint64_t> changes_{0};
    std::atomic<bool> listening_{false};
    std::atomic<bool> stopping_{false};
    int wakeFd_ = -1;  // an eventfd that ends the listener's wait at shutdown
    std::thread listener_;
};

// True for "postgresql://..." and "postgres://..." locations.
bool isPostgresLocation(std::string_view location);

// The location without its password, fit for a log line.
std::string describePostgresLocation(const std::string& location);

}  // namespace korvane::web
