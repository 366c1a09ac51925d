#pragma once
// The multiplayer manager (tag "Multiplayer Manager"): created by the boot scene, it lives for
// the whole run and owns the online game. On a dedicated server (the profile's isServer) it
// hosts one game type, keeps the player registry, decides every match transition and ends the
// program when its game is over; on a phone it joins a server, loads the scenes the server
// names and registers the player. Its object's NetworkView (a fixed scene id) carries every
// match-level remote call; the calls clients may send are registered with the server's rules.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/net/network.h"
#include "game/core/teams.h"
#include "game/multiplayer/chat.h"
#include "game/player/online_match.h"
#include "game/player/player_controller.h"

namespace game {

class PlayerSettings;
class PlayerStats;
class MPPlayerSettings;
class MPUIWarnings;
class MasterServerTools;
class Lobby;
class CoopController;
class TDMLevel;

// One registered player on the server.
struct PlayersList {
    std::string pName;
    Teams team = Teams::NONE;
    int kills = 0;
    bool ready = false;
    bool alive = false;
    engine::PeerHandle playerNetwork;
    engine::PeerHandle lastDamager;
    engine::ObjRef mpPlayerSettings;  // the player's avatar
    std::string pId;
    int flag = 0;
    int rank = 0;
    int globalKills = 0;
    float lastShoot = 0;
    bool spawnCounted = false;  // the current avatar's spawn is in aliveTeamPlayers
    int readyCounted = 0;       // the ready kind (1 to 3) this player counts in readyPlayers; 0 none
    // The server's own account of the current avatar's health, from the hits it forwarded (a
    // team match has no regeneration); at 0 the server runs the death itself.
    float health = 100;
    int damageStrikes = 0;  // damage claims refused that honest play never makes
    // The server sent this life "RewardDrone" and no drone of it was created yet; the drone
    // created with it (until it is removed).
    bool droneGranted = false;
    engine::ObjRef drone;
    // The grenades and stun grenades the current avatar has thrown (one of each a life).
    int grenadesThrown = 0, stunsThrown = 0;
    bool inSafe = false;    // co-operative: counted among the players inside the vault

    static void describe(engine::Describe<PlayersList>& d) {
        d.field("pName", &PlayersList::pName)
            .field("team", &PlayersList::team)
            .field("kills", &PlayersList::kills)
            .field("ready", &PlayersList::ready)
            .field("alive", &PlayersList::alive)
            .field("playerNetwork", &PlayersList::playerNetwork)
            .field("lastDamager", &PlayersList::lastDamager)
            .field("mpPlayerSettings", &PlayersList::mpPlayerSettings)
            .field("pId", &PlayersList::pId)
            .field("flag", &PlayersList::flag)
            .field("rank", &PlayersList::rank)
            .field("globalKills", &PlayersList::globalKills)
            .field("lastShoot", &PlayersList::lastShoot)
            .field("spawnCounted", &PlayersList::spawnCounted)
            .field("readyCounted", &PlayersList::readyCounted)
            .field("health", &PlayersList::health)
            .field("damageStrikes", &PlayersList::damageStrikes)
            .field("droneGranted", &PlayersList::droneGranted)
            .field("drone", &PlayersList::drone)
            .field("grenadesThrown", &PlayersList::grenadesThrown)
            .field("stunsThrown", &PlayersList::stunsThrown)
            .field("inSafe", &PlayersList::inSafe);
    }
    static constexpr const char* kType = "PlayersList";
};

// Why a dedicated server ended, and the program's exit status for each (docs/operations.md).
enum class ServerExit : int {
    None = 0,
    CannotListen = 3,      // the port could not be opened
    UpTime = 10,           // it has run for more than a day
    Offline = 11,          // the web service refused three pulses
    CoopTimeout = 12,      // 900 s after the co-operative match started
    CoopNoPlayers = 13,    // a started co-operative game has no player left
    CoopGameEnded = 14,    // the co-operative game is over (all dead or mission passed)
    CoopBadCounts = 15,    // the ready or connected counts went out of range
    TdmLastPlayerLeft = 16,
    TdmMatchLimit = 17,    // the 60th team match has ended
};
const char* describeExit(ServerExit e);

// Wire codes.
inline int teamCode(Teams t) { return t == Teams::SWAT ? 1 : t == Teams::ROBBER ? 2 : 0; }
inline constexpr int kCoopCode = 1, kTdmCode = 2;
// Scene names by mission number 1..6; empty outside.
std::string coopSceneName(int mission);
std::string tdmSceneName(int mission);

// What a team server refused of its clients' match claims, by reason (the metrics port shows
// them; match_events.cpp tells each rule).
struct MatchRefusals {
    std::int64_t oversizedDamage = 0;   // more than one shot of the shooter's weapon deals
    std::int64_t shooterWithoutAvatar = 0;
    std::int64_t deadShooter = 0;       // shots still on their way when the shooter fell
    std::int64_t notAnAvatar = 0;       // the victim named is not an avatar of a registered player
    std::int64_t victimOutOfMatch = 0;  // dead, gone, or the match is not running
    std::int64_t implausibleMoves = 0;  // the movement check's detections
    // Co-operative: hits on bots a client claimed ("DamageAI") that name no bot of the other
    // side (one already gone, or a wrong id); the amount and avatar rules count as above.
    std::int64_t notAnEnemyBot = 0;
    std::int64_t cheatersKicked = 0;
    std::int64_t droneCreations = 0;    // a drone created without a grant, or a second one of a grant
    // Grenades (match_grenades.cpp): a creation beyond a life's grenades or with no living
    // avatar; a claim for no exploded fragmentation grenade of the claimant's; a second claim
    // for one victim of one grenade; a victim beyond the blast's reach where the server saw it.
    std::int64_t grenadesBeyondCount = 0;
    std::int64_t unknownGrenade = 0;
    std::int64_t repeatedGrenadeVictim = 0;
    std::int64_t grenadeOutOfReach = 0;
    // A grenade created farther from its thrower's avatar than a throw starts.
    std::int64_t grenadeFarFromThrower = 0;
    // A new avatar (the player or a team avatar) while the player's current one lives.
    std::int64_t avatarWhileAlive = 0;
    // Co-operative: a script event ("ChangeEvent") the mission's script cannot take next from
    // where it stands, or that the claimant's avatar is not alive and in place for
    // (manager_robbery.cpp).
    std::int64_t eventChanges = 0;
};

// A script event a client claimed, held on the server until it believes it (its own copy of
// the claimant's avatar may reach the place a moment after the claim) or its time is out.
struct HeldEventClaim {
    engine::PeerHandle from;
    int ev = 0;
    float until = 0;  // game time
};

// A grenade a player threw, as the server keeps it to judge the damage claimed for it: from its
// creation on the server until a while after the server's own copy exploded.
struct ThrownGrenade {
    engine::PeerHandle thrower;
    Teams team = Teams::NONE;  // the thrower's side when he threw it (he may fall meanwhile)
    int type = 1;              // 1 fragmentation, 2 stun
    bool exploded = false;
    float explodedAt = 0;      // game time of the server copy's blast
    engine::Vec3 at{0, 0, 0};  // and where it was
    std::vector<engine::ViewId> victims;  // every victim claimed, once each
    // Claims that arrived before the server's copy exploded, decided at its blast.
    std::vector<std::pair<engine::ViewId, float>> held;
};

class MultiplayerManager final : public OnlineMatch, public engine::NetworkListener {
public:
    int serverId = 0;
    float upTime = 0;  // game time when the manager started
    int version = 9;
    int lastLevelPrefix = 0;
    int serverPort = 8024;
    std::string gameName = "US #1";
    float inactivity = 0;
    std::string connectedServerAddress;
    int connectedServerPort = 0;
    float serverTimeout = 0;
    float gameAutoStart = 0;
    int timeUntilAutostart = 0;
    int lastTimeUA = 0;
    engine::Ref<engine::NetworkView> nView;
    engine::Ref<PlayerSettings> playerSettings;
    engine::Ref<MPUIWarnings> mpUiWarnings;
    engine::Ref<MasterServerTools> masterServerTools;
    float masterServerUpdate = -1;
    engine::Ref<Lobby> lobby;
    int levelLoaded = 0;
    engine::Ref<TDMLevel> tdmLevel;
    float startTdmTimer = -1;
    float gameOverTimer = 0;
    float gameOverTimer2 = 0;
    int copsSpawns = 0, robbersSpawns = 0;
    std::array<int, 2> aliveTeamPlayers{0, 0};
    int matchesWon = 0;
    // The online mission controllers write their objects here when their scene starts.
    engine::ObjRef bankRobberyCop, bankRobbery2Cop, casinoRobberyCop, bankRobberyRobber, bankRobbery2Robber,
        casinoRobberyRobber, cityRobberyCop, cityRobberyRobber, museumRobberyCop, museumRobberyRobber, betRobberyCop,
        betRobberyRobber;
    // Vault reports the server refused: not a living registered player's, or from too far away.
    int safeRefused = 0;
    bool gameStarted = false;
    bool gameOver = false, missionPassed = false;
    float startCoopTimer = -1;
    int startCoopStep = 0;
    float waitUntilStart = 0;
    int playersInSafe = 0;
    std::vector<PlayersList> playersList;
    std::string gamePlayers;
    int connectedPlayers = 0;
    int readyPlayers = 0;
    engine::PeerHandle rewardDrone;
    int mySpawn = 0;
    std::vector<engine::ObjRef> spawnLocations;  // the online scene's spawn points (its level set-up)
    std::array<std::vector<engine::ObjRef>, 2> tdmSpawnLocations;
    engine::Asset<engine::Template> playerPrefab;  // the networked player avatar
    std::array<engine::Asset<engine::Template>, 2> tdmPlayerPrefabs;
    engine::Ref<PlayerStats> myPlayerStats;
    engine::ObjRef chat;
    bool ownDisconnect = false;
    bool serverRestarting = false;
    float reconnectTimer = -1;
    int failedConnections = 0;
    float lastMPAds = 0;
    engine::ObjRef emptyo;
    int droneGroup = 0;
    float lastShown = 0;  // game time the rate prompt was last shown
    std::string kickPlayer;
    int proVotes = 0, totalVotes = 0;
    float kickTime = 0;
    std::vector<std::string> kickedPlayers;
    // The running vote's target as the server registered it, and who has voted (by peer and
    // by unique id), so that each player's vote counts once (manager_chat.cpp).
    engine::PeerHandle kickTarget;
    std::string kickTargetId;
    std::vector<int> kickVoterPeers;
    std::vector<std::string> kickVoterIds;
    // Player lines, kick requests and votes the server dropped (not a registered player's, or
    // over a limit), counted for the operator.
    int chatRefused = 0, voteRefused = 0;
    ChatRateLimit chatRateLimit;

    // Refused damage claims that cannot come from honest play, per shooter, before the server
    // expels it (late shots of a fallen player or at a fallen one never count).
    int damageStrikesBeforeKick = 5;
    // Seconds a kicked cheater has to leave by itself before the server closes the connection.
    float kickGraceSeconds = 1;
    MatchRefusals matchRefusals;

    // Seconds a connection may take to register its player before the server closes it.
    float registrationTimeout = 15;

    // Templates clients may create over the network besides the avatars and grenades (drones).
    std::vector<std::string> clientTemplates;
    // The one of them that is a drone: created only with a grant.
    std::string droneTemplate = "drones/drone";
    // The online grenade and stun grenade the avatars throw: clients may create them, one of
    // each per life (match_grenades.cpp).
    engine::Asset<engine::Template> grenadeTemplate, stunTemplate;
    // Why the dedicated server ended; the program's exit status.
    ServerExit exitReason = ServerExit::None;
    int exitStatus = 0;

    // ---- hooks the lobby, match and chat screens fill in (each may be empty) ----
    // A line for the lobby (1) or in-match (2) chat in a colour code; logged as
    // "chat CHAT COLOR TEXT" while no chat is there to show it.
    std::function<void(int chat, const std::string& text, int color)> addChatLine;
    // Calls of the catalogue whose effects belong to the lobby, match, chat and mission screens.
    std::function<void(const std::string& call, const std::vector<engine::net::Value>& args)> forwardCall;

    // The kinds of ready report ("PlayerReady"): the lobby's button, the co-operative scene
    // loaded on the client, all its bots received.
    static constexpr int kLobbyReady = 1, kSceneReady = 2, kBotsReady = 3;

    // ---- lifecycle ----
    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void onSceneLoaded(int buildIndex) override;
    void onServerInitialized() override;
    void onPlayerConnected(engine::PeerHandle peer) override;
    void onPlayerDisconnected(engine::PeerHandle peer) override;
    void onConnectedToServer() override;
    void onFailedToConnect(const std::string& reason) override;
    void onDisconnectedFromServer(bool lost) override;
    void avatarCreated(engine::PeerHandle owner, engine::Object& avatar) override;
    void ownAvatarCreated(engine::Object& avatar) override;
    void spectatorCreated(engine::Object& spectator) override;
    // Shows or hides the in-match chat's input, in a team match and a co-operative one alike.
    void toggleChatInput();
    void grenadeCreated(Grenade& grenade) override;
    void implausibleMovement(engine::PeerHandle owner, bool expel) override;
    // ---- the online bots' hooks (match_coop.cpp) ----
    std::vector<engine::ObjRef>* enemyBotPlaces() override;
    void botRegistered(int index, engine::Object& bot) override;
    void DamagePlayer(engine::PeerHandle player, float damage) override;
    void botsReceived() override;
    // Bot `id` aims at the avatar of its target slot `player`, or drops its target.
    void SetEnemy(int player, int id);
    void HideEnemy(int id);
    // This peer's player hit bot `hit` (or a collider of it): applied here, then the server
    // decides for the other peers. NoBot when `hit` is no living bot.
    PlayerController::OnlineSeam::BotHit hitBot(engine::Object& hit, float damage, float revtime);
    // The server's copy of a grenade reached bot `hit` (its brain runs here): the damage is
    // applied and sent to every client; a stun holds the bot still for `seconds`.
    void grenadeHitBot(engine::Object& hit, float damage);
    void grenadeStunnedBot(engine::Object& hit, float seconds);

    // ---- hosting, joining, scenes ----
    void CreateServer();
    void ConnectToServer(std::string svip, int svport);
    void LoadLevel(std::string levelName, int prefix);
    void LoadCoopLevel(std::string levelName, int prefix);
    void Client_LoadGameSettings(int gType, int gMission, int gTeam, int levelPrefix);
    void GameAlreadyStarted();
    void Disconnect();
    void NetworkDisconnect();
    void ResetSomeSettings();
    void RestartTheServer(int cause);
    void CheckReadyPlayers(int type);
    // The co-operative start (manager_lobby.cpp): 1 all ready in the lobby and 3 all bots
    // received start the timer of the countdown or of the last wait; 2 every player in the
    // scene (or the forced start) starts the match and has the bots made.
    void PrepareToStartCoopGame(int type);
    // The online mission controller of the server's mission and side, when its scene runs.
    CoopController* coopController() const;

    // ---- the registry ----
    void RegisterPlayer(std::string name, std::string uid, engine::PeerHandle view);
    PlayersList* GetPlayerInfo(engine::PeerHandle player);
    void RemovePlayer(engine::PeerHandle player);
    std::string GetLobbyConnectedPlayers() const;
    std::string GetCopPlayers() const;
    std::string GetRobberPlayers() const;
    static std::string stripName(std::string name);
    static std::string nameData(const std::string& name, int rank, int flag, int pos);
    void SendChatMessageToAll(int chatid, std::string text, int color);
    // The web data (flag, kills, rank) of one registered id, or of ids each followed by ",".
    engine::Routine GetPlayersData(std::string uids);
    void KickPlayerFromVote();

    // ---- the rest of the catalogue (received) ----
    void Client_UpdateGameInfo(std::string cplayers, int cmission, int cteam, std::string aName);
    void Client_UpdateGameInfo2(int mode);
    void UpdateConnectedPlayersList(std::string cplayers);
    void PlayerReady(int readyi, std::string pname, engine::PeerHandle player, int type);
    void SetPlayerSpawn(int spawn);
    void UpdateTimeUA(int time);
    void StartMatch(int aplayers);
    void OnPlayerSpawned(engine::ViewId viewID);
    // Creates this client's avatar at its spawn point and announces it (match_teams.cpp).
    void SpawnPlayer();
    void EnableAIRPC(int tmpEvent);
    void ChangeEvent(int ev);
    void OnPlayerEnterSafe();
    void OnPlayerExitSafe();
    void StartRobbery();
    void StopRobbery();
    void StartJewelryRobbery();
    void StealJewelryI();
    void StartJewelryAssault();
    void CrackBetGlassDoor();
    void StartUnlockingI();
    void OpenSecondDoor();
    void DamageAI(int id, float damage, float revtime);
    void UpdatePlayerHealth(float damage);
    void OnPlayerDeath(engine::PeerHandle player);
    void Client_UpdateTeamsPlayers(std::string players1, std::string players2, int gameStatus, float gotimer, int forcePanel);
    void SetPlayerTeam(engine::PeerHandle player, int teamid);
    void TeamFull();
    void RequestSpawn(engine::PeerHandle player);
    void DamageTDMPlayer(engine::PeerHandle me, engine::ViewId playerview, float damage);
    // A fragmentation grenade's hit on a player, claimed by its thrower's peer with the
    // grenade named, so the server can hold it against that grenade (match_grenades.cpp).
    void DamageTDMPlayerByGrenade(engine::PeerHandle me, engine::ViewId grenade, engine::ViewId playerview, float damage);
    void MatchEnd(int winner, std::string bPlayer);

    // ---- match events and scoring (match_events.cpp, match_end.cpp) ----
    // The server's decision on one claimed hit between players.
    void UpdatePlayerHealthTDM(engine::PeerHandle killer, engine::PeerHandle player, float damage);
    // A drone destroyed by `player` counts as his kill.
    void GiveDroneKill(engine::PeerHandle player) override;
    // ---- drones on the server (match_drones.cpp) ----
    // A client may create a drone only with the grant of its living avatar, once.
    bool droneCreationAllowed(engine::PeerHandle from, std::string& why);
    void droneCreated(engine::PeerHandle owner, engine::Object& drone) override;
    bool droneHitAllowed(engine::PeerHandle issuer, engine::PeerHandle owner, float damage) override;
    // The shooter's side of any claimed hit: a living avatar, and no more than one shot of what
    // it fires (the drone gun while its drone flies). False once the refusal is counted.
    bool shooterMayClaim(PlayersList& shooter, float damage);
    // Seconds between two hits the shooter can make: its drone gun's or its weapon's.
    float shooterFireInterval(const PlayersList& shooter);
    // The shooter's drone, while it flies.
    static bool flyingDrone(const PlayersList& shooter);
    // The best player of the match so far (TDMLevel.bestPlayer) and the drone reward.
    void getBestPlayerName();
    static int GetRankByKills(int kills);
    // The most one shot of the weapon the avatar holds can deal (every pellet of a shotgun).
    static float oneShotDamage(const MPPlayerSettings& avatar);
    // What one claimed hit may exceed that by (float sums of pellets land a hair above).
    static constexpr float kDamageSlack = 0.01f;
    engine::Routine SaveKills(std::string id, std::string name, int kills);
    // Expels a player caught cheating: his id is refused for the rest of the server's life.
    void KickCheater(engine::PeerHandle cheater);
    void OnPlayerSendChatMessage(int chatid, std::string text);
    void OnReceiveChatMessage(int chatid, std::string text, int color);
    void OnPlayerSendTeamMessage(int chatid, std::string text, int tmpteam);
    void OnReceiveTeamMessage(int chatid, std::string text, int color, int tmpteam);
    void RequestPlayers(engine::PeerHandle player);
    void SendPlayers(std::string ret);
    void StartKick(engine::PeerHandle starter, std::string player);
    void AskVotes(engine::PeerHandle starter, engine::PeerHandle kplayer, std::string name);
    void PlayerVote(int vote);
    void HideVoting();
    // The chat of a chat target (1 the lobby's, 2 the in-match one), or null.
    Chat* chatOf(int chatid) const;

    // ---- the dedicated server ----
    bool isDedicatedServer() const;
    // Lets clients create the avatar templates a scene handed over (playerPrefab,
    // tdmPlayerPrefabs) over the network; the scene's set-up calls it after the hand-over.
    void allowSceneTemplates();
    // Ends the program with the status of `reason` (once; later reasons are ignored).
    void exitServer(ServerExit reason);
    // One line on standard error (names cleaned of control characters); a line about a
    // client is rate-limited per address, so a peer that reconnects in a loop cannot flood it.
    void serverLog(const std::string& line);
    void serverLog(const std::string& line, engine::PeerHandle about);
    // Registers with the network what clients may send through which identity.
    static void allowClientCalls(engine::Network& net);

    static void describe(engine::Describe<MultiplayerManager>& d);
    static constexpr const char* kType = "MultiplayerManager";

private:
    engine::Network& net() const { return world().part<engine::Network>(); }
    float now() const { return world().time().time(); }
    bool server() const;
    void call(const char* method, engine::CallMode mode, std::vector<engine::net::Value> args = {},
              engine::PeerHandle target = {});
    // A call to a joiner that runs no online scene yet (it would hold a prefixed message forever).
    void callJoiner(const char* method, engine::PeerHandle target, std::vector<engine::net::Value> args = {});
    void showLoading();
    void showWarning(int id);
    void chatLine(int chatid, const std::string& text, int color);
    void forward(const char* callName, std::vector<engine::net::Value> args = {});
    void resetOnlineState();
    void dropPlayer(engine::PeerHandle peer, bool notify);
    // The team match's start on the server, and as a client takes it (match_teams.cpp).
    void startTdmMatch();
    void startTdmMatchOnClient(int secondsLeft);
    // The team match's death of a registered player, on the server (match_events.cpp).
    void tdmPlayerDied(engine::PeerHandle player);
    // Either side without a living player: the best player now, the end 4 s later.
    void endIfASideIsOut();
    // The end condition's delay is over: the winner to every peer (match_end.cpp).
    void sendMatchEnd();
    void matchEndOnServer();
    void matchEndOnClient(int winner, const std::string& bPlayer);
    // Refuses a damage claim of `shooter`: counted by reason, and a strike when honest play
    // never sends it.
    void refuseDamage(PlayersList& shooter, std::int64_t MatchRefusals::*reason, bool strike, const std::string& why);
    // The victim of a claimed hit as a living player of the running match (his avatar's
    // identity in `view`); null once the claim is refused.
    PlayersList* victimOfClaim(PlayersList& shooter, engine::ViewId playerview, engine::NetworkView*& view);
    // A hit the server believes: the victim's damager, his client's health and the server's account.
    void applyTDMHit(engine::PeerHandle killer, engine::PeerHandle player, float damage);
    // ---- grenades on the server (match_grenades.cpp) ----
    // A client's creation: a grenade only within its avatar's count for this life and in its
    // hand; an avatar only when the player has none living.
    bool allowClientCreation(engine::PeerHandle from, const std::string& templateName, engine::Vec3 at, std::string& why);
    // The player's current avatar lives, by the server's account (the grenades' and avatars' test).
    bool avatarLives(const PlayersList& p) const;
    bool isAvatarTemplate(const std::string& templateName) const;
    // ---- script events claimed by clients (manager_robbery.cpp) ----
    // Believes (applies and passes on) or refuses each held claim, or holds it a step more.
    void judgeEventClaims();
    // One claim; `last` refuses it unless it is believed now. True once it is decided.
    bool judgeEventClaim(const HeldEventClaim& claim, bool last);
    void grenadeThrown(Grenade& grenade, engine::ViewId id, engine::PeerHandle thrower);
    void grenadeExploded(engine::ViewId id, engine::Vec3 at);
    void grenadeGone(engine::ViewId id);
    void decideGrenadeClaim(ThrownGrenade& grenade, engine::ViewId playerview, float damage);
    void forgetOldGrenades();
    engine::Routine closeKickedCheater(engine::PeerHandle cheater);

    // ---- the steps of fixedUpdate, in their order; each countdown names what it times ----
    // A day's run, or a server the web service no longer lists, ends the program (true).
    bool endServerWhenDue(float gameTime, bool isServer);
    // A kick vote nobody finished within 50 s fails.
    void endUnfinishedKickVote(float gameTime, bool isServer);
    // The announcement's pulse to the web service, every 10 s once announced.
    void sendPulseWhenDue();
    // A player idle too long in a match goes back to the menu.
    void sendIdlePlayerToMenu(float gameTime, bool isServer);
    // The delay between a match's end condition and its end (gameOverTimer2).
    void countDownToMatchEnd();
    // Co-operative: the start delay, the autostart minute, the time limit, the lobby
    // countdown, reconnecting and the restart after a game.
    void coopFixedStep(float gameTime, bool isServer);
    void countDownToAutostart(float gameTime);
    // The lobby countdown, or once the game has started the 3 s before "StartMatch", while
    // startCoopTimer is set; true when the countdown was cancelled (manager_lobby.cpp).
    bool coopStartSequence();
    // "StartMatch" in a co-operative game, on every peer.
    void startCoopMatch(int aplayers);
    // The players inside the vault by the server's count: registered, alive, reported in.
    int countPlayersInSafe() const;
    // Withdraws every player's ready (readyPlayers 0).
    void clearReadies();
    // Whether a ready report of this kind belongs to the game's present stretch.
    bool readyKindDue(int type) const;
    // Team match on the server: the match clock, and the wait before the next match starts.
    void tdmServerFixedStep(float gameTime);
    // The kick vote is over: its counts and keys go back to none (manager_chat.cpp).
    void clearKickVote();
    // A player line from the current sender as the server relays it, the registered name in
    // front; empty when it is refused (and counted).
    std::string relayedLine(const std::string& text, const char* marker);
    engine::Routine closeKickedPlayer(engine::PeerHandle peer);
    engine::Routine closeIfUnregistered(engine::PeerHandle peer);
    int pendingPrefix_ = -1;  // set on the network once the scene of that prefix has loaded
    // Co-operative: the players whose death this peer has counted in this game (a report heard
    // twice counts once).
    std::vector<int> coopDead_;
    // The co-operative half of a death, on every peer (match_coop.cpp).
    void coopPlayerDied(engine::PeerHandle player);
    // Co-operative: every bot adds a player's new avatar to its targets.
    void botsMeetAvatar(engine::Object& avatar);
    std::vector<int> counted_;  // peers counted in connectedPlayers that have not registered yet
    std::map<std::uint32_t, ThrownGrenade> thrownGrenades_;  // by the grenade's view id
    std::vector<HeldEventClaim> heldEventClaims_;
    std::vector<int> eventsTaken_;  // the script events believed in this game, each once
};

}  // namespace game
