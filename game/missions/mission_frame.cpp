/*
 * Drives a mission as a chain of numbered events held in currentEvent. A set-up call finds the
 * profile, the music and the player's stats, decides which bots are visible and arms the first
 * event. After that the step methods compare currentEvent with their own numbers, wait for a
 * deadline, a kill count or the loot, then act and write the next number. The intro and background
 * gunfire share the counter shoots and the time lastShot. The drawing helpers read the same state,
 * and the Skip handling and the loot display also change it, so drawing is not free of side
 * effects.
 */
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
    // waves_ is not registered here, since releaseWaves() rebuilds it from waveTable() whenever it
    // is empty.
    d.state("playerSettings", &F::playerSettings)
        .field("Player", &F::Player)
        .state("playerStats", &F::playerStats)
        .state("backgroundMusic", &F::backgroundMusic)
        .state("currentEvent", &F::currentEvent)
        .field("secgui1", &F::secgui1)
        .field("secgui2", &F::secgui2)
        .field("secEffectTop", &F::secEffectTop)
        .field("SecurityCamera1", &F::SecurityCamera1)
        .field("SecurityCamera2", &F::SecurityCamera2)
        .state("ssStartTime", &F::ssStartTime)
        .field("shootingSounds", &F::shootingSounds)
        .field("ssRate", &F::ssRate)
        .state("lastShot", &F::lastShot)
        .field("shoots", &F::shoots)
        .field("nextEventIn", &F::nextEventIn)
        .field("SWATS", &F::SWATS)
        .field("Robbers", &F::Robbers)
        .state("SWATAI", &F::SWATAI)
        .state("RobberAI", &F::RobberAI)
        .field("stairs", &F::stairs)
        .field("Civilians", &F::Civilians)
        .field("checkpoint1", &F::checkpoint1)
        .field("checkpoint2", &F::checkpoint2)
        .field("checkpoint3", &F::checkpoint3)
        .field("checkpoint4", &F::checkpoint4)
        .field("checkpoints", &F::checkpoints)
        .field("firstDoor", &F::firstDoor)
        .field("firstDoorBroken", &F::firstDoorBroken)
        .field("secondDoor", &F::secondDoor)
        .field("safeDoor", &F::safeDoor)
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

// Deadlines such as nextEventIn and lastShot are absolute times on this clock, so they are
// compared with now() and not counted down.
float MissionFrame::now() const { return static_cast<float>(world().time().time()); }
float MissionFrame::screenWidth() const { return static_cast<float>(world().part<engine::Gui>().screenWidth()); }
float MissionFrame::screenHeight() const { return static_cast<float>(world().part<engine::Gui>().screenHeight()); }
float MissionFrame::guiScale() const { return playerSettings ? playerSettings->GUIResolution : 1.0f; }
bool MissionFrame::sfx() const { return playerSettings && playerSettings->sfxEnabled; }
// Without a profile the mission plays at difficulty 1, the level with the slowest reaction times.
int MissionFrame::difficulty() const { return playerSettings ? playerSettings->difficulty : 1; }

// A lookup that finds no object leaves its reference as it was. playerStats depends on the scene
// having named Player; without it kills() stays at 0 and waves that need kills do not come.
void MissionFrame::findCommon() {
    if (engine::Object* o = world().findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    if (engine::Object* o = world().findWithTag("Music")) backgroundMusic = o->getComponent<Music>();
    if (Player) playerStats = Player->getComponent<PlayerStats>();
}

// Leaves the mission at event 0, which no intro method acts on; the side's own set-up moves it to
// kFirstView once the bots are ready.
void MissionFrame::sceneSetUp() {
    currentEvent = 0;
    findCommon();
    setActive(Player, false);
    setActive(SecurityCamera1, true);
    setActive(SecurityCamera2, false);
}

void MissionFrame::copSetUp(int robbersShown, float firstView) {
    sceneSetUp();
    takeBots(SWATS, SWATAI, false);
    takeBots(Robbers, RobberAI, false);
    setReactionTimes(RobberAI);
    // With robbersShown = 2 and six robbers, indices 2 to 5 are hidden. Their behaviours were
    // already taken above, so RobberAI still covers them.
    for (int i = robbersShown; i < static_cast<int>(Robbers.size()); ++i) hide(Robbers, {i});
    ssStartTime = kIntroGunfireRunning;
    // Counting from now makes the first beat of gunfire wait a full ssRate instead of sounding on
    // the first step.
    lastShot = now();
    currentEvent = kFirstView;
    nextEventIn = now() + firstView;
}

void MissionFrame::robberSetUp(bool crewHidden, float firstView) {
    sceneSetUp();
    takeBots(Robbers, RobberAI, crewHidden);
    takeBots(SWATS, SWATAI, true);
    // Only the hostile side gets reaction times by difficulty; the player's own crew keeps what
    // the scene gave it.
    setReactionTimes(SWATAI);
    currentEvent = kFirstView;
    ingotid = 1;
    lastMoney = 0;
    // The window's opacity is objFade capped at 1, so 40 means 39 seconds fully visible and one
    // second of fading.
    objFade = 40;
    nextEventIn = now() + firstView;
}

// The list is resized first and a missing bot leaves an empty slot, so index i means the same bot
// in both lists. Anything taken earlier is dropped.
void MissionFrame::takeBots(const std::vector<engine::ObjRef>& bots, std::vector<engine::Ref<AI>>& ai, bool hideThem) {
    ai.assign(bots.size(), engine::Ref<AI>());
    for (size_t i = 0; i < bots.size(); ++i) {
        if (!bots[i]) continue;
        ai[i] = bots[i]->getComponent<AI>();
        if (hideThem) bots[i]->setActive(false);
    }
}

// The random part is drawn separately for each bot, so a group does not fire in unison. A
// difficulty outside 1 to 3 leaves the bots' existing times alone.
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
    // The range is tested on the signed index, before the cast: a negative value cast to size_t
    // would become a huge index.
    if (i < 0 || i >= static_cast<int>(bots.size())) return nullptr;
    return bots[static_cast<size_t>(i)].get();
}

// Looks the behaviour up on the object each time and does not use SWATAI or RobberAI, so it does
// not depend on takeBots() having run.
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
        // The bot is switched on before it gets its order. A bot without an AI behaviour is still
        // shown, it just gets no order.
        o->setActive(true);
        if (AI* ai = o->getComponent<AI>()) ai->GoToCheckpoint();
    }
}

// One pass over the table, with currentEvent changing as it goes, so rows must be in rising event
// order for several to go in one call. With rows for event 5 at 3 kills and event 6 at 4 kills, a
// player on 4 kills at event 5 releases both and ends at event 7. Of two rows with the same event,
// the first whose conditions hold wins, and the other is passed over.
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
        // Runs before the event number is written, so a value that `then` puts in currentEvent is
        // overwritten by event + 1.
        if (wave.then) wave.then();
        currentEvent = wave.event + 1;
    }
}

void MissionFrame::releaseWaves(const std::vector<engine::ObjRef>& bots) {
    // The table is built once and kept, so values that waveTable() copies into its rows are those
    // of the first call. An empty table is asked for again on the next call.
    if (waves_.empty()) waves_ = waveTable();
    releaseWaves(bots, waves_);
}

// Sets flags only: a hidden bot stays hidden until show() or send() switches it on.
void MissionFrame::followPlayer(const std::vector<engine::ObjRef>& bots, const std::vector<int>& indices) {
    for (int i : indices) {
        if (AI* ai = botAI(bots, i)) {
            ai->follow = true;
            ai->efollow = true;
        }
    }
}

engine::Asset<engine::SoundClip> MissionFrame::shotSound(const std::vector<engine::ObjRef>& bots, int i) const {
    const AI* ai = botAI(bots, i);
    return ai ? ai->shotSound : engine::Asset<engine::SoundClip>();
}

void MissionFrame::setShooting(int swat) {
    if (AI* ai = botAI(SWATS, swat)) ai->shooting = true;
}

// An empty result keeps a missing mark apart from a mark that really stands at the origin.
std::optional<engine::Vec3> MissionFrame::markAt(const std::vector<engine::ObjRef>& marks, int i) {
    if (i < 0 || i >= static_cast<int>(marks.size()) || !marks[static_cast<size_t>(i)]) return std::nullopt;
    return marks[static_cast<size_t>(i)]->transform.position();
}

// Checks only the length of the list, and writes `error` only on a mismatch. An entry may still be
// empty, which markAt() reports as no position.
bool MissionFrame::hasMarks(const std::vector<engine::ObjRef>& marks, int count, std::string& error) {
    if (static_cast<int>(marks.size()) == count) return true;
    error = "needs " + std::to_string(count) + " checkpoints, has " + std::to_string(marks.size());
    return false;
}

// One beat raises shoots by one. With a burst of 15, values 1 to 14 are shots; the beat that
// reaches 15 is silent and sets -6, and the six beats from -5 to 0 are silent too. The cycle is
// thus 21 beats, a little over 3 seconds at an ssRate of 0.15.
void MissionFrame::introGunfire(int burst, const std::function<void(int)>& shot) {
    if (!introGunfireGoesOn() || now() - lastShot <= ssRate) return;
    lastShot = now();
    if (++shoots >= burst) {
        shoots = kGunfirePause;
    } else if (shoots > 0 && sfx()) {
        if (shot) shot(shoots);
        else playOnce(shootingSounds, shotSound(Robbers, 0));
    }
}

// With shoots at -1 the next beat only brings it to 0, and the one after starts a new burst at 1.
// If the officer is already gone there is no death or blood, but the shot and the pause still
// happen.
void MissionFrame::officerFalls(int officer, const engine::ObjRef& source, int shooter) {
    scriptedDeath(botAI(SWATS, officer));
    shoots = kSilentBeat;
    if (sfx()) playOnce(source, shotSound(Robbers, shooter));
}

// The return value is a one-step signal: it names an event only in the call that enters it, so
// callers can hang a single action on it. At other events the call does nothing.
int MissionFrame::twoViewIntro(float secondView, std::optional<engine::Vec3> facing) {
    int reached = 0;
    if (currentEvent == kFirstView && now() > nextEventIn) {
        setActive(SecurityCamera1, false);
        setActive(SecurityCamera2, true);
        nextEventIn = now() + secondView;
        currentEvent = reached = kSecondView;
    }
    if (currentEvent == kSecondView && now() > nextEventIn) {
        playerComesIn(facing);
        currentEvent = reached = kPlayerIn;
    }
    return reached;
}

// Switches off both cameras, so it also ends an intro with a single view. It does not touch
// currentEvent; the caller moves the mission on.
void MissionFrame::playerComesIn(std::optional<engine::Vec3> facing) {
    setActive(SecurityCamera1, false);
    setActive(SecurityCamera2, false);
    if (facing) showPlayer(*facing);
    else showPlayerKeepingYaw();
    nextEventIn = now() + 1;
    requestAd();
}

// If the player comes in at time T, officer 0 falls just after T + 1 and officer 1 just after T +
// 1.5, while the intro gunfire runs on to about T + 2, because ssStartTime is set at the first
// fall and not at the second.
void MissionFrame::copOpening(float secondView) {
    if (currentEvent == kFirstView) setShooting(0);
    if (twoViewIntro(secondView, engine::Vec3{0, 0, 0}) == kSecondView) setShooting(1);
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
        currentEvent = kOpeningOver;
    }
}

// Sets the deadline that ends event 2 but does not act on it; the controller has to handle
// kSecondView itself.
void MissionFrame::underFire(float bothUnderFire) {
    if (currentEvent == kFirstView) setShooting(0);
    if (currentEvent == kFirstView && now() > nextEventIn) {
        nextEventIn = now() + bothUnderFire;
        setShooting(1);
        currentEvent = kSecondView;
    }
}

void MissionFrame::twoViewIntroOverlay() {
    // The event test must come first, because introOverlay() draws as well as reporting the
    // button.
    if ((currentEvent == kFirstView || currentEvent == kSecondView) && introOverlay(0.7f)) {
        setActive(SecurityCamera1, false);
        // Skipping only makes the second view due at once. The next step of twoViewIntro() then
        // brings the player in by the usual path, so nothing from playerComesIn() is left out.
        nextEventIn = now();
        currentEvent = kSecondView;
    }
}

// Must run before vaultEvents() in a step, since it refreshes the robbing flag which that method
// reads.
void MissionFrame::vaultTest(const VaultScript& script) {
    if (currentEvent == script.robbery) vaultRobbery(script.vault, script.refusal);
    else if (currentEvent == script.lootComplete) vaultHold(script.vault);
}

void MissionFrame::vaultEvents(const VaultScript& script) {
    // The robbing flag is still set when this succeeds, so the next block cannot pass in the same
    // call. It waits until vaultHold() clears the flag in a later step.
    if (currentEvent == script.robbery && robbing && stolenMoney >= kLootTarget) {
        if (script.lootIn) script.lootIn();
        requestAd();
        currentEvent = script.lootComplete;
    }
    // Nothing happens until the player or the ally has left the vault.
    if (currentEvent == script.lootComplete && stolenMoney >= kLootTarget && !robbing) {
        objFade = 30;
        startMissionMusic();
        // Starts the background burst. The controller must keep calling backgroundGunfire(),
        // because shoots would otherwise stay at 1 and the alarm event would not end.
        shoots = 1;
        currentEvent = script.alarm;
    }
    // Reached after four beats, as the burst raises shoots from 1 to 5. The test also holds with
    // sound effects off, since the beats are counted anyway.
    if (currentEvent == script.alarm && shoots >= kCrewShotAfter) {
        crewMemberFalls(script.fallingCrewMember);
        if (script.crewDown) script.crewDown();
        currentEvent = script.next;
    }
}

// The fallen member is left visible while the others are hidden, so the body stays in the scene.
void MissionFrame::crewMemberFalls(int member) {
    scriptedDeath(botAI(Robbers, member));
    for (int i = 0; i < static_cast<int>(Robbers.size()); ++i)
        if (i != member) hide(Robbers, {i});
}

bool MissionFrame::playerOrAlly(const std::function<bool(engine::Vec3)>& where) const {
    if (where(playerPosition())) return true;
    const AI* partner = ally();
    return partner && where(partner->transform().position());
}

void MissionFrame::hide(const std::vector<engine::ObjRef>& bots, std::initializer_list<int> indices) {
    for (int i : indices)
        if (engine::Object* o = bot(bots, i)) o->setActive(false);
}

void MissionFrame::bloodSplash(engine::Vec3 at) {
    if (blood) world().instantiate(*blood.get(), at, engine::kIdentity);
}

// Accepts null, so the result of botAI() can be passed straight in.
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
        // The controller gets the heading only; pitch and roll from `euler` go to the body's
        // transform alone.
        pc->playerRot = engine::eulerToQuat({0, euler.y, 0});
        pc->rotationY = euler.y;
    }
}

void MissionFrame::showPlayerKeepingYaw() {
    if (!Player) return;
    // The heading is read before showPlayer() overwrites the angles.
    const float yaw = Player->transform.eulerAngles().y;
    showPlayer({0, yaw, 0});
}

// A missing player reads as standing at the origin, so position tests still run and compare
// against that point.
engine::Vec3 MissionFrame::playerPosition() const { return Player ? Player->transform.position() : engine::Vec3{0, 0, 0}; }

PlayerController* MissionFrame::playerController() const {
    return Player ? Player->getComponent<PlayerController>() : nullptr;
}

AI* MissionFrame::ally() const {
    PlayerController* pc = playerController();
    // teamAI may hold something other than an AI, or nothing; both give null here.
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
    // Leaves a source that is already playing alone, so a second call later in the mission, such
    // as the one at the alarm, does not restart the track.
    if (!source || source->isPlaying()) return;
    source->volume = 0.1f;
    source->clip = backgroundMusic->missionMusic;
    source->play();
}

void MissionFrame::playOnce(const engine::ObjRef& holder, const engine::Asset<engine::SoundClip>& clip) {
    if (!holder || !clip) return;
    if (auto* source = holder->getComponent<engine::AudioSource>()) source->playOnce(clip);
}

// Idle while shoots is 0 or below. From 1, nine beats bring it to 10 and then back to 0. The test
// uses >= because the intro gunfire shares the counter and can leave it as high as 14; such a
// leftover plays one more shot here and stops.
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
        // From zero the target takes 1112 steps: 1111 steps give 1,999,800 and the next gives
        // 2,001,600. The total can therefore end slightly above kLootTarget, and comparisons must
        // use >=. Leaving the vault stops the count but keeps what was taken.
        if (stolenMoney < kLootTarget) stolenMoney += kLootPerStep;
    } else if (playerIn) {
        // The refusal comes back whenever the last one has run out.
        HUD* h = hud();
        // While the refusal itself is showing, each step sets it back to 2 seconds, so it stays up
        // as long as the player waits alone. A different message is left to run out first.
        if (h && (h->bigInfoT <= 0 || h->bigInfo == refusal)) flash(refusal, 2);
        robbing = false;
    } else {
        robbing = false;
    }
}

// Only clears the flag and does not set it again, so walking back in does not undo having left.
void MissionFrame::vaultHold(const GroundBox& vault) {
    AI* partner = ally();
    const bool bothIn = vault.contains(playerPosition()) && partner && vault.contains(partner->transform().position());
    if (!bothIn) robbing = false;
}

bool MissionFrame::introOverlay(float alpha) {
    introPictures(alpha);
    return skipButton();
}

void MissionFrame::introPictures(float alpha) {
    auto& gui = world().part<engine::Gui>();
    const float W = screenWidth(), H = screenHeight();
    secEffectTop += 50 * static_cast<float>(world().time().deltaTime());
    // The scan lines slide down from -20 at 50 units a second and jump back just before 0, about
    // every 0.4 seconds. The picture is 30 taller than the screen, so at -20 its lower edge is
    // still 10 below the bottom and no gap shows.
    if (secEffectTop > -0.1f) secEffectTop = -20;
    gui.color = {1, 1, 1, alpha};
    gui.drawTexture({0, secEffectTop, W, H + 30}, secgui1);
    // Back to full opacity, so that `alpha` affects the scan lines only and not the frame or
    // anything drawn later.
    gui.color = {1, 1, 1, 1};
    gui.drawTexture({0, 0, W, H}, secgui2);
}

bool MissionFrame::skipButton() {
    auto& gui = world().part<engine::Gui>();
    const float g = guiScale();
    // The button's text uses the skip style's look; the label is what a player reads.
    const engine::GUIStyle saved = gui.labelStyle;
    gui.labelStyle = skipStyle;
    const bool pressed = gui.button({screenWidth() / 2 - 100 * g, 10, 200 * g, 150 * g}, "Skip");
    // labelStyle belongs to the shared Gui, so it is put back at once or later labels would take
    // on the skip style.
    gui.labelStyle = saved;
    // On a keyboard Space or Enter skips as well.
    const auto& input = world().part<engine::Input>();
    return pressed || input.getKeyDown("space") || input.getKeyDown("return");
}

void MissionFrame::objectiveWindow(const std::string& text, bool fade) {
    auto& gui = world().part<engine::Gui>();
    const float W = screenWidth(), H = screenHeight();
    // With `fade` false the timer stands still and the window keeps its present opacity. At 0 or
    // below nothing is drawn.
    if (objFade > 0 && fade) objFade -= static_cast<float>(world().time().deltaTime());
    if (objFade <= 0) return;
    gui.color = {1, 1, 1, std::min(objFade, 1.0f)};
    const float w = objectiveWindows ? static_cast<float>(objectiveWindows->width) : 0;
    const float h = objectiveWindows ? static_cast<float>(objectiveWindows->height) : 0;
    const engine::Vec4 plate{W / 2 - w / 2, H - 100, w, h};
    gui.drawTexture(plate, objectiveWindows);
    // The text sits on its plate, centred both ways whatever the info style's own alignment.
    engine::GUIStyle onPlate = infoStyle;
    onPlate.alignment = engine::TextAnchor::MiddleCenter;
    // Without a plate picture the text still appears, centred in a strip 100 high across the
    // bottom of the screen.
    gui.label(objectiveWindows ? plate : engine::Vec4{0, H - 100, W, 100}, text, onPlate);
    gui.color = {1, 1, 1, 1};
}

void MissionFrame::shadowedText(const std::string& text, float dy, engine::Color color, int fontSize) {
    auto& gui = world().part<engine::Gui>();
    const float W = screenWidth(), H = screenHeight();
    engine::GUIStyle style = infoStyle;
    style.fontSize = fontSize;
    style.textColor = {0, 0, 0, 1};
    // The black copy is drawn first so that the coloured text lands on top of it.
    gui.label({1, dy + 1, W, H}, text, style);
    style.textColor = color;
    gui.label({0, dy, W, H}, text, style);
}

void MissionFrame::lootProgress(const std::string& robbingText, const std::string& doneText) {
    if (!robbing || (playerSettings && playerSettings->gamePaused)) return;
    auto& gui = world().part<engine::Gui>();
    const float W = screenWidth(), H = screenHeight();
    if (stolenMoney < kLootTarget) {
        // Bars are 80 wide and start 200 left of the middle, so a full row of five spans 400 and
        // is centred.
        for (int i = 0; i < ingotid; ++i)
            gui.drawTexture({W / 2 - 200 + 80 * static_cast<float>(i), H / 2 - 60, 80, 60}, ingot);
        // A bar is added for each further 8000 or more: at 1800 a step that takes five steps, or
        // 9000. lastMoney takes the real total, so the excess is not carried over. After five bars
        // the count returns to 0 and the row fills again, which makes it an animation and not a
        // measure of the loot.
        if (stolenMoney - lastMoney >= 8000) {
            lastMoney = stolenMoney;
            if (++ingotid > 5) ingotid = 0;
        }
        shadowedText(robbingText, -90, engine::Color::red(), 24);
        shadowedText("$" + engine::formatFloat(stolenMoney), 30, {0, 0.7f, 0, 1}, 24);
    } else {
        // Shown only while robbing still holds, so it disappears once either of the two leaves the
        // vault.
        shadowedText(doneText, -50, engine::Color::red(), 24);
    }
}

}  // namespace game
