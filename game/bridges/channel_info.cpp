/*
 * Parses the bridge's text without exceptions: bad JSON gives a discarded value, which fails the
 * object test and returns the defaults. A switch needs a real JSON boolean, so 1 or "true" in
 * quotes counts as off.
 */
#include "game/bridges/channel_info.h"

#include <nlohmann/json.hpp>

namespace game {

ChannelInfo readChannelInfo(std::string_view text) {
    ChannelInfo info;
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return info;
    auto flag = [&](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_boolean() && it->get<bool>();
    };
    info.privacy = flag("privacy");
    info.moreGames = flag("moreGames");
    info.logout = flag("logout");
    info.email = flag("email");
    info.adIcon = flag("adIcon");
    if (auto it = j.find("emailAddress"); it != j.end() && it->is_string()) info.emailAddress = it->get<std::string>();
    return info;
}

}  // namespace game
