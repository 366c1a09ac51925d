/*
 * Builds the URLs, headers and form bodies for the web service and turns its plain-text replies
 * into structs. The functions share no state: a caller passes the base address, sends the request
 * itself and hands the reply text to the matching reader. Script names are appended straight to
 * the base address, so it has to end in "/". The comma-separated readers split the text, check the
 * field count and parse numbers with readInt, whose empty result rejects a reply, drops a record
 * or ends a list.
 */
#include "game/core/web_client.h"

#include <cctype>
#include <charconv>

namespace game::web {

// Works byte by byte, so "a b" becomes "a%20b" and a multi-byte UTF-8 character becomes several
// escapes.
std::string urlEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // The byte is unsigned because std::isalnum is undefined for negative values and c >> 4 must
    // land in 0..15 to index kHex.
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Gives one field more than there are separators, empty ones included: "a,,b" has three, "a," has
// two and an empty text has one. The result is never empty, which readServerList needs for its
// size() - 1.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            out.emplace_back(text.substr(from));
            return out;
        }
        out.emplace_back(text.substr(from, at - from));
        from = at + 1;
    }
}

std::optional<int> readInt(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    int value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow sets r.ec, and the end check rejects leftovers: "12x" parses as 12 but stops before
    // the x. A minus sign is accepted, a plus sign is not.
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string rankUrl(const std::string& base, const std::string& id) { return base + "getfullrank.php?nick=" + urlEncode(id); }

std::optional<Rank> readRank(std::string_view text) {
    const auto f = split(text, ',');
    if (f.size() < 2) return std::nullopt;
    const auto kills = readInt(f[1]);
    if (!kills) return std::nullopt;
    Rank r;
    r.kills = *kills;
    // Returned before the third field is required, so "x,-1" is a valid reply. Callers must test
    // kills as well as the optional.
    if (r.kills == -1) return r;
    if (f.size() < 3) return std::nullopt;
    r.name = f[0];
    const auto flag = readInt(f[2]);
    r.flag = flag && *flag >= 1 && *flag <= 35 ? *flag : 0;
    return r;
}

std::string updateAccountUrl(const std::string& base) { return base + "updateacc.php"; }
engine::FormFields updateAccountForm(const std::string& oldId, const std::string& newId, const std::string& name) {
    return {{"oid", oldId}, {"nid", newId}, {"name", name}};
}

std::string setFlagUrl(const std::string& base) { return base + "setflag.php"; }
engine::FormFields setFlagForm(const std::string& id, int flag) { return {{"id", id}, {"flag", std::to_string(flag)}}; }

std::string topUrl(const std::string& base, int type) { return base + "index.php?type=" + std::to_string(type); }

std::optional<std::array<TopRow, kTopRows>> readTop(std::string_view text) {
    const auto f = split(text, ',');
    if (f.size() < 3 * kTopRows) return std::nullopt;
    std::array<TopRow, kTopRows> rows;
    // Row k takes fields 3k + 1 and 3k + 2 and skips field 3k, so the last row reads fields 28 and
    // 29.
    for (size_t k = 0; k < rows.size(); ++k) rows[k] = {f[3 * k + 1], f[3 * k + 2]};
    return rows;
}

std::vector<std::string> serverHeaders(int serverId, const std::string& secret) {
    return {"X-Korvane-Server-Id: " + std::to_string(serverId), "X-Korvane-Server-Secret: " + secret};
}

std::string killsUrl(const std::string& base) { return base + "post.php"; }
engine::FormFields killsForm(const std::string& id, const std::string& name, int kills) {
    return {{"id", id}, {"name", name}, {"kills", std::to_string(kills)}};
}

std::string playerDataUrl(const std::string& base, const std::string& id) { return base + "getplayersdata.php?info=" + urlEncode(id); }

std::optional<std::string> playersDataUrl(const std::string& base, const std::vector<std::string>& ids) {
    if (ids.empty()) return std::nullopt;
    std::string url = base + "getplayersdata.php?info=";
    // Each id is encoded on its own so that the comma stays a separator: ids a and b end the URL
    // with "info=a,b,".
    for (const auto& id : ids) url += urlEncode(id) + ",";
    return url;
}

std::vector<PlayerData> readPlayersData(std::string_view text) {
    std::vector<PlayerData> out;
    for (const auto& record : split(text, ';')) {
        const auto f = split(record, ',');
        // A text ending in ";" yields one last empty record, which has a single field and is
        // dropped here.
        if (f.size() < 3 || f[0].empty()) continue;
        const auto kills = readInt(f[1]);
        const auto flag = readInt(f[2]);
        if (!kills || !flag) continue;
        out.push_back({f[0], *kills, *flag, rankByKills(*kills)});
    }
    return out;
}

std::string pulseUrl(const std::string& base, int serverId, int status, int players) {
    return base + "masterserver.php?action=pulse&serverid=" + std::to_string(serverId) + "&status=" + std::to_string(status) +
           "&players=" + std::to_string(players);
}

bool pulseSucceeded(const engine::HttpResponse& reply) { return reply.ok() && reply.text == kSuccessReply; }

std::string serverListUrl(const std::string& base, int version, const std::string& id) {
    return base + "masterserver.php?action=get&version=" + std::to_string(version) + "&adrs=" + urlEncode(id);
}

std::vector<ServerEntry> readServerList(std::string_view text) {
    const auto f = split(text, ',');
    // The highest index read is 6n - 1, always inside the list: 13 fields give two servers, 12
    // give one.
    const size_t n = (f.size() - 1) / 6;
    std::vector<ServerEntry> out;
    for (size_t i = 0; i < n; ++i) {
        const size_t at = 6 * i;
        const auto port = readInt(f[at + 5]);
        if (!port) break;
        out.push_back({f[at], f[at + 1] + "/" + f[at + 2], f[at + 3], f[at + 4], *port});
    }
    return out;
}

}  // namespace game::web
