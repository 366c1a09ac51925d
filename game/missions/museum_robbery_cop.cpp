#include "game/missions/museum_robbery_cop.h"

#include <algorithm>

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void MuseumRobberyCop::describe(engine::Describe<MuseumRobberyCop>& d) {
    using M = MuseumRobberyCop;
    d.base<MissionFrame>()
        .field("SecurityCamera1", &M::SecurityCamera1)
        .field("shootingSounds1", &M::shootingSounds1)
        .field("shootingSounds2", &M::shootingSounds2)
        .state("ssStartTime", &M::ssStartTime)
        .field("checkpoints", &M::checkpoints);
}

bool MuseumRobberyCop::validate(std::string& error) const {
    if (static_cast<int>(checkpoints.size()) != kCheckpoints) {
        error = "needs " + std::to_string(kCheckpoints) + " checkpoints, has " + std::to_string(checkpoints.size());
        return false;
    }
    return true;
}

void MuseumRobberyCop::start() {
    currentEvent = 0;
    findCommon();
    setActive(Player, false);
    setActive(SecurityCamera1, true);
    takeBots(SWATS, SWATAI, false);
    takeBots(Robbers, RobberAI, false);
    setReactionTimes(RobberAI);
    for (int i = 2; i < static_cast<int>(Robbers.size()); ++i) hide(Robbers, {i});
    setShooting(0);
    ssStartTime = kIntroGunfireRunning;
    lastShot = now();
    currentEvent = kUnderFire;
    nextEventIn = now() + 1.5f;
}

std::optional<engine::Vec3> MuseumRobberyCop::checkpoint(int i) const {
    if (i < 0 || i >= static_cast<int>(checkpoints.size()) || !checkpoints[static_cast<size_t>(i)]) return std::nullopt;
    return checkpoints[static_cast<size_t>(i)]->transform.position();
}

void MuseumRobberyCop::setShooting(int swat) {
    if (AI* ai = botAI(SWATS, swat)) ai->shooting = true;
}

engine::Asset<engine::SoundClip> MuseumRobberyCop::robberShot(int robber) const {
    const AI* ai = botAI(Robbers, robber);
    return ai ? ai->shotSound : engine::Asset<engine::SoundClip>();
}

void MuseumRobberyCop::fixedUpdate() {
    if (currentEvent == kUnderFire) setShooting(0);
    if (currentEvent == kUnderFire && now() > nextEventIn) {
        nextEventIn = now() + 6;
        setShooting(1);
        currentEvent = kBothUnderFire;
    }
    if (currentEvent == kBothUnderFire && now() > nextEventIn) {
        scriptedDeath(botAI(SWATS, 0));
        shoots = kSilentBeat;
        if (sfx()) playOnce(shootingSounds1, robberShot(0));
        nextEventIn = now() + 0.5f;
        currentEvent = kFirstOfficerDown;
    }
    if (currentEvent == kFirstOfficerDown && now() > nextEventIn) {
        scriptedDeath(botAI(SWATS, 1));
        shoots = kSilentBeat;
        if (sfx()) playOnce(shootingSounds2, robberShot(1));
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

    if (waves_.empty())
        waves_ = {
            {.event = 5, .show = {2, 3, 4, 5, 6, 7}, .where = [this] { return intoTheGalleries(); }},
            {.event = 6, .kills = 4, .show = {8, 9, 10, 11, 12}, .where = [this] { return atTheSculptureHall(); }},
            {.event = 7, .show = {14}, .send = {13}, .where = [this] { return intoTheAntechamber(); }},
        };
    releaseWaves(Robbers, waves_);
}

bool MuseumRobberyCop::intoTheGalleries() const {
    const engine::Vec3 p = playerPosition();
    const auto south = checkpoint(kSouthGallery), north = checkpoint(kNorthGallery), west = checkpoint(kWestCorridor);
    return (south && p.z < south->z) || (north && p.z > north->z) || (west && p.x < west->x);
}

bool MuseumRobberyCop::atTheSculptureHall() const {
    const engine::Vec3 p = playerPosition();
    const auto south = checkpoint(kSouthHallDoor), north = checkpoint(kNorthHallDoor);
    return (south && glm::length(p - *south) <= kHallReach) || (north && glm::length(p - *north) <= kHallReach);
}

bool MuseumRobberyCop::intoTheAntechamber() const {
    const auto antechamber = checkpoint(kAntechamber);
    return antechamber && playerPosition().x < antechamber->x;
}

void MuseumRobberyCop::update() {
    // The intro gunfire from two places: robber 0's gun for the first 14 shots of a burst,
    // robber 1's after, then a rest, until a second after the last SWAT officer falls.
    if (introGunfireGoesOn(ssStartTime)) {
        if (now() - lastShot > ssRate) {
            lastShot = now();
            if (++shoots >= kGunfireBurst) shoots = kGunfirePause;
            else if (shoots > 0 && sfx()) {
                if (shoots < kSecondGun) playOnce(shootingSounds1, robberShot(0));
                else playOnce(shootingSounds2, robberShot(1));
            }
        }
    }
}

void MuseumRobberyCop::onGUI() {
    // Skip jumps to the shooting at once; it never takes a later intro step back.
    if (currentEvent >= kUnderFire && currentEvent <= kSecondOfficerDown && introOverlay(0.7f)) {
        nextEventIn = now();
        currentEvent = std::max(currentEvent, kBothUnderFire);
    }
    // The objective stays until the second kill, then fades.
    objectiveWindow(kObjective, kills() >= 2);
}

}  // namespace game
