#pragma once
// The bank's cop side. The intro shows two SWAT officers under fire from the robbers who hold
// the bank; the player comes in as they fall, and the robbers come in waves until the kill
// target. The second bank runs the same intro with waves of its own (BankRobberyCop2).
//
// Events: 1 camera 1 (3.5 s), 2 camera 2 (6 s, or Skip), 3 the player is in and SWAT 0 falls
// a second later, 4 SWAT 1 falls half a second after, 5 and on the waves.
#include <string>

#include "game/missions/mission_frame.h"

namespace game {

class BankRobberyCop : public MissionFrame {
public:

    // The events (the frame's cop opening); the waves number on from kWaves.
    static constexpr int kCamera1 = kFirstView, kCamera2 = kSecondView, kWaves = kOpeningOver;
    static constexpr float kStairsReach = 6;  // the player (or the ally) at the stairs

    static constexpr const char* kObjective =
        "目标:\n劫匪全副武装，你的团队无法对付他们！\n通过清除强盗银行来帮助您的团队.";

    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onGUI() override;

    static void describe(engine::Describe<BankRobberyCop>& d);
    static constexpr const char* kType = "BankRobberyCop";

protected:
    // What a member adds to the set-up, its waves (events 5 on) and its objective.
    virtual void setUp() {}
    std::vector<Wave> waveTable() override;
    virtual std::string objective() const { return kObjective; }

    // The player, or the ally when there is one, within `distance` of the stairs.
    bool nearStairs(float distance) const;
    // The player's z, or the ally's when there is one, at or past the stairs' z.
    bool pastStairs() const;
};

}  // namespace game
