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
    ssStartTime = -1;
    lastShot = now();
    currentEvent = 1;
    nextEventIn = now() + 3.5f;
    setUp();
}

void BankRobberyCop::update() { introGunfire(); }

void BankRobberyCop::introGunfire() {
    // The robbers' fire runs through the intro and one second past the last scripted death.
    if (!(ssStartTime == -1 || now() - ssStartTime < 1)) return;
    if (now() - lastShot <= ssRate) return;
    lastShot = now();
    ++shoots;
    if (shoots == 15) {
        shoots = -6;  // a pause of six beats between bursts
        return;
    }
    if (shoots > 0 && sfx())
        if (AI* r = botAI(Robbers, 0)) playOnce(shootingSounds, r->shotSound);
}

void BankRobberyCop::fixedUpdate() {
    if (currentEvent >= 1 && currentEvent <= 4) intro();
    if (currentEvent >= 5) waves();
}

void BankRobberyCop::intro() {
    auto officerFalls = [this](int index) {
        scriptedDeath(botAI(SWATS, index));
        shoots = -1;
        if (sfx())
            if (AI* r = botAI(Robbers, 0)) playOnce(shootingSounds, r->shotSound);
    };
    if (currentEvent == 1) {
        if (AI* s = botAI(SWATS, 0)) s->shooting = true;
        if (now() > nextEventIn) {
            setActive(SecurityCamera1, false);
            setActive(SecurityCamera2, true);
            nextEventIn = now() + 6;
            if (AI* s = botAI(SWATS, 1)) s->shooting = true;
            currentEvent = 2;
        }
    }
    if (currentEvent == 2 && now() > nextEventIn) {
        setActive(SecurityCamera2, false);
        showPlayer({0, 0, 0});
        nextEventIn = now() + 1;
        requestAd();
        currentEvent = 3;
    }
    if (currentEvent == 3 && now() > nextEventIn) {
        officerFalls(0);
        ssStartTime = now();  // one more second of gunfire
        nextEventIn = now() + 0.5f;
        requestAd();
        currentEvent = 4;
    }
    if (currentEvent == 4 && now() > nextEventIn) {
        officerFalls(1);
        send(Robbers, {0, 1});
        nextEventIn = now() + 0.5f;
        startMissionMusic();
        currentEvent = 5;
    }
}

// The kill tests read "at least": two robbers can fall in one step (a grenade), and a wave
// that waited for an exact count would then never come.
void BankRobberyCop::waves() {
    if (currentEvent == 5 && kills() >= 5) {
        send(Robbers, {5, 6});
        show(Robbers, {8});
        currentEvent = 6;
    }
    if (currentEvent == 6 && kills() >= 7 && nearStairs(6)) {
        send(Robbers, {7});
        currentEvent = 7;
    }
    if (currentEvent == 7 && kills() >= 8) {
        send(Robbers, {9});
        currentEvent = 8;
    }
    if (currentEvent == 8 && kills() >= 10) {
        show(Robbers, {10, 11, 12, 14});
        currentEvent = 9;
    }
    if (currentEvent == 9 && kills() >= 13) {
        show(Robbers, {13});
        currentEvent = 10;
    }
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
    currentEvent = 2;
}

void BankRobberyCop::onGUI() {
    if ((currentEvent == 1 || currentEvent == 2) && introOverlay(0.7f)) skip();
    // The objective stays until the player has two kills, then fades in a second.
    objectiveWindow(objective(), kills() >= 2);
}

}  // namespace game
