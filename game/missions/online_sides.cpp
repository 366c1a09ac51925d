/*
 * Builds the shared stretches of the cops' and robbers' scripts as lists of rules, and does the
 * work that runs beside them. The rules capture `this` and act later, when their event comes and
 * their condition holds. Script and per-frame work meet in shared fields: a rule sets `shoots` or
 * `ssStartTime`, which the gunfire run from everyFrame works with. On the robbers' side the
 * server's calls switch `robbing`, the vault test turns it into money, and the rules wait on both.
 */
#include "game/missions/online_sides.h"

#include "engine/core/world.h"
#include "game/bots/mp_ai.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

// ---- the cops --------------------------------------------------------------------------------------

void OnlineCop::describe(engine::Describe<OnlineCop>& d) { d.base<OnlineMission>(); }

void OnlineCop::officerShoots(int officer) { setShooting(officer); }

void OnlineCop::officersShoot() {
    setShooting(0);
    setShooting(1);
}

void OnlineCop::openingUnderFire() {
    officersShoot();
    // Holds a constant here instead of a time; the two openings below write now() into the same
    // field when officer 0 falls.
    ssStartTime = kIntroGunfireRunning;
    lastShot = now();
}

void OnlineCop::officerFalls(int officer, bool silentBeat) {
    scriptedFall(own(officer));
    if (silentBeat) shoots = kSilentBeat;
    if (sfx() && !dedicated()) playOnce(shootingSounds, enemyShotSound(0));
}

void OnlineCop::spawnPlayer() {
    if (isClient() && multiplayerManager) multiplayerManager->SpawnPlayer();
}

std::vector<OnlineMission::Rule> OnlineCop::bankOpening() {
    std::vector<Rule> r = waitingEvents(true, [this] { officersShoot(); });
    // The elapsed wait is not enough: the script stays at this event until robber 0 is active too,
    // as it is his weapon that is heard when the officer falls.
    r.push_back(at(kMatchRuns, [this] { return now() > nextEventIn && enemyActive(0); }, [this] {
        officerFalls(0);
        ssStartTime = now();
        requestAd();
        wait(0.5f);
    }, 4));
    r.push_back(at(4, waitOver(), [this] {
        officerFalls(1);
        go({0, 1});
        wait(0.5f);
    }, 5));
    return r;
}

// `thenAlso` must not be empty: it is called without a test, unlike a rule's own `when` and
// `then`.
std::vector<OnlineMission::Rule> OnlineCop::oneByOneOpening(std::function<void()> thenAlso) {
    return {
        at(kFirstWait, waitOver(), [this] { officerShoots(0); wait(1); }, kWaitForStart),
        waitingStep(kWaitForStart, true, kMatchRuns, [this] { officerShoots(1); }),
        at(kMatchRuns, [this] { return now() > nextEventIn && enemyActive(0); }, [this] {
            officerFalls(0);
            ssStartTime = now();
            wait(0.5f);
        }, 4),
        at(4, waitOver(), [this, thenAlso = std::move(thenAlso)] {
            setActive(SecurityCamera1, false);
            setActive(SecurityCamera2, false);
            // The size test keeps a scene with fewer than two SWATS entries from being indexed
            // past its end.
            setActive(SWATS.size() > 1 ? SWATS[1] : engine::ObjRef(), false);
            spawnPlayer();
            requestAd();
            wait(2);
            thenAlso();
        }, 5),
    };
}

void OnlineCop::gunfireBeat(int /*beat*/) { playOnce(shootingSounds, cutGunSound); }

// The beat goes through the virtual gunfireBeat, so a side changes the sound or the burst's length
// by overriding those two alone.
void OnlineCop::everyFrame() {
    backgroundGunfireAndMusic(gunfireBurst(), [this](int beat) { gunfireBeat(beat); });
}

// ---- the robbers -----------------------------------------------------------------------------------

void OnlineRobber::describe(engine::Describe<OnlineRobber>& d) { d.base<OnlineMission>().state("inSafe", &OnlineRobber::inSafe); }

// A side with its own sideStart has to call this one as well to get these starting values.
void OnlineRobber::sideStart() {
    ingotid = 1;
    lastMoney = 0;
    robbing = false;
    objFade = 40;
}

void OnlineRobber::robberyEvent(const std::string& call) {
    if (!hasVault()) return;
    if (call == "StartRobbery") robbing = true;
    else if (call == "StopRobbery") robbing = false;
}

// Widens the box on x and z only: a vault from x 10 to 20 is tested as 7 to 23.
bool OnlineRobber::nearVault(engine::Vec3 p) const {
    if (!hasVault()) return false;
    GroundBox around = vault();
    around.minX -= kVaultSlack;
    around.maxX += kVaultSlack;
    around.minZ -= kVaultSlack;
    around.maxZ += kVaultSlack;
    return around.contains(p);
}

// Reports only changes: `inSafe` remembers the last state told to the server, so standing still
// sends nothing. A missing or inactive player counts as outside, which also sends the exit. Once
// the loot is complete, going in is no longer reported, only leaving.
void OnlineRobber::vaultTest() {
    const GroundBox box = vault();
    engine::Object* me = isClient() ? localPlayer() : nullptr;
    const bool inside = me && me->activeInHierarchy() && box.contains(me->transform.position());
    if (!lootComplete()) {
        if (inside && !inSafe) {
            inSafe = true;
            markActive();
            callServer("OnPlayerEnterSafe");
        } else if (!inside && inSafe) {
            inSafe = false;
            callServer("OnPlayerExitSafe");
        }
        // Added once a step after the target test, so the total may pass the target by less than
        // one step's loot.
        if (robbing) stolenMoney += kLootPerStep;
    } else if (inSafe && !inside) {
        // The loot is in: leaving stops the robbing for everybody, and the script goes on.
        inSafe = false;
        callServer("OnPlayerExitSafe");
    }
}

std::vector<OnlineMission::Rule> OnlineRobber::streetWait(int next) {
    return {
        at(kFirstWait, waitOver(), [this] {
            // The second view is switched on here, which is why the waiting step below is asked
            // for none.
            setActive(SecurityCamera1, false);
            setActive(SecurityCamera2, true);
            wait(6);
        }, kWaitForStart),
        waitingStep(kWaitForStart, false, kMatchRuns),
        at(kMatchRuns, waitOver(), [this] {
            setActive(SecurityCamera1, false);
            setActive(SecurityCamera2, false);
            requestAd();
            wait(2);
        }, next),
    };
}

void OnlineRobber::alarm() {
    release(3);
    objFade = 30;
    startMissionMusic();
    // Starts the count that event 4 waits on: from 1, its rule holds once `shoots` has reached 5.
    shoots = 1;
    requestAd();
}

std::vector<OnlineMission::Rule> OnlineRobber::vaultEvents(int falls, std::initializer_list<int> sent) {
    // Copied because the rule runs long after this call, when the initializer list's own storage
    // is gone.
    std::vector<int> swats(sent);
    return {
        at(kMatchRuns, [this] { return lootComplete() && !robbing; }, [this] { alarm(); }, 4),
        at(4, [this] { return shoots > 4; }, [this, falls, swats] {
            scriptedFall(own(falls));
            for (int i = 0; i < static_cast<int>(Robbers.size()); ++i)
                if (i != falls) hide(Robbers, {i});
            setActive(Civilians, false);
            wait(0.5f);
            // Every peer runs this rule, but only the server moves bots; those that do not exist
            // are skipped.
            if (isServer())
                for (int i : swats)
                    if (MPAI* b = enemy(i)) b->GoToCheckpoint();
        }, 5),
    };
}

void OnlineRobber::everyFrame() {
    // The alarm's burst: nine shots of the first SWAT bot's weapon. It also times the crew
    // member's fall, so it runs on the server too (which plays nothing).
    backgroundGunfire(enemyShotSound(0));
}

// Running ahead of the rules lets event 3's rule see this step's money at once.
void OnlineRobber::beforeRules() {
    if (hasVault() && robberyRuns()) vaultTest();
}

void OnlineRobber::sideGUI() {
    if (hasVault()) lootProgress("正在抢劫!\n请稍等", lootDoneText());
}

}  // namespace game
