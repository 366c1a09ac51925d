/*
 * Picks the backend by the form of the location: a PostgreSQL URL opens the pooled client, and any
 * other string is taken as the path of an SQLite file and logged unchanged.
 */
#include "open_storage.h"

#include "postgres_storage.h"
#include "sqlite_storage.h"

namespace korvane::web {

std::unique_ptr<Storage> openStorage(const std::string& location, const StorageOptions& options) {
    if (isPostgresLocation(location))
        return std::make_unique<PostgresStorage>(location,
                                                 PostgresOptions{options.databaseConnections});
    return std::make_unique<SqliteStorage>(location);
}

std::string describeStorage(const std::string& location) {
    return isPostgresLocation(location) ? describePostgresLocation(location) : location;
}

}  // namespace korvane::web
