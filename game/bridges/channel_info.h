#pragma once
// The channel information the advertising bridge delivers, as JSON:
//   {"privacy": true, "moreGames": true, "logout": true, "email": true,
//    "emailAddress": "help@example.com", "adIcon": false}
// Missing switches are off; text that is not such an object turns every switch off.
#include <string>
#include <string_view>

namespace game {

struct ChannelInfo {
    bool privacy = false;
    bool moreGames = false;
    bool logout = false;
    bool email = false;
    std::string emailAddress;
    bool adIcon = false;
};

ChannelInfo readChannelInfo(std::string_view text);

}  // namespace game
