#include "game/missions/city_robbery_cop.h"

#include "engine/core/world.h"
#include "game/missions/city_player_start.h"
#include "game/player/player_stats.h"

namespace game {

void CityRobberyCop::describe(engine::Describe<CityRobberyCop>& d) {
    using C = CityRobberyCop;
    d.base<MissionFrame>()
        .field("SecurityCamera1", &C::SecurityCamera1)
        .field("SecurityCamera2", &C::SecurityCamera2)
        .field("playerStart", &C::playerStart)
        .field("checkpoint1", &C::checkpoint1)
        .field("checkpoint2", &C::checkpoint2)
        .field("checkpoint3", &C::checkpoint3)
        .state("ssStartTime", &C::ssStartTime);
}

void CityRobberyCop::start() {
    currentEvent = 0;
    findCommon();
    if (Player) {
        Player->setActive(false);
        if (playerStart) placePlayerAt(*Player, *playerStart);
    }
    setActive(SecurityCamera1, true);
    setActive(SecurityCamera2, false);
    takeBots(SWATS, SWATAI, false);  // the SWAT team stays as placed
    takeBots(Robbers, RobberAI, false);
    setReactionTimes(RobberAI);
    // Robbers 0 to 3 hold the street; the rest come later.
    for (size_t i = 4; i < Robbers.size(); ++i) setActive(Robbers[i], false);
    ssStartTime = kIntroGunfireRunning;
    lastShot = now();
    currentEvent = kStreetView;
    nextEventIn = now() + 2;
}

engine::Asset<engine::SoundClip> CityRobberyCop::robberShotSound() const {
    AI* robber0 = botAI(Robbers, 0);
    return robber0 ? robber0->shotSound : engine::Asset<engine::SoundClip>();
}

void CityRobberyCop::update() {
    // The intro's gunfire: a shot every ssRate, fourteen in a row, then a pause of six; it goes
    // on for a second after the last burst started.
    if (!introGunfireGoesOn(ssStartTime)) return;
    if (now() - lastShot <= ssRate) return;
    lastShot = now();
    ++shoots;
    if (shoots >= kGunfireBurst) shoots = kGunfirePause;
    else if (shoots > 0 && sfx()) playOnce(shootingSounds, robberShotSound());
}

void CityRobberyCop::robberShot() {
    if (sfx()) playOnce(shootingSounds, robberShotSound());
}

void CityRobberyCop::setShooting(int swat) {
    if (AI* ai = botAI(SWATS, swat)) ai->shooting = true;
}

void CityRobberyCop::followPlayer(std::initializer_list<int> robbers) {
    for (int i : robbers) {
        if (AI* ai = botAI(Robbers, i)) {
            ai->follow = true;
            ai->efollow = true;
        }
    }
}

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
        shoots = kSilentBeat;
        robberShot();
        ssStartTime = t;  // one more second of gunfire
        scriptedDeath(botAI(SWATS, 0));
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
    // The robbers come down the street a wave at a time as the player goes west, and follow him.
    const auto westOf = [this](float x) { return [this, x] { return playerPosition().x < x; }; };
    if (waves_.empty())
        waves_ = {
            {.event = 5, .then = [this] { followPlayer({1}); startMissionMusic(); }},
            {.event = 6, .where = westOf(94), .then = [this] { followPlayer({0, 2, 3}); }},
            {.event = 7, .show = {4}, .send = {5},
             .where = [this] { return kills() >= 4 || playerPosition().x <= 76; },
             .then = [this] { followPlayer({4}); }},
            {.event = 8, .where = westOf(72), .then = [this] { followPlayer({5}); }},
            {.event = 9, .show = {6, 7}, .where = westOf(68), .then = [this] { followPlayer({6, 7}); }},
            {.event = 10, .show = {8, 9}, .where = westOf(58), .then = [this] { followPlayer({8, 9}); }},
            {.event = 11, .show = {10, 11, 12}, .where = westOf(36), .then = [this] { followPlayer({10, 11, 12}); }},
            // The last two wait inside the shop.
            {.event = 12, .show = {13, 14}, .where = [this] { return playerPosition().x < 18 && playerPosition().z < -72; }},
        };
    releaseWaves(Robbers, waves_);
}

void CityRobberyCop::drawIntroPictures(float alpha) {
    auto& gui = world().part<engine::Gui>();
    const float W = screenWidth(), H = screenHeight();
    secEffectTop += 50 * static_cast<float>(world().time().deltaTime());
    if (secEffectTop > -0.1f) secEffectTop = -20;
    gui.color = {1, 1, 1, alpha};
    gui.drawTexture({0, secEffectTop, W, H + 30}, secgui1);
    gui.color = {1, 1, 1, 1};
    gui.drawTexture({0, 0, W, H}, secgui2);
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
        drawIntroPictures(0.7f);
    }
    // The objective stays until the second kill, then fades.
    objectiveWindow(kObjective, kills() >= 2);
}

}  // namespace game
