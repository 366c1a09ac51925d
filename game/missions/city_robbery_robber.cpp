/*
 * Drives the jewellery street's robber side through numbered events: the intro, the shop robbery,
 * the crew walking out and being shot, then the SWAT waves. The fixed step runs the sequence, and
 * its tests stand in event order, so one step can pass through several events. During the robbery,
 * button presses raise jStolen, while the fixed step reads that count and the countdown to decide
 * when to end. A press counts only while stealButtonId refers to the button that was pressed.
 */
#include "game/missions/city_robbery_robber.h"

#include <cmath>
#include <memory>

#include "engine/animation/animation.h"
#include "engine/core/world.h"
#include "engine/navigation/navigation.h"
#include "engine/render/renderer.h"
#include "game/core/step_timer.h"
#include "game/missions/city_player_start.h"
#include "game/missions/street_pieces.h"
#include "game/missions/tdlba.h"
#include "game/player/player_stats.h"

namespace game {

namespace {

// Where the crew stand inside while the shop is robbed, and outside when they walk out.
constexpr engine::Vec3 kCrew0Inside{15.72f, 0.212f, -76.49f};
constexpr engine::Vec3 kCrew1Inside{7.7f, 0.212f, -77.44f};
constexpr float kCrew0InsideYaw = -45.92322f, kCrew1InsideYaw = -171.4241f;
constexpr engine::Vec3 kCrew0Outside{10.55f, 0.221f, -68.43f};
constexpr engine::Vec3 kCrew1Outside{9.35f, 0.221f, -70.21f};
constexpr float kCrew0OutsideYaw = -64.86636f, kCrew1OutsideYaw = -64.86639f;

}  // namespace

void CityRobberyRobber::describe(engine::Describe<CityRobberyRobber>& d) {
    using R = CityRobberyRobber;
    d.base<MissionFrame>()
        .field("playerStart", &R::playerStart)
        .method("StealJewelry", &R::StealJewelry);
    street::describeShop(d);
}

void CityRobberyRobber::start() {
    // The crew wait out of sight until the player comes in; the SWAT team until the alarm.
    robberSetUp(true, 2.5f);
    if (Player && playerStart) placePlayerAt(*Player, *playerStart);
    for (int i : {0, 5})
        if (AI* s = botAI(SWATS, i)) s->reactionTime = 1;
}

void CityRobberyRobber::update() { backgroundGunfire(shotSound(SWATS, 0)); }

void CityRobberyRobber::fixedUpdate() {
    stepDown(timeLimit);
    // Read once, so every deadline set in this step counts from the same moment. A deadline of t
    // plus something cannot pass in the step that sets it, which keeps the two deaths in separate
    // steps.
    const float t = now();

    if (twoViewIntro(6, std::nullopt) == kRobbery)
        for (const engine::ObjRef& crew : Robbers) setActive(crew, true);
    if (currentEvent == kRobbery) {
        // The robbing flag lets only the first entry start the robbery; without it, each step
        // inside the shop would reset the clock and the count.
        if (!robbing && kShop.contains(playerPosition())) startRobbery();
        // timeLimit is also 0 before the robbery, so the time test means something only once
        // robbing is set. With twenty pieces, the count ends it when jStolen reaches 20, which is
        // above 19.
        if (robbing && (jStolen > kPieces - 1 || timeLimit <= 0)) endRobbery();
    }
    // endRobbery sets kPoliceArrive just above, so the crew get their orders in the same step.
    // crewWalksOut moves the event on at once and therefore runs a single time.
    if (currentEvent == kPoliceArrive) crewWalksOut();
    if (currentEvent == kCrewWalkOut) {
        engine::Object* crew0 = bot(Robbers, 0);
        // A missing crew 0 counts as having left, so the sequence goes on without him.
        if (!crew0 || !kShop.contains(crew0->transform.position())) {
            nextEventIn = t + 1;
            shoots = 1;  // the burst that takes the crew down
            currentEvent = kFirstCrewShot;
        }
    }
    if (currentEvent == kFirstCrewShot && t > nextEventIn) {
        scriptedDeath(botAI(Robbers, 0));
        nextEventIn = t + 0.3f;
        currentEvent = kSecondCrewShot;
    }
    if (currentEvent == kSecondCrewShot && t > nextEventIn) {
        scriptedDeath(botAI(Robbers, 1));
        currentEvent = kWaves;
    }
    releaseWaves(SWATS);
    moveTrucks();
}

// The escape: SWAT waves by kills and by how far east the player has got.
std::vector<Wave> CityRobberyRobber::waveTable() {
    // The inner lambda copies x, because the wave table keeps the condition after eastOf's own
    // argument is gone.
    const auto eastOf = [this](float x) { return [this, x] { return playerPosition().x >= x; }; };
    // SWAT 6 is sent out at event 10 but is told to follow the player only in the next wave, at
    // the seventh kill.
    return {
        {.event = 8, .kills = 1, .send = {2, 3}},
        {.event = 9, .send = {4, 5}, .where = [this] {
             // Without checkpoint1 this condition stays false.
             return checkpoint1 && glm::length(playerPosition() - checkpoint1->transform.position()) <= kCheckpointReach;
         }},
        {.event = 10, .show = {7}, .send = {6}, .sendFirst = true, .where = eastOf(35),
         .then = [this] { followPlayer(SWATS, {7}); }},
        {.event = 11, .kills = 7, .show = {8}, .then = [this] { followPlayer(SWATS, {8, 6}); }},
        {.event = 12, .show = {9, 10}, .where = eastOf(55), .then = [this] { followPlayer(SWATS, {9, 10}); }},
        {.event = 13, .show = {11, 12}, .where = eastOf(80), .then = [this] { followPlayer(SWATS, {11, 12}); }},
        {.event = 14, .show = {13, 14}, .where = eastOf(96), .then = [this] { followPlayer(SWATS, {13, 14}); }},
    };
}

void CityRobberyRobber::startRobbery() {
    requestAd();
    robbing = true;
    timeLimit = kShopTime;
    jStolen = 0;
    // The first piece gets its own height; StealJewelry asks buttonHeight for those after it.
    placeStealButton(0, kFirstButtonHeight);
    if (Civilians)
        if (auto* anim = Civilians->getComponent<engine::Animation>()) anim->play("handsup 1");
    // The crew stop tagging along and take up their places in the shop.
    for (int i : {0, 1}) {
        if (AI* crew = botAI(Robbers, i)) {
            crew->Enemy = engine::ObjRef();
            crew->follow = false;
        }
    }
    // Follows the loop above, so that each crew member has stopped following before being given a
    // place to walk to.
    sendCrew(0, kCrew0Inside, kCrew0InsideYaw);
    sendCrew(1, kCrew1Inside, kCrew1InsideYaw);
    startMissionMusic();
}

void CityRobberyRobber::endRobbery() {
    timeLimit = 0;
    jStolen = 0;
    removeStealButton();
    objFade = 30;
    currentEvent = kPoliceArrive;
}

void CityRobberyRobber::crewWalksOut() {
    // Whoever was left outside when the police came does not get away.
    if (AI* partner = ally(); partner && !kShop.contains(partner->transform().position())) partner->GetHit(100, 0);
    sendCrew(0, kCrew0Outside, kCrew0OutsideYaw);
    sendCrew(1, kCrew1Outside, kCrew1OutsideYaw);
    send(SWATS, {0, 1});
    trucks_.start(swatTrucks, trucksMoveStep);
    currentEvent = kCrewWalkOut;
}

// Sends a crew member by moving the checkpoint he already has, so that object itself ends up at
// the new place. The position and facing are written before GoToCheckpoint, so the order is given
// with the new target in place. A missing bot is skipped.
void CityRobberyRobber::sendCrew(int crew, engine::Vec3 at, float yaw) {
    AI* ai = botAI(Robbers, crew);
    if (!ai) return;
    const engine::Quat facing = engine::eulerToQuat({0, yaw, 0});
    if (engine::Object* mark = ai->navCheckpoint.get()) {
        mark->transform.setPosition(at);
        mark->transform.setRotation(facing);
    }
    // Set even when there is no checkpoint object to turn.
    ai->cpRotation = facing;
    ai->GoToCheckpoint();
}

void CityRobberyRobber::placeStealButton(int index, float height) {
    // A bad index or an empty slot leaves no button in the scene. StealJewelry then refuses to
    // act, the count stops, and the robbery ends when the time runs out.
    if (index < 0 || index >= static_cast<int>(jewelry.size()) || !jewelry[static_cast<size_t>(index)]) return;
    // Only the button now in the scene takes a piece: a press that reaches an old one is dropped.
    auto placed = std::make_shared<engine::ObjRef>();
    // The click handler is made before the button exists, so it shares a holder that is filled in
    // after placeButtonOver returns. The controller is held as a reference that the handler tests
    // before use, as a press may come when the controller is gone.
    const engine::Ref<CityRobberyRobber> controller(this);
    engine::Object* button = street::placeButtonOver(world(), stealButton, *jewelry[static_cast<size_t>(index)], height,
                                                     [controller, placed] {
                                                         if (controller && *placed && controller->stealButtonId.get() == placed->get())
                                                             controller->StealJewelry();
                                                     });
    if (!button) return;
    *placed = button;
    stealButtonId = button;
}

void CityRobberyRobber::removeStealButton() {
    // Clearing the reference afterwards is what makes StealJewelry ignore further calls until
    // another button is placed.
    if (engine::Object* b = stealButtonId.get()) world().destroy(b);
    stealButtonId = engine::ObjRef();
}

void CityRobberyRobber::StealJewelry() {
    // Nothing to take without a button over a piece (before the robbery, after it, or all gone).
    if (!stealButtonId || jStolen < 0 || jStolen >= kPieces) return;
    if (jStolen < static_cast<int>(jewelry.size()))
        if (engine::Object* piece = jewelry[static_cast<size_t>(jStolen)].get()) world().destroy(piece);
    // Must come before the next placement: placeStealButton overwrites stealButtonId, so removing
    // afterwards would destroy the new button and leave the old one.
    removeStealButton();
    ++jStolen;
    // After the last piece jStolen goes from 19 to 20 and no button follows; the next fixed step
    // sees the count and ends the robbery.
    if (jStolen <= kPieces - 1)
        placeStealButton(jStolen, street::buttonHeight(jStolen));
}

// Called in every fixed step whatever the event; the trucks' own move steps, set going by
// crewWalksOut, decide what happens.
void CityRobberyRobber::moveTrucks() { trucks_.step(world(), swatTrucks, trucksMoveStep); }

void CityRobberyRobber::onGUI() {
    twoViewIntroOverlay();
    objectiveWindow(currentEvent < kPoliceArrive ? kObjectiveRobbery : kObjectiveEscape);
}

}  // namespace game
