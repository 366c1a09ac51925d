#pragma once
// The museum, cop side. The camera over the lobby shows the first two SWAT officers shot by
// the robbers holding it, the gunfire coming from two places; then the player comes in from the
// portico and clears the museum westward. The robbers are let out by where the player goes,
// measured against six checkpoints (the frame's `checkpoints`):
//   0, 1  z thresholds of the south and north galleries
//   2     x threshold of the corridor west of the lobby
//   3, 4  the galleries' doors into the sculpture hall (a wave comes within 10 of either, from
//         the fourth kill)
//   5     x threshold of the antechamber before the vault
// Won at the kill target (15).
//
// Events: 1 SWAT 0 under fire (1.5 s) -> 2 SWAT 1 too (6 s, or Skip) -> 3 SWAT 0 falls ->
// 4 SWAT 1 falls -> 5 the player enters -> 6 .. 8 robber waves.
#include <string>

#include "game/missions/mission_frame.h"

namespace game {

class MuseumRobberyCop final : public MissionFrame {
public:
    engine::ObjRef shootingSounds1, shootingSounds2;  // where the intro gunfire comes from

    static constexpr int kCheckpoints = 6;
    static constexpr int kSouthGallery = 0, kNorthGallery = 1, kWestCorridor = 2, kSouthHallDoor = 3,
                         kNorthHallDoor = 4, kAntechamber = 5;
    // The events; the robbers' waves number on from kWaves.
    static constexpr int kUnderFire = kFirstView, kBothUnderFire = kSecondView, kFirstOfficerDown = 3, kSecondOfficerDown = 4, kWaves = 5;
    static constexpr float kHallReach = 10;
    static constexpr int kMuseumGunfireBurst = 30;  // two guns, 14 shots each
    static constexpr int kSecondGun = 15;  // from this shot on the gunfire is robber 1's

    static constexpr const char* kObjective =
        "目标:\n劫匪全副武装，你的团队无法对付他们!\n通过清理强盗博物馆来帮助您的团队。";

    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onGUI() override;
    bool validate(std::string& error) const;

    static void describe(engine::Describe<MuseumRobberyCop>& d);
    static constexpr const char* kType = "MuseumRobberyCop";

private:
    // Where the player has gone, for the waves.
    bool intoTheGalleries() const;
    bool atTheSculptureHall() const;
    bool intoTheAntechamber() const;
    std::vector<Wave> waveTable() override;
};

}  // namespace game
