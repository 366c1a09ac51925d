#include "game/missions/mission_frame.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/ad_bridge.h"
#include "game/player/hud.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"

namespace game {

void MissionFrame::describe(engine::Describe<MissionFrame>& d) {
    using F = MissionFrame;
    d.state("playerSettings", &F::playerSettings)
        .field("Player", &F::Player)
        .state("playerStats", &F::playerStats)
        .state("backgroundMusic", &F::backgroundMusic)
        .state("currentEvent", &F::currentEvent)
        .field("secgui1", &F::secgui1)
        .field("secgui2", &F::secgui2)
        .field("secEffectTop", &F::secEffectTop)
        .field("shootingSounds", &F::shootingSounds)
        .field("ssRate", &F::ssRate)
        .state("lastShot", &F::lastShot)
        .field("shoots", &F::shoots)
        .field("nextEventIn", &F::nextEventIn)
        .field("SWATS", &F::SWATS)
        .field("Robbers", &F::Robbers)
        .state("SWATAI", &F::SWATAI)
        .state("RobberAI", &F::RobberAI)
        .field("blood", &F::blood)
        .field("objectiveWindows", &F::objectiveWindows)
        .field("objFade", &F::objFade)
        .field("infoStyle", &F::infoStyle)
        .field("skipStyle", &F::skipStyle)
        .state("robbing", &F::robbing)
        .state("stolenMoney", &F::stolenMoney)
        .field("ingot", &F::ingot)
        .state("ingotid", &F::ingotid)
        .state("lastMoney", &F::lastMoney);
}

float MissionFrame::now() const { return static_cast<float>(world().time().time()); }
float MissionFrame::screenWidth() const { return static_cast<float>(world().part<engine::Gui>().screenWidth()); }
float MissionFrame::screenHeight() const { return static_cast<float>(world().part<engine::Gui>().screenHeight()); }
float MissionFrame::guiScale() const { return playerSettings ? playerSettings->GUIResolution : 1.0f; }
bool MissionFrame::sfx() const { return playerSettings && playerSettings->sfxEnabled; }
int MissionFrame::difficulty() const { return playerSettings ? playerSettings->difficulty : 1; }

void MissionFrame::findCommon() {
    if (engine::Object* o = world().findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    if (engine::Object* o = world().findWithTag("Music")) backgroundMusic = o->getComponent<Music>();
    if (Player) playerStats = Player->getComponent<PlayerStats>();
}

void MissionFrame::takeBots(const std::vector<engine::ObjRef>& bots, std::vector<engine::Ref<AI>>& ai, bool hideThem) {
    ai.assign(bots.size(), engine::Ref<AI>());
    for (size_t i = 0; i < bots.size(); ++i) {
        if (!bots[i]) continue;
        ai[i] = bots[i]->getComponent<AI>();
        if (hideThem) bots[i]->setActive(false);
    }
}

void MissionFrame::setReactionTimes(std::vector<engine::Ref<AI>>& ai) {
    auto& random = world().random();
    for (auto& bot : ai) {
        if (!bot) continue;
        switch (difficulty()) {
            case 1: bot->reactionTime = 1.0f + random.range(-0.2f, 0.2f); break;
            case 2: bot->reactionTime = 0.6f + random.range(-0.2f, 0.2f); break;
            case 3: bot->reactionTime = 0.3f + random.range(-0.1f, 0.2f); break;
            default: break;
        }
    }
}

engine::Object* MissionFrame::bot(const std::vector<engine::ObjRef>& bots, int i) const {
    if (i < 0 || i >= static_cast<int>(bots.size())) return nullptr;
    return bots[static_cast<size_t>(i)].get();
}

AI* MissionFrame::botAI(const std::vector<engine::ObjRef>& bots, int i) const {
    engine::Object* o = bot(bots, i);
    return o ? o->getComponent<AI>() : nullptr;
}

void MissionFrame::show(const std::vector<engine::ObjRef>& bots, const std::vector<int>& indices) {
    for (int i : indices)
        if (engine::Object* o = bot(bots, i)) o->setActive(true);
}

void MissionFrame::send(const std::vector<engine::ObjRef>& bots, const std::vector<int>& indices) {
    for (int i : indices) {
        engine::Object* o = bot(bots, i);
        if (!o) continue;
        o->setActive(true);
        if (AI* ai = o->getComponent<AI>()) ai->GoToCheckpoint();
    }
}

void MissionFrame::releaseWaves(const std::vector<engine::ObjRef>& bots, const std::vector<Wave>& table) {
    for (const Wave& wave : table) {
        if (currentEvent != wave.event || kills() < wave.kills || (wave.where && !wave.where())) continue;
        if (wave.sendFirst) {
            send(bots, wave.send);
            show(bots, wave.show);
        } else {
            show(bots, wave.show);
            send(bots, wave.send);
        }
        if (wave.then) wave.then();
        currentEvent = wave.event + 1;
    }
}

void MissionFrame::hide(const std::vector<engine::ObjRef>& bots, std::initializer_list<int> indices) {
    for (int i : indices)
        if (engine::Object* o = bot(bots, i)) o->setActive(false);
}

void MissionFrame::bloodSplash(engine::Vec3 at) {
    if (blood) world().instantiate(*blood.get(), at, engine::kIdentity);
}

void MissionFrame::scriptedDeath(AI* victim) {
    if (!victim) return;
    victim->GetHit(110, 0);
    const engine::Vec3 p = victim->transform().position();
    bloodSplash(p);
    bloodSplash(p + engine::Vec3{0, 1.2f, 0});
}

void MissionFrame::showPlayer(engine::Vec3 euler) {
    if (!Player) return;
    Player->setActive(true);
    Player->transform.setEulerAngles(euler);
    // Both control models turn the body toward their own look angles every frame: they are
    // set too, or the player would swing back to where the scene placed it.
    if (PlayerController* pc = playerController()) {
        pc->playerRot = engine::eulerToQuat({0, euler.y, 0});
        pc->rotationY = euler.y;
    }
}

void MissionFrame::showPlayerKeepingYaw() {
    if (!Player) return;
    const float yaw = Player->transform.eulerAngles().y;
    showPlayer({0, yaw, 0});
}

engine::Vec3 MissionFrame::playerPosition() const { return Player ? Player->transform.position() : engine::Vec3{0, 0, 0}; }

PlayerController* MissionFrame::playerController() const {
    return Player ? Player->getComponent<PlayerController>() : nullptr;
}

AI* MissionFrame::ally() const {
    PlayerController* pc = playerController();
    return pc ? dynamic_cast<AI*>(pc->teamAI.get()) : nullptr;
}

int MissionFrame::kills() const { return playerStats ? playerStats->kills : 0; }

void MissionFrame::setActive(const engine::ObjRef& o, bool active) {
    if (o) o->setActive(active);
}

HUD* MissionFrame::hud() const {
    PlayerController* pc = playerController();
    return pc ? pc->playerHud.get() : nullptr;
}

void MissionFrame::flash(const std::string& text, float seconds) {
    if (HUD* h = hud()) {
        h->bigInfo = text;
        h->bigInfoT = seconds;
    }
}

void MissionFrame::requestAd() { world().ads().show(kAdPlacement, std::string(kAdArgument)); }

void MissionFrame::startMissionMusic() {
    if (!playerSettings || !playerSettings->musicEnabled || !backgroundMusic) return;
    engine::AudioSource* source = backgroundMusic->audioSource.get();
    if (!source || source->isPlaying()) return;
    source->volume = 0.1f;
    source->clip = backgroundMusic->missionMusic;
    source->play();
}

void MissionFrame::playOnce(const engine::ObjRef& holder, const engine::Asset<engine::SoundClip>& clip) {
    if (!holder || !clip) return;
    if (auto* source = holder->getComponent<engine::AudioSource>()) source->playOnce(clip);
}

void MissionFrame::backgroundGunfire(const engine::Asset<engine::SoundClip>& clip) {
    if (shoots <= 0 || now() - lastShot <= ssRate) return;
    ++shoots;
    lastShot = now();
    if (sfx()) playOnce(shootingSounds, clip);
    if (shoots >= kBackgroundBurstEnd) shoots = 0;
}

void MissionFrame::vaultRobbery(const GroundBox& vault, const std::string& refusal) {
    AI* partner = ally();
    const bool playerIn = vault.contains(playerPosition());
    const bool allyIn = partner && vault.contains(partner->transform().position());
    if (playerIn && allyIn) {
        robbing = true;
        if (stolenMoney < kLootTarget) stolenMoney += kLootPerStep;
    } else if (playerIn) {
        // The refusal comes back whenever the last one has run out.
        HUD* h = hud();
        if (h && (h->bigInfoT <= 0 || h->bigInfo == refusal)) flash(refusal, 2);
        robbing = false;
    } else {
        robbing = false;
    }
}

void MissionFrame::vaultHold(const GroundBox& vault) {
    AI* partner = ally();
    const bool bothIn = vault.contains(playerPosition()) && partner && vault.contains(partner->transform().position());
    if (!bothIn) robbing = false;
}

bool MissionFrame::introOverlay(float alpha) {
    auto& gui = world().part<engine::Gui>();
    const float W = screenWidth(), H = screenHeight();
    secEffectTop += 50 * static_cast<float>(world().time().deltaTime());
    if (secEffectTop > -0.1f) secEffectTop = -20;
    gui.color = {1, 1, 1, alpha};
    gui.drawTexture({0, secEffectTop, W, H + 30}, secgui1);
    gui.color = {1, 1, 1, 1};
    gui.drawTexture({0, 0, W, H}, secgui2);
    return skipButton();
}

bool MissionFrame::skipButton() {
    auto& gui = world().part<engine::Gui>();
    const float g = guiScale();
    // The button's text uses the skip style's look; the label is what a player reads.
    const engine::GUIStyle saved = gui.labelStyle;
    gui.labelStyle = skipStyle;
    const bool pressed = gui.button({screenWidth() / 2 - 100 * g, 10, 200 * g, 150 * g}, "Skip");
    gui.labelStyle = saved;
    // On a keyboard Space or Enter skips as well.
    const auto& input = world().part<engine::Input>();
    return pressed || input.getKeyDown("space") || input.getKeyDown("return");
}

void MissionFrame::objectiveWindow(const std::string& text, bool fade) {
    auto& gui = world().part<engine::Gui>();
    const float W = screenWidth(), H = screenHeight();
    if (objFade > 0 && fade) objFade -= static_cast<float>(world().time().deltaTime());
    if (objFade <= 0) return;
    gui.color = {1, 1, 1, std::min(objFade, 1.0f)};
    const float w = objectiveWindows ? static_cast<float>(objectiveWindows->width) : 0;
    const float h = objectiveWindows ? static_cast<float>(objectiveWindows->height) : 0;
    gui.drawTexture({W / 2 - w / 2, H - 100, w, h}, objectiveWindows);
    gui.label({0, H - 200, W, 280}, text, infoStyle);
    gui.color = {1, 1, 1, 1};
}

void MissionFrame::shadowedText(const std::string& text, float dy, engine::Color color, int fontSize) {
    auto& gui = world().part<engine::Gui>();
    const float W = screenWidth(), H = screenHeight();
    engine::GUIStyle style = infoStyle;
    style.fontSize = fontSize;
    style.textColor = {0, 0, 0, 1};
    gui.label({1, dy + 1, W, H}, text, style);
    style.textColor = color;
    gui.label({0, dy, W, H}, text, style);
}

void MissionFrame::lootProgress(const std::string& robbingText, const std::string& doneText) {
    if (!robbing || (playerSettings && playerSettings->gamePaused)) return;
    auto& gui = world().part<engine::Gui>();
    const float W = screenWidth(), H = screenHeight();
    if (stolenMoney < kLootTarget) {
        for (int i = 0; i < ingotid; ++i)
            gui.drawTexture({W / 2 - 200 + 80 * static_cast<float>(i), H / 2 - 60, 80, 60}, ingot);
        if (stolenMoney - lastMoney >= 8000) {
            lastMoney = stolenMoney;
            if (++ingotid > 5) ingotid = 0;
        }
        shadowedText(robbingText, -90, engine::Color::red(), 24);
        shadowedText("$" + engine::formatFloat(stolenMoney), 30, {0, 0.7f, 0, 1}, 24);
    } else {
        shadowedText(doneText, -50, engine::Color::red(), 24);
    }
}

}  // namespace game
