#pragma once
// The betting centre, cop side. The robbers are already inside: the glass door is broken and
// the inner and safe doors stand open. An intro shows SWAT 0 and 1 shot at the entrance; then
// the player and the ally clear the betting centre while the robbers come in waves, by kills and
// by the player reaching checkpoint 1 (deeper into the hall).
//
// Events: 1, 2 intro cameras; 3, 4 the two officers die; 5 .. 10 the robbers' waves.
#include <vector>

#include "engine/core/object.h"
#include "game/missions/mission_frame.h"

namespace game {

class BetRobberyCop final : public MissionFrame {
public:
    engine::ObjRef SecurityCamera1, SecurityCamera2;
    float ssStartTime = kIntroGunfireRunning;  // when the last officer fell
    engine::ObjRef checkpoint1;
    engine::ObjRef firstDoor, firstDoorBroken, secondDoor, safeDoor;

    // The events; the robbers' waves number on from kWaves.
    static constexpr int kCamera1 = 1, kCamera2 = 2, kPlayerIn = 3, kSecondOfficerFalls = 4, kWaves = 5;
    // The intro gunfire counts beats of ssRate: bursts of 14 shots, then a rest of six beats.
    static constexpr int kGunfireBurst = 15, kGunfirePause = -6;

    static constexpr const char* kObjective = "目标:\n劫匪全副武装，你的团队无法对付他们!\n帮助你的团队并杀死所有强盗.";

    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onGUI() override;

    static void describe(engine::Describe<BetRobberyCop>& d);
    static constexpr const char* kType = "BetRobberyCop";

private:
    void officerDown(int swat);  // the intro's scripted death of SWAT 0 or 1
    void playRobberShot();
    void setShooting(int swat);
    bool pastCheckpoint1() const;  // the player, or the ally, at or west of checkpoint 1

    std::vector<Wave> waves_;  // the wave table, made on first use
};

}  // namespace game
