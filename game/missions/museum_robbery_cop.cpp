/*
 * Plays the cop side's intro as a chain of timed steps, then lets the robbers out by where the
 * player goes. A step waits for nextEventIn, acts, sets the next wait and moves currentEvent on.
 * From kWaves the frame's releaseWaves works from waveTable, whose conditions compare the player's
 * position with the checkpoints. update sounds the gunfire beside this, and onGUI can cut the
 * waits short.
 */
#include "game/missions/museum_robbery_cop.h"

#include <algorithm>

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void MuseumRobberyCop::describe(engine::Describe<MuseumRobberyCop>& d) {
    using M = MuseumRobberyCop;
    d.base<MissionFrame>()
        .field("shootingSounds1", &M::shootingSounds1)
        .field("shootingSounds2", &M::shootingSounds2);
}

bool MuseumRobberyCop::validate(std::string& error) const { return hasMarks(checkpoints, kCheckpoints, error); }

void MuseumRobberyCop::start() {
    copSetUp(2, 1.5f);
    setShooting(0);
}

void MuseumRobberyCop::fixedUpdate() {
    underFire(6);
    // The steps stand in event order and set nextEventIn ahead of now, so two of them do not
    // normally run in one call.
    if (currentEvent == kBothUnderFire && now() > nextEventIn) {
        officerFalls(0, shootingSounds1, 0);
        nextEventIn = now() + 0.5f;
        currentEvent = kFirstOfficerDown;
    }
    if (currentEvent == kFirstOfficerDown && now() > nextEventIn) {
        officerFalls(1, shootingSounds2, 1);
        ssStartTime = now();  // one more second of gunfire
        nextEventIn = now() + 1;
        requestAd();
        currentEvent = kSecondOfficerDown;
    }
    if (currentEvent == kSecondOfficerDown && now() > nextEventIn) {
        showPlayer({0, 0, 0});
        setActive(SecurityCamera1, false);
        nextEventIn = now() + 0.5f;
        requestAd();
        send(Robbers, {0, 1});
        startMissionMusic();
        currentEvent = kWaves;
    }
    releaseWaves(Robbers);
}

// The first entry's 5 has to stay equal to kWaves, where the intro ends. With robbers 0 and 1 sent
// by the intro, the three waves make up 2 + 6 + 5 + 2 = 15, the kill target.
std::vector<Wave> MuseumRobberyCop::waveTable() {
    return {
        {.event = 5, .show = {2, 3, 4, 5, 6, 7}, .where = [this] { return intoTheGalleries(); }},
        {.event = 6, .kills = 4, .show = {8, 9, 10, 11, 12}, .where = [this] { return atTheSculptureHall(); }},
        {.event = 7, .show = {14}, .send = {13}, .where = [this] { return intoTheAntechamber(); }},
    };
}

// One threshold is enough, and a missing mark drops out of the test instead of counting as
// reached.
bool MuseumRobberyCop::intoTheGalleries() const {
    const engine::Vec3 p = playerPosition();
    const auto south = markAt(checkpoints, kSouthGallery), north = markAt(checkpoints, kNorthGallery),
               west = markAt(checkpoints, kWestCorridor);
    return (south && p.z < south->z) || (north && p.z > north->z) || (west && p.x < west->x);
}

// The distance is taken in all three axes, so height counts, and exactly kHallReach is still near
// enough.
bool MuseumRobberyCop::atTheSculptureHall() const {
    const engine::Vec3 p = playerPosition();
    const auto south = markAt(checkpoints, kSouthHallDoor), north = markAt(checkpoints, kNorthHallDoor);
    return (south && glm::length(p - *south) <= kHallReach) || (north && glm::length(p - *north) <= kHallReach);
}

bool MuseumRobberyCop::intoTheAntechamber() const {
    const auto antechamber = markAt(checkpoints, kAntechamber);
    return antechamber && playerPosition().x < antechamber->x;
}

void MuseumRobberyCop::update() {
    // The intro gunfire from two places: robber 0's gun for the first 14 shots of a burst,
    // robber 1's after, then a rest, until a second after the last SWAT officer falls.
    introGunfire(kMuseumGunfireBurst, [this](int beat) {
        if (beat < kSecondGun) playOnce(shootingSounds1, shotSound(Robbers, 0));
        else playOnce(shootingSounds2, shotSound(Robbers, 1));
    });
}

void MuseumRobberyCop::onGUI() {
    // Skip jumps to the shooting at once; it never takes a later intro step back.
    if (currentEvent >= kUnderFire && currentEvent <= kSecondOfficerDown && introOverlay(0.7f)) {
        // A skip at event 1 gives 2 with its wait over, so the first officer falls next. At 3 or 4
        // the number stays and just the rest of the wait goes.
        nextEventIn = now();
        currentEvent = std::max(currentEvent, kBothUnderFire);
    }
    // The objective stays until the second kill, then fades.
    objectiveWindow(kObjective, kills() >= 2);
}

}  // namespace game
