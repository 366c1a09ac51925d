// The engine's networking on loopback, a server World and a client World in one process:
//   build/release/bench/bench_engine --benchmark_filter=Network
// - NetworkAvatarStream: one avatar's state stream (position, rotation, stick, health), as it
//   goes out of the client: the bytes of its fields per update (target: at most 17) and the
//   bytes per datagram besides them, the 28 of IP and UDP included (target: at most 48).
// - NetworkCallRoundTrip: a call to the server answered by a call back, both hosts serviced as
//   fast as they go (target: at most 1 ms median).
// - NetworkCallRoundTripAt60Hz: the same as the game sees it, each side running frames of 1/60 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/net/network.h"

namespace {

using Clock = std::chrono::steady_clock;

// Answers a ping with a pong to whoever sent it; streams an avatar's four fields.
class BenchPeer final : public engine::Behaviour, public engine::NetworkStreamed {
public:
    int pongs = 0;
    engine::Vec3 position{12.5f, -3.49f, 80.25f};
    float speed = 0.8f, health = 100;

    void Ping() {
        auto& net = world().part<engine::Network>();
        net.rpc(*object().getComponent<engine::NetworkView>(), "Pong", engine::CallMode::Peer, {}, false, net.currentSender());
    }
    void Pong() { ++pongs; }
    void writeStream(engine::net::StreamWriter& out) override {
        out.writePosition(position);
        out.writeRotation(transform().rotation());
        out.writeRanged(speed, 0, 1, 8);
        out.writeRanged(health, 0, 100, 8);
    }
    bool readStream(engine::net::StreamReader& in) override {
        engine::Quat q;
        return in.readPosition(read_.position) && in.readRotation(q) && in.readRanged(0, 1, 8, read_.speed) &&
               in.readRanged(0, 100, 8, read_.health);
    }
    void applyStream() override {
        position = read_.position;
        speed = read_.speed;
        health = read_.health;
    }
    static void describe(engine::Describe<BenchPeer>& d) { d.method("Ping", &BenchPeer::Ping).method("Pong", &BenchPeer::Pong); }
    static constexpr const char* kType = "BenchPeer";

private:
    struct Read {
        engine::Vec3 position{0, 0, 0};
        float speed = 0, health = 0;
    } read_;
};

const engine::Registry& netRegistry() {
    static const engine::Registry r = [] {
        engine::Registry reg;
        engine::registerEngineTypes(reg);
        engine::registerNetworkTypes(reg);
        reg.add<BenchPeer>();
        return reg;
    }();
    return r;
}

struct Peer {
    std::filesystem::path data;
    std::unique_ptr<engine::World> world;
    BenchPeer* manager = nullptr;  // on a server-owned identity
    BenchPeer* avatar = nullptr;   // on the client's identity
    Peer() {
        data = std::filesystem::temp_directory_path() / ("korvane-net-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(data);
        engine::WorldConfig c;
        c.registry = &netRegistry();
        c.assetDir = std::filesystem::path(KORVANE_ASSET_DIR_FOR_BENCH);
        c.dataDir = data;
        c.diagnosticSink = [](const std::string&) {};
        std::string error;
        world = engine::World::create(c, error);
        manager = identity(1, engine::kServerPeer);
    }
    BenchPeer* identity(std::uint32_t id, engine::PeerHandle owner) {
        engine::Object* o = world->createObject("Identity" + std::to_string(id));
        auto* view = o->addComponent<engine::NetworkView>();
        view->viewID = engine::ViewId{id};
        view->owner = owner;
        view->sendRate = 15;
        net().track(*view);
        return o->addComponent<BenchPeer>();
    }
    engine::Network& net() { return world->part<engine::Network>(); }
    ~Peer() {
        world.reset();
        std::filesystem::remove_all(data);
    }
};

// A server and one joined client, each with the manager identity and the client's avatar.
struct Pair {
    Peer server, client;
    bool ok = false;
    Pair() {
        engine::ClientCallRule ping{engine::ClientCallRule::Through::ServerOwned, {engine::CallMode::Server}, -1};
        server.net().allowClientCall("Ping", ping);
        if (!server.net().initializeServer(4, 0)) return;
        if (!client.net().connect("127.0.0.1", server.net().port())) return;
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (!client.net().isClient() && Clock::now() < until) pump();
        ok = client.net().isClient();
        server.avatar = server.identity(2, client.net().me());
        client.avatar = client.identity(2, client.net().me());
    }
    void pump() {
        server.net().service();
        client.net().service();
    }
};

void NetworkCallRoundTrip(benchmark::State& state) {
    Pair p;
    if (!p.ok) return state.SkipWithError("no connection on loopback");
    auto& view = *p.client.manager->object().getComponent<engine::NetworkView>();
    for (auto _ : state) {
        const int before = p.client.manager->pongs;
        p.client.net().rpc(view, "Ping", engine::CallMode::Server);
        while (p.client.manager->pongs == before) p.pump();
    }
}
BENCHMARK(NetworkCallRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void NetworkCallRoundTripAt60Hz(benchmark::State& state) {
    Pair p;
    if (!p.ok) return state.SkipWithError("no connection on loopback");
    auto& view = *p.client.manager->object().getComponent<engine::NetworkView>();
    constexpr auto kFrame = std::chrono::microseconds(16667);
    for (auto _ : state) {
        const int before = p.client.manager->pongs;
        const auto start = Clock::now();
        p.client.net().rpc(view, "Ping", engine::CallMode::Server);
        // Each side delivers messages once a frame; the frames of the two are not aligned.
        auto nextServer = start + kFrame / 2, nextClient = start + kFrame;
        while (p.client.manager->pongs == before) {
            const auto next = std::min(nextServer, nextClient);
            std::this_thread::sleep_until(next);
            if (next == nextServer) {
                p.server.world->frame(1.0 / 60);
                nextServer += kFrame;
            } else {
                p.client.world->frame(1.0 / 60);
                nextClient += kFrame;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(NetworkCallRoundTripAt60Hz)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void NetworkAvatarStream(benchmark::State& state) {
    Pair p;
    if (!p.ok) return state.SkipWithError("no connection on loopback");
    // Let the connection settle, then count only what the stream sends.
    for (int i = 0; i < 50; ++i) p.pump();
    const auto bytes0 = p.client.net().datagramBytesSent(), datagrams0 = p.client.net().datagramsSent();
    engine::net::StreamWriter fields;
    p.client.avatar->writeStream(fields);
    for (auto _ : state) {
        // One update per iteration: move the avatar, let the stream's send time come round.
        p.client.avatar->position.x += 0.1f;
        p.client.world->frame(1.0 / 120);  // the stream's clock is the world's
        p.server.world->frame(1.0 / 120);
    }
    const double datagrams = static_cast<double>(p.client.net().datagramsSent() - datagrams0);
    const double bytes = static_cast<double>(p.client.net().datagramBytesSent() - bytes0);
    state.counters["field_bytes_per_update"] = static_cast<double>(fields.bytes().size());
    if (datagrams > 0) {
        state.counters["overhead_bytes_per_datagram"] = 28 + bytes / datagrams - static_cast<double>(fields.bytes().size());
        state.counters["datagrams"] = datagrams;
    }
}
BENCHMARK(NetworkAvatarStream)->Iterations(240)->Unit(benchmark::kMillisecond);

}  // namespace
