#pragma once
// Stand-in for the distribution channel's advertising bridge. Every placement the game asks
// for is recorded as "ad PLACEMENT [ARGUMENT] [flag]"; a reward video completes as the setting
// `rewardVideoCompletes` says; channel information comes from the setting `channelInfo`. The
// settings live in a file under the data folder. Completions arrive at the next frame.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event_log.h"
#include "engine/core/reflection.h"
#include "engine/platform/stand_in.h"

namespace engine {

class AdBridge final : public StandIn {
public:
    AdBridge(EventLog& log, std::filesystem::path file);

    bool rewardVideoCompletes = true;
    std::string channelInfo;

    // The forms of the bridge's one operation: placement alone, with an argument, with the
    // flag after the argument or instead of it, with a completion told whether it finished.
    void show(const std::string& placement, std::optional<std::string> argument = std::nullopt, bool flag = false,
              std::function<void(bool)> done = {});
    // A placement that plays a reward video, recorded as show() records it: the only kind that
    // can end before it finished, as `rewardVideoCompletes` says.
    void showRewardVideo(const std::string& placement, std::optional<std::string> argument, bool flag,
                         std::function<void(bool)> done);
    void requestChannelInfo(std::function<void(const std::string&)> done);


    static void describe(Describe<AdBridge>& d) {
        d.field("rewardVideoCompletes", &AdBridge::rewardVideoCompletes).field("channelInfo", &AdBridge::channelInfo);
    }
    static constexpr const char* kType = "AdBridge";

private:
    void record(const std::string& placement, const std::optional<std::string>& argument, bool flag);
    std::string serialize() const override;
    bool changedSinceSave() const override;
    void rememberSaved() override;
    struct Saved {
        bool rewardVideoCompletes = true;
        std::string channelInfo;
    } saved_;
    EventLog& log_;
};

}  // namespace engine
