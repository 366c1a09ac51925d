// Operator commands: registering, listing and removing game servers.
#pragma once

#include <optional>
#include <string>

#include "storage.h"

namespace korvane::web {

struct NewServer {
    int id = 0;
    std::string secret;  // shown to the operator once; only its salted hash is kept
};

// Throws std::invalid_argument naming the field that is wrong, StorageError if the id is taken.
NewServer registerServer(Storage& storage, const ServerRegistration& server,
                         std::optional<int> id, std::int64_t nowMs);

// One line per registered server, with its state as the list shows it now.
std::string describeServers(Storage& storage, std::int64_t nowMs);

inline constexpr int kMaxPlayersLimit = 1000;

}  // namespace korvane::web
