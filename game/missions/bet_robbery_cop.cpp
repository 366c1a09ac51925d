#include "game/missions/bet_robbery_cop.h"

#include "engine/core/world.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"

namespace game {

void BetRobberyCop::describe(engine::Describe<BetRobberyCop>& d) {
    using F = BetRobberyCop;
    d.base<MissionFrame>()
        .field("SecurityCamera1", &F::SecurityCamera1)
        .field("SecurityCamera2", &F::SecurityCamera2)
        .state("ssStartTime", &F::ssStartTime)
        .field("checkpoint1", &F::checkpoint1)
        .field("firstDoor", &F::firstDoor)
        .field("firstDoorBroken", &F::firstDoorBroken)
        .field("secondDoor", &F::secondDoor)
        .field("safeDoor", &F::safeDoor);
}

void BetRobberyCop::start() {
    currentEvent = 0;
    findCommon();
    setActive(Player, false);
    setActive(SecurityCamera1, true);
    setActive(SecurityCamera2, false);
    takeBots(SWATS, SWATAI, false);
    takeBots(Robbers, RobberAI, false);
    setReactionTimes(RobberAI);
    // Two robbers hold the front of the hall; the others wait, hidden, for their waves.
    for (int i = 2; i < static_cast<int>(Robbers.size()); ++i) hide(Robbers, {i});

    // The robbers are already inside: the glass is broken and the inner doors stand open.
    setActive(firstDoor, false);
    setActive(firstDoorBroken, true);
    if (secondDoor) secondDoor->transform.setLocalEulerAngles({0, 66, 0});
    if (safeDoor) safeDoor->transform.setLocalEulerAngles({0, 80, 0});

    setShooting(0);
    ssStartTime = kIntroGunfireRunning;
    lastShot = now();
    currentEvent = kCamera1;
    nextEventIn = now() + 2.5f;
}

void BetRobberyCop::setShooting(int swat) {
    if (AI* a = botAI(SWATS, swat)) a->shooting = true;
}


void BetRobberyCop::playRobberShot() {
    if (!sfx()) return;
    if (AI* robber = botAI(Robbers, 0)) playOnce(shootingSounds, robber->shotSound);
}

void BetRobberyCop::officerDown(int swat) {
    scriptedDeath(botAI(SWATS, swat));
    shoots = kSilentBeat;
    playRobberShot();
}

void BetRobberyCop::fixedUpdate() {
    if (currentEvent == kCamera1) {
        setShooting(0);
        if (now() > nextEventIn) {
            setActive(SecurityCamera1, false);
            setActive(SecurityCamera2, true);
            nextEventIn = now() + 6;
            setShooting(1);
            currentEvent = kCamera2;
        }
    }
    if (currentEvent == kCamera2 && now() > nextEventIn) {
        setActive(SecurityCamera2, false);
        showPlayer({0, 0, 0});
        nextEventIn = now() + 1;
        requestAd();
        currentEvent = kPlayerIn;
    }
    if (currentEvent == kPlayerIn && now() > nextEventIn) {
        officerDown(0);
        ssStartTime = now();  // one more second of gunfire
        nextEventIn = now() + 0.5f;
        requestAd();
        currentEvent = kSecondOfficerFalls;
    }
    if (currentEvent == kSecondOfficerFalls && now() > nextEventIn) {
        officerDown(1);
        send(Robbers, {0, 1});
        nextEventIn = now() + 0.5f;
        startMissionMusic();
        currentEvent = kWaves;
    }
    if (waves_.empty())
        waves_ = {
            {.event = 5, .kills = 2, .show = {2, 3, 4, 11}, .send = {4, 11}},
            {.event = 6, .send = {5, 6, 7}, .where = [this] { return pastCheckpoint1(); }},
            {.event = 7, .kills = 8, .send = {8, 9}},
            {.event = 8, .kills = 10, .send = {10, 12}},
            {.event = 9, .kills = 13, .show = {13, 14}},
        };
    releaseWaves(Robbers, waves_);
}

bool BetRobberyCop::pastCheckpoint1() const {
    if (!checkpoint1) return false;
    const float x = checkpoint1->transform.position().x;
    const AI* a = ally();
    return playerPosition().x <= x || (a && a->transform().position().x <= x);
}

void BetRobberyCop::update() {
    // The intro's gunfire: bursts of robber 0's shots, running on for a second after each death.
    if (!introGunfireGoesOn(ssStartTime)) return;
    if (now() - lastShot <= ssRate) return;
    lastShot = now();
    if (++shoots == kGunfireBurst) shoots = kGunfirePause;
    else if (shoots > 0) playRobberShot();
}

void BetRobberyCop::onGUI() {
    if ((currentEvent == kCamera1 || currentEvent == kCamera2) && introOverlay(0.7f)) {
        setActive(SecurityCamera1, false);
        nextEventIn = now();
        currentEvent = kCamera2;
    }
    // The objective stays until the second kill, then fades.
    objectiveWindow(kObjective, kills() >= 2);
}

}  // namespace game
