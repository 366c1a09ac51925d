#pragma once
// The museum, robber side. Two camera views show the crew inside, then the player and the ally
// take the diamonds from the vault at the west end; once they are out of the vault the alarm
// sounds, a crew member is shot and the SWAT team moves in. The mission is won only by getting
// out: past x = -3, east of the doors (the kill target is lifted out of reach). Which SWAT come
// depends on the way the player takes, measured against eight checkpoints (the frame's `checkpoints`):
//   0, 1  z thresholds of the south and north galleries (a gallery's group comes out)
//   2, 3  the sculpture hall's corners (south-west, north-east); their z also tells which
//         gallery the player is in when the first gallery guard falls
//   4, 5  the galleries' east ends: x from checkpoint 4, z beyond checkpoint 4's (north) or
//         checkpoint 5's (south)
//   6, 7  the corridor into the lobby: x from checkpoint 6, z between checkpoint 7's and 6's
// The objective comes back every 4 minutes.
//
// Events: 1 camera 1 (3 s) -> 2 camera 2 (5 s, or Skip) -> 3 robbery -> 557 loot complete,
// SWAT 0-3 arrive -> 5 alarm -> 6 the crew is taken out, the player picks a gallery -> 7 a
// gallery guard is down -> 8 the sculpture hall -> 9 the way out.
#include <optional>
#include <string>

#include "game/missions/mission_frame.h"

namespace game {

class MuseumRobberyRobber final : public MissionFrame {
public:
    bool leftBots = false;   // the north gallery's group is out
    bool rightBots = false;  // the south gallery's
    float startTime = 0;     // when the objective was last brought back

    static constexpr GroundBox kVault{-90.5f, -72.5f, -9.5f, 10.0f};
    static constexpr int kCheckpoints = 8;
    static constexpr int kSouthGallery = 0, kNorthGallery = 1, kHallSouthWest = 2, kHallNorthEast = 3,
                         kNorthGalleryEnd = 4, kSouthGalleryEnd = 5, kCorridor = 6, kCorridorSouth = 7;
    // The events.
    static constexpr int kCamera1 = kFirstView, kCamera2 = kSecondView, kRobbery = kPlayerIn, kLootComplete = 557,
                         kAlarm = 5, kGalleries = 6, kGuardDown = 7, kSculptureHall = 8, kWayOut = 9;
    static constexpr int kFallingCrewMember = 3;
    static constexpr float kExitX = -3;
    static constexpr float kReminderSeconds = 240;
    static constexpr int kUnreachableKills = 9999;

    static constexpr const char* kRefusal = "你不能独自抢劫，呼叫你的队友";
    static constexpr const char* kObjective = "目标:\n你的队伍控制了博物馆!\n找到钻石并尽可能多地偷走!";
    static constexpr const char* kObjectiveEscape =
        "目标:\n看起来你引起来防爆团的注意!\n即使你杀死了所有挡在你面前的特警，也要逃离博物馆!";
    static constexpr const char* kObjectiveReminder =
        "客观提醒:\n看起来你引起来防爆团的注意!\n即使你杀死了所有挡在你面前的特警，也要逃离博物馆!";
    static constexpr const char* kRobbingText = "正在抢劫!\n请稍等";
    static constexpr const char* kDoneText = "抢劫完毕!\nGet out of the museum";

    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onGUI() override;
    bool validate(std::string& error) const;

    static void describe(engine::Describe<MuseumRobberyRobber>& d);
    static constexpr const char* kType = "MuseumRobberyRobber";

private:
    std::optional<engine::Vec3> checkpoint(int i) const { return markAt(checkpoints, i); }
    VaultScript vaultScript();
    bool fellAfterShowing(int swat) const;
    void escape();
    void passIfOut(engine::Vec3 p);
};

}  // namespace game
