#pragma once
// The betting centre's online robbers. A player at the glass door breaks it for everyone and the
// alarm goes; a player at the inner door opens it; a player at the safe starts the unlocking,
// which takes a minute while the police count down and their trucks bring the first SWAT
// officers. With the safe open the players rob it together, as a vault, then escape east.
#include <string>
#include <vector>

#include "game/missions/online_sides.h"

namespace game {

class MPBetRobberyROBBER final : public OnlineRobber {
public:
    engine::Asset<engine::SoundClip> breakSound, alarmSound;
    engine::ObjRef crackButton, hackButton;  // the glass door's and the safe's buttons
    engine::ObjRef alarm;  // carries the alarm bell's sound source
    bool doorOpen = false, safeDoorOpen = false;
    float crackTime = 60;  // what is left of the unlocking
    float countDown = 30;  // what is left before the police arrive
    std::vector<engine::ObjRef> swatTrucks;  // 0 and 1 drive in, 2 and 3 are shown with the loot
    int trucksMoveStep = 0;                  // 0 none, 1 truck 0 driving, 2 truck 1 driving, 3 both in

    static constexpr GroundBox kSafeRoom{-20.012f, -15.612f, -27.142f, -21.657f, true};
    static inline const engine::Vec3 kInnerDoor{-12.70938f, -1.70261f, -24.64622f};
    static inline const engine::Vec3 kTruck0Goal{-49.6f, -3.49f, 0};
    static inline const engine::Vec3 kTruck1Goal{23.5f, -3.49f, 0};
    static constexpr float kDoorYaw = 66, kSafeDoorYaw = 80, kButtonReach = 3;
    static constexpr float kPoliceOnTheirWay = 999;
    static constexpr int kAtTheGlass = 4, kGlassBroken = 5, kInnerDoorOpens = 6, kAtTheSafe = 7, kUnlocking = 8,
                         kSafeOpen = 666, kLootIn = 777;

    // The glass door's button on the client that pressed it; FCrackGlass then runs everywhere.
    void CrackGlass();
    void FCrackGlass();
    // The safe's button, and the unlocking starting on every peer.
    void StartUnlocking();
    void RStartUnlocking();
    void robberyEvent(const std::string& call) override;
    GroundBox vault() const override { return kSafeRoom; }

    static void describe(engine::Describe<MPBetRobberyROBBER>& d);
    static constexpr const char* kType = "MPBetRobberyROBBER";
    std::map<int, std::vector<int>> botGroups() const override;

protected:
    engine::ObjRef MultiplayerManager::*managerField() const override;
    float startDelay() const override { return 2; }
    std::vector<Rule> script() override;
    std::string objectiveText() const override;
    bool waitingScreen() const override { return currentEvent >= kFirstWait && currentEvent <= kMatchRuns; }
    bool robberyRuns() const override { return currentEvent == kUnlocking || currentEvent == kSafeOpen; }
    std::string lootDoneText() const override { return "抢劫完毕!\nGet out of the safe"; }
    void beforeRules() override;
    void everyFrame() override;
    void sideGUI() override;

private:
    void policeArrive();
    void showButtonNear(const engine::ObjRef& button, const engine::ObjRef& mark);
    void turn(const engine::ObjRef& door, float speed, float upTo, bool& turning);
    engine::Object* truck(size_t i) const;
};

}  // namespace game
