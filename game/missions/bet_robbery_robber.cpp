/*
 * Takes the player through a robbery as a chain of events: break the glass, cover the partner at
 * the safe, loot, escape. CrackGlass(), run by the button, takes the partner and starts the
 * cracking; fixedUpdate() then moves currentEvent on by time, kills, loot and marks crossed,
 * calling in SWAT bots on the way. The doors work by flags: the fixed step raises doorOpen and
 * safeDoorOpen, and update() swings the doors until the flags drop. The event numbers are labels,
 * not an order (6 follows 666), so they are compared for equality.
 */
#include "game/missions/bet_robbery_robber.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/particles/particle_system.h"
#include "engine/ui/widgets.h"
#include "game/core/step_timer.h"
#include "game/missions/bet_pieces.h"
#include "game/missions/tdlba1.h"
#include "game/player/hud.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"

namespace game {

namespace {

// A door's local yaw, read back in 0..360, as a signed angle: a shut door reads 0, not 360.
float signedYaw(const engine::Object& door) {
    const float y = door.transform.localEulerAngles().y;
    // For example, 350 becomes -10, while 66 stays 66.
    return y > 180 ? y - 360 : y;
}

// Turns a door's pivot by `degrees` toward `open`, never past it; true once it is there. A long
// frame (up to a third of a second) would otherwise swing the door on through its wall.
bool swing(engine::Object& door, float degrees, float open) {
    const engine::Vec3 e = door.transform.localEulerAngles();
    // With the door at 60, a step of 10 and an open angle of 66, this gives 66, not 70. The cap
    // works only for doors that open toward a larger yaw.
    const float yaw = std::min(signedYaw(door) + degrees, open);
    door.transform.setLocalEulerAngles({e.x, yaw, e.z});
    return yaw >= open;
}

}  // namespace

void BetRobberyRobber::describe(engine::Describe<BetRobberyRobber>& d) {
    using F = BetRobberyRobber;
    d.base<MissionFrame>()
        .state("TEAMAI", &F::TEAMAI)
        .method("OpenDoor", &F::OpenDoor)
        .method("OpenSafeDoor", &F::OpenSafeDoor);
    bet::describeRobbery(d);
}

const char* BetRobberyRobber::objectiveText(int event) {
    switch (event) {
        case kCracking: return kObjectiveCrack;
        case kPartnerDead: return kObjectiveFailed;
        case kSafeOpen: return kObjectiveOpen;
        // From the full loot on, the robbers are getting out: the cracking objective is over.
        case kLootComplete:
        case kEscape:
        case kEscapeHall:
        case kEscapeStreet:
        case kLastWave: return kObjectiveEscape;
        // Covers the intro and the wait at the glass door.
        default: return kObjectiveStart;
    }
}

void BetRobberyRobber::start() {
    // The crew stays as the scene placed it; the SWAT bots wait hidden until the mission calls them.
    robberSetUp(false, 2.5f);
}

void BetRobberyRobber::fixedUpdate() {
    // The safe room is handled before the transitions below, so an event set there reaches these
    // calls in the next step.
    if (currentEvent == kSafeOpen) vaultRobbery(kSafeRoom, kRefusal);
    else if (currentEvent == kLootComplete) vaultHold(kSafeRoom);

    twoViewIntro(6, std::nullopt);
    if (currentEvent == kAtTheGlassDoor) atTheGlassDoor();
    if (currentEvent == kCracking) safeCracking();
    // The loot has to fill up while the robbing is still going on; the escape below then waits for
    // the robbing to end.
    if (currentEvent == kSafeOpen && robbing && stolenMoney >= kLootTarget) {
        if (AI* a = ally()) a->navCheckpoint = checkpoint1;
        if (swatTrucks.size() > 3) {
            setActive(swatTrucks[2], true);
            setActive(swatTrucks[3], true);
        }
        requestAd();
        currentEvent = kLootComplete;
    }
    if (currentEvent == kLootComplete && stolenMoney >= kLootTarget && !robbing) {
        objFade = 30;
        send(SWATS, {4, 5});
        currentEvent = kEscape;
    }
    // These are separate tests, not an else chain, so one step can pass through several events if
    // their conditions already hold.
    if (currentEvent == kEscape && crossed(checkpoint2)) {
        send(SWATS, {6, 7, 8});
        currentEvent = kEscapeHall;
    }
    if (currentEvent == kEscapeHall && kills() >= kKillsForTheStreetWave) {
        show(SWATS, {9, 10});
        currentEvent = kEscapeStreet;
    }
    if (currentEvent == kEscapeStreet && crossed(checkpoint3)) {
        show(SWATS, {11, 12, 13, 14});
        send(SWATS, {11, 12});
        currentEvent = kLastWave;
    }
    // Not tied to an event: a truck already sent keeps driving after the safe has opened.
    trucks();
}

void BetRobberyRobber::atTheGlassDoor() {
    if (!crackButton || !firstDoor) return;
    const bool near = engine::distance(playerPosition(), firstDoor->transform.position()) < 3;
    crackButton->setActive(near);
    // The button is shown and hidden by distance in every step, but the listener must be added
    // once, or one click would call CrackGlass() many times.
    if (!near || crackAttached_) return;
    auto* holder = crackButton->getComponent<TDLBA1>();
    engine::Button* button = holder ? holder->theButton.get() : nullptr;
    if (!button) return;
    engine::Ref<BetRobberyRobber> self(this);
    button->addListener([self] {
        if (self) self->CrackGlass();
    });
    crackAttached_ = true;
}

void BetRobberyRobber::CrackGlass() {
    // The glass breaks once: a second tap in the same frame, or a press after the break, does nothing.
    if (currentEvent != kAtTheGlassDoor) return;
    PlayerController* pc = playerController();
    TEAMAI = pc ? dynamic_cast<AI*>(pc->teamAI.get()) : nullptr;
    // Remembers that there was a partner, so that safeCracking() can tell one destroyed later from
    // a robbery begun without one, which does not fail.
    partnerTaken_ = static_cast<bool>(TEAMAI);
    currentEvent = kCracking;

    setActive(crackButton, false);
    setActive(firstDoor, false);
    setActive(firstDoorBroken, true);
    // The glass and the bell are sound effects like any other: silent with effects off.
    if (sfx()) {
        playOnce(firstDoorBroken, breakSound);
        playOnce(alarm, alarmSound);
    }
    if (firstDoorBroken)
        if (auto* shards = firstDoorBroken->getComponent<engine::ParticleSystem>()) shards->play();

    startMissionMusic();
    requestAd();

    // The partner stops being the player's ally and goes to the safe to crack it.
    if (AI* partner = TEAMAI.get()) {
        partner->friendly = false;
        partner->inactive = true;
        const engine::Quat facing = engine::eulerToQuat({0, kCrackYaw, 0});
        partner->cpRotation = facing;
        // If the partner has a checkpoint object, that object itself is moved to the safe;
        // otherwise he is sent straight to the place.
        if (engine::Object* cp = partner->navCheckpoint.get()) {
            cp->transform.setPosition(kCrackPlace);
            cp->transform.setRotation(facing);
            partner->GoToCheckpoint();
        } else {
            partner->StartWalking(kCrackPlace);
        }
    }
    objFade = 30;
}

void BetRobberyRobber::safeCracking() {
    AI* partner = TEAMAI.get();
    if (partner && engine::distance(partner->transform().position(), kInnerDoor) < 3) doorOpen = true;
    // A partner destroyed since (10 s after its death) is as dead as one lying there.
    if (partnerTaken_ && (!partner || partner->health <= 0)) {
        currentEvent = kPartnerDead;
        objFade = 30;
        if (playerStats) playerStats->kills = kMissionFailedKills;
        // Leaving here keeps a dead partner's step from also opening the safe.
        return;
    }
    stepDown(crackTime);
    // From 30 the countdown runs to 0, and the next step sets it to 999. That value fits neither
    // branch, so the first truck is sent only once.
    if (countDown > 0 && countDown < kCountdownRunsBelow) {
        stepDown(countDown);
    } else if (countDown <= 0) {
        countDown = kPoliceOnTheirWay;
        if (!swatTrucks.empty()) setActive(swatTrucks[0], true);
        trucksMoveStep[0] = 1;
    }
    // The fourth kill opens the safe however much cracking time is left.
    if (crackTime <= 0 || kills() >= kKillsThatOpenTheSafe) {
        objFade = 30;
        currentEvent = kSafeOpen;
        if (partner) {
            partner->friendly = true;
            partner->inactive = false;
        }
        safeDoorOpen = true;
    }
}

void BetRobberyRobber::trucks() {
    const float dt = world().time().fixedDeltaTime();
    engine::Object* truck0 = swatTrucks.size() > 0 ? swatTrucks[0].get() : nullptr;
    engine::Object* truck1 = swatTrucks.size() > 1 ? swatTrucks[1].get() : nullptr;
    if (trucksMoveStep[0] == 1 && truck0) {
        truck0->transform.setPosition(engine::moveTowards(truck0->transform.position(), kTruck0Goal, 10 * dt));
        // The goal's z is 0, but the truck counts as arrived at z 5 and stops there, since step 2
        // no longer moves it.
        if (truck0->transform.position().z <= 5) {
            trucksMoveStep[0] = 2;
            send(SWATS, {0, 1});
            if (truck1) truck1->setActive(true);
            // The second truck sets off only when the first has arrived.
            trucksMoveStep[1] = 1;
        }
    }
    if (trucksMoveStep[1] == 1 && truck1) {
        truck1->transform.setPosition(engine::moveTowards(truck1->transform.position(), kTruck1Goal, 15 * dt));
        if (truck1->transform.position().z <= 5) {
            trucksMoveStep[1] = 2;
            send(SWATS, {2, 3});
        }
    }
}

bool BetRobberyRobber::crossed(const engine::ObjRef& mark) const {
    // A missing mark is never crossed, so the escape stays at the event that waits for it.
    if (!mark) return false;
    const float x = mark->transform.position().x;
    return playerOrAlly([&](engine::Vec3 p) { return p.x >= x; });
}

void BetRobberyRobber::update() {
    // The doors turn here, by the frame's own time, while the fixed step only raises the flags.
    if (doorOpen) OpenDoor();
    if (safeDoorOpen) OpenSafeDoor();
}

void BetRobberyRobber::OpenDoor() {
    if (!secondDoor) {
        // With no door to turn, the flag is dropped so that update() stops calling.
        doorOpen = false;
        return;
    }
    // At 500 degrees a second, a shut door reaches 66 degrees in about 0.13 seconds.
    if (swing(*secondDoor, 500 * world().time().deltaTime(), kDoorYaw)) doorOpen = false;
}

void BetRobberyRobber::OpenSafeDoor() {
    if (!safeDoor) {
        safeDoorOpen = false;
        return;
    }
    if (swing(*safeDoor, 300 * world().time().deltaTime(), kSafeDoorYaw)) safeDoorOpen = false;
}

void BetRobberyRobber::onGUI() {
    auto& gui = world().part<engine::Gui>();
    twoViewIntroOverlay();
    objectiveWindow(objectiveText(currentEvent));
    // The upper bound hides the text once countDown has been set to 999.
    if (currentEvent == kCracking && countDown > 0 && countDown <= kCountdownShownFrom && objFade <= 0) {
        engine::GUIStyle style = skipStyle;
        style.textColor = engine::Color::red();
        const float W = screenWidth(), H = screenHeight();
        // The cast drops the fraction: 12.7 shows as 12, and the last second shows as 0.
        gui.label({0, H - 40, W, 300}, std::to_string(static_cast<int>(countDown)) + kCountdownText, style);
    }
    lootProgress(kRobbingText, kRobbedText);
}

}  // namespace game
