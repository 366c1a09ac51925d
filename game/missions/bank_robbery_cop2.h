#pragma once
// The second bank's cop side: the first bank's intro, a kill target of 17 and its own waves.
// The robbers below come up the grand staircase; going down it brings out the vault's crew.
#include "game/missions/bank_robbery_cop.h"

namespace game {

class BankRobberyCop2 final : public BankRobberyCop {
public:
    static constexpr int kMaxKills = 17;
    static constexpr const char* kObjective =
        "目标:\n劫匪全副武装，你的团队无法对付他们！\n通过清除强盗银行来帮助您的团队。";

    static void describe(engine::Describe<BankRobberyCop2>& d) { d.base<BankRobberyCop>(); }
    static constexpr const char* kType = "BankRobberyCop2";

protected:
    void setUp() override;
    std::vector<Wave> waveTable() override;
    std::string objective() const override { return kObjective; }
};

}  // namespace game
