#pragma once
// The second bank's robber side: the first bank's frame with the second bank's vault (down the
// grand staircase), texts, a kill target of 18 and its own waves; four SWAT arrive when the
// loot is complete, and two go in once the crew member falls.
#include "game/missions/bank_robbery_robber.h"

namespace game {

class BankRobberyRobber2 final : public BankRobberyRobber {
public:
    static constexpr int kMaxKills = 18;
    static constexpr Texts kTexts2{"目标:\n您的团队控制了银行!\n找到保险箱并尽可能多地偷走黄金!",
                                   "新目标:\n似乎有人提醒了 防爆 团队!\n逃出银行!", "正在抢劫!\n请稍等",
                                   "抢劫完成!\n逃出监狱", "你不能一个人偷东西。呼叫您的队友!"};
    static constexpr GroundBox kVault2{5.8f, 29, 17.5f, 34.5f};

    static void describe(engine::Describe<BankRobberyRobber2>& d) { d.base<BankRobberyRobber>(); }
    static constexpr const char* kType = "BankRobberyRobber2";

protected:
    void setUp() override;
    const Texts& texts() const override { return kTexts2; }
    GroundBox vault() const override { return kVault2; }
    void lootComplete() override;
    void crewDown() override;
    std::vector<Wave> waveTable() override;
};

}  // namespace game
