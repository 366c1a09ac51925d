// The SQLite backend: one file, WAL journal. A commit has reached the operating system before
// the call returns, so an answered request survives a killed process; synchronous=NORMAL
// keeps the file consistent across a power loss too, at the cost of the last commits.
// Checkpoints (which wait for the disk) run on a thread of their own; under a steady stream
// of commits it holds requests for a moment now and then, so the journal can start over and
// stays bounded (about 33 MB at most, cut back to 16 MB on disk).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <unordered_map>

#include "storage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvane::web {

class SqliteStorage final : public Storage {
public:
    // Opens (creating if needed) the database file. Throws StorageError.
    explicit SqliteStorage(const std::string& path);
    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage&) = delete;
    SqliteStorage& operator=(const SqliteStorage&) = delete;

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

    class Query;  // a prepared statement in use (sqlite_storage.cpp)

private:
    sqlite3_stmt* prepared(const char* sql);
    void exec(const char* sql);
    std::string canonicalId(std::string_view id);
    std::optional<PlayerRecord> playerById(std::string_view canonical);

    void checkpointLoop();
    void close();

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;

    sqlite3* checkpointDb_ = nullptr;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    int walFrames_ = 0;  // frames in the journal as of the last commit
    int checkpointFrames_ = 0, lockedCheckpointFrames_ = 0, writerCheckpointFrames_ = 0;
    bool inPass_ = false;  // the thread's pass beside the requests is running
    std::condition_variable passDone_;
    bool stopping_ = false;
    std::thread checkpointer_;
};

}  // namespace korvane::web
