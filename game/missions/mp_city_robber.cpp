/*
 * Plays the online jewellery robbery on one rule table that every peer runs. A client whose player
 * stands in the shop asks the server to begin, the server ends the looting when the pieces or the
 * time run out, and kills and player positions then carry the event through the SWAT waves.
 * robberyEvent turns the named network calls into local state changes. currentEvent, jStolen,
 * timeLimit and the one steal button are shared by the rules and those calls, so StartRobbery has
 * to set them before StealJewelry will take a piece.
 */
#include "game/missions/mp_city_robber.h"

#include <memory>

#include "engine/animation/animation.h"
#include "engine/core/world.h"
#include "engine/net/network.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

void MPCityRobberyROBBER::describe(engine::Describe<MPCityRobberyROBBER>& d) {
    d.base<OnlineRobber>().method("StealJewelryS", &MPCityRobberyROBBER::StealJewelryS);
    street::describeShop(d);
}

// OnlineMission::start stores this mission's object in the manager field named here.
engine::ObjRef MultiplayerManager::*MPCityRobberyROBBER::managerField() const { return &MultiplayerManager::cityRobberyRobber; }

std::string MPCityRobberyROBBER::objectiveText() const {
    return currentEvent <= kMatchRuns ? "Objective:\n这条路因维护而被封锁。\n我们抢劫珠宝店的最佳时机." : "目标:\n防爆团在这里!\n逃离这里!";
}

// Runs once per fixedUpdate ahead of the rules, so the server's time test sees the value just
// lowered. The countdown goes by calls, not by the clock: 60 at 0.02 a call lasts about 3000
// calls, a minute only while the fixed step is 0.02 seconds.
void MPCityRobberyROBBER::beforeRules() {
    if (timeLimit > 0) timeLimit -= 0.02f;
    trucks_.step(world(), swatTrucks, trucksMoveStep);
}

void MPCityRobberyROBBER::everyFrame() {
    backgroundGunfireAndMusic(kGunfireBurst, [this](int) { playOnce(shootingSounds, cutGunSound); });
}

// Rows must stay in event order. fixedUpdate compares currentEvent again at every row, so
// unconditional steps follow on in the same pass: kAssault leads through 7 to 8 in one call.
std::vector<OnlineMission::Rule> MPCityRobberyROBBER::script() {
    auto east = [](float x) { return [x](engine::Vec3 p) { return p.x >= x; }; };
    return join(streetWait(4), {
        // The first player in the shop starts it for everyone, through the server.
        at(4, [this] { return now() > nextEventIn && !robbing && isClient() && localPlayerWhere([](engine::Vec3 p) { return kShop.contains(p); }); },
           [this] {
               // Set before any answer comes, so that the `!robbing` test keeps this client from
               // asking again on the next step. kStay leaves the event at 4 until StartRobbery
               // moves it.
               robbing = true;
               markActive();
               callServer("StartJewelryRobbery");
           }, kStay),
        at(kRobbery, [this] { return isServer() && (jStolen > street::kPieces - 1 || timeLimit <= 0); }, [this] {
            // Others leaves the server out: it moves on by this rule's own next, while the other
            // peers get to kAssault through robberyEvent.
            if (multiplayerManager && multiplayerManager->nView)
                world().part<engine::Network>().rpc(*multiplayerManager->nView, "StartJewelryAssault", engine::CallMode::Others);
        }, kAssault),
        at(kAssault, {}, [this] {
            // Whoever was out of the shop when the police came is back inside with the others.
            if (engine::Object* me = isClient() ? localPlayer() : nullptr; me && !kShop.contains(me->transform.position()))
                me->transform.setPosition(kInTheShop);
            robbing = false;
            // When time runs out first, a button still hangs over the next piece and has to go
            // here.
            removeStealButton();
            objFade = 30;
        }, 7),
        at(7, {}, [this] {
            release(7);
            go({0, 1});
            // Unlike release and go, which act on the server alone, the trucks start on every peer
            // and are stepped there by beforeRules.
            trucks_.start(swatTrucks, trucksMoveStep);
        }, 8),
        at(8, killsAbove(0), [this] { release(8); go({2, 3}); }, 9),
        trigger(9, near(checkpoint1, 2.5f), 1337),
        at(1337, {}, [this] { release(1337); go({4, 5}); }, 11),
        trigger(11, east(35), 1338),
        at(1338, {}, [this] { release(1338); go({6}); hunt({7}); }, 12),
        at(12, killsAbove(6), [this] { release(12); hunt({8, 6}); }, 13),
        trigger(13, east(55), 1339),
        at(1339, {}, [this] { release(1339); hunt({9, 10}); }, 14),
        trigger(14, east(80), 13391),
        at(13391, {}, [this] { release(13391); hunt({11, 12}); }, 15),
        trigger(15, east(96), 13392),
        at(13392, {}, [this] { release(13392); hunt({13, 14}); }, 16),
        at(16, killsAtLeast(15), [this] { passedByFlags(); }, 17),
    });
}

// The keys are the numbers the script passes to release. Bots 0 to 14 appear once each, fifteen in
// all, the count the last rule waits for.
std::map<int, std::vector<int>> MPCityRobberyROBBER::botGroups() const {
    return {{7, {0, 1}},       {8, {2, 3}},         {12, {8}},         {1337, {4, 5}},
            {1338, {6, 7}},    {1339, {9, 10}},     {13391, {11, 12}}, {13392, {13, 14}}};
}

// The assault call only moves currentEvent; the kAssault rule does the work at the next
// fixedUpdate. An unknown name is ignored.
void MPCityRobberyROBBER::robberyEvent(const std::string& call) {
    if (call == "StartJewelryRobbery") StartRobbery();
    else if (call == "StealJewelryI") StealJewelry();
    else if (call == "StartJewelryAssault") currentEvent = kAssault;
}

void MPCityRobberyROBBER::StartRobbery() {
    // One robbery a match: a late or repeated start changes nothing once it runs.
    if (currentEvent > kRobbery) return;
    robbing = true;
    currentEvent = kRobbery;
    timeLimit = kShopTime;
    jStolen = 0;
    removeStealButton();
    placeStealButton(0, street::kFirstButtonHeight);
    if (Civilians)
        if (auto* anim = Civilians->getComponent<engine::Animation>()) anim->play("handsup 1");
    if (!dedicated()) startMissionMusic();
}

void MPCityRobberyROBBER::StealJewelryS() {
    if (!stealButtonId) return;
    StealJewelry();
    markActive();
    if (multiplayerManager && multiplayerManager->nView)
        world().part<engine::Network>().rpc(*multiplayerManager->nView, "StealJewelryI", engine::CallMode::Others);
}

// With jStolen at 3, piece 3 is destroyed, the count becomes 4 and the button moves to piece 4. At
// the last piece the count reaches kPieces and no button follows, which is what the server's rule
// looks for.
void MPCityRobberyROBBER::StealJewelry() {
    if (currentEvent != kRobbery || jStolen < 0 || jStolen >= street::kPieces) return;
    if (jStolen < static_cast<int>(jewelry.size()))
        if (engine::Object* piece = jewelry[static_cast<size_t>(jStolen)].get()) world().destroy(piece);
    removeStealButton();
    ++jStolen;
    if (jStolen < street::kPieces) placeStealButton(jStolen, street::buttonHeight(jStolen));
}

void MPCityRobberyROBBER::placeStealButton(int index, float height) {
    // The server has no screen to tap; its pieces go when a client's press reaches it.
    if (dedicated() || index < 0 || index >= static_cast<int>(jewelry.size()) || !jewelry[static_cast<size_t>(index)]) return;
    // The press handler is made before the button exists, so it holds this shared box, filled in
    // once placeButtonOver has returned.
    auto placed = std::make_shared<engine::ObjRef>();
    const engine::Ref<MPCityRobberyROBBER> self(this);
    engine::Object* button = street::placeButtonOver(world(), stealButton, *jewelry[static_cast<size_t>(index)], height,
                                                     [self, placed] {
                                                         // Only the button now in the scene takes a piece.
                                                         if (self && *placed && self->stealButtonId.get() == placed->get())
                                                             self->StealJewelryS();
                                                     });
    if (!button) return;
    *placed = button;
    stealButtonId = button;
}

// Clearing the reference matters as much as destroying the object: StealJewelryS reads an empty
// one as no button to press, and an old button's handler no longer matches it.
void MPCityRobberyROBBER::removeStealButton() {
    if (engine::Object* b = stealButtonId.get()) world().destroy(b);
    stealButtonId = engine::ObjRef();
}

}  // namespace game
