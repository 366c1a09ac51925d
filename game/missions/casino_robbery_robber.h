#pragma once
// The casino, robber side. One security camera shows the crew holding the gaming floor, then
// the player and the ally walk down to the vault and rob it together; when the gold is in the
// bags the SWAT team is at the door, one of the crew is shot at the entrance, and the SWAT come
// in waves by kill count and, for the last ones, when the player nears the entrance steps.
// Won at the kill target (15).
//
// Events: 1 the camera (7 s, or Skip) -> 2 robbery -> 557 loot complete, SWAT 0-2 arrive ->
// 4 alarm: music and a burst of gunfire -> 5 the crew is taken out -> 6 .. 12 SWAT waves.
#include "game/missions/mission_frame.h"

namespace game {

class CasinoRobberyRobber final : public MissionFrame {
public:

    // The vault's inside on the ground plane.
    static constexpr GroundBox kVault{10.5f, 31.0f, 73.0f, 88.5f};
    static constexpr float kIntroSeconds = 7;
    // The events; the SWAT waves number on from kWaves.
    static constexpr int kCamera = kFirstView, kRobbery = 2, kLootComplete = 557, kAlarm = 4, kWaves = 5;
    static constexpr int kFallingCrewMember = 4;
    static constexpr float kStairsReach = 15;  // the last wave waits for the player this near the steps

    static constexpr const char* kRefusal = "你不能独自抢劫，呼叫你的队友";
    static constexpr const char* kObjective = "目标:\n您的团队控制了赌场!\n找到保险箱并尽可能多地偷走黄金!";
    static constexpr const char* kObjectiveEscape = "目标:\n看起来你引起来防爆团的注意!\n杀了他们，逃出这里!";
    static constexpr const char* kRobbingText = "正在抢劫!\n请稍等";
    static constexpr const char* kDoneText = "抢劫完毕!\n逃离银行";

    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onGUI() override;

    static void describe(engine::Describe<CasinoRobberyRobber>& d);
    static constexpr const char* kType = "CasinoRobberyRobber";

private:
    bool nearStairs(engine::Vec3 p) const;
    bool nearTheWayOut() const;  // the player, or the ally, near the entrance steps
    std::vector<Wave> waveTable() override;
    VaultScript vaultScript();
};

}  // namespace game
