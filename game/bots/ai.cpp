/*
 * Runs a bot as a small state machine over currentAnim, driven once a frame by update(). A
 * throttled search, hostileSearch() or allySearch(), picks enemyToAttack and sets spottedTime and
 * shooting; fire() reads these to pace a burst, and resolveShot() turns a step of it into damage
 * on the player or another bot. GetHit() takes damage and changes the state of the bot that was
 * hit. Times are seconds on the world clock, with -1 in lastHit and spottedTime for none. start()
 * has to run first, since it finds playerStats and the components the other steps use.
 */
#include "game/bots/ai.h"

#include <cmath>

#include "engine/physics/collider.h"
#include "game/bots/bot_body.h"
#include "game/player/hud.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"

namespace game {

namespace {

using Cmd = AI::friendlyCommands;

constexpr float kHeadHeight = 1.7f;     // where a bot looks from
constexpr float kPlayerAim = 0.5f;      // a hostile bot looks at the player's waist
constexpr float kBotAim = 1.0f;         // the ally looks at a hostile bot's chest
constexpr float kKeepClose = 4;         // the ally stands still this close to the player
constexpr float kProbeSide = 1.5f;      // the help probes stand this far beside the player
constexpr float kProbeRadius = 2;
constexpr float kRemoveAfter = 10;      // seconds a dead bot lies before it goes
constexpr const char* kNegative = "<color=red>Negative!</color>";

}  // namespace

float AI::now() const { return world().time().time(); }
bool AI::sfx() const { return playerSettings && playerSettings->sfxEnabled; }
int AI::difficulty() const { return playerSettings ? playerSettings->difficulty : PlayerSettings{}.difficulty; }

// ---- set-up ---------------------------------------------------------------------------------------

void AI::start() {
    if (engine::Object* o = world().findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    animation = object().getComponent<engine::Animation>();
    // The clip names must be settled before hitTime is read below, which looks the hit clip up by
    // name.
    matchClipNames();
    audio = object().getComponent<engine::AudioSource>();
    if (Enemy) playerStats = Enemy->getComponent<PlayerStats>();
    navAgent = object().getComponent<engine::NavMeshAgent>();

    auto& random = world().random();
    // A value set on the field is overwritten here. Difficulty 2 gives about 0.15 to 0.2 seconds,
    // difficulty 3 about 0.1 to 0.18; the ally's fixed value further down replaces either.
    reactionTime = 0.3f;
    if (difficulty() == 2) reactionTime = 0.3f - random.range(0.1f, 0.15f);
    else if (difficulty() == 3) reactionTime = 0.3f - random.range(0.12f, 0.2f);

    lastHit = -1;
    hitTime = animation && animation->hasClip(BOT_HitAnimName) ? animation->clip(BOT_HitAnimName).length : 0;
    lastShot = -1;
    shooting = false;
    spottedTime = -1;

    currentAnim = 1;
    if (navCheckpoint) {
        // The checkpoint's facing is copied once. State 2 is set without giving the agent a
        // destination; with nothing to walk, the arrival test in update() brings the bot back to
        // idle.
        cpRotation = navCheckpoint->transform.rotation();
        currentAnim = 2;
    }

    if (friendly) {
        reactionTime = difficulty() == 1 ? 0.22f : 0.1f;
        currentCommand = Cmd::follow;
        enemyToAttack = nullptr;
        LoadEnemies();
        if (playerStats && playerStats->playerController) playerStats->playerController->teamAI = this;
    }
}

// A clip whose name contains one of the five names (a prefix before "BOT_Run", say) takes its
// place, so a body's clips can be named for the body.
void AI::matchClipNames() {
    if (!animation) return;
    std::string* names[] = {&BOT_HitAnimName, &BOT_IdleAnimName, &BOT_RunAnimName, &BOT_DieAnimName, &BOT_FireAnimName};
    // A name changes during the scan, and later clips are compared with the changed one: once
    // BOT_Run has become Cop_BOT_Run, Thief_BOT_Run no longer matches it.
    for (const engine::AnimationState& s : animation->states())
        for (std::string* n : names)
            if (s.name.find(*n) != std::string::npos) *n = s.name;
}

// Can be called again: the slots are emptied first, so no bot of an earlier list stays behind.
// Children from the 36th on are left out.
void AI::LoadEnemies() {
    enemies.fill(engine::ObjRef());
    if (!enemiesParent) return;
    const auto& children = enemiesParent->children();
    for (size_t i = 0; i < children.size() && i < enemies.size(); ++i) {
        enemies[i] = children[i];
        // hostileSearch() looks for the ally through these two links. A child without an AI keeps
        // its slot but gets no link.
        if (AI* bot = children[i]->getComponent<AI>()) {
            bot->AIEnemy = &object();
            bot->AIStats = this;
        }
    }
}

// ---- small pieces -----------------------------------------------------------------------------------

void AI::stopAgent() {
    if (navAgent) navAgent->Stop();
}

void AI::startMuzzle() {
    if (muzzleFlash) muzzleFlash->play();
}

void AI::stopMuzzle() {
    if (muzzleFlash) muzzleFlash->stop();
}

std::optional<engine::RaycastHit> AI::rayFrom(engine::Vec3 origin, engine::Vec3 point) const {
    return bot_body::sightRay(world(), origin, point, shootingDistance);
}

std::optional<engine::RaycastHit> AI::headRay(engine::Vec3 point) const {
    return rayFrom(transform().position() + engine::Vec3{0, kHeadHeight, 0}, point);
}

engine::Object* AI::target() const { return enemyToAttack ? enemyToAttack.get() : Enemy.get(); }

void AI::blendToward(engine::Quat rotation, float factor) { bot_body::blendToward(transform(), rotation, factor); }

void AI::turnToward(engine::Vec3 point) { bot_body::turnToward(transform(), point); }

// Clearing spottedTime makes the next sighting wait out reactionTime again. The step count in
// shoots is kept, so a burst broken off here goes on from its old step.
void AI::forgetTarget() {
    enemyToAttack = nullptr;
    spottedTime = -1;
    shooting = false;
    seeking = false;
}

void AI::say(const char* text, float seconds) {
    HUD* hud = playerStats && playerStats->playerController ? playerStats->playerController->playerHud.get() : nullptr;
    if (!hud) return;
    hud->bigInfo = text;
    hud->bigInfoT = seconds;
}

// ---- the decision loop ----------------------------------------------------------------------------

void AI::update() {
    if (dead()) return;
    const float t = now();

    // A break uses up the frame: no search, no walking and no shots, though GetHit() still works
    // on the bot.
    if (takeABreak > 0) {
        stopAgent();
        if (currentAnim != 1) {
            currentAnim = 1;
            AIAnimations();
        }
        takeABreak -= world().time().deltaTime();
        return;
    }

    // GetHit() stores lastHit as the hit time plus its recovery, so it may lie ahead of t: with a
    // recovery of 0.5 and a clip of 1 second the hit ends after 1.5 seconds. Under fall the state
    // is kept, because going idle would end that order below.
    if (lastHit != -1 && t - lastHit > hitTime) {
        lastHit = -1;
        if (currentCommand != Cmd::fall) currentAnim = 1;
    }

    // Arrival. A bot without a working agent has nowhere to walk, so it has always arrived.
    if (currentAnim == 2) {
        const bool agent = navAgent && navAgent->enabled();
        if (!agent || (!navAgent->pathPending() && navAgent->remainingDistance() <= navAgent->stoppingDistance &&
                       (!navAgent->hasPath() || glm::length(navAgent->velocity()) == 0)))
            currentAnim = 1;
    }

    if (currentAnim == 1) {
        const bool away = currentCommand == Cmd::cover || currentCommand == Cmd::fall || currentCommand == Cmd::coverover;
        if (navCheckpoint && !seeking && !follow && away) {
            blendToward(cpRotation, 0.1f);
        } else if (currentCommand == Cmd::stay) {
            // While a target is in sight the present facing is stored, so after losing it the bot
            // goes on watching that direction instead of turning back.
            if (spottedTime != -1) cpRotation = transform().rotation();
            else blendToward(cpRotation, 0.1f);
        }
    }

    // Idle ends the fall order. Doing it before the follow test below lets the ally start
    // following in the same frame.
    if (currentCommand == Cmd::fall && currentAnim == 1) currentCommand = Cmd::follow;

    if (Enemy && !inactive && currentAnim == 1 && !navCheckpoint && seeking && !follow)
        if (engine::Object* o = target()) turnToward(o->transform.position());

    const bool needHelp = playerStats && playerStats->needHelp > 0;
    const bool following = follow || (currentCommand == Cmd::coverover && needHelp) ||
                           (currentCommand == Cmd::follow && friendly);
    // A following bot with nobody spotted passes here at most once per reactionTime, so its search
    // and animation run at that pace too. Once spottedTime is set, followStep() is skipped and no
    // longer ends the frame.
    if (following && Enemy && spottedTime == -1 && !followStep()) return;

    // hostileSearch() uses Enemy without a check of its own, so the test here is needed. A hostile
    // bot that follows searches only with efollow set.
    if (Enemy && (!follow || efollow) && !friendly && !inactive && t - lastSearch > reactionTime) hostileSearch();
    if (friendly && !inactive && t - lastSearch > reactionTime) allySearch();

    if (currentAnim == 1 && !shooting && muzzleFlash && muzzleFlash->isPlaying()) muzzleFlash->stop();

    bool holdFire = false;
    if (!shooting) {
        // A SWAT bot leaves the firing state here once it stops shooting, since fire() does not
        // run then to do it.
        if (Team == Teams::SWAT && currentAnim != 2) currentAnim = 1;
        holdFire = true;
    } else {
        const bool playerAlive = !Enemy || !playerStats || playerStats->health > 0;
        if (lastHit == -1 && playerAlive && currentCommand != Cmd::fall) fire();
        else holdFire = true;
    }
    if (holdFire && muzzleActive) {
        muzzleActive = false;
        stopMuzzle();
    }

    AIAnimations();
    // fire() may have stopped the agent in this frame. A bot still in the running state gets going
    // again, so a SWAT bot spotted on the move walks on until its first shot sets state 3.
    if (currentAnim == 2 && navAgent && !navAgent->pathPending()) navAgent->Resume();
}

// Keeps the bot with the player, or sends it to help when the player is under fire. At most
// once per reactionTime; false in the frames between, which end the loop.
bool AI::followStep() {
    const float t = now();
    if (t - pauseFollow < reactionTime) return false;
    pauseFollow = t;

    // A bot that is itself the attacker has nobody to help; it keeps close instead.
    if (playerStats && playerStats->needHelp > 0 && playerStats->attackedBy && playerStats->attackedBy->health > 0 &&
        playerStats->attackedBy.get() != this) {
        goAndHelp(*playerStats->attackedBy);
        return true;
    }

    const engine::Vec3 player = Enemy->transform.position();
    const float d = engine::distance(transform().position(), player);
    // Standing still needs a clear view and a short distance: 3 units away in plain sight the bot
    // stops, 3 units away behind a wall it walks on. A ray that hits nothing changes nothing.
    if (auto hit = headRay(player + engine::Vec3{0, kPlayerAim, 0})) {
        if (!hit->object || hit->object->tag != "Player" || d > kKeepClose) {
            StartWalking(player);
        } else {
            currentAnim = 1;
            stopAgent();
        }
    }
    return true;
}

// Goes beside the player where the attacker can be shot from: the right-hand side first, then
// the left, else straight at the attacker.
void AI::goAndHelp(Bot& attacker) {
    if (currentCommand == Cmd::coverover) currentCommand = Cmd::follow;
    const engine::Vec3 a = attacker.transform().position();
    const engine::Transform& player = Enemy->transform;
    auto& mesh = world().part<engine::NavMesh>();
    auto probe = [&](float side) -> std::optional<engine::Vec3> {
        auto p = mesh.samplePosition(player.position() + player.right() * (kProbeSide * side), kProbeRadius);
        if (!p) return std::nullopt;
        return p->position;
    };
    auto seesAttacker = [&](engine::Vec3 from) {
        // The ray has to meet the attacker's own object first, so a wall or another bot in between
        // rules the spot out.
        auto hit = rayFrom(from + engine::Vec3{0, kHeadHeight, 0}, a + engine::Vec3{0, 1, 0});
        return hit && hit->object == &attacker.object();
    };
    const auto r = probe(1);
    if (!r || !seesAttacker(*r)) {
        StartWalking(a);
        return;
    }
    const auto l = probe(-1);
    StartWalking(l && seesAttacker(*l) ? *l : *r);
}

void AI::hostileSearch() {
    const float t = now();
    // The target has to be confirmed by each search. A bot that had one tests just that one, so it
    // does not switch while it sees it; a bot without one tests both, and the ally, tested second,
    // replaces the player if both are in view.
    engine::Object* const previous = enemyToAttack.get();
    engine::Object* const player = Enemy.get();
    enemyToAttack = nullptr;
    lastSearch = t;

    if (!previous || previous == player) {
        // A ray that hits something other than the player ends the sighting; one that hits nothing
        // leaves spottedTime and shooting as they were.
        if (auto hit = headRay(player->transform.position() + engine::Vec3{0, kPlayerAim, 0})) {
            if (hit->object && hit->object->tag == "Player") {
                if (spottedTime == -1) {
                    spottedTime = t;
                    seeking = true;
                    // fire() waits until lastShot plus fireRate, so 0 lets a standing bot shoot
                    // once its reaction time is over. Spotting the player at 10 with a reaction
                    // time of 0.2 and a fireRate of 0.1, it begins after 10.2, a running bot after
                    // 11.3.
                    if (follow || currentAnim != 2) {
                        stopAgent();
                        lastShot = 0;
                    } else {
                        lastShot = t + 1 + reactionTime;  // a running bot takes longer to aim
                    }
                }
                shooting = true;
                enemyToAttack = player;
                // This is how the ally learns of the attack: its followStep() reads both fields to
                // choose goAndHelp().
                if (playerStats) {
                    playerStats->needHelp = 5;
                    playerStats->attackedBy = this;
                }
            } else {
                spottedTime = -1;
                shooting = false;
            }
        }
    }

    if (AIEnemy && previous != player && AIStats && AIStats->health > 0) {
        if (auto hit = headRay(AIEnemy->transform.position() + engine::Vec3{0, kPlayerAim, 0})) {
            if (hit->object && hit->object->tag == "Friendly") {
                if (spottedTime == -1) {
                    spottedTime = t;
                    seeking = true;
                    if (follow) {
                        stopAgent();
                        lastShot = 0;
                    } else {
                        lastShot = t + reactionTime;
                    }
                }
                shooting = true;
                enemyToAttack = AIEnemy.get();
            } else {
                spottedTime = -1;
                shooting = false;
            }
        }
    }
}

void AI::allySearch() {
    const float t = now();
    lastSearch = t;
    // coverOrder() replaces the cover command by another one, so it runs once per order, and not
    // while a target is spotted.
    if (currentCommand == Cmd::cover && spottedTime == -1) coverOrder();

    if (currentCommand == Cmd::fall) {
        forgetTarget();
        return;
    }
    if (enemyToAttack) {
        auto hit = headRay(enemyToAttack->transform.position() + engine::Vec3{0, kBotAim, 0});
        if (hit && (!hit->object || hit->object->tag != "Enemy")) enemyToAttack = nullptr;
    }
    if (enemyToAttack) return;
    // Slot order decides, not distance: the first bot in view is taken. A blocked one before it
    // clears the sighting, so with slot 0 behind a wall and slot 1 in view, spottedTime starts
    // anew and the reaction time is waited out.
    for (const engine::ObjRef& slot : enemies) {
        engine::Object* bot = slot.get();
        if (!bot || !bot->activeInHierarchy()) continue;
        auto hit = headRay(bot->transform.position() + engine::Vec3{0, kBotAim, 0});
        if (!hit) continue;
        if (hit->object && hit->object->tag == "Enemy") {
            if (spottedTime == -1) {
                spottedTime = t;
                seeking = true;
                lastShot = t + reactionTime;
            }
            shooting = true;
            enemyToAttack = bot;
            return;
        }
        spottedTime = -1;
        shooting = false;
        seeking = false;
    }
}

// The cover command: on to the nearest living hostile bot, else to the checkpoint, else refuse.
void AI::coverOrder() {
    engine::Object* nearest = nullptr;
    float best = 99990;
    for (const engine::ObjRef& slot : enemies) {
        engine::Object* bot = slot.get();
        if (!bot) continue;
        const AI* ai = bot->getComponent<AI>();
        if (!ai || ai->health <= 0) continue;
        // Without a checkpoint an inactive bot still serves as a goal; with one, the ally goes to
        // the checkpoint rather than to an inactive bot.
        if (navCheckpoint && !bot->activeInHierarchy()) continue;
        const float d = engine::distance(transform().position(), bot->transform.position());
        if (d < best) {
            best = d;
            nearest = bot;
        }
    }
    if (nearest) {
        currentCommand = Cmd::coverover;
        StartWalking(nearest->transform.position());
    } else if (navCheckpoint) {
        currentCommand = Cmd::coverover;
        StartWalking(navCheckpoint->transform.position());
    } else {
        // Going back to follow also keeps the refusal from being repeated at the next search.
        currentCommand = Cmd::follow;
        say(kNegative, 2);
    }
}

// Bursts: the first step lights the muzzle, the next ones fire (8 with the default fireRate of
// 0.1), the last one pauses before the next burst.
void AI::fire() {
    const float t = now();
    if ((currentAnim == 1 || currentAnim == 3) && Enemy)
        if (engine::Object* o = target()) turnToward(o->transform.position());
    if (!(t - spottedTime > reactionTime)) return;
    if (Team == Teams::ROBBER) currentAnim = 1;
    stopAgent();
    if (!(t - lastShot > fireRate)) return;

    shoots += 1;
    lastShot = t;
    if (!muzzleActive) {
        muzzleActive = true;
        startMuzzle();
    }
    if (shoots < 2) return;
    // fireRate sets both the time between steps and their number. At 0.2 the limit is 5, so steps
    // 2, 3 and 4 shoot and step 5 ends the burst; at 0.5 or more no step is left to shoot.
    if (static_cast<float>(shoots) < 1 / fireRate) {
        // GetHit() sets sHit on a running bot. A step held back by it still counts, so the burst
        // loses shots and does not get longer.
        if (t - sHit > reactionTime) {
            if (animation) {
                if (Team == Teams::SWAT) {
                    animation->crossFade(BOT_FireAnimName);
                    currentAnim = 3;
                } else {
                    animation->stop(BOT_FireAnimName);
                    animation->play(BOT_FireAnimName);
                }
            } else if (Team == Teams::SWAT) {
                currentAnim = 3;
            }
            if (sfx() && audio && shotSound) audio->playOnce(shotSound);
            if (Enemy) resolveShot();
        } else {
            // Still recovering from a hit taken while running.
            if (currentAnim != 1 && animation) animation->stop();
            currentAnim = 1;
        }
    } else {
        currentAnim = 1;
        muzzleActive = false;
        stopMuzzle();
        // A time in the future makes the pause: with a fireRate of 0.1 the next burst starts a
        // little over 0.6 seconds later for the ally, 0.8 for a hostile bot.
        lastShot = t + (friendly ? 0.5f : 0.7f);
        shoots = 0;
    }
}

void AI::resolveShot() {
    engine::Object* const aimed = enemyToAttack.get();
    if (!aimed) return;  // the last search lost it
    auto& random = world().random();
    const int D = difficulty();

    if (aimed == Enemy.get()) {
        // The spread grows with distance; the weapon class caps or fixes it.
        const int d = static_cast<int>(engine::distance(transform().position(), Enemy->transform.position()));
        // S is divided by 10 * D, so a higher difficulty leaves fewer numbers to draw from. Class
        // 100 at distance 35 gives S 20, so q is 2, 1 and 0 for D 1, 2 and 3. Class 70 from D 2 on
        // has q 3 at every distance, because D cancels out.
        int S = d;
        if (shootingDistance == 100 && d > 20) S = 20;
        if (shootingDistance == 110) S = 50;
        if (shootingDistance == 70 && D >= 2) S = 30 * D;
        // From distance 40 on, S is 40. Nearer, the distance no longer counts: S is 30, 20 or 10
        // for D 1, 2 and 3, giving q 3, 1 and 0.
        if (shootingDistance == 120) {
            if (S > 40) S = 40;
            if (S < 40) S = 40 - 10 * D;
        }
        const int divisor = 10 * D;
        const int q = divisor != 0 ? S / divisor : 0;
        if (random.range(0, q + 2) == 1 && playerStats)
            playerStats->GetHit(static_cast<float>(random.range(3, 4 * D + 5)));
        // A miss calls for the ally's help as well.
        if (playerStats) {
            playerStats->needHelp = 5;
            playerStats->attackedBy = this;
        }
        return;
    }

    AI* bot = aimed->getComponent<AI>();
    if (!bot) return;
    if (random.range(1, 3) == 1) {
        const float damage = friendly ? 20.0f : shootingDistance == 70 ? 5.0f : 10.0f * static_cast<float>(D);
        // The recovery of 0 keeps a hostile bot hit by the ally from setting off toward the player
        // in GetHit().
        bot->GetHit(damage, 0);
        PlayerController* pc = playerStats ? playerStats->playerController.get() : nullptr;
        if (pc && pc->blood) {
            const engine::Transform& b = aimed->transform;
            world().instantiate(*pc->blood.get(), b.position() + b.forward() * 0.5f + engine::Vec3{0, 1.5f, 0},
                                engine::kIdentity);
        }
        if (bot->health <= 0) forgetTarget();
    }
    // An ally that is shot at, hit or not, walks toward the shooter if it has no target and is not
    // under fall.
    if (!friendly && !bot->enemyToAttack && bot->currentCommand != Cmd::fall) bot->StartWalking(transform().position());
}

// ---- animation, hits and death ---------------------------------------------------------------------

void AI::AIAnimations() {
    if (!animation) return;
    using bot_body::Doing;
    const Doing doing = currentAnim == 1 ? Doing::idle : currentAnim == 2 ? Doing::running : currentAnim == 4 ? Doing::hit : Doing::other;
    bot_body::animate(*this, *animation, audio.get(), {BOT_IdleAnimName, BOT_RunAnimName, BOT_HitAnimName}, doing, lastHit != -1,
                      sfx(), {footstepSounds, footstepRate, lastFootstep});
}

void AI::GetHit(float damage, float revtime) {
    // A damage that is not a number would leave the bot neither alive nor dead.
    if (!std::isfinite(damage) || !std::isfinite(revtime)) return;
    health -= damage;
    if (currentAnim == 0) return;  // the dead only take the damage
    const float t = now();
    if (health > 0) {
        // This has to come before the state tests below. If the walk toward the player begins, the
        // state is 2, so the hit sets sHit and the bot runs on; if it cannot begin, an idle bot
        // goes into the hit state.
        if (!shooting && !friendly && !inactive && revtime != 0 && Enemy) {
            seeking = false;
            StartWalking(Enemy->transform.position());
        }
        if (currentAnim == 2) sHit = t + revtime;
        // A bot in the firing state 3 takes the damage with no pause. For the others lastHit holds
        // back fire() until update() clears it.
        if (currentAnim == 4 || currentAnim == 1) {
            lastHit = t + revtime;
            if (animation) animation->stop();
            currentAnim = 4;
        }
        return;
    }

    // Every kill of the other side counts for the player, whoever dealt it.
    if (Enemy && playerStats && Team != playerStats->Team) playerStats->kills += 1;
    currentAnim = 0;
    lastHit = -1;
    stopAgent();
    stopMuzzle();
    bot_body::layDown(*this, navAgent.get(), animation.get(), BOT_DieAnimName, kRemoveAfter);
}

void AI::StartWalking(engine::Vec3 dest) {
    if (bot_body::walkTo(navAgent.get(), dest)) currentAnim = 2;
}

void AI::GoToCheckpoint() {
    if (!navCheckpoint) return;
    seeking = false;
    // start() fills navAgent; the lookup here makes the call work before start() as well.
    if (!navAgent) navAgent = object().getComponent<engine::NavMeshAgent>();
    StartWalking(navCheckpoint->transform.position());
    currentAnim = 2;
}

// The test for above 0 refuses NaN too, which a test for 0 or below would let through.
bool AI::validate(std::string& error) const {
    // With no time between burst steps a bot would fire every frame and never end its burst.
    if (fireRate > 0) return true;
    error = "fireRate must be above 0";
    return false;
}

// start() reads Enemy, enemiesParent and navCheckpoint once. Changing them later does not renew
// playerStats, the slots or cpRotation; for the slots LoadEnemies() can be called again.
void AI::describe(engine::Describe<AI>& d) {
    d.state("playerSettings", &AI::playerSettings)
        .state("animation", &AI::animation)
        .state("audio", &AI::audio)
        .field("Team", &AI::Team)
        .field("Enemy", &AI::Enemy)
        .state("AIEnemy", &AI::AIEnemy)
        .state("playerStats", &AI::playerStats)
        .state("AIStats", &AI::AIStats)
        .field("health", &AI::health)
        .field("reactionTime", &AI::reactionTime)
        .field("shootingDistance", &AI::shootingDistance)
        .field("inactive", &AI::inactive)
        .field("fireRate", &AI::fireRate)
        .field("shotSound", &AI::shotSound)
        .field("muzzleFlash", &AI::muzzleFlash)
        .state("muzzleActive", &AI::muzzleActive)
        .state("lastShot", &AI::lastShot)
        .state("shooting", &AI::shooting)
        .state("seeking", &AI::seeking)
        .field("follow", &AI::follow)
        .field("efollow", &AI::efollow)
        .field("friendly", &AI::friendly)
        .field("currentCommand", &AI::currentCommand)
        .state("pauseFollow", &AI::pauseFollow)
        .state("shoots", &AI::shoots)
        .state("navAgent", &AI::navAgent)
        .field("navCheckpoint", &AI::navCheckpoint)
        .field("cpRotation", &AI::cpRotation)
        .state("currentAnim", &AI::currentAnim)
        .state("lastHit", &AI::lastHit)
        .state("hitTime", &AI::hitTime)
        .state("spottedTime", &AI::spottedTime)
        .state("sHit", &AI::sHit)
        .field("footstepSounds", &AI::footstepSounds)
        .field("footstepRate", &AI::footstepRate)
        .state("lastFootstep", &AI::lastFootstep)
        .field("takeABreak", &AI::takeABreak)
        .field("enemiesParent", &AI::enemiesParent)
        .state("enemies", &AI::enemies)
        .state("enemyToAttack", &AI::enemyToAttack)
        .state("lastSearch", &AI::lastSearch)
        .field("BOT_HitAnimName", &AI::BOT_HitAnimName)
        .field("BOT_IdleAnimName", &AI::BOT_IdleAnimName)
        .field("BOT_RunAnimName", &AI::BOT_RunAnimName)
        .field("BOT_DieAnimName", &AI::BOT_DieAnimName)
        .field("BOT_FireAnimName", &AI::BOT_FireAnimName)
        .method("GetHit", &AI::GetHit)
        .method("StartWalking", &AI::StartWalking)
        .method("GoToCheckpoint", &AI::GoToCheckpoint)
        .method("LoadEnemies", &AI::LoadEnemies)
        .method("AIAnimations", &AI::AIAnimations);
}

}  // namespace game
