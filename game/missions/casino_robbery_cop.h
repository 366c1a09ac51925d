#pragma once
// The casino, cop side. The security camera shows the first two SWAT officers being shot on the
// gaming floor; then the player comes in through the foyer and the robbers come in waves by
// kill count, one of them held until the player (or the ally) nears the staff stair down to the
// vault. The mission music starts at the second kill. Won at the kill target (15).
//
// Events: 1 SWAT 0 under fire (2 s) -> 2 SWAT 1 too (3 s, or Skip) -> 3 SWAT 0 falls -> 4 SWAT 1
// falls -> 5 the player enters, robbers 0 and 1 advance -> 6 .. 12 robber waves.
#include "game/missions/mission_frame.h"

namespace game {

class CasinoRobberyCop final : public MissionFrame {
public:

    // The events; the robbers' waves number on from kWaves.
    static constexpr int kUnderFire = kFirstView, kBothUnderFire = kSecondView, kFirstOfficerDown = 3, kSecondOfficerDown = 4, kWaves = 5;

    static constexpr float kStairsReach = 20;

    static constexpr const char* kObjective =
        "目标:\n劫匪全副武装，你的团队无法对付他们!\n通过清除赌场中的强盗来帮助您的团队.";

    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onGUI() override;

    static void describe(engine::Describe<CasinoRobberyCop>& d);
    static constexpr const char* kType = "CasinoRobberyCop";

private:
    bool nearTheStaffStair() const;  // the player, or the ally, near enough to the stairs
    std::vector<Wave> waveTable() override;
};

}  // namespace game
