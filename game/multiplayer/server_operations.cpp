/*
 * Shows a running game server to its operators, over a metrics endpoint and to an Agones side-car,
 * each only if the options ask for it. After a successful start(), afterFrame() times the frames
 * and periodically lets sample() copy the network's and the match manager's state into members of
 * this object. Both the Agones calls and renderMetrics() work from those copies, so a scrape reads
 * neither the world nor the manager. At the end finish() turns the exit status into a shutdown
 * request, or into silence when the status means a fault.
 */
#include "game/multiplayer/server_operations.h"

#include "engine/core/world.h"
#include "engine/net/network.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

namespace {
// The least time between two samples, so scraped values can lag the game by about a quarter of a
// second plus a frame.
constexpr auto kSampleEvery = std::chrono::milliseconds(250);
// The values index kStateNames, and renderMetrics() loops from kLobby to kOver, so a new state
// must keep the numbers contiguous, get a name at the same position and stay within those bounds.
enum MatchState { kLobby = 0, kPlaying = 1, kOver = 2 };
constexpr const char* kStateNames[] = {"lobby", "playing", "over"};
}  // namespace

ServerOperations::ServerOperations(engine::World& world, ServerOperationsOptions options, Log log)
    : world_(world),
      options_(std::move(options)),
      log_(std::move(log)),
      // Finer about the frame budgets (0.5 ms for a team server, 1 ms for a co-operative one), so
      // that a quantile read from the buckets lands near the frames' own.
      frameSeconds_({0.0001, 0.00025, 0.0004, 0.0005, 0.00075, 0.001, 0.0015, 0.002, 0.004, 0.008, 0.016, 0.033, 0.066, 0.125,
                     0.25, 0.5, 1.0}) {}

ServerOperations::~ServerOperations() = default;

// A negative metrics port turns the endpoint off. When the endpoint cannot start, the function
// returns false before the Agones client exists, so a later finish() does nothing.
bool ServerOperations::start(std::string* error) {
    if (options_.metricsPort >= 0) {
        // The callback holds this object's pointer, so the object has to stay at the same address
        // as long as the endpoint can call it.
        endpoint_ = std::make_unique<engine::ops::MetricsEndpoint>(options_.metricsAddress, options_.metricsPort,
                                                                    [this] { return renderMetrics(); });
        if (!endpoint_->start(error)) {
            endpoint_.reset();
            return false;
        }
        // An IPv6 address contains colons itself, so it needs brackets in a URL to keep the port
        // apart.
        const std::string host = options_.metricsAddress.find(':') == std::string::npos
                                     ? options_.metricsAddress
                                     : "[" + options_.metricsAddress + "]";
        log_("server: metrics on http://" + host + ":" + std::to_string(endpoint_->port()) + "/metrics");
    }
    if (options_.agones) {
        agones_ = std::make_unique<engine::ops::AgonesClient>(options_.agonesPort, log_);
        log_("server: agones side-car on 127.0.0.1:" + std::to_string(options_.agonesPort));
    }
    return true;
}

void ServerOperations::afterFrame(double frameSeconds) {
    frameSeconds_.observe(frameSeconds);
    // The heartbeat comes before the sampling limit and so goes out on every frame; if frames
    // stop, it stops too.
    if (agones_) agones_->heartbeat();
    const auto now = std::chrono::steady_clock::now();
    if (now < nextSample_) return;
    // Counted from now, not from the previous due time: after a stall of 2 s one sample follows,
    // not eight to catch up.
    nextSample_ = now + kSampleEvery;
    sample();
    if (!agones_) return;
    // Ready waits for a sample that saw the game port open, and its flag keeps it from being sent
    // again.
    if (!readySent_ && listening_) {
        agones_->ready();
        readySent_ = true;
    }
    // Allocation needs ready to have gone out first, though both may happen in the same pass. The
    // flag is never cleared here, so a server that empties and fills again does not repeat the
    // call.
    if (readySent_ && !allocateSent_ && players_ > 0) {
        agones_->allocate();
        allocateSent_ = true;
    }
}

// Without a network that hosts, the listening flag and player numbers drop to zero. The counters
// and match values instead keep their last copies while their source is absent.
void ServerOperations::sample() {
    const engine::Network* net = world_.findPart<engine::Network>();
    const MultiplayerManager* manager = world_.findComponent<MultiplayerManager>();
    const bool hosting = net && net->isServer();
    listening_ = hosting && net->port() > 0;
    // Counts connections, so a peer that has not registered its player yet is included.
    players_ = hosting ? static_cast<int>(net->connections().size()) : 0;
    maxPlayers_ = hosting ? net->maxConnections() : 0;
    if (net) {
        const auto& c = net->counters();
        received_ = c.received;
        sent_ = c.sent;
        undecodable_ = c.undecodable;
        refused_ = c.refused;
        stale_ = c.stale;
        screened_ = c.screened;
        disconnectedForAbuse_ = c.disconnectedForAbuse;
        datagramsSent_ = net->datagramsSent();
        datagramBytesSent_ = net->datagramBytesSent();
    }
    if (manager) {
        // These are running totals copied by assignment. A new refusal reason needs a line here
        // and a row in the table of renderMetrics().
        const MatchRefusals& r = manager->matchRefusals;
        oversizedDamage_ = r.oversizedDamage;
        shooterWithoutAvatar_ = r.shooterWithoutAvatar;
        deadShooter_ = r.deadShooter;
        notAnAvatar_ = r.notAnAvatar;
        victimOutOfMatch_ = r.victimOutOfMatch;
        implausibleMoves_ = r.implausibleMoves;
        cheatersKicked_ = r.cheatersKicked;
        droneCreations_ = r.droneCreations;
        grenadesBeyondCount_ = r.grenadesBeyondCount;
        unknownGrenade_ = r.unknownGrenade;
        repeatedGrenadeVictim_ = r.repeatedGrenadeVictim;
        grenadeOutOfReach_ = r.grenadeOutOfReach;
        grenadeFarFromThrower_ = r.grenadeFarFromThrower;
        avatarWhileAlive_ = r.avatarWhileAlive;
        notAnEnemyBot_ = r.notAnEnemyBot;
        eventChanges_ = r.eventChanges;
        gameType_ = manager->gameType == GameType::Coop ? kCoopCode : kTdmCode;
        mission_ = manager->mission;
        // A co-operative game plays from its move into the mission; a team match runs while
        // anyone is on the server.
        const bool playing = manager->gameType == GameType::Coop ? manager->gameStarted : players_ > 0;
        // A finished game wins over the other states. For example, a team server with one
        // connection reports playing, and over once gameOver is set, even if that connection
        // remains.
        state_ = manager->gameOver ? kOver : playing ? kPlaying : kLobby;
    }
}

// True for endings that belong to a server's normal life, such as 14 after a co-operative game.
// CannotListen (3), Offline (11), CoopBadCounts (15) and any unlisted status fall to the default
// and count as faults.
bool ServerOperations::exitCallsForNewServer(int exitStatus) {
    switch (exitStatus) {
    case 0:                                                  // stopped by a signal
    case static_cast<int>(ServerExit::UpTime):
    case static_cast<int>(ServerExit::CoopTimeout):
    case static_cast<int>(ServerExit::CoopNoPlayers):
    case static_cast<int>(ServerExit::CoopGameEnded):
    case static_cast<int>(ServerExit::TdmLastPlayerLeft):
    case static_cast<int>(ServerExit::TdmMatchLimit):
        return true;
    default:
        return false;
    }
}

void ServerOperations::finish(int exitStatus) {
    if (!agones_) return;
    if (!exitCallsForNewServer(exitStatus)) {
        log_("server: agones: status " + std::to_string(exitStatus) +
             " is a fault; leaving the server for Agones to find unhealthy");
        return;
    }
    // The side-car gets a limit of 3 s; a failure is only logged, since the program is ending
    // anyway.
    if (!agones_->shutdown(std::chrono::seconds(3))) log_("server: agones: the side-car did not take the shutdown");
}

std::string ServerOperations::renderMetrics() const {
    using engine::ops::MetricsText;
    MetricsText m;
    // These two helpers declare the family and write its one sample. A family with several
    // labelled samples must be declared once by hand, because the text format allows one header
    // per family.
    const auto gauge = [&](const char* name, const char* help, double value) {
        m.family(name, "gauge", help);
        m.sample(name, value);
    };
    const auto counter = [&](const char* name, const char* help, double value) {
        m.family(name, "counter", help);
        m.sample(name, value);
    };
    m.family("korvane_server_info", "gauge", "The game this server hosts (always 1).");
    // The information sits in the labels, so a change of mission appears as a new series, not as a
    // new value.
    m.sample("korvane_server_info",
             {{"game_type", gameType_ == kCoopCode ? "Coop" : "TDM"}, {"mission", std::to_string(mission_.load())}}, 1);
    gauge("korvane_server_up_seconds", "Seconds since the server started.",
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count());
    gauge("korvane_server_listening", "1 once the game port is open.", listening_ ? 1 : 0);
    gauge("korvane_server_players", "Players connected.", players_);
    gauge("korvane_server_max_players", "Players the server takes.", maxPlayers_);
    m.family("korvane_server_match_state", "gauge", "1 for the state the game is in: lobby, playing or over.");
    // One sample per state, with 1 only at the current one: state 1 gives lobby 0, playing 1, over
    // 0.
    for (int s = kLobby; s <= kOver; ++s) m.sample("korvane_server_match_state", {{"state", kStateNames[s]}}, state_ == s ? 1 : 0);
    m.family("korvane_server_frame_seconds", "histogram", "Time the server's frames took to compute.");
    m.histogram("korvane_server_frame_seconds", {}, frameSeconds_.snapshot());
    counter("korvane_server_messages_received_total", "Network messages received.", static_cast<double>(received_));
    counter("korvane_server_messages_sent_total", "Network messages sent.", static_cast<double>(sent_));
    counter("korvane_server_datagrams_sent_total", "UDP datagrams sent.", static_cast<double>(datagramsSent_));
    counter("korvane_server_datagram_bytes_sent_total", "UDP payload bytes sent.", static_cast<double>(datagramBytesSent_));
    m.family("korvane_server_refused_total", "counter", "Messages and connection attempts refused, by reason.");
    m.sample("korvane_server_refused_total", {{"reason", "undecodable"}}, static_cast<double>(undecodable_));
    m.sample("korvane_server_refused_total", {{"reason", "not_allowed"}}, static_cast<double>(refused_));
    m.sample("korvane_server_refused_total", {{"reason", "stale_scene"}}, static_cast<double>(stale_));
    m.sample("korvane_server_refused_total", {{"reason", "screened_connect"}}, static_cast<double>(screened_));
    counter("korvane_server_disconnected_for_abuse_total", "Peers disconnected for too many refusals.",
            static_cast<double>(disconnectedForAbuse_));
    m.family("korvane_server_match_refused_total", "counter", "Match claims of clients the server did not believe, by reason.");
    const std::pair<const char*, double> refusals[] = {
        {"oversized_damage", static_cast<double>(oversizedDamage_)},
        {"shooter_without_avatar", static_cast<double>(shooterWithoutAvatar_)},
        {"dead_shooter", static_cast<double>(deadShooter_)},
        {"not_an_avatar", static_cast<double>(notAnAvatar_)},
        {"victim_out_of_match", static_cast<double>(victimOutOfMatch_)},
        {"implausible_move", static_cast<double>(implausibleMoves_)},
        {"drone_creation", static_cast<double>(droneCreations_)},
        {"grenade_beyond_count", static_cast<double>(grenadesBeyondCount_)},
        {"unknown_grenade", static_cast<double>(unknownGrenade_)},
        {"repeated_grenade_victim", static_cast<double>(repeatedGrenadeVictim_)},
        {"grenade_out_of_reach", static_cast<double>(grenadeOutOfReach_)},
        {"grenade_far_from_thrower", static_cast<double>(grenadeFarFromThrower_)},
        {"avatar_while_alive", static_cast<double>(avatarWhileAlive_)},
        {"not_an_enemy_bot", static_cast<double>(notAnEnemyBot_)},
        {"event_change", static_cast<double>(eventChanges_)},
    };
    for (const auto& [reason, value] : refusals) m.sample("korvane_server_match_refused_total", {{"reason", reason}}, value);
    // Kept out of the table above because it counts expelled players, not refused claims.
    counter("korvane_server_cheaters_kicked_total", "Players expelled for cheating.", static_cast<double>(cheatersKicked_));
    return m.text();
}

}  // namespace game
