#pragma once
// The betting centre, cop side. The robbers are already inside: the glass door is broken and
// the inner and safe doors stand open. An intro shows SWAT 0 and 1 shot at the entrance; then
// the player and the ally clear the betting centre while the robbers come in waves, by kills and
// by the player reaching checkpoint 1 (deeper into the hall).
//
// Events: 1, 2 intro cameras; 3, 4 the two officers die; 5 .. 10 the robbers' waves.
#include "engine/core/object.h"
#include "game/missions/mission_frame.h"

namespace game {

class BetRobberyCop final : public MissionFrame {
public:

    // The events (the frame's cop opening); the robbers' waves number on from kWaves.
    static constexpr int kCamera1 = kFirstView, kCamera2 = kSecondView, kWaves = kOpeningOver;

    static constexpr const char* kObjective = "目标:\n劫匪全副武装，你的团队无法对付他们!\n帮助你的团队并杀死所有强盗.";

    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onGUI() override;

    static void describe(engine::Describe<BetRobberyCop>& d);
    static constexpr const char* kType = "BetRobberyCop";

private:
    bool pastCheckpoint1() const;  // the player, or the ally, at or west of checkpoint 1
    std::vector<Wave> waveTable() override;
};

}  // namespace game
