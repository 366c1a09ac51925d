#pragma once
// The twelve online mission sides, two per location, each a script on its side's frame
// (online_sides.h). A location's file (mp_bank.cpp, mp_bank2.cpp, mp_casino.cpp, mp_city.cpp,
// mp_museum.cpp, mp_bet.cpp) holds both of its sides: their rules, bot groups and texts.
#include <string>

#include "game/missions/online_sides.h"

namespace game {

#define KORVANE_COP_WAITING(until, fades)                         \
    int waitingUntil() const override { return until; }           \
    int fadesAfter() const override { return fades; }

KORVANE_ONLINE_SIDE(MPBankRobberyCOP, OnlineCop, void sideStart() override;);
KORVANE_ONLINE_SIDE(MPBankRobbery2COP, OnlineCop, void sideStart() override;);
KORVANE_ONLINE_SIDE(MPCasinoRobberyCOP, OnlineCop, void sideStart() override; KORVANE_COP_WAITING(4, 4));
KORVANE_ONLINE_SIDE(MPCityRobberyCOP, OnlineCop, void sideStart() override; KORVANE_COP_WAITING(4, 2));
// The betting centre's cops find the doors as the robbers left them.
KORVANE_ONLINE_SIDE(MPBetRobberyCOP, OnlineCop,
                    void sideStart() override; KORVANE_COP_WAITING(4, 2));
// The museum's gunfire comes from two places in turn, in bursts twice as long.
KORVANE_ONLINE_SIDE(MPMuseumRobberyCOP, OnlineCop,
                    public: engine::ObjRef shootingSounds2;
                    protected: void sideStart() override; KORVANE_COP_WAITING(4, 4)
                    void gunfireBeat(int beat) override;
                    int gunfireBurst() const override { return 2 * kGunfireBurst; });

KORVANE_ONLINE_SIDE(MPBankRobberyROBBER, OnlineRobber, public: GroundBox vault() const override;);
KORVANE_ONLINE_SIDE(MPBankRobbery2ROBBER, OnlineRobber, public: GroundBox vault() const override;);
KORVANE_ONLINE_SIDE(MPCasinoRobberyROBBER, OnlineRobber, public: GroundBox vault() const override;);
// The museum's robbers escape rather than fight: the panel comes back every four minutes.
KORVANE_ONLINE_SIDE(MPMuseumRobberyROBBER, OnlineRobber,
                    public: float startTime = 0; GroundBox vault() const override;
                    protected: void sideStart() override;
                    void everyFrame() override;);

#undef KORVANE_COP_WAITING

}  // namespace game
