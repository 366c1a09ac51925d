/*
 * Runs the casino's robber side as a chain of event numbers. Each fixed step builds one vault
 * script, hands it to the vault test and the vault events around the switch from camera to player,
 * and then lets the wave table release SWAT bots. The GUI pass only brings the camera's deadline
 * forward on a skip and leaves the change of event to the fixed step.
 */
#include "game/missions/casino_robbery_robber.h"

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void CasinoRobberyRobber::describe(engine::Describe<CasinoRobberyRobber>& d) {
    // The casino's one intro view.
    d.base<MissionFrame>()
        .field("SecurityCamera", &CasinoRobberyRobber::SecurityCamera1);
}

void CasinoRobberyRobber::start() { robberSetUp(false, kIntroSeconds); }

bool CasinoRobberyRobber::nearStairs(engine::Vec3 p) const {
    // Unset stairs count as not near, so the wave that waits on nearTheWayOut gets no release from
    // this test.
    return stairs && glm::length(p - stairs->transform.position()) <= kStairsReach;
}

VaultScript CasinoRobberyRobber::vaultScript() {
    return {.robbery = kRobbery,
            .lootComplete = kLootComplete,
            .alarm = kAlarm,
            .next = kWaves,
            .vault = kVault,
            .refusal = kRefusal,
            .fallingCrewMember = kFallingCrewMember,
            .lootIn = [this] {
                if (AI* partner = ally()) partner->navCheckpoint = stairs;
                show(SWATS, {0, 1, 2});
            },
            .crewDown = [this] {
                setActive(Civilians, false);
                send(SWATS, {0});
            }};
}

void CasinoRobberyRobber::fixedUpdate() {
    const VaultScript script = vaultScript();
    // Runs ahead of the camera switch: in the step that brings the player in, this call still
    // finds kCamera, while vaultEvents below already finds kRobbery.
    vaultTest(script);
    // The camera and the entry in one step: there is only one view.
    if (currentEvent == kCamera && now() > nextEventIn) {
        playerComesIn(engine::Vec3{0, 0, 0});
        currentEvent = kRobbery;
    }
    vaultEvents(script);
    releaseWaves(SWATS);
}

std::vector<Wave> CasinoRobberyRobber::waveTable() {
    return {
        {.event = 5, .kills = 1, .send = {1, 2}},
        {.event = 6, .kills = 3, .show = {3, 4}},
        {.event = 7, .kills = 5, .send = {5, 9}},
        {.event = 8, .kills = 6, .show = {6, 7, 8}},
        {.event = 9, .kills = 9, .send = {10}},
        {.event = 10, .send = {11, 12}, .where = [this] { return nearTheWayOut(); }},
        {.event = 11, .kills = 12, .show = {13, 14}},
    };
}

bool CasinoRobberyRobber::nearTheWayOut() const {
    return playerOrAlly([this](engine::Vec3 p) { return nearStairs(p); });
}

void CasinoRobberyRobber::update() { backgroundGunfire(shotSound(SWATS, 0)); }

void CasinoRobberyRobber::onGUI() {
    if (currentEvent == kCamera && introOverlay(0.6f)) {
        // The camera goes now; the next fixed step brings the player in.
        setActive(SecurityCamera1, false);
        nextEventIn = now();
    }
    // kLootComplete (557) and kAlarm (4) both lie above kRobbery (2), so the escape text holds
    // from the loot onward although the numbers go up and then down.
    objectiveWindow(currentEvent > kRobbery ? kObjectiveEscape : kObjective);
    lootProgress(kRobbingText, kDoneText);
}

}  // namespace game
