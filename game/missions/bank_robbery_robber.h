#pragma once
// The bank's robber side. The crew holds the bank; the player and the ally rob the vault
// together; when the loot is complete the SWAT team arrives, and once the robbers leave the
// vault the alarm sounds, a crew member is shot and the SWAT come in waves until the kill
// target. The second bank runs the same frame with its own vault, texts and waves
// (BankRobberyRobber2).
//
// Events: 1 camera 1 (2.5 s), 2 camera 2 (6 s, or Skip), 3 the robbery, 557 the loot is
// complete and the SWAT arrive, 4 the alarm, 5 and on the waves. 557 is a state of its own
// between 3 and 4.
#include <string>

#include "game/missions/mission_frame.h"

namespace game {

class BankRobberyRobber : public MissionFrame {
public:

    // The events; the waves number on from kWaves. kLootComplete is a state of its own
    // between kRobbery and kAlarm.
    static constexpr int kCamera1 = kFirstView, kCamera2 = kSecondView, kRobbery = kPlayerIn, kLootComplete = 557,
                         kAlarm = 4, kWaves = 5;
    static constexpr int kFallingCrewMember = 4;
    static constexpr float kStairsReach = 6;   // the player at the stairs

    struct Texts {
        const char* objective;  // while the event is 3 or below
        const char* escape;     // from then on
        const char* robbing;
        const char* done;
        const char* refusal;    // the player alone in the vault
    };
    static constexpr Texts kTexts{"目标:\n您的团队控制了银行！\n找到保险箱并尽可能多地窃取黄金！",
                                  "新建目标:\n似乎有人提醒了 防爆 团队！\n逃出银行!", "正在抢劫!\n稍等",
                                  "抢劫完成!\n逃离银行", "你不能一个人偷东西。呼叫您的队友!"};
    static constexpr GroundBox kVault{5, 20, -27.4f, -7.4f};

    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onGUI() override;

    static void describe(engine::Describe<BankRobberyRobber>& d);
    static constexpr const char* kType = "BankRobberyRobber";

protected:
    // What a member changes: its set-up, vault, texts, who arrives when the loot is complete,
    // who goes after the crew member falls, and the waves (events 5 on).
    virtual void setUp() {}
    virtual const Texts& texts() const { return kTexts; }
    virtual GroundBox vault() const { return kVault; }
    virtual void lootComplete();
    virtual void crewDown();
    std::vector<Wave> waveTable() override;

    // The ally's escape route once the vault is empty.
    void allyToStairs();
    bool nearStairs(float distance) const;  // the player within `distance` of the stairs
    bool pastStairs() const;                // the player's z, or the ally's, at or past the stairs'

private:
    VaultScript vaultScript();
};

}  // namespace game
