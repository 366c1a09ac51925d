#pragma once
// What a dedicated server tells the machinery that runs it: metrics for a scraper on a port of
// their own (--metrics-port), and its life to Agones' side-car (--agones): ready once its game
// port is open, allocated once a player is on it, shut down when it ends for a reason that
// calls for a fresh server. The main loop samples the world after each frame; the metrics
// thread and the side-car client read only what was sampled.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/ops/agones.h"
#include "engine/ops/metrics_endpoint.h"
#include "engine/ops/prometheus.h"

namespace engine {
class World;
}

namespace game {

struct ServerOperationsOptions {
    int metricsPort = -1;  // -1: none; 0 picks a free port
    std::string metricsAddress = "127.0.0.1";
    bool agones = false;
    int agonesPort = engine::ops::AgonesClient::kDefaultPort;
};

class ServerOperations {
public:
    using Log = std::function<void(const std::string&)>;  // called from any thread
    ServerOperations(engine::World& world, ServerOperationsOptions options, Log log);
    ~ServerOperations();
    ServerOperations(const ServerOperations&) = delete;
    ServerOperations& operator=(const ServerOperations&) = delete;

    // Opens the metrics port; false with the reason when it cannot.
    bool start(std::string* error);
    int metricsPort() const { return endpoint_ ? endpoint_->port() : 0; }

    // After each frame, with the seconds the frame's work took.
    void afterFrame(double frameSeconds);
    // When the program ends with `exitStatus`: tells Agones to shut the server down unless
    // the status is a fault (see exitCallsForNewServer).
    void finish(int exitStatus);

    // Statuses that end a server in the ordinary way, so a fresh one should take its place;
    // the others (bad settings, a port that cannot be opened, the web service refusing the
    // server, counts out of range, a failed start) are faults an operator must look at.
    static bool exitCallsForNewServer(int exitStatus);

    std::string renderMetrics() const;

private:
    void sample();

    engine::World& world_;
    ServerOperationsOptions options_;
    Log log_;
    std::unique_ptr<engine::ops::MetricsEndpoint> endpoint_;
    std::unique_ptr<engine::ops::AgonesClient> agones_;
    bool readySent_ = false, allocateSent_ = false;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point nextSample_{};

    // What was sampled, for the other threads.
    engine::ops::Histogram frameSeconds_;
    std::atomic<int> players_{0}, maxPlayers_{0}, gameType_{0}, mission_{0}, state_{0};
    std::atomic<bool> listening_{false};
    std::atomic<std::int64_t> received_{0}, sent_{0}, undecodable_{0}, refused_{0}, stale_{0},
        screened_{0}, disconnectedForAbuse_{0};
    std::atomic<std::uint64_t> datagramsSent_{0}, datagramBytesSent_{0};
    // The matches' refused claims (MatchRefusals), by reason.
    std::atomic<std::int64_t> oversizedDamage_{0}, shooterWithoutAvatar_{0}, deadShooter_{0}, notAnAvatar_{0},
        victimOutOfMatch_{0}, implausibleMoves_{0}, cheatersKicked_{0}, droneCreations_{0}, grenadesBeyondCount_{0},
        unknownGrenade_{0}, repeatedGrenadeVictim_{0}, grenadeOutOfReach_{0}, grenadeFarFromThrower_{0},
        avatarWhileAlive_{0}, notAnEnemyBot_{0}, eventChanges_{0};
};

}  // namespace game
