#include "game/missions/bank_robbery_cop.h"

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void BankRobberyCop::describe(engine::Describe<BankRobberyCop>& d) {
    d.base<MissionFrame>()
        .field("SecurityCamera1", &BankRobberyCop::SecurityCamera1)
        .field("SecurityCamera2", &BankRobberyCop::SecurityCamera2)
        .state("ssStartTime", &BankRobberyCop::ssStartTime)
        .field("stairs", &BankRobberyCop::stairs);
}

void BankRobberyCop::start() {
    currentEvent = 0;
    findCommon();
    setActive(Player, false);
    setActive(SecurityCamera1, true);
    setActive(SecurityCamera2, false);

    takeBots(SWATS, SWATAI, false);  // the SWAT team stays as placed
    takeBots(Robbers, RobberAI, false);
    setReactionTimes(RobberAI);
    // Robbers 0 to 4 hold the bank from the start; the rest wait for their waves.
    for (size_t i = 5; i < Robbers.size(); ++i) setActive(Robbers[i], false);

    if (AI* s = botAI(SWATS, 0)) s->shooting = true;
    ssStartTime = kIntroGunfireRunning;
    lastShot = now();
    currentEvent = kCamera1;
    nextEventIn = now() + 3.5f;
    setUp();
}

void BankRobberyCop::update() { introGunfire(); }

void BankRobberyCop::introGunfire() {
    // The robbers' fire runs through the intro and one second past the last scripted death.
    if (!introGunfireGoesOn(ssStartTime)) return;
    if (now() - lastShot <= ssRate) return;
    lastShot = now();
    ++shoots;
    if (shoots == kGunfireBurst) {
        shoots = kGunfirePause;
        return;
    }
    if (shoots > 0 && sfx())
        if (AI* r = botAI(Robbers, 0)) playOnce(shootingSounds, r->shotSound);
}

void BankRobberyCop::fixedUpdate() {
    if (currentEvent >= kCamera1 && currentEvent <= kSecondOfficerFalls) intro();
    if (currentEvent >= kWaves) waves();
}

void BankRobberyCop::intro() {
    auto officerFalls = [this](int index) {
        scriptedDeath(botAI(SWATS, index));
        shoots = kSilentBeat;
        if (sfx())
            if (AI* r = botAI(Robbers, 0)) playOnce(shootingSounds, r->shotSound);
    };
    if (currentEvent == kCamera1) {
        if (AI* s = botAI(SWATS, 0)) s->shooting = true;
        if (now() > nextEventIn) {
            setActive(SecurityCamera1, false);
            setActive(SecurityCamera2, true);
            nextEventIn = now() + 6;
            if (AI* s = botAI(SWATS, 1)) s->shooting = true;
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
        officerFalls(0);
        ssStartTime = now();  // one more second of gunfire
        nextEventIn = now() + 0.5f;
        requestAd();
        currentEvent = kSecondOfficerFalls;
    }
    if (currentEvent == kSecondOfficerFalls && now() > nextEventIn) {
        officerFalls(1);
        send(Robbers, {0, 1});
        nextEventIn = now() + 0.5f;
        startMissionMusic();
        currentEvent = kWaves;
    }
}

void BankRobberyCop::waves() {
    if (waves_.empty())
        waves_ = {
            {.event = 5, .kills = 5, .show = {8}, .send = {5, 6}, .sendFirst = true},
            {.event = 6, .kills = 7, .send = {7}, .where = [this] { return nearStairs(kStairsReach); }},
            {.event = 7, .kills = 8, .send = {9}},
            {.event = 8, .kills = 10, .show = {10, 11, 12, 14}},
            {.event = 9, .kills = 13, .show = {13}},
        };
    releaseWaves(Robbers, waves_);
}

bool BankRobberyCop::nearStairs(float distance) const {
    if (!stairs) return false;
    const engine::Vec3 s = stairs->transform.position();
    if (glm::length(playerPosition() - s) <= distance) return true;
    const AI* partner = ally();
    return partner && glm::length(partner->transform().position() - s) <= distance;
}

bool BankRobberyCop::pastStairs() const {
    if (!stairs) return false;
    const float z = stairs->transform.position().z;
    if (playerPosition().z >= z) return true;
    const AI* partner = ally();
    return partner && partner->transform().position().z >= z;
}

void BankRobberyCop::skip() {
    setActive(SecurityCamera1, false);
    nextEventIn = now();
    currentEvent = kCamera2;
}

void BankRobberyCop::onGUI() {
    if ((currentEvent == kCamera1 || currentEvent == kCamera2) && introOverlay(0.7f)) skip();
    // The objective stays until the player has two kills, then fades in a second.
    objectiveWindow(objective(), kills() >= 2);
}

}  // namespace game
