#include "game/missions/city_robbery_cop.h"

#include "engine/core/world.h"
#include "game/missions/city_player_start.h"
#include "game/player/player_stats.h"

namespace game {

void CityRobberyCop::describe(engine::Describe<CityRobberyCop>& d) {
    using C = CityRobberyCop;
    d.base<MissionFrame>()
        .field("playerStart", &C::playerStart);
}

void CityRobberyCop::start() {
    // Robbers 0 to 3 hold the street; the rest come later.
    copSetUp(4, 2);
    if (Player && playerStart) placePlayerAt(*Player, *playerStart);
}

// A shot every ssRate, fourteen in a row, then a pause of six; it goes on for a second after
// the officer falls.
void CityRobberyCop::update() { introGunfire(); }

void CityRobberyCop::fixedUpdate() {
    const float t = now();
    if (currentEvent == kStreetView && t > nextEventIn) {
        setShooting(0);
        nextEventIn = t + 1;
        currentEvent = kFirstOfficerFires;
    }
    if (currentEvent == kFirstOfficerFires && t > nextEventIn) {
        setShooting(1);
        setActive(SecurityCamera1, false);
        setActive(SecurityCamera2, true);
        nextEventIn = t + 3;
        currentEvent = kSecondCamera;
    }
    if (currentEvent == kSecondCamera && t > nextEventIn) {
        officerFalls(0);
        ssStartTime = t;  // one more second of gunfire
        nextEventIn = t + 1;
        currentEvent = kOfficerDown;
    }
    if (currentEvent == kOfficerDown && t > nextEventIn) {
        setActive(SecurityCamera2, false);
        showPlayerKeepingYaw();
        hide(SWATS, {1});
        nextEventIn = t + 1;
        requestAd();
        currentEvent = kWaves;
    }
    releaseWaves(Robbers);
}

// The robbers come down the street a wave at a time as the player goes west, and follow him.
std::vector<Wave> CityRobberyCop::waveTable() {
    const auto westOf = [this](float x) { return [this, x] { return playerPosition().x < x; }; };
    return {
        {.event = 5, .then = [this] { followPlayer(Robbers, {1}); startMissionMusic(); }},
        {.event = 6, .where = westOf(94), .then = [this] { followPlayer(Robbers, {0, 2, 3}); }},
        {.event = 7, .show = {4}, .send = {5},
         .where = [this] { return kills() >= 4 || playerPosition().x <= 76; },
         .then = [this] { followPlayer(Robbers, {4}); }},
        {.event = 8, .where = westOf(72), .then = [this] { followPlayer(Robbers, {5}); }},
        {.event = 9, .show = {6, 7}, .where = westOf(68), .then = [this] { followPlayer(Robbers, {6, 7}); }},
        {.event = 10, .show = {8, 9}, .where = westOf(58), .then = [this] { followPlayer(Robbers, {8, 9}); }},
        {.event = 11, .show = {10, 11, 12}, .where = westOf(36), .then = [this] { followPlayer(Robbers, {10, 11, 12}); }},
        // The last two wait inside the shop.
        {.event = 12, .show = {13, 14}, .where = [this] { return playerPosition().x < 18 && playerPosition().z < -72; }},
    };
}

void CityRobberyCop::onGUI() {
    if (currentEvent == kStreetView || currentEvent == kFirstOfficerFires) {
        if (introOverlay(0.7f)) {
            setActive(SecurityCamera1, false);
            setActive(SecurityCamera2, true);
            nextEventIn = now();
            currentEvent = kSecondCamera;
        }
    } else if (currentEvent == kSecondCamera || currentEvent == kOfficerDown) {
        introPictures(0.7f);
    }
    // The objective stays until the second kill, then fades.
    objectiveWindow(kObjective, kills() >= 2);
}

}  // namespace game
