#include "game/missions/casino_robbery_cop.h"

#include <algorithm>

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void CasinoRobberyCop::describe(engine::Describe<CasinoRobberyCop>& d) {
    // The casino's one intro view.
    d.base<MissionFrame>()
        .field("SecurityCamera", &CasinoRobberyCop::SecurityCamera1);
}

void CasinoRobberyCop::start() { copSetUp(2, 2); }

void CasinoRobberyCop::fixedUpdate() {
    underFire(3);
    if (currentEvent == kBothUnderFire && now() > nextEventIn) {
        officerFalls(0);
        ssStartTime = now();  // one more second of gunfire
        nextEventIn = now() + 0.5f;
        currentEvent = kFirstOfficerDown;
    }
    if (currentEvent == kFirstOfficerDown && now() > nextEventIn) {
        officerFalls(1);
        nextEventIn = now() + 0.5f;
        currentEvent = kSecondOfficerDown;
    }
    if (currentEvent == kSecondOfficerDown && now() > nextEventIn) {
        setActive(SecurityCamera1, false);
        showPlayer({0, 0, 0});
        requestAd();
        send(Robbers, {0, 1});
        currentEvent = kWaves;
    }
    releaseWaves(Robbers);
}

std::vector<Wave> CasinoRobberyCop::waveTable() {
    return {
        {.event = 5, .kills = 2, .send = {2, 3}, .then = [this] { requestAd(); }},
        {.event = 6, .kills = 4, .send = {4, 5}},
        {.event = 7, .kills = 6, .send = {6, 7}},
        {.event = 8, .kills = 7, .send = {8, 9}, .where = [this] { return nearTheStaffStair(); }},
        {.event = 9, .kills = 10, .send = {10, 11}},
        {.event = 10, .kills = 12, .show = {12}},
        {.event = 11, .kills = 13, .show = {14}, .send = {13}},
    };
}

bool CasinoRobberyCop::nearTheStaffStair() const {
    if (!stairs) return false;
    const engine::Vec3 s = stairs->transform.position();
    return playerOrAlly([&](engine::Vec3 p) { return glm::length(p - s) <= kStairsReach; });
}

void CasinoRobberyCop::update() {
    // Bursts of 14 shots with a rest between, until a second after the last SWAT officer falls.
    introGunfire();
    if (kills() >= 2) startMissionMusic();
}

void CasinoRobberyCop::onGUI() {
    if (currentEvent >= kUnderFire && currentEvent <= kSecondOfficerDown) {
        setShooting(0);
        // Skip jumps to the shooting at once; it never takes a later intro step back.
        if (introOverlay(0.6f)) {
            nextEventIn = now();
            currentEvent = std::max(currentEvent, kBothUnderFire);
        }
    }
    // The objective stays until the second kill, then fades.
    objectiveWindow(kObjective, kills() >= 2);
}

}  // namespace game
