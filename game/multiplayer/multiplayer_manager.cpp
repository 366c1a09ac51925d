/*
 * Runs an online session on both ends: the server opens its port, admits and registers peers,
 * moves the game between scenes and decides when to exit, while a client connects, loads the scene
 * it is told to and goes back to the menu or reconnects. Network callbacks and remote calls set
 * flags, counters and timers, and fixedUpdate acts on them in a fixed order. A new peer is first a
 * number in connectedPlayers and counted_, then an entry in playersList once it registers. A scene
 * is requested together with a level prefix, which takes effect when onSceneLoaded runs.
 */
#include "game/multiplayer/multiplayer_manager.h"

#include <algorithm>
#include <array>

#include "engine/core/world.h"
#include "engine/http/http_client.h"
#include "game/core/loading.h"
#include "game/core/player_settings.h"
#include "game/core/step_timer.h"
#include "game/core/web_client.h"
#include "game/multiplayer/lobby.h"
#include "game/multiplayer/master_server_tools.h"
#include "game/multiplayer/mp_ui_warnings.h"
#include "game/multiplayer/tdm_level.h"
#include "game/player/player_stats.h"

namespace game {

using engine::CallMode;
using engine::PeerHandle;
using engine::net::Value;

namespace {

// Both scene tables are ordered by mission number, so entry 0 is mission 1. A new mission needs an
// entry in each of them and a higher limit in validMission.
constexpr std::array<const char*, 6> kCoopScenes{"MP Bank Robbery",   "MP Casino Robbery", "MP City Robbery",
                                                 "MP Museum Robbery", "MP Bank Robbery 2", "MP Bet Robbery"};
constexpr std::array<const char*, 6> kTdmScenes{"TDM Bank", "TDM Casino", "TDM City", "TDM Museum", "TDM Bank 2", "TDM Bet"};
// The networking layer's reason when nobody answered a connection attempt.
constexpr const char* kConnectionFailed = "could not connect";
// Serves twice: as the connection limit CreateServer asks for, and as the bound beyond which
// CheckReadyPlayers takes the counts for broken and ends the server.
constexpr int kMaxCoopPlayers = 4;

bool validMission(int m) { return m >= 1 && m <= 6; }

// A player's name in a log line: no control characters, so a name cannot forge a line.
std::string printable(std::string s) {
    // The cast matters where char is signed: a byte of a UTF-8 letter would be negative there,
    // count as less than 0x20 and be blanked.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return s;
}

}  // namespace

// Mission 2 reads index 1, "MP Casino Robbery"; a number outside 1 to 6 gives an empty name
// instead of reading past the table.
std::string coopSceneName(int mission) { return validMission(mission) ? kCoopScenes[static_cast<size_t>(mission - 1)] : ""; }
std::string tdmSceneName(int mission) { return validMission(mission) ? kTdmScenes[static_cast<size_t>(mission - 1)] : ""; }

const char* describeExit(ServerExit e) {
    switch (e) {
        case ServerExit::None: return "none";
        case ServerExit::CannotListen: return "the port cannot be opened";
        case ServerExit::UpTime: return "ran for a day";
        case ServerExit::Offline: return "the web service refused three pulses";
        case ServerExit::CoopTimeout: return "900 s since the match started";
        case ServerExit::CoopNoPlayers: return "no player left in the started game";
        case ServerExit::CoopGameEnded: return "the game is over";
        case ServerExit::CoopBadCounts: return "player counts out of range";
        case ServerExit::TdmLastPlayerLeft: return "the last player left";
        case ServerExit::TdmMatchLimit: return "the 60th match has ended";
    }
    // Reached for a value that none of the cases names, for example a number cast to ServerExit.
    return "?";
}

// ---- registration ----------------------------------------------------------------------------

void MultiplayerManager::describe(engine::Describe<MultiplayerManager>& d) {
    using M = MultiplayerManager;
    // The strings in the catalogue part are the names that call sends and allowClientCalls
    // permits. Renaming a method's string here means renaming it there too, since the compiler
    // does not connect them.
    d.field("serverId", &M::serverId)
        .state("upTime", &M::upTime)
        .field("version", &M::version)
        .state("lastLevelPrefix", &M::lastLevelPrefix)
        .field("serverPort", &M::serverPort)
        .field("gameName", &M::gameName)
        .field("gameType", &M::gameType)
        .field("mission", &M::mission)
        .field("team", &M::team)
        .state("coopMode", &M::coopMode)
        .state("inactivity", &M::inactivity)
        .state("connectedServerAddress", &M::connectedServerAddress)
        .state("connectedServerPort", &M::connectedServerPort)
        .state("serverTimeout", &M::serverTimeout)
        .state("gameAutoStart", &M::gameAutoStart)
        .state("timeUntilAutostart", &M::timeUntilAutostart)
        .state("lastTimeUA", &M::lastTimeUA)
        .state("nView", &M::nView)
        .state("playerSettings", &M::playerSettings)
        .field("mpUiWarnings", &M::mpUiWarnings)
        .field("masterServerTools", &M::masterServerTools)
        .state("masterServerUpdate", &M::masterServerUpdate)
        .state("lobby", &M::lobby)
        .state("levelLoaded", &M::levelLoaded)
        .state("tdmLevel", &M::tdmLevel)
        .state("startTdmTimer", &M::startTdmTimer)
        .state("gameOverTimer", &M::gameOverTimer)
        .state("gameOverTimer2", &M::gameOverTimer2)
        .state("copsSpawns", &M::copsSpawns)
        .state("robbersSpawns", &M::robbersSpawns)
        .state("aliveTeamPlayers", &M::aliveTeamPlayers)
        .state("matchesWon", &M::matchesWon)
        .state("bankRobberyCop", &M::bankRobberyCop)
        .state("bankRobbery2Cop", &M::bankRobbery2Cop)
        .state("casinoRobberyCop", &M::casinoRobberyCop)
        .state("bankRobberyRobber", &M::bankRobberyRobber)
        .state("bankRobbery2Robber", &M::bankRobbery2Robber)
        .state("casinoRobberyRobber", &M::casinoRobberyRobber)
        .state("cityRobberyCop", &M::cityRobberyCop)
        .state("cityRobberyRobber", &M::cityRobberyRobber)
        .state("museumRobberyCop", &M::museumRobberyCop)
        .state("museumRobberyRobber", &M::museumRobberyRobber)
        .state("betRobberyCop", &M::betRobberyCop)
        .state("betRobberyRobber", &M::betRobberyRobber)
        .state("mpAI", &M::mpAI)
        .state("coopKills", &M::coopKills)
        .state("alivePlayers", &M::alivePlayers)
        .state("gameStarted", &M::gameStarted)
        .state("matchStarted", &M::matchStarted)
        .state("gameOver", &M::gameOver)
        .state("missionPassed", &M::missionPassed)
        .state("startCoopTimer", &M::startCoopTimer)
        .state("startCoopStep", &M::startCoopStep)
        .state("waitUntilStart", &M::waitUntilStart)
        .state("playersInSafe", &M::playersInSafe)
        .state("safeRefused", &M::safeRefused)
        .state("playersList", &M::playersList)
        .state("gamePlayers", &M::gamePlayers)
        .state("connectedPlayers", &M::connectedPlayers)
        .state("readyPlayers", &M::readyPlayers)
        .state("rewardDrone", &M::rewardDrone)
        .state("mySpawn", &M::mySpawn)
        .state("spawnLocations", &M::spawnLocations)
        .state("tdmSpawnLocations", &M::tdmSpawnLocations)
        .state("playerPrefab", &M::playerPrefab)
        .state("tdmPlayerPrefabs", &M::tdmPlayerPrefabs)
        .state("myPlayerStats", &M::myPlayerStats)
        .state("mpPlayerCamera", &M::mpPlayerCamera)
        .state("chat", &M::chat)
        .state("ownDisconnect", &M::ownDisconnect)
        .state("serverRestarting", &M::serverRestarting)
        .state("reconnectTimer", &M::reconnectTimer)
        .state("failedConnections", &M::failedConnections)
        .state("lastMPAds", &M::lastMPAds)
        .state("emptyo", &M::emptyo)
        .state("stunGroup", &M::stunGroup)
        .state("grenadeGroup", &M::grenadeGroup)
        .state("droneGroup", &M::droneGroup)
        .state("lastShown", &M::lastShown)
        .state("kickPlayer", &M::kickPlayer)
        .state("proVotes", &M::proVotes)
        .state("totalVotes", &M::totalVotes)
        .state("kickTime", &M::kickTime)
        .state("kickedPlayers", &M::kickedPlayers)
        .field("registrationTimeout", &M::registrationTimeout)
        .field("clientTemplates", &M::clientTemplates)
        .field("droneTemplate", &M::droneTemplate)
        .field("grenadeTemplate", &M::grenadeTemplate)
        .field("stunTemplate", &M::stunTemplate)
        .state("exitStatus", &M::exitStatus)
        // operations
        .method("CreateServer", &M::CreateServer)
        .method("ConnectToServer", &M::ConnectToServer)
        .method("Disconnect", &M::Disconnect)
        .method("NetworkDisconnect", &M::NetworkDisconnect)
        .method("ResetSomeSettings", &M::ResetSomeSettings)
        .method("RestartTheServer", &M::RestartTheServer)
        .method("CheckReadyPlayers", &M::CheckReadyPlayers)
        .method("PrepareToStartCoopGame", &M::PrepareToStartCoopGame)
        .method("GetLobbyConnectedPlayers", &M::GetLobbyConnectedPlayers)
        .method("GetCopPlayers", &M::GetCopPlayers)
        .method("GetRobberPlayers", &M::GetRobberPlayers)
        .method("SendChatMessageToAll", &M::SendChatMessageToAll)
        .method("getBestPlayerName", &M::getBestPlayerName)
        .method("GiveDroneKill", &M::GiveDroneKill)
        .method("KickCheater", &M::KickCheater)
        .method("UpdatePlayerHealthTDM", &M::UpdatePlayerHealthTDM)
        .field("damageStrikesBeforeKick", &M::damageStrikesBeforeKick)
        .field("kickGraceSeconds", &M::kickGraceSeconds)
        // the remote call catalogue of the manager's identity
        .method("Client_LoadGameSettings", &M::Client_LoadGameSettings)
        .method("GameAlreadyStarted", &M::GameAlreadyStarted)
        .method("RegisterPlayer", &M::RegisterPlayer)
        .method("LoadCoopLevel", &M::LoadCoopLevel)
        .method("LoadLevel", &M::LoadLevel)
        .method("KickPlayerFromVote", &M::KickPlayerFromVote)
        .method("Client_UpdateGameInfo", &M::Client_UpdateGameInfo)
        .method("Client_UpdateGameInfo2", &M::Client_UpdateGameInfo2)
        .method("UpdateConnectedPlayersList", &M::UpdateConnectedPlayersList)
        .method("PlayerReady", &M::PlayerReady)
        .method("SetPlayerSpawn", &M::SetPlayerSpawn)
        .method("UpdateTimeUA", &M::UpdateTimeUA)
        .method("StartMatch", &M::StartMatch)
        .method("OnPlayerSpawned", &M::OnPlayerSpawned)
        .method("EnableAIRPC", &M::EnableAIRPC)
        .method("ChangeEvent", &M::ChangeEvent)
        .method("OnPlayerEnterSafe", &M::OnPlayerEnterSafe)
        .method("OnPlayerExitSafe", &M::OnPlayerExitSafe)
        .method("StartRobbery", &M::StartRobbery)
        .method("StopRobbery", &M::StopRobbery)
        .method("StartJewelryRobbery", &M::StartJewelryRobbery)
        .method("StealJewelryI", &M::StealJewelryI)
        .method("StartJewelryAssault", &M::StartJewelryAssault)
        .method("CrackBetGlassDoor", &M::CrackBetGlassDoor)
        .method("StartUnlockingI", &M::StartUnlockingI)
        .method("OpenSecondDoor", &M::OpenSecondDoor)
        .method("DamageAI", &M::DamageAI)
        .method("UpdatePlayerHealth", &M::UpdatePlayerHealth)
        .method("OnPlayerDeath", &M::OnPlayerDeath)
        .method("Client_UpdateTeamsPlayers", &M::Client_UpdateTeamsPlayers)
        .method("SetPlayerTeam", &M::SetPlayerTeam)
        .method("TeamFull", &M::TeamFull)
        .method("RequestSpawn", &M::RequestSpawn)
        .method("DamageTDMPlayer", &M::DamageTDMPlayer)
        .method("DamageTDMPlayerByGrenade", &M::DamageTDMPlayerByGrenade)
        .method("MatchEnd", &M::MatchEnd)
        .method("OnPlayerSendChatMessage", &M::OnPlayerSendChatMessage)
        .method("OnReceiveChatMessage", &M::OnReceiveChatMessage)
        .method("OnPlayerSendTeamMessage", &M::OnPlayerSendTeamMessage)
        .method("OnReceiveTeamMessage", &M::OnReceiveTeamMessage)
        .method("RequestPlayers", &M::RequestPlayers)
        .method("SendPlayers", &M::SendPlayers)
        .method("StartKick", &M::StartKick)
        .method("AskVotes", &M::AskVotes)
        .method("PlayerVote", &M::PlayerVote)
        .method("HideVoting", &M::HideVoting);
}

// Lists what clients may call on this server: through whose identity, in which call modes and with
// which argument naming the caller. CreateServer runs it before the port opens, so the rules are
// in place when the first peer arrives. A new client call needs a rule here whose mode matches the
// one its sender uses.
void MultiplayerManager::allowClientCalls(engine::Network& net) {
    using engine::ClientCallRule;
    using T = ClientCallRule::Through;
    // caller is the zero-based position of the argument that carries the calling peer, or -1 for
    // none. RegisterPlayer(name, uid, view) gives 2 and SetPlayerTeam(player, teamid) gives 0;
    // reordering such parameters means changing the number here.
    auto rule = [&](const char* method, T through, std::vector<CallMode> modes, int caller = -1) {
        net.allowClientCall(method, ClientCallRule{through, std::move(modes), caller});
    };
    const std::vector<CallMode> server{CallMode::Server}, all{CallMode::All}, others{CallMode::Others};
    // Through the manager's identity, which the server owns.
    rule("RegisterPlayer", T::ServerOwned, server, 2);
    rule("PlayerReady", T::ServerOwned, server, 2);
    // A settings change goes to the server, which names the sender itself and passes it on.
    rule("Client_UpdateGameInfo", T::ServerOwned, server);
    rule("Client_UpdateGameInfo2", T::ServerOwned, all);
    // No argument names the caller here; in a team match OnPlayerSpawned itself compares the
    // avatar's owner with the current sender on the server.
    rule("OnPlayerSpawned", T::ServerOwned, all);
    // A script event a player claims goes on to the others only once the server believes it.
    net.allowClientCall("ChangeEvent", ClientCallRule{T::ServerOwned, others, -1, false, true});
    rule("OnPlayerEnterSafe", T::ServerOwned, server);
    rule("OnPlayerExitSafe", T::ServerOwned, server);
    rule("StartJewelryRobbery", T::ServerOwned, server);
    rule("StealJewelryI", T::ServerOwned, others);
    rule("CrackBetGlassDoor", T::ServerOwned, server);
    rule("StartUnlockingI", T::ServerOwned, others);
    rule("OpenSecondDoor", T::ServerOwned, others);
    // A hit on a bot goes to the server, which checks it and passes it on (match_coop.cpp).
    rule("DamageAI", T::ServerOwned, server);
    rule("OnPlayerDeath", T::ServerOwned, all, 0);
    rule("SetPlayerTeam", T::ServerOwned, server, 0);
    rule("RequestSpawn", T::ServerOwned, server, 0);
    rule("DamageTDMPlayer", T::ServerOwned, server, 0);
    rule("DamageTDMPlayerByGrenade", T::ServerOwned, server, 0);
    rule("OnPlayerSendChatMessage", T::ServerOwned, server);
    rule("OnPlayerSendTeamMessage", T::ServerOwned, server);
    rule("RequestPlayers", T::ServerOwned, server, 0);
    rule("StartKick", T::ServerOwned, server, 0);
    rule("PlayerVote", T::ServerOwned, server);
    // Through the caller's own avatar or drone.
    rule("SetPlayerName", T::OwnIdentity, all);
    rule("StartShooting", T::OwnIdentity, others);
    rule("StopShooting", T::OwnIdentity, others);
    rule("StartReloading", T::OwnIdentity, others);
    rule("ChangeBWeapon", T::OwnIdentity, others);
    rule("DisableDrone", T::OwnIdentity, server);
    // A hit on someone else's drone.
    rule("DamageDrone", T::OtherPlayers, server, 1);
}

// ---- helpers -----------------------------------------------------------------------------------

bool MultiplayerManager::server() const { return net().isServer(); }

// Reads the setting and not the network state, so start can ask it before the port is open. It is
// false until start has found the settings object.
bool MultiplayerManager::isDedicatedServer() const { return playerSettings && playerSettings->isServer; }

// Without nView, which start looks up, the call is dropped silently. target matters for
// CallMode::Peer; the other modes are used here without one.
void MultiplayerManager::call(const char* method, CallMode mode, std::vector<Value> args, PeerHandle target) {
    if (!nView) return;
    net().rpc(*nView, method, mode, std::move(args), false, target);
}

void MultiplayerManager::callJoiner(const char* method, PeerHandle target, std::vector<Value> args) {
    // Sent outside any scene: the receiver still runs the scene it had before it joined (or
    // the last game's), so a call under this server's prefix would wait there for good.
    auto& n = net();
    const int prefix = n.levelPrefix();
    n.setLevelPrefix(-1);
    // An empty handle stands for everybody else: onSceneLoaded passes one to send "LoadLevel" to
    // all clients at once.
    call(method, target == PeerHandle{} ? CallMode::Others : CallMode::Peer, std::move(args), target);
    // Put back at once, because the calls that follow belong to the current scene again.
    n.setLevelPrefix(prefix);
}

void MultiplayerManager::showLoading() {
    if (playerSettings && playerSettings->loadingScreen) playerSettings->loadingScreen->showLoading = true;
}

void MultiplayerManager::showWarning(int id) {
    if (mpUiWarnings) mpUiWarnings->ShowWarning(id);
}

void MultiplayerManager::forward(const char* callName, std::vector<Value> args) {
    if (forwardCall) forwardCall(callName, args);
}

void MultiplayerManager::serverLog(const std::string& line) {
    if (isDedicatedServer()) world().log().diagnostic("server: " + printable(line));
}

// Like the log above, but tied to one peer through logAbout. Both write nothing unless the
// settings make this process a dedicated server.
void MultiplayerManager::serverLog(const std::string& line, PeerHandle about) {
    if (isDedicatedServer()) net().logAbout(about, "server: " + printable(line));
}

// The first reason wins: a later call returns at once, so the log line, the status and the quit
// request happen one time. fixedUpdate tests exitReason too and does no more work after it is set.
void MultiplayerManager::exitServer(ServerExit reason) {
    if (exitReason != ServerExit::None) return;
    exitReason = reason;
    exitStatus = static_cast<int>(reason);
    serverLog(std::string("exit: ") + describeExit(reason) + " (status " + std::to_string(exitStatus) + ")");
    if (net().active()) net().disconnect();
    world().app().quit();
}

// Clears the counts and timers of a match but leaves gameStarted alone, and callers rely on that:
// onFailedToConnect reads gameStarted to tell a lost game worth retrying from a first connection
// that failed.
void MultiplayerManager::resetOnlineState() {
    readyPlayers = 0;
    startCoopStep = 0;
    matchStarted = false;
    alivePlayers = 0;
    failedConnections = 0;
    startCoopTimer = -1;
}

// ---- lifecycle ---------------------------------------------------------------------------------

void MultiplayerManager::awake() { object().dontDestroyOnLoad(); }

// The order counts: the identity and the settings are looked up first, because isDedicatedServer
// reads the settings and the server's remote calls go through nView. Tools already assigned are
// kept, and missing ones are sought on this object.
void MultiplayerManager::start() {
    auto& w = world();
    nView = object().getComponent<engine::NetworkView>();
    if (engine::Object* o = w.findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    if (!mpUiWarnings) mpUiWarnings = object().getComponent<MPUIWarnings>();
    if (!masterServerTools) masterServerTools = object().getComponent<MasterServerTools>();
    auto& link = w.part<OnlineLink>();
    link.disconnect = [this] { Disconnect(); };
    link.coopMode = coopMode;
    mySpawn = 0;
    // -1 means that no pulses are sent; onSceneLoaded turns them on by setting 5.
    masterServerUpdate = -1;
    if (isDedicatedServer()) CreateServer();
    upTime = now();
    rewardDrone = net().active() ? net().me() : engine::kServerPeer;
}

// Prepares the call rules, the allowed templates and the creation check before it opens the port,
// so that no client can connect ahead of them. A mission outside 1 to 6 falls back to 1, while a
// game type other than Coop or TDM opens nothing.
void MultiplayerManager::CreateServer() {
    if (gameType != GameType::Coop && gameType != GameType::TDM) return;
    if (!validMission(mission)) {
        serverLog("mission " + std::to_string(mission) + " does not exist; hosting mission 1");
        mission = 1;
    }
    auto& n = net();
    allowClientCalls(n);
    for (const std::string& t : clientTemplates) n.allowClientTemplate(t);
    for (const auto* t : {&grenadeTemplate, &stunTemplate})
        if (*t) n.allowClientTemplate((*t)->name);
    // Judges what a client wants to create. Drones have a check of their own; avatars and grenades
    // go to allowClientCreation, which lets other names pass. A refusal leaves its reason in why.
    n.screenClientCreation = [this](PeerHandle from, const std::string& templateName, engine::Vec3 at, std::string& why) {
        if (templateName == droneTemplate) return droneCreationAllowed(from, why);
        return allowClientCreation(from, templateName, at, why);
    };
    std::string error;
    // Ten connections for a team match are two full sides of five, the limit that SetPlayerTeam
    // enforces per side.
    const int connections = gameType == GameType::Coop ? kMaxCoopPlayers : 10;
    if (!n.initializeServer(connections, serverPort, &error)) {
        world().log().diagnostic("server: " + error);
        exitServer(ServerExit::CannotListen);
        return;
    }
    serverLog(std::string("hosting ") + (gameType == GameType::Coop ? "Coop" : "TDM") + " mission " +
              std::to_string(mission) + " on port " + std::to_string(n.port()) + " for " + std::to_string(connections) +
              " players, server id " + std::to_string(serverId));
}

// Raises the prefix by one for the new scene, so after 3 the lobby runs under 4. Joiners get the
// same number from onPlayerConnected and load their scene under it.
void MultiplayerManager::onServerInitialized() {
    serverRestarting = false;
    if (gameType == GameType::Coop) LoadLevel("Lobby", lastLevelPrefix + 1);
    else LoadLevel(tdmSceneName(mission), lastLevelPrefix + 1);
}

void MultiplayerManager::ConnectToServer(std::string svip, int svport) {
    showLoading();
    // Kept so that coopFixedStep can come back to the same server after a lost connection.
    connectedServerAddress = svip;
    connectedServerPort = svport;
    // This text stays when the port is outside 1 to 65535, because connect is then not called. It
    // differs from kConnectionFailed, so onFailedToConnect goes straight to the warning and does
    // not retry.
    std::string error = "no such port";
    if (svport < 1 || svport > 65535 || !net().connect(svip, svport, &error)) onFailedToConnect(error);
}

// Clears what belongs to the previous scene and requests the new one. levelLoaded tells
// onSceneLoaded what has arrived: 1 is the lobby, 2 the coop game on the server (set by
// LoadCoopLevel), and 0 another scene, such as the coop scene on a client.
void MultiplayerManager::LoadLevel(std::string levelName, int prefix) {
    showLoading();
    coopKills = 0;
    coopDead_.clear();
    heldEventClaims_.clear();
    eventsTaken_.clear();
    if (levelName == "Lobby") {
        levelLoaded = 1;
        gameStarted = matchStarted = gameOver = missionPassed = false;
        startCoopTimer = -1;
        startCoopStep = 0;
        mpPlayerCamera = nullptr;
        playersInSafe = 0;
        // The dedicated server empties its registry here, so players have to register again after
        // this lobby load.
        if (isDedicatedServer()) {
            gamePlayers.clear();
            playersList.clear();
            readyPlayers = 0;
        }
    } else {
        levelLoaded = 0;
    }
    lastLevelPrefix = prefix;
    // The prefix is not applied yet, because the old scene is still running; onSceneLoaded sets it
    // on the network once the new scene is there.
    pendingPrefix_ = prefix;
    world().requestLoad(levelName);
}

// Moves the server from the lobby into the coop scene. The clients are not told here:
// onSceneLoaded sends them "LoadLevel" when the server's own scene has loaded, so they follow it
// and do not overtake it.
void MultiplayerManager::LoadCoopLevel(std::string levelName, int prefix) {
    showLoading();
    if (!server()) return;
    levelLoaded = 2;
    // The limit becomes the number of peers connected now, which leaves no free place for a
    // newcomer during the game.
    net().setMaxConnections(static_cast<int>(net().connections().size()));
    masterServerUpdate = -1;
    // The timer was just switched off, so this last pulse is sent by hand.
    if (masterServerTools) masterServerTools->spawn(masterServerTools->SendServerPulse(serverId, 2, 0));
    lastLevelPrefix = prefix;
    pendingPrefix_ = prefix;
    serverLog("the game moves to " + levelName + " with " + std::to_string(connectedPlayers) + " players");
    world().requestLoad(levelName);
}

// Permits the avatar templates, which CreateServer does not add to the list itself. Empty slots
// are skipped.
void MultiplayerManager::allowSceneTemplates() {
    auto& n = net();
    if (playerPrefab) n.allowClientTemplate(playerPrefab->name);
    for (const auto& t : tdmPlayerPrefabs)
        if (t) n.allowClientTemplate(t->name);
}

void MultiplayerManager::onSceneLoaded(int buildIndex) {
    // Messages of this scene's prefix waited until it was here.
    if (pendingPrefix_ >= 0) {
        // Has to come before the rest of the method, so that calls made from here on carry the new
        // scene's prefix. The value then returns to -1, meaning that none is pending.
        net().setLevelPrefix(pendingPrefix_);
        pendingPrefix_ = -1;
    }
    if (levelLoaded == 1) {
        gameStarted = false;
        if (isDedicatedServer()) {
            readyPlayers = 0;
            mission = 1;
            // The first pulse follows after 5 s; sendPulseWhenDue then sets the interval to 10 s.
            masterServerUpdate = 5;
        }
    } else if (levelLoaded == 2) {
        matchStarted = false;
        // The ready marks from the lobby are cleared, since players report ready again once they
        // have loaded this scene.
        clearReadies();
        startCoopStep = 0;
        gameStarted = true;
        startCoopTimer = -1;
        alivePlayers = 0;
        playersInSafe = 0;
        for (PlayersList& p : playersList) p.inSafe = false;
        // Starts the minute that countDownToAutostart measures, after which players who are not
        // ready are dropped.
        gameAutoStart = now();
        // The clients still run the lobby, hence callJoiner, which sends outside any prefix. They
        // receive the number this scene runs under, so that later calls find them in the same
        // scene.
        callJoiner("LoadLevel", PeerHandle{}, {coopSceneName(mission), lastLevelPrefix});
    }
    if (gameType == GameType::TDM && server()) masterServerUpdate = 5;
    if (buildIndex == 2 && !server()) gameType = GameType::Coop;
}

// ---- joining -----------------------------------------------------------------------------------

void MultiplayerManager::onPlayerConnected(PeerHandle peer) {
    // A peer is counted in connectedPlayers as soon as it connects, not when it registers. One
    // that arrives after the coop game has started is not counted, but it still gets the deadline
    // below in case it ignores the refusal.
    if (gameType == GameType::Coop) {
        if (gameStarted) {
            serverLog("peer " + std::to_string(peer.id) + " turned away: the game has started", peer);
            callJoiner("GameAlreadyStarted", peer);
            spawn(closeIfUnregistered(peer));
            return;
        }
        ++connectedPlayers;
        callJoiner("Client_LoadGameSettings", peer, {kCoopCode, mission, teamCode(team), lastLevelPrefix});
    } else {
        ++connectedPlayers;
        // The team is -1 here because a client ignores it in a team match and starts without a
        // side.
        callJoiner("Client_LoadGameSettings", peer, {kTdmCode, mission, -1, lastLevelPrefix});
    }
    // counted_ holds the peers that are in connectedPlayers but not yet in playersList. It lets a
    // peer that goes before registering be subtracted exactly once.
    counted_.push_back(peer.id);
    if (server()) spawn(closeIfUnregistered(peer));
}

// A connection that has no player in the registry by the deadline (it never registered, or it
// was turned away and stayed) is closed, with this one line: it is no longer counted, so its
// leaving adds none.
engine::Routine MultiplayerManager::closeIfUnregistered(PeerHandle peer) {
    co_await engine::wait(registrationTimeout);
    if (GetPlayerInfo(peer)) co_return;
    const auto open = net().connections();
    // Already gone: onPlayerDisconnected has dealt with its count.
    if (std::find(open.begin(), open.end(), peer) == open.end()) co_return;
    // False for a peer that was turned away or refused as kicked; connectedPlayers no longer
    // includes it and must not drop again.
    const bool counted = std::find(counted_.begin(), counted_.end(), peer.id) != counted_.end();
    if (counted) {
        std::erase(counted_, peer.id);
        --connectedPlayers;
    }
    serverLog("peer " + std::to_string(peer.id) + " closed: no player registered within " +
                  engine::formatFloat(registrationTimeout) + " s",
              peer);
    dropPlayer(peer, true);
    // One peer fewer can complete the lobby: with 3 connected and 2 ready, dropping the third
    // makes it 2 of 2.
    if (counted && gameType == GameType::Coop) CheckReadyPlayers(-1);
}

void MultiplayerManager::Client_LoadGameSettings(int gType, int gMission, int gTeam, int levelPrefix) {
    // A negative prefix is refused because onSceneLoaded would take it for "none pending" and
    // leave the old prefix in force.
    if (server() || (gType != kCoopCode && gType != kTdmCode) || levelPrefix < 0) return;
    if (gType == kCoopCode) {
        gameType = GameType::Coop;
        // Another team code leaves the current side unchanged.
        if (gTeam == 2) team = Teams::ROBBER;
        else if (gTeam == 1) team = Teams::SWAT;
    } else {
        gameType = GameType::TDM;
    }
    // An unknown mission number keeps the mission the client already has.
    if (gMission != -1 && validMission(gMission)) mission = gMission;
    if (gameType == GameType::Coop) {
        LoadLevel("Lobby", levelPrefix);
    } else {
        // The player chooses a side after loading; a side left from an earlier match would
        // otherwise look like a choice made in this one.
        team = Teams::NONE;
        LoadLevel(tdmSceneName(mission), levelPrefix);
    }
}

void MultiplayerManager::GameAlreadyStarted() {
    if (server()) return;
    showWarning(1);
    Disconnect();
}

void MultiplayerManager::onConnectedToServer() {
    // From now on a disconnect counts as a loss until NetworkDisconnect marks it as the player's
    // own. The idle clock starts here too.
    ownDisconnect = false;
    inactivity = now();
}

// ---- the registry ------------------------------------------------------------------------------

PlayersList* MultiplayerManager::GetPlayerInfo(PeerHandle player) {
    // The pointer leads into playersList, so adding or erasing an entry makes it invalid; do not
    // keep it across either. RegisterPlayer admits one entry per peer, so the last match is also
    // the sole one. Null means not registered.
    PlayersList* found = nullptr;
    for (PlayersList& p : playersList)
        if (p.playerNetwork == player) found = &p;
    return found;
}

// Replaces the two separators nameData uses, so a name like "A,b;c" becomes "A b c" and cannot
// split its own record.
std::string MultiplayerManager::stripName(std::string name) {
    std::replace(name.begin(), name.end(), ',', ' ');
    std::replace(name.begin(), name.end(), ';', ' ');
    return name;
}

// Builds one record of the team lists: name Ann, rank 3, flag 7 and position 0 give "Ann,3,7,0;".
// The name must have been through stripName.
std::string MultiplayerManager::nameData(const std::string& name, int rank, int flag, int pos) {
    return name + "," + std::to_string(rank) + "," + std::to_string(flag) + "," + std::to_string(pos) + ";";
}

std::string MultiplayerManager::GetLobbyConnectedPlayers() const {
    std::string out;
    for (const PlayersList& p : playersList) {
        if (!out.empty()) out += ", ";
        out += p.ready ? "<color=lime>" + p.pName + "</color>" : p.pName;
    }
    return out;
}

namespace {
// pos counts within the side, not within the registry: for a list of SWAT, ROBBER, SWAT the two
// SWAT players get 0 and 1. The order is the order of registration, and a side without players
// gives an empty string.
std::string teamString(const std::vector<PlayersList>& list, Teams team) {
    std::string out;
    int pos = 0;
    for (const PlayersList& p : list)
        if (p.team == team) out += MultiplayerManager::nameData(MultiplayerManager::stripName(p.pName), p.rank, p.flag, pos++);
    return out;
}
}  // namespace

std::string MultiplayerManager::GetCopPlayers() const { return teamString(playersList, Teams::SWAT); }
std::string MultiplayerManager::GetRobberPlayers() const { return teamString(playersList, Teams::ROBBER); }

// chatid chooses the chat: callers here pass 1 in the lobby and 2 in a running game or team match.
void MultiplayerManager::SendChatMessageToAll(int chatid, std::string text, int color) {
    call("OnReceiveChatMessage", CallMode::All, {chatid, std::move(text), color});
}

// Turns a connection into a player. A repeated registration or a kicked uid ends early; otherwise
// the entry is added first and the others are told afterwards, so the lists they receive already
// include the newcomer.
void MultiplayerManager::RegisterPlayer(std::string name, std::string uid, PeerHandle view) {
    if (!server()) return;
    // One entry per connection: a repeated registration would only add a ghost row.
    if (GetPlayerInfo(view)) {
        serverLog("peer " + std::to_string(view.id) + " registered twice; ignored", view);
        return;
    }
    if (std::find(kickedPlayers.begin(), kickedPlayers.end(), uid) != kickedPlayers.end()) {
        // Taken out of both counts here, so that neither the peer's leaving nor its deadline
        // subtracts it a second time.
        --connectedPlayers;
        std::erase(counted_, view.id);
        serverLog(name + " refused: kicked from this server before (peer " + std::to_string(view.id) + ")", view);
        // The client answers this call by leaving. If it stays, closeIfUnregistered closes it at
        // the deadline, since it has no entry.
        call("KickPlayerFromVote", CallMode::Peer, {}, view);
        return;
    }
    PlayersList p;
    p.pId = uid;
    p.pName = name;
    p.team = Teams::NONE;
    p.playerNetwork = view;
    playersList.push_back(p);
    // connectedPlayers stays as it is: the peer is still counted, but from here on its entry
    // accounts for it when it leaves.
    std::erase(counted_, view.id);
    serverLog(name + " joined (peer " + std::to_string(view.id) + ", " + std::to_string(playersList.size()) + " players)",
              view);
    // Rank, flag and kills arrive with the web reply, so the lists sent below may still show the
    // defaults for this player.
    spawn(GetPlayersData(uid));
    if (gameType == GameType::Coop) {
        gamePlayers = GetLobbyConnectedPlayers();
        call("Client_UpdateGameInfo", CallMode::All, {gamePlayers, mission, teamCode(team), std::string()});
        call("Client_UpdateGameInfo2", CallMode::All, {coopMode});
        SendChatMessageToAll(1, name + " joined the lobby!", 3);
    } else {
        SendChatMessageToAll(2, name + " joined the game!", 3);
        // The newcomer alone gets this, with forcePanel 1 where the broadcasts pass 0. The time is
        // what remains of 180 s: 50 s into a match it is 130.
        call("Client_UpdateTeamsPlayers", CallMode::Peer,
             {GetCopPlayers(), GetRobberPlayers(), matchStarted ? 1 : 0, 180 - (now() - gameOverTimer), 1}, view);
    }
}

// Accepts one id or several separated by commas. The string is taken by value because the
// coroutine outlives the caller's copy while the request is on its way.
engine::Routine MultiplayerManager::GetPlayersData(std::string uids) {
    const std::string base = playerSettings ? playerSettings->db_Address : std::string();
    std::string url;
    if (uids.find(',') == std::string::npos) {
        url = web::playerDataUrl(base, uids);
    } else {
        std::vector<std::string> ids;
        // Empty pieces are skipped, so "a,,b" asks for a and b.
        for (std::string& id : web::split(uids, ','))
            if (!id.empty()) ids.push_back(std::move(id));
        const auto list = web::playersDataUrl(base, ids);
        if (!list) co_return;
        url = *list;
    }
    const engine::HttpResponse reply = co_await world().http().get(url);
    // A failed request leaves the players' values as they were; nothing is retried here.
    if (!reply.ok()) co_return;
    // The registry may have changed while the request ran.
    for (const web::PlayerData& d : web::readPlayersData(reply.text))
        for (PlayersList& p : playersList)
            if (p.pId == d.id) {
                // Players are found again by id after the wait. One who has left meanwhile matches
                // nothing, and entries sharing an id are all filled.
                p.flag = d.flag;
                p.globalKills = d.kills;
                p.rank = d.rank;
            }
}

void MultiplayerManager::onPlayerDisconnected(PeerHandle peer) {
    // Cleans up in the network layer first, for registered and unregistered peers alike, and then
    // corrects the counts. The entry stays in the registry until RemovePlayer at the end, so the
    // checks in between still see it.
    auto& n = net();
    chatRateLimit.forget(peer.id);
    n.removeRPCs(peer);
    n.destroyPlayerObjects(peer);
    PlayersList* entry = GetPlayerInfo(peer);
    if (!entry) {
        // Counted when it connected but gone before it registered: it no longer plays.
        if (std::find(counted_.begin(), counted_.end(), peer.id) == counted_.end()) return;
        // A connection that never registered was never a player: it cannot end a team server.
        std::erase(counted_, peer.id);
        --connectedPlayers;
        serverLog("peer " + std::to_string(peer.id) + " left before it registered", peer);
        if (gameType == GameType::Coop) CheckReadyPlayers(-1);
        return;
    }
    // A copy, because the entry's team may be changed below and the entry itself is erased at the
    // end.
    const PlayersList left = *entry;
    serverLog(left.pName + " left (peer " + std::to_string(peer.id) + ")", peer);
    if (gameType == GameType::Coop) {
        if (!serverRestarting) SendChatMessageToAll(gameStarted ? 2 : 1, left.pName + " disconnected from game!", 2);
        // Undoes just what this player had added. readyPlayers must be right before
        // CheckReadyPlayers compares it with connectedPlayers.
        if (left.readyCounted) --readyPlayers;
        if (left.alive) --alivePlayers;
        if (!matchStarted || left.ready) --connectedPlayers;
        CheckReadyPlayers(-1);
    } else {
        // kickPlayer holds the peer id of the player being voted on as text. If he leaves while it
        // still names him, his id goes on the list that RegisterPlayer refuses.
        if (kickPlayer == std::to_string(peer.id)) kickedPlayers.push_back(left.pId);
        if (!serverRestarting) SendChatMessageToAll(2, left.pName + " disconnected from game!", 2);
        --connectedPlayers;
        // The last registered player: connections still joining do not keep the server going.
        if (playersList.size() <= 1) {
            exitServer(ServerExit::TdmLastPlayerLeft);
            return;
        }
        if (left.alive && matchStarted && left.team != Teams::NONE) {
            const size_t side = left.team == Teams::SWAT ? 0 : 1;
            // OnPlayerSpawned adds to this count when it sets spawnCounted, so a player whose
            // avatar was not counted yet must not be subtracted.
            if (left.spawnCounted) --aliveTeamPlayers[side];
            // The leaver is still in playersList at this point; without a side he no longer stands
            // for his team when endIfASideIsOut runs.
            entry->team = Teams::NONE;
            endIfASideIsOut();
        }
    }
    RemovePlayer(peer);
}

// Erases the entry and sends out the new lists. It does not touch the player counts, which the
// caller has to correct beforehand.
void MultiplayerManager::RemovePlayer(PeerHandle player) {
    PlayersList* entry = GetPlayerInfo(player);
    if (!entry) return;
    // Subtracting the start of the vector's storage from the pointer gives the entry's index,
    // which erase needs as an iterator.
    playersList.erase(playersList.begin() + (entry - playersList.data()));
    if (gameType == GameType::Coop) {
        if (!gameStarted) {
            gamePlayers = GetLobbyConnectedPlayers();
            call("Client_UpdateGameInfo", CallMode::All, {gamePlayers, -1, -1, std::string()});
        }
    } else {
        call("Client_UpdateTeamsPlayers", CallMode::Others,
             {GetCopPlayers(), GetRobberPlayers(), matchStarted ? 1 : 0, 180 - (now() - gameOverTimer), 0});
    }
}

// Compares the ready count with the connected count and starts the coop game when they agree. type
// -1 means that somebody has left, and with it the server also checks whether the game or the
// lobby is now empty.
void MultiplayerManager::CheckReadyPlayers(int type) {
    if (gameType != GameType::Coop) return;
    // More than four, or a negative ready count, cannot come from correct counting, so the server
    // ends rather than run on with numbers it cannot use.
    if (readyPlayers < 0 || readyPlayers > kMaxCoopPlayers || connectedPlayers > kMaxCoopPlayers) {
        exitServer(ServerExit::CoopBadCounts);
        return;
    }
    if (readyPlayers == connectedPlayers) PrepareToStartCoopGame(type);
    if (type == -1 && server()) {
        if (gameStarted) {
            // Nobody is alive before "StartMatch": only a running match can have lost them all.
            const bool matchRuns = serverTimeout > 0;
            // Players who leave a game that has just ended (passed or lost, the server about to
            // exit) have not emptied a running one.
            if (connectedPlayers <= 0 || (matchRuns && alivePlayers <= 0))
                exitServer(serverRestarting ? ServerExit::CoopGameEnded : ServerExit::CoopNoPlayers);
        } else if (connectedPlayers <= 0) {
            // In an empty lobby 0 ready equals 0 connected, so the comparison above holds as well.
            // Resetting the timer and the step keeps a countdown from running with nobody there.
            startCoopTimer = -1;
            startCoopStep = 0;
        }
    }
}

// ---- leaving -----------------------------------------------------------------------------------

void MultiplayerManager::NetworkDisconnect() {
    resetOnlineState();
    // Set before the connection closes, so that onDisconnectedFromServer takes the end for the
    // player's own and reports no loss.
    ownDisconnect = true;
    net().disconnect();
}

void MultiplayerManager::ResetSomeSettings() { resetOnlineState(); }

// Leaves online play for the main menu. NetworkDisconnect alone closes the connection and keeps
// the scene, which the reconnect path relies on.
void MultiplayerManager::Disconnect() {
    NetworkDisconnect();
    showLoading();
    world().requestLoad("MainMenu");
}

// The registry entry of the avatar's owner holds it (the server's view of who is playing).
void MultiplayerManager::avatarCreated(engine::PeerHandle owner, engine::Object& avatar) {
    if (PlayersList* p = GetPlayerInfo(owner)) {
        p->mpPlayerSettings = &avatar;
        // Cleared so that OnPlayerSpawned can count this avatar when its owner announces it.
        p->spawnCounted = false;
        // A new life: full health by the server's count, nobody's damage yet, its grenades.
        p->health = 100;
        p->lastDamager = PeerHandle{};
        // allowClientCreation compares these with one of each kind per life, so without the reset
        // a new life would have no grenades left.
        p->grenadesThrown = p->stunsThrown = 0;
    }
}

void MultiplayerManager::onDisconnectedFromServer(bool /*lost*/) {
    // Closed by the server or lost on the way: the player is out either way.
    if (server() || ownDisconnect) return;
    if (gameType == GameType::Coop) {
        chatLine(gameStarted ? 2 : 1, "Lost connection to the server!", 2);
        if (gameStarted) {
            chatLine(2, "Reconnecting... 请稍等!", 2);
            NetworkDisconnect();
            matchStarted = false;
            gameOver = true;
            world().part<OnlineLink>().gameOver = true;
            // Makes the next coopFixedStep start the wait for a reconnect. NetworkDisconnect has
            // already marked the connection as closed on purpose, so this loss is not reported
            // twice.
            serverRestarting = true;
        }
    } else {
        chatLine(2, "Lost connection to the server!", 2);
    }
}

void MultiplayerManager::onFailedToConnect(const std::string& reason) {
    // Retries apply to a coop game that had already started, when nobody answered. A first
    // connection, a team match or another reason goes directly to the warning and the menu.
    if (reason == kConnectionFailed && gameType == GameType::Coop && gameStarted) {
        ++failedConnections;
        if (failedConnections < 5) {
            // Set 5 s into the past so that the 10 s wait in coopFixedStep is half over: a failure
            // at 100 s stores 95 and the next attempt comes at 105. The fifth failure in a row of
            // counted ones gives up.
            reconnectTimer = now() - 5;
            return;
        }
    }
    showWarning(0);
    Disconnect();
}

// Records how the coop match ended, 2 for passed and 1 for lost, here and in OnlineLink. It does
// not stop anything itself: serverRestarting makes coopFixedStep end the server or start a
// client's reconnect.
void MultiplayerManager::RestartTheServer(int cause) {
    if (cause == 2) {
        missionPassed = true;
        world().part<OnlineLink>().missionPassed = true;
    } else if (cause == 1) {
        gameOver = true;
        world().part<OnlineLink>().gameOver = true;
    }
    matchStarted = false;
    serverRestarting = true;
    serverLog(std::string("match end: ") + (cause == 2 ? "mission passed" : "game over"));
}

void MultiplayerManager::KickPlayerFromVote() {
    kickPlayer.clear();
    if (server()) return;
    showWarning(5);
    Disconnect();
}

// ---- the fixed-step loop -----------------------------------------------------------------------

void MultiplayerManager::fixedUpdate() {
    // The order matters. The exit checks come first and stop the step, and countDownToMatchEnd
    // runs before coopFixedStep, so a restart it asks for can be handled in the same step.
    if (exitReason != ServerExit::None) return;  // the program is ending
    const float gameTime = now();
    const bool isServer = server();
    world().part<OnlineLink>().coopMode = coopMode;
    if (endServerWhenDue(gameTime, isServer)) return;
    endUnfinishedKickVote(gameTime, isServer);
    sendPulseWhenDue();
    sendIdlePlayerToMenu(gameTime, isServer);
    countDownToMatchEnd();
    if (gameType == GameType::Coop) {
        coopFixedStep(gameTime, isServer);
    } else if (isServer) {
        tdmServerFixedStep(gameTime);
    }
}

// Returns true when the process is to end, which makes fixedUpdate skip the rest. The comma runs
// exitServer, which returns nothing, and then yields true.
bool MultiplayerManager::endServerWhenDue(float gameTime, bool isServer) {
    if (gameTime - upTime > 86400) return exitServer(ServerExit::UpTime), true;  // a day's run
    // A server the web service no longer lists.
    if (gameTime - upTime > 30 && isServer && masterServerTools && masterServerTools->serverOffline)
        return exitServer(ServerExit::Offline), true;
    return false;
}

void MultiplayerManager::endUnfinishedKickVote(float gameTime, bool isServer) {
    // kickTime at 0 or below means that no vote is running. Otherwise a vote has 50 s from that
    // time.
    if (kickTime <= 0 || gameTime - kickTime <= 50) return;
    clearKickVote();
    // Each peer with a running vote clears its own state; the server alone announces the failure,
    // so the message appears once.
    if (isServer) {
        SendChatMessageToAll(2, "Kick Vote failed!", 2);
        call("HideVoting", CallMode::Others);
    }
    kickPlayer.clear();
}

void MultiplayerManager::sendPulseWhenDue() {
    if (masterServerUpdate == -1) return;  // no pulses: not announced
    // Goes on when the countdown ends, or when the timer already stands at 0 or below without
    // being -1, so pulses cannot stall on such a value.
    if (!stepDown(masterServerUpdate) && masterServerUpdate > 0) return;
    masterServerUpdate = 10;
    if (masterServerTools)
        masterServerTools->spawn(masterServerTools->SendServerPulse(serverId, 1, static_cast<int>(net().connections().size())));
}

void MultiplayerManager::sendIdlePlayerToMenu(float gameTime, bool isServer) {
    // The limit is 150 s without activity in coop and 240 s in a team match. The server has no
    // player to send away, and inactivity at 0 or below switches the check off.
    if (isServer || inactivity <= 0 || gameTime - inactivity <= (gameType == GameType::Coop ? 150.0f : 240.0f)) return;
    showWarning(2);
    Disconnect();
    // Stops this from firing again in the following steps; onConnectedToServer starts the clock
    // for the next game.
    inactivity = 0;
}

// Runs out the short pause before the end. In a team match the server then announces the result
// and clients wait for that call; in coop the flags set here lead to coopFixedStep's restart
// branch.
void MultiplayerManager::countDownToMatchEnd() {
    if (!stepDown(gameOverTimer2)) return;
    if (gameType == GameType::TDM) {
        if (server()) sendMatchEnd();
        return;
    }
    matchStarted = false;
    gameOver = true;
    world().part<OnlineLink>().gameOver = true;
    serverRestarting = true;
}

// Works through the coop timers from held claims to reconnecting. Several branches return early,
// because after an exit or a cancelled countdown the later ones must not run in the same step.
void MultiplayerManager::coopFixedStep(float gameTime, bool isServer) {
    if (isServer && !heldEventClaims_.empty()) judgeEventClaims();
    // This is the 4 s pause that countDownToAutostart sets after dropping the idle players.
    if (stepDown(waitUntilStart)) PrepareToStartCoopGame(2);
    if (gameAutoStart > 0) countDownToAutostart(gameTime);
    // A serverTimeout of 0 means that no match is being timed; otherwise it holds the time from
    // which the 900 s count.
    if (serverTimeout > 0 && gameTime - serverTimeout > 900) {
        serverTimeout = 0;
        return exitServer(ServerExit::CoopTimeout);
    }
    if (isServer && startCoopTimer != -1) {
        // serverRestarting tells the two endings apart: players leaving a finished game give
        // CoopGameEnded, while a game abandoned midway gives CoopNoPlayers.
        if (gameStarted && connectedPlayers < 1)
            return exitServer(serverRestarting ? ServerExit::CoopGameEnded : ServerExit::CoopNoPlayers);
        if (coopStartSequence()) return;  // the countdown was cancelled
    }
    if (!isServer && reconnectTimer != -1 && gameTime - reconnectTimer >= 10) {
        // Cleared before the attempt, because ConnectToServer can report a failure at once through
        // onFailedToConnect, which may set the timer for the next try.
        reconnectTimer = -1;
        ConnectToServer(connectedServerAddress, connectedServerPort);
    }
    // The end of a coop game: the server exits, while a client waits 10 s and connects to the same
    // address again, so a restart at 200 s leads to an attempt at 210.
    if (serverRestarting) {
        serverRestarting = false;
        reconnectTimer = gameTime;
        if (isServer) return exitServer(ServerExit::CoopGameEnded);
        resetOnlineState();
        // A later loss of the connection must count as one again, so the mark left by
        // NetworkDisconnect is removed.
        ownDisconnect = false;
    }
}

void MultiplayerManager::countDownToAutostart(float gameTime) {
    // The match began before the minute was over, so nobody has to be dropped.
    if (matchStarted) {
        gameAutoStart = 0;
        return;
    }
    // Cut to whole seconds so that the clients hear about a change roughly once a second and not
    // in each step: 12.4 s in, 47.6 becomes 47, and the next message follows when it turns 46.
    const int left = static_cast<int>(60 - (gameTime - gameAutoStart));
    if (left != timeUntilAutostart) {
        lastTimeUA = timeUntilAutostart;
        timeUntilAutostart = left;
        call("UpdateTimeUA", CallMode::Others, {left});
    }
    if (gameTime - gameAutoStart <= 60) return;
    // The minute is over: the players who are not ready leave, and the game starts 4 s later.
    gameAutoStart = 0;
    // The handles are collected first because dropping a peer can lead to its entry being erased,
    // which would break a loop running over playersList.
    std::vector<PeerHandle> idle;
    for (const PlayersList& p : playersList)
        if (!p.ready) idle.push_back(p.playerNetwork);
    for (PeerHandle p : idle) dropPlayer(p, false);
    waitUntilStart = 4;
}

// While a match runs this watches its clock; otherwise it waits until both sides have had a player
// for 5 s. startTdmTimer at -1 means that no start is pending, and startTdmMatch counts the sides
// again before it begins.
void MultiplayerManager::tdmServerFixedStep(float gameTime) {
    if (matchStarted) {
        // The match clock is out: the match ends 4 s later with nobody rewarded (unless a side
        // is already out and its end on the way).
        if (gameOverTimer > 0 && gameTime - gameOverTimer > 176 && gameOverTimer2 <= 0) {
            // 176 s plus the 4 s pause make the full 180 s of a match. Setting gameOverTimer to 0
            // keeps this branch from being taken again.
            gameOverTimer = 0;
            gameOverTimer2 = 4;
            if (tdmLevel) tdmLevel->bestPlayer = "-";
            // The server's own handle stands for nobody: OnPlayerSpawned gives a drone to the
            // avatar whose owner equals rewardDrone, and players have other handles.
            rewardDrone = net().me();
        }
        return;
    }
    if (startTdmTimer != -1 && gameTime - startTdmTimer > 5) startTdmMatch();
}

// Closes the connection and removes the peer's stored calls and objects without waiting for the
// disconnect callback. It leaves playersList and the counts alone, so they are corrected by the
// caller or by onPlayerDisconnected.
void MultiplayerManager::dropPlayer(PeerHandle peer, bool notify) {
    auto& n = net();
    n.closeConnection(peer, notify);
    n.removeRPCs(peer);
    n.destroyPlayerObjects(peer);
}

// ---- the rest of the catalogue -----------------------------------------------------------------

void MultiplayerManager::StartMatch(int aplayers) {
    // The number means different things: in coop it is passed on as the player count, but in a
    // team match startTdmMatch sends the match length, 180, and the client reads it as the seconds
    // left.
    if (server()) serverLog("match start with " + std::to_string(aplayers) + " players");
    if (gameType == GameType::TDM && !server()) startTdmMatchOnClient(aplayers);
    if (gameType == GameType::Coop) startCoopMatch(aplayers);
    forward("StartMatch", {aplayers});
}


void MultiplayerManager::Client_UpdateTeamsPlayers(std::string players1, std::string players2, int gameStatus, float gotimer,
                                                   int forcePanel) {
    // The level gets the strings first, because forward takes them by move below and they must not
    // be read after that.
    if (!server() && tdmLevel) tdmLevel->UpdateTeamsPlayers(players1, players2, gameStatus, gotimer, forcePanel);
    forward("Client_UpdateTeamsPlayers", {std::move(players1), std::move(players2), gameStatus, gotimer, forcePanel});
}


}  // namespace game
