/*
 * Runs the robbers' side of the betting centre as a chain of events held in currentEvent, which
 * the rules of script(), the button presses and the calls reaching robberyEvent() all move on. A
 * button press takes effect on the presser's own copy first and is then sent out, and the checks
 * on currentEvent make a repeated call return without effect. Beside the chain, beforeRules()
 * counts down to the police and drives their trucks once the glass is broken, and everyFrame()
 * swings the doors whose flags the rules have raised.
 */
#include "game/missions/mp_bet_robber.h"

#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/gui/gui.h"
#include "engine/net/network.h"
#include "engine/particles/particle_system.h"
#include "game/missions/bet_pieces.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

void MPBetRobberyROBBER::describe(engine::Describe<MPBetRobberyROBBER>& d) {
    using R = MPBetRobberyROBBER;
    d.base<OnlineRobber>().field("hackButton", &R::hackButton).method("StartUnlocking", &R::StartUnlocking);
    bet::describeRobbery(d);
}

engine::ObjRef MultiplayerManager::*MPBetRobberyROBBER::managerField() const { return &MultiplayerManager::betRobberyRobber; }

// The order of the tests matters because kSafeOpen is 666 while the escape events after the loot
// are small numbers again. Event 9 is not at most 8 and not 666, so it falls through to the last
// text; testing for at most kSafeOpen would catch it wrongly.
std::string MPBetRobberyROBBER::objectiveText() const {
    if (currentEvent <= kAtTheGlass)
        return "Objective:\nThere are rumors that this bet center is full of money.\nLet see if that is true and maybe we get rich.";
    if (currentEvent <= kUnlocking) return "目标:\nThe safe door is locked!\nGo and activate the unlock tool!";
    if (currentEvent == kSafeOpen) return "目标:\nThe safe is open!\nGo and help your partners to steal!";
    return "目标:\n抢劫完毕d!\nEscape to the van!";
}

std::vector<OnlineMission::Rule> MPBetRobberyROBBER::script() {
    // The returned test keeps its own copy of the mark, taken when script() runs, so a checkpoint
    // assigned later is not seen. Its position is read at each test, and an empty mark never
    // counts as crossed.
    auto crossed = [](const engine::ObjRef& mark) {
        return [mark](engine::Vec3 p) { return mark && p.x >= mark->transform.position().x; };
    };
    auto lootIn = [this] { return lootComplete() && !robbing; };
    auto lootTaken = [this] {
        objFade = 30;
        for (size_t i : {size_t{2}, size_t{3}})
            if (engine::Object* t = truck(i)) t->setActive(true);
        requestAd();
    };
    // kStay leaves the event as it is, so those rules repeat: the button is checked again as the
    // player moves, and the unlocking takes 0.02 off crackTime each time, 3000 passes for the full
    // 60. That rule sets currentEvent itself when the time is up.
    return join(streetWait(kAtTheGlass), {
        at(kAtTheGlass, {}, [this] { showButtonNear(crackButton, firstDoor); }, kStay),
        // The player at the inner door opens it for everyone.
        at(kGlassBroken, [this] { return isClient() && localPlayerWhere(near(kInnerDoor, kButtonReach)); }, [this] {
            if (multiplayerManager && multiplayerManager->nView)
                world().part<engine::Network>().rpc(*multiplayerManager->nView, "OpenSecondDoor", engine::CallMode::Others);
        }, kInnerDoorOpens),
        at(kInnerDoorOpens, {}, [this] { doorOpen = true; }, kAtTheSafe),
        at(kAtTheSafe, {}, [this] { showButtonNear(hackButton, safeDoor); }, kStay),
        at(kUnlocking, {}, [this] {
            crackTime -= 0.02f;
            if (crackTime > 0) return;
            objFade = 30;
            currentEvent = kSafeOpen;
            safeDoorOpen = true;
        }, kStay),
        // The money can be full before the safe door has swung open.
        at(kUnlocking, lootIn, lootTaken, kLootIn),
        at(kSafeOpen, lootIn, lootTaken, kLootIn),
        at(kLootIn, {}, [this] { release(9); go({4, 5}); }, 9),
        trigger(9, crossed(checkpoint2), 1337),
        at(1337, {}, [this] { release(1337); go({6, 7, 8}); }, 10),
        at(10, killsAbove(5), [this] { release(10); }, 11),
        trigger(11, crossed(checkpoint3), 1338),
        at(1338, {}, [this] { release(1338); go({11, 12}); }, 12),
        at(12, killsAbove(14), [this] { passed(); }, 13),
    });
}

// Groups 9944 and 9945 are released by policeArrive(), not by a rule. Their four bots count among
// the fifteen that the last rule needs, so the mission cannot pass before both trucks have brought
// them.
std::map<int, std::vector<int>> MPBetRobberyROBBER::botGroups() const {
    return {{9944, {0, 1}}, {9945, {2, 3}}, {9, {4, 5}}, {1337, {6, 7, 8}}, {10, {9, 10}}, {1338, {11, 12, 13, 14}}};
}

// ---- the glass door, the inner door, the safe ---------------------------------------------------

void MPBetRobberyROBBER::showButtonNear(const engine::ObjRef& button, const engine::ObjRef& mark) {
    // The rules call this only during the button's own event, so it hides the button when the
    // player walks off or goes inactive, but not when the event moves on. FCrackGlass() and
    // RStartUnlocking() therefore hide their buttons themselves.
    if (!button || !isClient()) return;
    engine::Object* me = localPlayer();
    const bool near = me && mark && me->activeInHierarchy() &&
                      engine::distance(me->transform.position(), mark->transform.position()) < kButtonReach;
    if (button->activeSelf() != near) button->setActive(near);
}

void MPBetRobberyROBBER::CrackGlass() {
    if (currentEvent != kAtTheGlass) return;
    FCrackGlass();
    markActive();
    callServer("CrackBetGlassDoor");
}

// Unlike CrackGlass(), which demands exactly kAtTheGlass, this also accepts earlier events, so a
// peer still behind jumps straight to the broken glass.
void MPBetRobberyROBBER::FCrackGlass() {
    // The glass breaks once: the relay back to the player who broke it changes nothing.
    if (currentEvent > kAtTheGlass) return;
    currentEvent = kGlassBroken;
    setActive(crackButton, false);
    setActive(firstDoor, false);
    setActive(firstDoorBroken, true);
    if (firstDoorBroken) {
        if (auto* source = firstDoorBroken->getComponent<engine::AudioSource>(); source && breakSound && sfx())
            source->playOnce(breakSound);
        if (auto* particles = firstDoorBroken->getComponent<engine::ParticleSystem>()) particles->play();
    }
    if (alarm)
        if (auto* source = alarm->getComponent<engine::AudioSource>(); source && alarmSound) {
            source->clip = alarmSound;
            source->play();
        }
    if (!dedicated()) startMissionMusic();
    requestAd();
    objFade = 30;
}

void MPBetRobberyROBBER::StartUnlocking() {
    if (currentEvent != kAtTheSafe) return;
    RStartUnlocking();
    markActive();
    if (multiplayerManager && multiplayerManager->nView)
        world().part<engine::Network>().rpc(*multiplayerManager->nView, "StartUnlockingI", engine::CallMode::Others);
}

// A peer at an earlier event is brought up to the unlocking too. One already unlocking or further
// on keeps its event and its remaining crackTime.
void MPBetRobberyROBBER::RStartUnlocking() {
    if (currentEvent > kAtTheSafe) return;
    currentEvent = kUnlocking;
    setActive(hackButton, false);
}

void MPBetRobberyROBBER::robberyEvent(const std::string& call) {
    OnlineRobber::robberyEvent(call);
    if (call == "CrackBetGlassDoor") FCrackGlass();
    else if (call == "OpenSecondDoor" && currentEvent < kInnerDoorOpens) currentEvent = kInnerDoorOpens;
    else if (call == "StartUnlockingI") RStartUnlocking();
}

// ---- the police ----------------------------------------------------------------------------------

engine::Object* MPBetRobberyROBBER::truck(size_t i) const { return i < swatTrucks.size() ? swatTrucks[i].get() : nullptr; }

// The countdown goes on whatever the robbers do after the glass breaks: 30 at 0.02 a call is about
// 1500 calls. Setting it to 999 at the end puts it outside both the range tested here and the one
// in sideGUI(), so the trucks start once and the label goes away.
void MPBetRobberyROBBER::beforeRules() {
    OnlineRobber::beforeRules();
    if (currentEvent < kGlassBroken) return;
    if (countDown > 0 && countDown < 40) {
        countDown -= 0.02f;
        if (countDown <= 0) {
            countDown = kPoliceOnTheirWay;
            if (engine::Object* t = truck(0)) t->setActive(true);
            trucksMoveStep = 1;
        }
    }
    policeArrive();
}

// Truck 0 moves 0.2 a call and truck 1 moves 0.3. Each counts as in at z 5 or less, short of its
// goal at z 0, and is not moved after that. A missing truck counts as in at once, so its officers
// still come and the next step still follows.
void MPBetRobberyROBBER::policeArrive() {
    constexpr float kStep = 0.02f;
    if (trucksMoveStep == 1) {
        engine::Object* t = truck(0);
        if (t) t->transform.setPosition(engine::moveTowards(t->transform.position(), kTruck0Goal, 10 * kStep));
        if (!t || t->transform.position().z <= 5) {
            release(9944);
            go({0, 1});
            if (engine::Object* next = truck(1)) next->setActive(true);
            trucksMoveStep = 2;
        }
    } else if (trucksMoveStep == 2) {
        engine::Object* t = truck(1);
        if (t) t->transform.setPosition(engine::moveTowards(t->transform.position(), kTruck1Goal, 15 * kStep));
        if (!t || t->transform.position().z <= 5) {
            release(9945);
            go({2, 3});
            trucksMoveStep = 3;
        }
    }
}

// ---- every frame ---------------------------------------------------------------------------------

void MPBetRobberyROBBER::turn(const engine::ObjRef& door, float speed, float upTo, bool& turning) {
    // The flag means that the door is still swinging, not that it stands open: it is cleared on
    // reaching upTo. From yaw 0 the inner door takes 66 / 300, about 0.22 seconds, and the safe
    // door 80 / 50, or 1.6.
    if (!turning || !door) return;
    const float dt = static_cast<float>(world().time().deltaTime());
    const float yaw = std::min(upTo, door->transform.localEulerAngles().y + speed * dt);
    door->transform.setLocalEulerAngles({0, yaw, 0});
    if (yaw >= upTo) turning = false;
}

void MPBetRobberyROBBER::everyFrame() {
    OnlineRobber::everyFrame();
    turn(secondDoor, 300, kDoorYaw, doorOpen);
    turn(safeDoor, 50, kSafeDoorYaw, safeDoorOpen);
}

// The labels stack, the police at 10 to 70 and the safe from 70 down. Both limits are strict, so a
// timer at its starting value shows nothing until its first step, and the cast drops fractions:
// 29.98 reads 29.
void MPBetRobberyROBBER::sideGUI() {
    if (playerSettings && playerSettings->gamePaused) return;
    OnlineRobber::sideGUI();
    if (currentEvent <= kAtTheGlass || objFade > 0) return;
    auto& gui = world().part<engine::Gui>();
    engine::GUIStyle style = skipStyle;
    if (countDown > 0 && countDown < 30) {
        style.textColor = engine::Color::red();
        gui.label({0, 10, screenWidth(), 60}, std::to_string(static_cast<int>(countDown)) + " seconds until cops arrive!", style);
    }
    if (currentEvent >= kUnlocking && crackTime > 0 && crackTime < 60) {
        style.textColor = {0, 1, 0, 1};
        gui.label({0, 70, screenWidth(), 60}, std::to_string(static_cast<int>(crackTime)) + " seconds until safe door unlocks!",
                  style);
    }
}

}  // namespace game
