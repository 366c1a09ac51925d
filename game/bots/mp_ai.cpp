/*
 * Runs one online bot from its wait above a place to its death. start looks up the shared objects,
 * tryRegister claims a place and activate lowers the bot into play. From then on update takes one
 * of two paths: brain finds a target, checks sight, fires bursts and sets currentAction, while
 * replica acts out the last streamed action and glides toward the streamed pose. writeStream,
 * readStream and applyStream join the two. Both paths share currentAnim, lastHit and the muzzle
 * state, and -1 in lastHit, spottedTime or startShootingTime means unset.
 */
#include "game/bots/mp_ai.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "game/bots/bot_body.h"
#include "game/bots/mp_ai_rules.h"
#include "game/bots/mp_ai_spawn.h"
#include "game/player/player_controller.h"

namespace game {

namespace {

constexpr float kHeadHeight = 1.7f;  // where a bot looks from
constexpr float kPlayerAim = 0.5f;   // it looks at a player's waist
// The stream's local position: metres either way of the place, to 1/64 m.
constexpr float kStreamRange = 512;
constexpr int kPositionBits = 16;
// 1024 steps over the full circle, about 0.35 degrees each.
constexpr int kYawBits = 10;
// Three bits, because the largest action, kActionHit, is 4.
constexpr int kActionBits = 3;

const std::string kIdleClip = "BOT_Idle";
const std::string kRunClip = "BOT_Run";
const std::string kHitClip = "BOT_Hit";
const std::string kDieClip = "BOT_Die";
const std::string kFireClip = "BOT_Fire";

Teams otherSide(Teams t) { return t == Teams::SWAT ? Teams::ROBBER : t == Teams::ROBBER ? Teams::SWAT : Teams::NONE; }

// The object tagged "Player" that a ray hit: the collider's own object or one it belongs to.
bool isPlayer(const engine::Object* o) {
    for (; o; o = o->parent())
        if (o->tag == "Player") return true;
    return false;
}

// Three bits can carry 0 to 7, but only 0, 1, 2 and 4 are actions; readStream uses this to refuse
// the rest.
bool validAction(int a) {
    return a == MPAI::kActionIdle || a == MPAI::kActionRunning || a == MPAI::kActionFiring || a == MPAI::kActionHit;
}

}  // namespace

engine::Network& MPAI::net() const { return world().part<engine::Network>(); }
float MPAI::now() const { return world().time().time(); }

bool MPAI::runsBrain() const { return local || net().isServer(); }

// ---- registration ------------------------------------------------------------------------------

void MPAI::findShared() {
    if (engine::Object* o = world().findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    if (engine::Object* o = world().findWithTag("Multiplayer Manager"))
        multiplayerManager = o->getComponent<OnlineMatch>();
    navAgent = object().getComponent<engine::NavMeshAgent>();
    animation = object().getComponent<engine::Animation>();
    audio = object().getComponent<engine::AudioSource>();
}

void MPAI::start() {
    findShared();
    // The agent stays off while the bot waits above its place; activate turns it on where the
    // brain runs.
    if (navAgent) navAgent->setEnabled(false);
    // A dedicated server draws no body and nothing there reads its limbs (the bot's collider is
    // its own capsule): the clips keep their states, but no pose is worked out from them.
    if (animation && playerSettings && playerSettings->isServer) animation->setEnabled(false);
    lastHit = -1;
    // Without a hit clip this is 0, and recovery lasts just the revtime given to GetHit.
    hitTime = animation && animation->hasClip(kHitClip) ? animation->clip(kHitClip).length : 0;
    spottedTime = -1;
    lastShot = -1;
    shooting = false;
    aiCreated = 0;
    // Until it is released nobody needs its pose.
    if (net().isServer())
        if (auto* view = object().getComponent<engine::NetworkView>())
            for (engine::PeerHandle p : net().connections()) net().setScope(view->viewID, p, false);
    tryRegister();
}

// Takes the first free place of the running controller's bot side. The controller's scene may
// still be starting when a bot arrives, so a bot that found no controller tries again next frame.
void MPAI::tryRegister() {
    // update calls this each frame until the bot is registered, so a refusal has to be remembered
    // or the claim would be tried again every time.
    if (registered_ || placeRefused_ || !multiplayerManager) return;
    OnlineMatch& match = *multiplayerManager;
    const Teams botSide = otherSide(match.team);
    if (Team != botSide) {
        placeRefused_ = true;  // a bot of the players' own side takes no place
        return;
    }
    std::vector<engine::ObjRef>* places = match.enemyBotPlaces();
    if (!places) return;
    const int i = MPAISPAWN::claim(*places, lastBotPlace(match.mission, botSide));
    // Negative means that no place was claimed; the upper bound guards the write into mpAI below.
    if (i < 0 || i >= static_cast<int>(match.mpAI.size())) {
        placeRefused_ = true;
        return;
    }
    engine::Object* place = (*places)[static_cast<size_t>(i)].get();
    object().setParent(place, false);
    // Set after the parenting, because the local pose is measured from the place: straight above
    // it by kHidden, with no turn of its own.
    transform().localPosition = {0, kHidden, 0};
    transform().localRotation = engine::kIdentity;

    match.botRegistered(i, object());
    match.mpAI[static_cast<size_t>(i)] = &object();
    id = i;
    // Gives each bot its own delay between 0.1 and 0.4 s. It spaces the searches for players,
    // holds back the first shot and lengthens the pause after a hit taken while running.
    reactionTime = 0.2f + world().random().range(-0.1f, 0.2f);
    if (const auto* spawn = place->getComponent<MPAISPAWN>(); spawn && spawn->checkpoint) navCheckpoint = spawn->checkpoint;
    const MPBotPlace rules = botPlace(match.mission, botSide, i);
    shootingDistance = rules.shootingDistance;
    seeking = rules.seeking;
    isActive = false;
    aiCreated = i;

    // Only a local bot gets its agent now; the server's bots get theirs in activate.
    if (navAgent) navAgent->setEnabled(local);
    if (navCheckpoint) {
        cpRotation = navCheckpoint->transform.rotation();
        currentAnim = kRunning;
    } else {
        currentAnim = kIdle;
    }
    Enemy = nullptr;
    registered_ = true;

    if (net().isClient() && !local && i == kBotsReceivedPlace) match.botsReceived();
}

void MPAI::activate() {
    if (!registered_) return;
    // Back from the hidden height to the place itself. This comes before the Warp below, which
    // reads the resulting world position.
    transform().localPosition = {0, 0, 0};
    // A replica's pose comes from the stream: its agent would only pull against it.
    if (navAgent && runsBrain()) {
        navAgent->setEnabled(true);
        // The transform was moved directly, so the agent is told to carry on from the new spot.
        navAgent->Warp(transform().position());
    }
    isActive = true;
    if (net().isServer())
        if (auto* view = object().getComponent<engine::NetworkView>())
            for (engine::PeerHandle p : net().connections()) net().setScope(view->viewID, p, true);
}

// ---- every frame -------------------------------------------------------------------------------

void MPAI::update() {
    // A bot that gets its place in this call goes straight on to its first frame below.
    if (!registered_) {
        tryRegister();
        if (!registered_) return;
    }
    if (runsBrain()) brain();
    else replica();
    // Runs after either path, even when that path returned early. A bot on a break skips the rest
    // of brain, for example, and this still puts out a flash it left burning.
    muzzleTimeout();
}

void MPAI::brain() {
    if (dead()) return;
    const float t = now();
    // A break freezes the whole brain: no search, no shots and no new action until the time has
    // run down.
    if (takeABreak > 0) {
        stopAgent();
        takeABreak -= world().time().deltaTime();
        return;
    }
    // GetHit sets lastHit to the hit time plus revtime, so recovery lasts revtime plus hitTime.
    // With revtime 0.5 and a 1 s clip the bot is idle again just after 1.5 s.
    if (lastHit != -1 && t - lastHit > hitTime) {
        currentAnim = kIdle;
        lastHit = -1;
    }
    if (!isActive) return;

    // Arrival; a bot without a working agent has nowhere to walk, so it has always arrived.
    if (currentAnim == kRunning) {
        const bool agent = navAgent && navAgent->enabled();
        if (!agent || (!navAgent->pathPending() && navAgent->remainingDistance() <= navAgent->stoppingDistance &&
                       (!navAgent->hasPath() || glm::length(navAgent->velocity()) == 0)))
            currentAnim = kIdle;
    }
    // An idle bot that has spotted nobody eases into its checkpoint's facing, a tenth of the
    // remaining turn each frame. sight sets seeking, which ends this until GoToCheckpoint clears
    // it.
    if (currentAnim == kIdle && navCheckpoint && !seeking) blendToward(cpRotation, 0.1f);

    // shooting is dropped before the search, so a bot whose target has gone stops firing this
    // frame unless the search and sight below find another.
    if (!Enemy && !local) {
        shooting = false;
        // Each search may cast a ray per enemy slot, so searches are at least reactionTime apart.
        if (t - lastCheckForPlayers > reactionTime) {
            lastCheckForPlayers = t;
            CheckForPlayers();
        }
    }
    // Comes after the search and before fire: a target found this frame is checked at once, and
    // fire acts on the fresh value of shooting.
    if (Enemy && !local) sight();

    if (shooting) fire();
    else if (muzzleActive || startShootingTime != -1) {
        stopMuzzle();
    }

    AIAnimations();
    if (currentAnim == kRunning) {
        // Takes up a walk that stopAgent halted, for instance during a break, as long as
        // currentAnim still says running.
        if (navAgent && navAgent->enabled() && !navAgent->pathPending()) navAgent->Resume();
        currentAction = kActionRunning;
    } else if (currentAnim == kIdle) {
        currentAction = kActionIdle;
    }
    // Comes last so that a lit muzzle overrides idle or running. While currentAnim is kHit neither
    // branch above applies, and the kActionHit written by GetHit stays for the stream.
    if (muzzleActive) currentAction = kActionFiring;

    if (search && t - lastSearch > kHuntEvery) hunt();
}

void MPAI::sight() {
    const float t = now();
    const auto hit = headRay(Enemy->transform.position() + engine::Vec3{0, kPlayerAim, 0});
    if (!hit) return;
    // Any player in the way of the ray counts as seen, not just the chosen Enemy.
    if (isPlayer(hit->object)) {
        if (spottedTime == -1) {
            spottedTime = t;
            seeking = true;
            // Puts the first burst step off by reactionTime plus fireRate. With 0.2 and 0.1, fire
            // stops the agent after 0.2 s and the muzzle lights after about 0.3 s.
            lastShot = t + reactionTime;
        }
        shooting = true;
        return;
    }
    // Cover in the way while shooting drops the target, so the next search chooses afresh. A bot
    // that was not shooting yet keeps its target and looks again next frame.
    if (shooting) HideEnemy();
    spottedTime = -1;
    shooting = false;
}

void MPAI::fire() {
    if (!local && !(multiplayerManager && multiplayerManager->matchStarted)) {
        // Nobody fires before the match has started.
        shooting = false;
        if (muzzleFlash) muzzleFlash->stop();
        return;
    }
    // lastHit is set while the bot recovers from a hit taken standing; it holds its fire until
    // brain clears it.
    if (lastHit != -1) {
        stopMuzzle();
        return;
    }
    const float t = now();
    // The bot already turns during the reaction wait below, but not while it is running.
    if ((currentAnim == kIdle || currentAnim == kFiring) && Enemy) turnToward(Enemy->transform.position());
    // A local bot skips sight, so its spottedTime stays at -1 and this wait is already over.
    if (!(t - spottedTime > reactionTime)) return;
    if (Team == Teams::ROBBER) currentAnim = kIdle;
    stopAgent();
    if (t - lastShot > fireRate) burstStep();
}

// Bursts as the single-player bots fire them: the first step lights the muzzle, the next ones
// shoot, the last one pauses a second before the next burst.
void MPAI::burstStep() {
    const float t = now();
    shoots += 1;
    lastShot = t;
    if (!muzzleActive) {
        startMuzzle();
        startShootingTime = t;
    }
    if (shoots < 2) return;
    // shoots counts the steps of the burst. With fireRate 0.1 the limit is 10: step 1 lights the
    // muzzle, steps 2 to 9 fire eight shots and step 10 ends the burst.
    if (static_cast<float>(shoots) < 1 / fireRate) {
        // sHit already includes revtime, so shots resume revtime plus reactionTime after a hit
        // taken on the run. Steps in between still count toward the burst.
        if (t - sHit > reactionTime) {
            playShot();
            if (Enemy) resolveShot();
        } else {
            // Still recovering from a hit taken while running.
            if (currentAnim != kIdle && animation) animation->stop();
            currentAnim = kIdle;
        }
        return;
    }
    currentAnim = kIdle;
    stopMuzzle();
    // A time in the future: fire compares against it, so the next step comes 1 s plus fireRate
    // later.
    lastShot = t + 1;
    shoots = 0;
}

void MPAI::playShot() {
    if (animation) {
        // SWAT moves to kFiring, which AIAnimations leaves alone, so the fire clip keeps running
        // between shots. The other side restarts the clip from its beginning at each shot.
        if (Team == Teams::SWAT) {
            animation->crossFade(kFireClip);
            currentAnim = kFiring;
        } else {
            animation->stop(kFireClip);
            animation->play(kFireClip);
        }
    } else if (Team == Teams::SWAT) {
        currentAnim = kFiring;
    }
    if (sfx() && audio && shotSound) audio->playOnce(shotSound);
}

void MPAI::resolveShot() {
    // Hits are decided on the server alone; a replica plays its shots through playShot and does
    // not come here.
    if (!net().isServer() || !multiplayerManager) return;
    auto& random = world().random();
    // Falls back to the default difficulty of a fresh PlayerSettings when the scene has none.
    const int difficulty = playerSettings ? playerSettings->difficulty : PlayerSettings{}.difficulty;
    const float d = engine::distance(transform().position(), Enemy->transform.position());
    const int odds = shotOdds(d, shootingDistance, difficulty, multiplayerManager->coopMode);
    if (!shotHits(odds, random)) return;
    const float damage = shotDamage(multiplayerManager->coopMode, random);
    MPPlayerSettings* target = currentMpPlayerSettings.get();
    // Damage goes to the match under the owner of the avatar's network view, the peer who plays
    // it. An avatar without a view takes none.
    if (target && target->currentHealth > 0) {
        if (auto* view = Enemy->getComponent<engine::NetworkView>()) multiplayerManager->DamagePlayer(view->owner, damage);
    } else if (!target || target->currentHealth - damage <= 0) {
        HideEnemy();
    }
    // spottedTime is kept here when the target was still alive, so a player found again at the
    // next search is fired on without a new reaction wait.
    Enemy = nullptr;  // it chooses again at its next search
}

// Every 3 s a hunting bot walks to the players, the last living one it finds.
void MPAI::hunt() {
    lastSearch = now();
    // The loop does not stop at the first match: each living player replaces the destination set
    // by the one before.
    for (engine::Object* player : world().findAllWithTag("Player")) {
        const auto* controller = player->getComponent<PlayerController>();
        if (!controller || controller->spectatePlayer) continue;
        if (const auto* avatar = player->getComponent<MPPlayerSettings>(); avatar && avatar->currentHealth <= 0) continue;
        if (navCheckpoint) {
            // The checkpoint object itself is moved to the player, because GoToCheckpoint takes
            // its destination from there.
            navCheckpoint->transform.setPosition(player->transform.position());
            GoToCheckpoint();
        } else {
            StartWalking(player->transform.position());
        }
    }
}

void MPAI::replica() {
    if (!isActive || dead()) return;
    const float t = now();
    if (lastHit != -1 && t - lastHit > hitTime) {
        currentAnim = kIdle;
        lastHit = -1;
    }
    switch (currentAction) {
        case kActionFiring:
            // A replica does not count bursts. It fires once per fireRate for as long as the
            // streamed action says firing, and the server's pauses reach it as another action.
            if (t - lastShot > fireRate) {
                lastShot = t;
                if (!muzzleActive) {
                    startMuzzle();
                    startShootingTime = t;
                }
                playShot();
            }
            break;
        case kActionRunning:
            currentAnim = kRunning;
            stopMuzzle();
            break;
        case kActionIdle:
            currentAnim = kIdle;
            stopMuzzle();
            break;
        case kActionHit: currentAnim = kHit; break;
        default: break;
    }
    if (streamed_) {
        // The share of the remaining way covered this frame: about a third at 60 frames a second.
        const float k = kReplicaSmoothing * world().time().deltaTime();
        transform().localPosition = engine::lerp(transform().localPosition, currentPosition, k);
        // nlerp does not limit its factor. A 0.1 s frame gives k = 2, and the cap makes that land
        // on the target rather than turn past it.
        transform().localRotation = bot_body::nlerp(transform().localRotation, currentRotation, std::min(k, 1.0f));
    }
    AIAnimations();
}

void MPAI::muzzleTimeout() {
    if (startShootingTime == -1 || !muzzleActive || now() - startShootingTime <= kMuzzleTimeout) return;
    shooting = false;
    stopMuzzle();
    currentAnim = kIdle;
    // The action is reset too, otherwise a replica would light the muzzle again on its next frame
    // without any new word from the server.
    currentAction = kActionIdle;
}

void MPAI::AIAnimations() {
    if (!animation) return;
    using bot_body::Doing;
    // Firing and dead both become other, for which animate starts no clip, so the fire and death
    // clips are not replaced.
    const Doing doing = currentAnim == kIdle      ? Doing::idle
                        : currentAnim == kRunning ? Doing::running
                        : currentAnim == kHit     ? Doing::hit
                                                  : Doing::other;
    bot_body::animate(*this, *animation, audio.get(), {kIdleClip, kRunClip, kHitClip}, doing, lastHit != -1, sfx(),
                      {footstepSounds, footstepRate, lastFootstep});
}

// ---- targets -----------------------------------------------------------------------------------

void MPAI::CheckForPlayers() {
    // A target is kept until something clears it; a nearer player does not take its place.
    if (Enemy) return;
    int nearest = -1;
    float best = 9999999;
    for (int i = 0; i < kEnemySlots; ++i) {
        engine::Object* avatar = Enemies[static_cast<size_t>(i)].get();
        const MPPlayerSettings* settings = mpPlayerSettings[static_cast<size_t>(i)].get();
        if (!avatar || !settings || !(settings->currentHealth > 0)) continue;
        // The ray is shootingDistance long, so a player beyond it is not seen, however clear the
        // view.
        const auto hit = headRay(avatar->transform.position() + engine::Vec3{0, kPlayerAim, 0});
        if (!hit || !isPlayer(hit->object)) continue;
        const float d = engine::distance(transform().position(), avatar->transform.position());
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (nearest >= 0) SetEnemy(nearest);
}

void MPAI::AddEnemy(engine::Object& enemy) {
    for (int i = 0; i < kEnemySlots; ++i) {
        auto& slot = Enemies[static_cast<size_t>(i)];
        if (slot.get() == &enemy) return;  // told twice of one avatar
        // Takes the first empty slot, which may be one whose avatar has gone. With all four taken
        // the newcomer is left out.
        if (slot) continue;
        slot = &enemy;
        // Both arrays share one index, which SetEnemy relies on to pair an avatar with its health.
        mpPlayerSettings[static_cast<size_t>(i)] = enemy.getComponent<MPPlayerSettings>();
        return;
    }
}

void MPAI::SetEnemy(int slot) {
    // A slot out of range changes nothing, while an empty slot within range clears the target.
    if (slot < 0 || slot >= kEnemySlots) return;
    Enemy = Enemies[static_cast<size_t>(slot)];
    currentMpPlayerSettings = mpPlayerSettings[static_cast<size_t>(slot)];
}

void MPAI::HideEnemy() {
    Enemy = nullptr;
    // Back to unset, so the next sighting starts a full reaction wait.
    spottedTime = -1;
    shooting = false;
}

// ---- hits and death ----------------------------------------------------------------------------

void MPAI::GetHit(float damage, float revtime) {
    // A damage that is not a number would leave the bot neither alive nor dead.
    if (!std::isfinite(damage) || !std::isfinite(revtime)) return;
    health -= damage;
    if (currentAnim == kDead) return;  // the dead only take the damage
    const float t = now();
    if (health > 0) {
        // A running bot keeps running when hit; only its shots are held back, by burstStep.
        if (currentAnim == kRunning) sHit = t + revtime;
        if (currentAnim == kHit || currentAnim == kIdle) {
            // lastHit lies in the future by revtime, which stretches the recovery timed in brain
            // and replica.
            lastHit = t + revtime;
            if (animation) animation->stop();
            currentAnim = kHit;
        }
        currentAction = kActionHit;
        return;
    }
    // Each peer counts the kill for itself.
    if (multiplayerManager && Team != multiplayerManager->team) multiplayerManager->coopKills += 1;
    // From here the early return above keeps later hits from counting the kill a second time.
    currentAnim = kDead;
    lastHit = -1;
    // Must come before layDown, which disables the agent: stopAgent acts on an enabled one only.
    stopAgent();
    stopMuzzle();
    bot_body::layDown(*this, navAgent.get(), animation.get(), kDieClip, kRemoveAfter);
}

// ---- walking -----------------------------------------------------------------------------------

void MPAI::StartWalking(engine::Vec3 dest) {
    // Without a working agent the bot keeps its present animation rather than running on the spot.
    if (bot_body::walkTo(navAgent.get(), dest)) currentAnim = kRunning;
}

void MPAI::GoToCheckpoint() {
    if (!navCheckpoint) return;
    // Lets the bot ease into the checkpoint's facing again once it arrives, until it next spots a
    // player.
    seeking = false;
    // The agent walks on in the next frame; a replica's agent is off and its pose streamed.
    if (navAgent && navAgent->enabled()) navAgent->SetDestination(navCheckpoint->transform.position());
    currentAnim = kRunning;
}

// ---- the stream --------------------------------------------------------------------------------

bool MPAI::streaming() const { return isActive && !local && !dead() && net().isServer(); }

// Field order, ranges and bit counts must match readStream exactly: 3 x 16 + 10 + 3 = 61 bits.
// Positions are local to the bot's place. The hiding height of 1000 would not fit the range, but
// streaming is off until activate has lowered the bot.
void MPAI::writeStream(engine::net::StreamWriter& out) {
    const engine::Vec3 p = transform().localPosition;
    out.writeRanged(p.x, -kStreamRange, kStreamRange, kPositionBits);
    out.writeRanged(p.y, -kStreamRange, kStreamRange, kPositionBits);
    out.writeRanged(p.z, -kStreamRange, kStreamRange, kPositionBits);
    // Bots stand upright: the facing is all of the rotation a replica needs.
    out.writeRanged(engine::wrapDegrees(transform().localEulerAngles().y), 0, 360, kYawBits);
    out.writeBits(static_cast<std::uint32_t>(currentAction), kActionBits);
}

bool MPAI::readStream(engine::net::StreamReader& in) {
    std::uint32_t action = 0;
    // Values land in incoming_, so a message that fails partway leaves the pose and action in use
    // untouched; applyStream copies them over.
    const bool ok = in.readRanged(-kStreamRange, kStreamRange, kPositionBits, incoming_.position.x) &&
                    in.readRanged(-kStreamRange, kStreamRange, kPositionBits, incoming_.position.y) &&
                    in.readRanged(-kStreamRange, kStreamRange, kPositionBits, incoming_.position.z) &&
                    in.readRanged(0, 360, kYawBits, incoming_.yaw) && in.readBits(kActionBits, action);
    if (!ok || !validAction(static_cast<int>(action))) return false;
    incoming_.action = static_cast<int>(action);
    return true;
}

void MPAI::applyStream() {
    // A peer that runs the brain owns the pose, and streamed values would overwrite its decisions.
    if (runsBrain()) return;
    currentPosition = incoming_.position;
    currentRotation = engine::eulerToQuat({0, incoming_.yaw, 0});
    currentAction = incoming_.action;
    if (!streamed_) {
        // The first pose is where it is: no glide from the hiding place above.
        transform().localPosition = currentPosition;
        transform().localRotation = currentRotation;
    }
    streamed_ = true;
}

// ---- small pieces ------------------------------------------------------------------------------

void MPAI::stopAgent() {
    if (navAgent && navAgent->enabled()) navAgent->Stop();
}

void MPAI::startMuzzle() {
    muzzleActive = true;
    if (muzzleFlash) muzzleFlash->play();
}

void MPAI::stopMuzzle() {
    muzzleActive = false;
    // Unset start time and dark muzzle go together; brain and muzzleTimeout read them to tell
    // whether there is a flash to put out.
    startShootingTime = -1;
    if (muzzleFlash) muzzleFlash->stop();
}

std::optional<engine::RaycastHit> MPAI::headRay(engine::Vec3 point) const {
    // Starts at head height above the bot's feet and reaches shootingDistance, whatever the
    // distance to the point.
    return bot_body::sightRay(world(), transform().position() + engine::Vec3{0, kHeadHeight, 0}, point, shootingDistance);
}

void MPAI::blendToward(engine::Quat rotation, float factor) { bot_body::blendToward(transform(), rotation, factor); }

void MPAI::turnToward(engine::Vec3 point) { bot_body::turnToward(transform(), point); }

// ---- registration of the type ------------------------------------------------------------------

void MPAI::describe(engine::Describe<MPAI>& d) {
    // The strings are separate from the C++ names, so renaming a member does not change the name
    // it is registered under. The private registration flags and incoming_ are not listed.
    d.state("playerSettings", &MPAI::playerSettings)
        .state("animation", &MPAI::animation)
        .state("audio", &MPAI::audio)
        .field("Team", &MPAI::Team)
        .state("Enemy", &MPAI::Enemy)
        .field("health", &MPAI::health)
        .state("reactionTime", &MPAI::reactionTime)
        .state("shootingDistance", &MPAI::shootingDistance)
        .field("fireRate", &MPAI::fireRate)
        .field("shotSound", &MPAI::shotSound)
        .field("muzzleFlash", &MPAI::muzzleFlash)
        .state("muzzleActive", &MPAI::muzzleActive)
        .state("lastShot", &MPAI::lastShot)
        .state("shooting", &MPAI::shooting)
        .state("seeking", &MPAI::seeking)
        .state("shoots", &MPAI::shoots)
        .state("navAgent", &MPAI::navAgent)
        .state("navCheckpoint", &MPAI::navCheckpoint)
        .state("cpRotation", &MPAI::cpRotation)
        .state("lastSearch", &MPAI::lastSearch)
        .state("currentAnim", &MPAI::currentAnim)
        .state("lastHit", &MPAI::lastHit)
        .state("hitTime", &MPAI::hitTime)
        .state("spottedTime", &MPAI::spottedTime)
        .state("sHit", &MPAI::sHit)
        .field("footstepSounds", &MPAI::footstepSounds)
        .field("footstepRate", &MPAI::footstepRate)
        .state("lastFootstep", &MPAI::lastFootstep)
        .field("takeABreak", &MPAI::takeABreak)
        .state("id", &MPAI::id)
        .field("local", &MPAI::local)
        .state("isActive", &MPAI::isActive)
        .state("multiplayerManager", &MPAI::multiplayerManager)
        .state("currentPosition", &MPAI::currentPosition)
        .state("currentRotation", &MPAI::currentRotation)
        .state("currentAction", &MPAI::currentAction)
        .state("Enemies", &MPAI::Enemies)
        .state("mpPlayerSettings", &MPAI::mpPlayerSettings)
        .state("currentMpPlayerSettings", &MPAI::currentMpPlayerSettings)
        .state("startShootingTime", &MPAI::startShootingTime)
        .field("search", &MPAI::search)
        .state("lastCheckForPlayers", &MPAI::lastCheckForPlayers)
        .state("aiCreated", &MPAI::aiCreated)
        .state("fullSpawned", &MPAI::fullSpawned)
        .method("GetHit", &MPAI::GetHit)
        .method("StartWalking", &MPAI::StartWalking)
        .method("GoToCheckpoint", &MPAI::GoToCheckpoint)
        .method("CheckForPlayers", &MPAI::CheckForPlayers)
        .method("HideEnemy", &MPAI::HideEnemy)
        .method("SetEnemy", &MPAI::SetEnemy)
        .method("activate", &MPAI::activate);
}

}  // namespace game
