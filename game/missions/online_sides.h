#pragma once
// The two sides of an online mission on the online frame. The cops: two officers of the
// players' side under the robbers' fire while the players load, shot in the opening, the
// background gunfire until a second after the last one fell and the mission music from the
// second kill. The robbers: the vault, robbed only while every living player is inside (the
// server counts them), the money each peer adds itself, the alarm's burst of gunfire that takes
// down one of the crew once the players have left with the loot, and the loot's display.
#include <string>

#include "game/missions/online_mission.h"

namespace game {

class OnlineCop : public OnlineMission {
public:
    static constexpr const char* kBankCopObjective =
        "Objective:\n劫匪全副武装，你的团队无法对付他们!\nHelp your team by clearing the bank of robbers.";

    static void describe(engine::Describe<OnlineCop>& d);
    static constexpr const char* kType = "OnlineCop";

protected:
    Teams playersSide() const override { return Teams::SWAT; }
    void everyFrame() override;
    bool waitingScreen() const override { return currentEvent >= kFirstWait && currentEvent <= waitingUntil(); }
    bool panelFades() const override { return currentEvent > fadesAfter(); }
    // The last event of the waiting screen and the event after which the panel fades.
    virtual int waitingUntil() const { return kWaitForStart; }
    virtual int fadesAfter() const { return kWaitForStart; }
    // One beat of the background gunfire (the museum plays its two sources in turn).
    virtual void gunfireBeat(int beat);
    virtual int gunfireBurst() const { return kGunfireBurst; }

    // Both officers fire (on every step of the first event, for the bank's kind of opening).
    void officersShoot();
    // The start of the openings with both officers under fire: the gunfire runs.
    void openingUnderFire();
    void officerShoots(int officer);
    // An officer is shot by the robbers: a hit of 110, blood, the first robber's shot heard;
    // with `silentBeat` the next beat of the gunfire is silent.
    void officerFalls(int officer, bool silentBeat = true);
    // A client brings its player in (the sides whose script does it, not the match's start).
    void spawnPlayer();
    // The opening of the two banks: both officers under fire while the players load; once the
    // match runs and the first robbers are awake, officer 0 falls, half a second later officer
    // 1, and robbers 0 and 1 come out. Events 1 to 4, then event 5.
    std::vector<Rule> bankOpening();
    // The opening of the street and the betting centre: the officers open fire one by one while
    // the players load; once the match runs and the first robbers are awake officer 0 falls,
    // and half a second later officer 1 is gone, the players come in and `thenAlso` runs.
    // Events 1 to 4, then event 5 two seconds on.
    std::vector<Rule> oneByOneOpening(std::function<void()> thenAlso);
};

class OnlineRobber : public OnlineMission {
public:
    static constexpr const char* kVaultObjective =
        "Objective:\nYour team took control over the bank!\n找到保险箱并尽可能多地偷走黄金!";
    static constexpr const char* kEscapeObjective = "目标:\n看起来你引起来防爆团的注意!\nKill all SWATS and escape the bank!";

    bool inSafe = false;  // this client's player is inside the vault

    void robberyEvent(const std::string& call) override;
    bool nearVault(engine::Vec3 p) const override;

    static void describe(engine::Describe<OnlineRobber>& d);
    static constexpr const char* kType = "OnlineRobber";

    static constexpr float kVaultSlack = 3;  // metres round the vault a report is believed from

    // The vault of this side, and whether one is there.
    virtual GroundBox vault() const { return {}; }
    virtual bool hasVault() const { return true; }

protected:
    Teams playersSide() const override { return Teams::ROBBER; }
    void sideStart() override;
    void everyFrame() override;
    void beforeRules() override;
    void sideGUI() override;

    // The events during which the players rob (the test and the money), and the loot's texts.
    virtual bool robberyRuns() const { return currentEvent == kMatchRuns; }
    virtual std::string lootDoneText() const { return "抢劫完毕!\n逃离银行"; }

    // The vault's test on every step of the robbery: a client's player going in or out tells
    // the server; the money grows on every peer while robbing, up to the target.
    void vaultTest();
    bool lootComplete() const { return stolenMoney >= kLootTarget; }
    // The vault robbery's common events: 3 (robbing) -> 4 (the alarm, once nobody robs and the
    // loot is in) -> 5 (a burst of gunfire later the crew member `falls` is shot, the rest of
    // the crew and the civilians go, SWAT `sent` come in).
    std::vector<Rule> vaultEvents(int falls, std::initializer_list<int> sent);
    void alarm();
    // The street's and the betting centre's waiting: the first view for the start delay, the
    // second for six seconds, the report and the wait for the match, then `next` two seconds on.
    std::vector<Rule> streetWait(int next);
    // The banks' and the casino's texts: the vault until the alarm, then the way out.
    std::string bankRobberObjective() const { return currentEvent <= kMatchRuns ? kVaultObjective : kEscapeObjective; }
};

// What every side tells its frame; `extra` adds members of its own (protected).
#define KORVANE_ONLINE_SIDE(TypeName, Base, ...)                                             \
    class TypeName final : public Base {                                                     \
    public:                                                                                  \
        static void describe(engine::Describe<TypeName>& d);                                 \
        static constexpr const char* kType = #TypeName;                                      \
        std::map<int, std::vector<int>> botGroups() const override;                          \
                                                                                             \
    protected:                                                                               \
        engine::ObjRef MultiplayerManager::*managerField() const override;                   \
        float startDelay() const override;                                                   \
        std::vector<Rule> script() override;                                                 \
        std::string objectiveText() const override;                                          \
        __VA_ARGS__                                                                          \
    }

}  // namespace game
