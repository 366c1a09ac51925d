// Which backend a --db location names: a postgresql:// URL or else an SQLite file.
#pragma once

#include <memory>
#include <string>

#include "storage.h"

namespace korvane::web {

struct StorageOptions {
    int databaseConnections = 16;  // PostgreSQL: connections this process may open
};

// Throws StorageError.
std::unique_ptr<Storage> openStorage(const std::string& location, const StorageOptions& options = {});

// The location as a log line may show it: a PostgreSQL password is left out.
std::string describeStorage(const std::string& location);

}  // namespace korvane::web
