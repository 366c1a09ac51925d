/*
 * Runs an online mission from a table of rules that the side supplies through script(). On every
 * fixed step a rule whose event is currentEvent and whose condition holds runs its action and
 * moves the event on. A trigger is decided on the client whose player stands in the place and told
 * to the others by a network call, which judgeEventClaim weighs against the same table. Orders to
 * the enemy bots go out from the server alone. start has to come first: it finds the manager,
 * without which the network calls and the bot orders quietly do nothing.
 */
#include "game/missions/online_mission.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/gui/gui.h"
#include "engine/net/network.h"
#include "game/bots/mp_ai.h"
#include "game/missions/level_settings.h"
#include "game/multiplayer/chat.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/player/player_stats.h"

namespace game {

using engine::CallMode;
using engine::Vec3;

void OnlineMission::describe(engine::Describe<OnlineMission>& d) {
    using F = OnlineMission;
    d.base<MissionFrame>()
        .state("multiplayerManager", &F::multiplayerManager)
        .state("levelSettings", &F::levelSettings)
        .state("musicAudio", &F::musicAudio)
        .field("cutGunSound", &F::cutGunSound)
        .method("SendChatMessageToServer", &F::SendChatMessageToServer)
        .method("ToggleChatInput", &F::ToggleChatInput)
        .method("MPStartWalking", &F::MPStartWalking)
        .method("EnableAI", &F::EnableAI)
        .method("CreateMultiplayerAI", &F::CreateMultiplayerAI);
}

// ---- the start -------------------------------------------------------------------------------------

void OnlineMission::start() {
    auto& w = world();
    if (engine::Object* o = w.findWithTag("Multiplayer Manager")) multiplayerManager = o->getComponent<MultiplayerManager>();
    if (multiplayerManager) {
        // The side names its own field in the manager through managerField, so this shared start
        // can register the object without knowing which side it is.
        multiplayerManager.get()->*managerField() = &object();
        if (engine::Object* o = w.findWithTag("Chat")) multiplayerManager->chat = o;
    }
    levelSettings = object().getComponent<LevelSettings>();
    currentEvent = 0;
    findCommon();
    if (backgroundMusic) musicAudio = backgroundMusic->audioSource;
    setActive(SecurityCamera1, true);
    setActive(SecurityCamera2, false);
    // The enemy bots come over the network and take their places themselves (botRegistered);
    // the side's own scripted bots are the scene's.
    takeBots(playersSide() == Teams::SWAT ? SWATS : Robbers, playersSide() == Teams::SWAT ? SWATAI : RobberAI, false);
    // Comes before the first event and its wait are set, so a value a side gives currentEvent or
    // nextEventIn in sideStart is overwritten.
    sideStart();
    currentEvent = kFirstWait;
    nextEventIn = now() + startDelay();
}

void OnlineMission::matchStarted() {
    // Puts the end of the wait in the past, so a waitOver rule such as the one at kWaitForStart
    // passes on the next step instead of sitting out kUntilStartMatch.
    nextEventIn = 0;
    if (!isServer() || !levelSettings || !levelSettings->everyBotAwake) return;
    // A load measurement's setting: every group wakes now, each relayed to the clients as the
    // script's own release would be; the script's later releases leave them where they are.
    int awake = 0, bots = 0;
    // A bot may stand in two groups, as some of the museum's do; SetAIActive leaves one that is
    // already awake alone.
    for (const auto& group : botGroups()) EnableAI(group.first);
    if (multiplayerManager) {
        for (size_t i = 0; i < multiplayerManager->mpAI.size(); ++i) {
            if (!enemy(static_cast<int>(i))) continue;
            ++bots;
            if (enemyActive(static_cast<int>(i))) ++awake;
        }
        multiplayerManager->serverLog("every bot awake: " + std::to_string(awake) + " of " + std::to_string(bots) + " bots");
    }
}

// The side opposite to the players', so the players' SWAT fight at the Robbers' places and the
// other way round.
std::vector<engine::ObjRef>* OnlineMission::enemyBotPlaces() { return playersSide() == Teams::SWAT ? &Robbers : &SWATS; }

// ---- the script --------------------------------------------------------------------------------

const std::vector<OnlineMission::Rule>& OnlineMission::rules() {
    // Built on first use because script() is virtual and the table may be asked for by
    // judgeEventClaim before the first fixed step. Marks passed to near are copied into the rules
    // at that moment, so the scene's fields must be filled by then.
    if (!rulesMade_) {
        rules_ = script();
        rulesMade_ = true;
    }
    return rules_;
}

void OnlineMission::fixedUpdate() {
    rules();
    beforeRules();
    for (const Rule& rule : rules_) {
        // currentEvent is read again for every row, so one pass can take several steps when the
        // rows stand in order: the street robbers' 9, 1337 and 11 follow on at once. A rule
        // leading to an earlier row waits for the next pass. The action runs before the event
        // changes and still sees the old number.
        if (currentEvent != rule.event || (rule.when && !rule.when())) continue;
        if (rule.then) rule.then();
        if (rule.next != kStay) currentEvent = rule.next;
    }
}

void OnlineMission::update() { everyFrame(); }

std::vector<OnlineMission::Rule> OnlineMission::join(std::vector<Rule> a, const std::vector<Rule>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<OnlineMission::Rule> OnlineMission::join(std::vector<Rule> a, const std::vector<Rule>& b,
                                                     const std::vector<Rule>& c) {
    return join(join(std::move(a), b), c);
}

OnlineMission::Rule OnlineMission::at(int ev, std::function<bool()> when, std::function<void()> then, int next) const {
    // An empty `when` passes at once. `where` stays empty here, which is how judgeEventClaim tells
    // a step the script takes by itself from one a player must reach.
    return Rule{ev, std::move(when), std::move(then), next};
}

OnlineMission::Rule OnlineMission::trigger(int ev, std::function<bool(Vec3)> where, int triggered, std::function<bool()> also) {
    // Only the client whose player is there decides; the others hear it through "ChangeEvent",
    // which the server passes on once it believes it (judgeEventClaim).
    auto when = [this, where, also] { return isClient() && (!also || also()) && localPlayerWhere(where); };
    // Others does not include the sender; its own event moves by the rule's next, which is the
    // same number.
    auto then = [this, triggered] {
        if (multiplayerManager && multiplayerManager->nView)
            world().part<engine::Network>().rpc(*multiplayerManager->nView, "ChangeEvent", CallMode::Others, {triggered});
    };
    // The place and the extra condition are kept apart from `when` as well, because `when` asks
    // about this peer's own player while judgeEventClaim has to test a position it is given.
    return Rule{ev, std::move(when), std::move(then), triggered, std::move(where), std::move(also)};
}

// The events the script moves through by itself from where it stands, up to the places a
// player must reach: a claim is believed for what one of those places hands on. A peer behind
// the claimant (its kills not yet counted) is still on the way there.
CoopController::EventClaim OnlineMission::judgeEventClaim(int ev, Vec3 at) {
    const std::vector<Rule>& all = rules();
    // For the street robbers with this peer at 8 and a claim of 1337: 8 leads to 9 by a kill rule,
    // so 9 is added, and its trigger hands on 1337. The claim is believed if the position is
    // within 2.5 of checkpoint1, though the kill is not counted here yet. A claim of 1338 gives
    // NotNext, since triggers are not followed further.
    std::vector<int> reached{currentEvent};
    bool next = false;
    // Goes by index because the list grows inside the loop. An event already in it is not added
    // again, so a script that loops back still ends the search.
    for (size_t k = 0; k < reached.size(); ++k) {
        for (const Rule& rule : all) {
            if (rule.event != reached[k]) continue;
            if (rule.where) {
                if (rule.next != ev) continue;
                next = true;
                // A failed test does not end the search, as another rule may hand on the same
                // event from a different place.
                if (rule.where(at) && (!rule.also || rule.also())) return EventClaim::Believed;
            } else if (rule.next != kStay && std::find(reached.begin(), reached.end(), rule.next) == reached.end()) {
                reached.push_back(rule.next);
            }
        }
    }
    return next ? EventClaim::NotThere : EventClaim::NotNext;
}

OnlineMission::Rule OnlineMission::waitingStep(int ev, bool secondView, int next, std::function<void()> then) {
    return at(ev, waitOver(), [this, secondView, then = std::move(then)] {
        if (then) then();
        if (secondView) {
            setActive(SecurityCamera1, false);
            setActive(SecurityCamera2, true);
        }
        // Set before reportSceneLoaded, so whatever that sets off finds the long wait already in
        // place and can shorten it.
        nextEventIn = now() + kUntilStartMatch;
        reportSceneLoaded();
    }, next);
}

std::vector<OnlineMission::Rule> OnlineMission::firstWait(bool secondView, std::function<void()> every) {
    std::vector<Rule> r;
    // Placed ahead of the waiting step and given kStay, so it runs on every fixed step of the
    // first wait, the one that ends it included.
    if (every) r.push_back(at(kFirstWait, {}, std::move(every), kStay));
    r.push_back(waitingStep(kFirstWait, secondView, kWaitForStart));
    return r;
}

std::vector<OnlineMission::Rule> OnlineMission::waitingEvents(bool secondView, std::function<void()> every) {
    std::vector<Rule> r = firstWait(secondView, std::move(every));
    // This second wait normally ends through matchStarted; kUntilStartMatch is the longest it
    // lasts.
    r.push_back(at(kWaitForStart, waitOver(), [this] {
        setActive(SecurityCamera1, false);
        setActive(SecurityCamera2, false);
        wait(1);
        requestAd();
    }, kMatchRuns));
    return r;
}

void OnlineMission::reportSceneLoaded() {
    auto& net = world().part<engine::Network>();
    // With no network running there is nobody to wait for, so the manager is told directly. A
    // server without a client of its own sends nothing and leaves at the next test.
    if (!net.isServer() && !net.isClient()) {
        if (multiplayerManager) multiplayerManager->GameAlreadyStarted();
        return;
    }
    if (!net.isClient() || !multiplayerManager || !multiplayerManager->nView) return;
    const std::string name = playerSettings ? playerSettings->multiplayerName : std::string();
    net.rpc(*multiplayerManager->nView, "PlayerReady", CallMode::Server,
            {1, name, net.me(), MultiplayerManager::kSceneReady});
}

// ---- conditions ----------------------------------------------------------------------------------

int OnlineMission::coopKills() const { return multiplayerManager ? multiplayerManager->coopKills : 0; }
// The count is read when the rule is tested, not when the table is built. killsAbove(3) first
// holds at the fourth kill, just like killsAtLeast(4).
std::function<bool()> OnlineMission::killsAbove(int n) const { return [this, n] { return coopKills() > n; }; }
// Holds for one exact count, so two kills landing between fixed steps can carry the total past it.
std::function<bool()> OnlineMission::killsEqual(int n) const { return [this, n] { return coopKills() == n; }; }
std::function<bool()> OnlineMission::killsAtLeast(int n) const { return [this, n] { return coopKills() >= n; }; }
std::function<bool()> OnlineMission::waitOver() const { return [this] { return now() > nextEventIn; }; }

std::function<bool(Vec3)> OnlineMission::near(const engine::ObjRef& mark, float r) {
    // The mark's position is read at each test, so a mark that moves is followed. An empty mark
    // never matches, and a trigger built on it never fires.
    return [mark, r](Vec3 p) { return mark && engine::distance(p, mark->transform.position()) < r; };
}

std::function<bool(Vec3)> OnlineMission::near(Vec3 at, float r) {
    return [at, r](Vec3 p) { return engine::distance(p, at) < r; };
}

// ---- effects ---------------------------------------------------------------------------------------

void OnlineMission::release(int k) {
    // The script runs on the clients too; this test leaves the waking and its relay to the server.
    if (isServer()) EnableAI(k);
}

void OnlineMission::go(std::initializer_list<int> bots) {
    if (!isServer()) return;
    for (int i : bots)
        if (MPAI* b = enemy(i)) b->GoToCheckpoint();
}

void OnlineMission::hunt(std::initializer_list<int> bots) {
    // Sets the bot searching for itself, where go sends it to its checkpoint. An index with no bot
    // behind it is passed over in both.
    if (!isServer()) return;
    for (int i : bots)
        if (MPAI* b = enemy(i)) b->search = true;
}

void OnlineMission::passed() {
    if (multiplayerManager) multiplayerManager->RestartTheServer(2);
}

void OnlineMission::passedByFlags() {
    if (!multiplayerManager) return;
    // What the restart with cause 2 raises, set here as the museum's sides and the street's
    // robbers do.
    multiplayerManager->matchStarted = false;
    multiplayerManager->missionPassed = true;
    world().part<OnlineLink>().missionPassed = true;
    multiplayerManager->serverRestarting = true;
    multiplayerManager->serverLog("match end: mission passed");  // as the restart logs it
}

void OnlineMission::wait(float seconds) { nextEventIn = now() + seconds; }

MPAI* OnlineMission::enemy(int i) const {
    // The index is the bot's place in mpAI, the same number botGroups, go and hunt use. A place
    // not filled yet gives null, so callers have to test the result.
    if (!multiplayerManager || i < 0 || i >= static_cast<int>(multiplayerManager->mpAI.size())) return nullptr;
    engine::Object* o = multiplayerManager->mpAI[static_cast<size_t>(i)].get();
    return o ? o->getComponent<MPAI>() : nullptr;
}

AI* OnlineMission::own(int i) const { return botAI(playersSide() == Teams::SWAT ? SWATS : Robbers, i); }

bool OnlineMission::enemyActive(int i) const {
    const MPAI* b = enemy(i);
    return b && b->isActive;
}

engine::Asset<engine::SoundClip> OnlineMission::enemyShotSound(int i) const {
    const MPAI* b = enemy(i);
    return b ? b->shotSound : engine::Asset<engine::SoundClip>();
}

void OnlineMission::scriptedFall(AI* bot) { scriptedDeath(bot); }

bool OnlineMission::isServer() const { return world().part<engine::Network>().isServer(); }
bool OnlineMission::isClient() const { return world().part<engine::Network>().isClient(); }
bool OnlineMission::dedicated() const { return multiplayerManager && multiplayerManager->isDedicatedServer(); }

engine::Object* OnlineMission::localPlayer() {
    // Looked up through the link once and then kept in Player; while the player is not there yet,
    // the search is repeated on every call.
    if (!Player) {
        if (PlayerStats* stats = world().part<OnlineLink>().myPlayerStats.get()) Player = &stats->object();
    }
    return Player.get();
}

bool OnlineMission::localPlayerWhere(const std::function<bool(Vec3)>& where) {
    engine::Object* p = localPlayer();
    // A player whose object is inactive is nowhere, so no trigger can fire for it.
    return p && p->activeInHierarchy() && where(p->transform.position());
}

void OnlineMission::callServer(const char* method) {
    if (multiplayerManager && multiplayerManager->nView)
        world().part<engine::Network>().rpc(*multiplayerManager->nView, method, CallMode::Server);
}

void OnlineMission::markActive() {
    if (multiplayerManager) multiplayerManager->inactivity = now();
}

// ---- the bots ------------------------------------------------------------------------------------

void OnlineMission::EnableAI(int tmpEvent) {
    auto& net = world().part<engine::Network>();
    // The relay goes out before the group is looked up, and from the server alone, so a client
    // running this does not send it round again. Numbers of 0 or below stay on this peer.
    if (tmpEvent > 0 && net.isServer() && multiplayerManager && multiplayerManager->nView)
        net.rpc(*multiplayerManager->nView, "EnableAIRPC", CallMode::Others, {tmpEvent});
    // botGroups returns a fresh map, so it is held in a local for as long as `row` points into it.
    const auto groups = botGroups();
    const auto row = groups.find(tmpEvent);
    if (row == groups.end()) return;
    for (int i : row->second) SetAIActive(enemy(i));
}

void OnlineMission::SetAIActive(MPAI* tmpAI) {
    if (!tmpAI) return;
    // Woken at the start for a load measurement, a bot is not put back on its place when the
    // script releases its group.
    if (tmpAI->isActive && levelSettings && levelSettings->everyBotAwake) return;
    // Activation also puts the bot's stream in scope for every player (MPAI::activate).
    tmpAI->activate();
}

// Sends a whole group to its checkpoints, where go takes single bots. A number without a group
// does nothing.
void OnlineMission::MPStartWalking(int tmpEvent) {
    const auto groups = botGroups();
    const auto row = groups.find(tmpEvent);
    if (row == groups.end() || !isServer()) return;
    for (int i : row->second)
        if (MPAI* b = enemy(i)) b->GoToCheckpoint();
}

void OnlineMission::CreateMultiplayerAI() {
    auto& net = world().part<engine::Network>();
    if (!net.isServer() || !levelSettings || !levelSettings->mpEnemy) return;
    // One bot per place of the side the players fight; each finds its place itself and waits
    // out of everyone's view until it is released.
    const auto& places = *enemyBotPlaces();
    const engine::Quat facing = engine::eulerToQuat({0, 30, 0});
    for (size_t i = 0; i < places.size(); ++i) net.instantiate(*levelSettings->mpEnemy.get(), {-20, 0, 0}, facing, 0);
}

// ---- chat ------------------------------------------------------------------------------------------

void OnlineMission::SendChatMessageToServer() {
    if (!multiplayerManager || !multiplayerManager->chat || !multiplayerManager->nView) return;
    Chat* chat = multiplayerManager->chat->getComponent<Chat>();
    engine::InputField* field = chat ? chat->getInputField() : nullptr;
    if (!field) return;
    const std::string name = playerSettings ? playerSettings->multiplayerName : std::string();
    world().part<engine::Network>().rpc(*multiplayerManager->nView, "OnPlayerSendChatMessage", CallMode::Server,
                                        {2, name + ": " + field->text});
    // Emptied after the call has been given its own string built from the text, then the input is
    // hidden.
    field->text.clear();
    if (chat->ChatInput) chat->ChatInput->setActive(false);
}

void OnlineMission::ToggleChatInput() {
    if (!multiplayerManager || !multiplayerManager->chat) return;
    if (Chat* chat = multiplayerManager->chat->getComponent<Chat>(); chat && chat->ChatInput)
        chat->ChatInput->setActive(!chat->ChatInput->activeSelf());
}

void OnlineMission::backgroundGunfireAndMusic(int burst, const std::function<void(int)>& beat) {
    // A dedicated server plays neither the gunfire nor the music.
    if (dedicated()) return;
    introGunfire(burst, beat);
    // More than one kill means the second starts it. From then on the call is repeated on every
    // frame.
    if (coopKills() > 1) startMissionMusic();
}

// ---- the screen ------------------------------------------------------------------------------------

void OnlineMission::waitingOverlay() {
    auto& gui = world().part<engine::Gui>();
    introPictures(0.7f);
    // Zero stands for no countdown, also when there is no manager, and leaves the second line out.
    const int left = multiplayerManager ? multiplayerManager->timeUntilAutostart : 0;
    std::string line = "请稍等 for all players";
    if (left > 0) line += "\n" + std::to_string(left) + " seconds until the game will automatically start";
    engine::GUIStyle style = infoStyle;
    style.textColor = engine::Color::red();
    gui.label({0, 10, screenWidth(), 40}, line, style);
    gui.color = {1, 1, 1, 1};
}

void OnlineMission::onGUI() {
    if (dedicated()) return;
    if (waitingScreen()) waitingOverlay();
    // Drawn after the waiting pictures, so the objective lies over them, and the side's own
    // drawing comes last.
    objectiveWindow(objectiveText(), panelFades());
    sideGUI();
}

}  // namespace game
