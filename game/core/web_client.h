#pragma once
// The web service's requests and replies: URLs and forms built on the profile's base address,
// and readers for the plain-text replies (fields split at ",", records at ";"). The readers
// never index past a short reply: a reply without the fields a reader needs reads as nothing.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/http/http_client.h"

namespace game::web {

// Percent-encodes a query value. Our own ids are hex, but a game-services id is not ours to
// trust, and must not be able to add parameters or change the path.
std::string urlEncode(std::string_view value);
std::vector<std::string> split(std::string_view text, char separator);
// A whole decimal number, surrounding spaces allowed; nothing else.
std::optional<int> readInt(std::string_view text);

// ---- identity and rank ---------------------------------------------------------------------------
std::string rankUrl(const std::string& base, const std::string& id);
struct Rank {
    std::string name;
    int kills = -1;   // -1: the service has no record of this id
    int flag = 0;     // 0 none, 1 to 35
};
// Nothing when the reply is short or its kill count is not a number. A flag outside 1..35
// reads as no flag, so no flag picture is looked up out of range.
std::optional<Rank> readRank(std::string_view text);

std::string updateAccountUrl(const std::string& base);
engine::FormFields updateAccountForm(const std::string& oldId, const std::string& newId, const std::string& name);

std::string setFlagUrl(const std::string& base);
engine::FormFields setFlagForm(const std::string& id, int flag);

// ---- top lists -----------------------------------------------------------------------------------
inline constexpr int kTopRows = 10;
std::string topUrl(const std::string& base, int type);
struct TopRow {
    std::string name, kills;
};
// Exactly ten rows of three fields; a reply with fewer than 30 fields reads as nothing.
std::optional<std::array<TopRow, kTopRows>> readTop(std::string_view text);

// ---- what dedicated servers send -----------------------------------------------------------------
// Pulses and kill posts carry the server's id and secret in headers, never in the URL.
std::vector<std::string> serverHeaders(int serverId, const std::string& secret);

std::string killsUrl(const std::string& base);
engine::FormFields killsForm(const std::string& id, const std::string& name, int kills);

// One id, as sent when a player registers with the server.
std::string playerDataUrl(const std::string& base, const std::string& id);
// Every id followed by ",", as sent at the end of a match; nothing for an empty list.
std::optional<std::string> playersDataUrl(const std::string& base, const std::vector<std::string>& ids);
struct PlayerData {
    std::string id;
    int kills = 0;
    int flag = 0;
    int rank = 1;  // kills / 50 + 1
};
// Records with fewer than three fields or a count that is not a number are left out.
std::vector<PlayerData> readPlayersData(std::string_view text);

std::string pulseUrl(const std::string& base, int serverId, int status, int players);
inline constexpr const char* kSuccessReply = "1succes";
// Anything but exactly the success text, a failed request included, is a failed pulse.
bool pulseSucceeded(const engine::HttpResponse& reply);

// ---- the server browser's list -------------------------------------------------------------------
std::string serverListUrl(const std::string& base, int version, const std::string& id);
struct ServerEntry {
    std::string name;
    std::string players;     // current and maximum joined by "/"
    std::string type;
    std::string ipAddress;
    int port = 0;
};
// (fields - 1) / 6 servers; a port that is not a number ends the list before that server.
std::vector<ServerEntry> readServerList(std::string_view text);

// Whole-number level: 0 to 49 kills is level 1, 50 to 99 level 2, ...
inline int rankByKills(int kills) { return kills / 50 + 1; }

}  // namespace game::web
