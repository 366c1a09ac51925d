// The engine's networking over real ENet sockets on 127.0.0.1: a server World and client Worlds
// in one process, stepped together; hostile datagrams from a raw ENet peer.
#include <gtest/gtest.h>
#include <enet/enet.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/engine.h"
#include "engine/net/network.h"
#include "support/test_world.h"
#include "support/log_records.h"

namespace {

using engine::CallMode;
using engine::Network;
using engine::NetworkView;
using engine::PeerHandle;
using engine::ViewId;
using testing_support::TestWorld;

// Hears every network event and every call, and streams a position when its object is its own.
class Echo final : public engine::Behaviour, public engine::NetworkListener, public engine::NetworkStreamed {
public:
    std::string label;
    engine::Vec3 streamed{0, 0, 0};

    void onServerInitialized() override { note("server started"); }
    void onPlayerConnected(PeerHandle p) override { note("connected " + std::to_string(p.id)); }
    void onPlayerDisconnected(PeerHandle p) override { note("disconnected " + std::to_string(p.id)); }
    void onConnectedToServer() override { note("joined"); }
    void onFailedToConnect(const std::string& why) override { note("failed: " + why); }
    void onDisconnectedFromServer(bool lost) override { note(lost ? "lost" : "closed"); }
    void onNetworkInstantiate() override { note("created"); }

    void Ping(int n) { note("ping " + std::to_string(n) + " from " + std::to_string(net().currentSender().id)); }
    void Say(std::string text) { note("say " + text); }
    void Named(PeerHandle who) { note("named " + std::to_string(who.id)); }
    void Kept(int n) { note("kept " + std::to_string(n)); }
    void SayMany(std::string a, std::string b, std::string c, std::string d, std::string e, std::string f) {
        note("say many " + std::to_string((a + b + c + d + e + f).size()));
    }

    int trailingBits = 0;  // written after the position: a payload with more than its fields

    void writeStream(engine::net::StreamWriter& out) override {
        out.writePosition(transform().position());
        for (int i = 0; i < trailingBits; ++i) out.writeBool(true);
    }
    bool readStream(engine::net::StreamReader& in) override { return in.readPosition(incoming_); }
    void applyStream() override { streamed = incoming_; }

    static void describe(engine::Describe<Echo>& d) {
        d.field("label", &Echo::label)
            .method("Ping", &Echo::Ping)
            .method("Say", &Echo::Say)
            .method("Named", &Echo::Named)
            .method("Kept", &Echo::Kept)
            .method("SayMany", &Echo::SayMany);
    }
    static constexpr const char* kType = "Echo";

private:
    engine::Vec3 incoming_{0, 0, 0};
    Network& net() const { return world().part<Network>(); }
    void note(const std::string& s) { world().log().record(label + " " + s); }
};

const engine::Registry& registry() {
    static const engine::Registry r = [] {
        engine::Registry reg;
        engine::registerEngineTypes(reg);
        engine::registerNetworkTypes(reg);
        reg.add<Echo>();
        return reg;
    }();
    return r;
}

std::unique_ptr<TestWorld> makeWorld() {
    testing_support::TestWorldOptions o;
    o.assetDir = KORVANE_NET_TEST_ASSETS;
    o.registry = &registry();
    return std::make_unique<TestWorld>(o);
}

bool logged(TestWorld& w, const std::string& line) { return testing_support::timesLogged(w->log(), line) > 0; }
int timesLogged(TestWorld& w, const std::string& line) { return testing_support::timesLogged(w->log(), line); }

// Steps every world a frame at a time until `done` holds (or 5 s of wall time pass).
bool stepUntil(std::vector<TestWorld*> worlds, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        for (TestWorld* w : worlds) w->frames(1);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
void settle(std::vector<TestWorld*> worlds, int frames = 20) {
    for (int i = 0; i < frames; ++i) {
        for (TestWorld* w : worlds) w->frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Network& net(TestWorld& w) { return w->part<Network>(); }
NetworkView& manager(TestWorld& w) { return *w->findComponent<NetworkView>(); }

// A server and two joined clients; the manager's calls that clients may send.
struct Session {
    std::unique_ptr<TestWorld> server = makeWorld(), a = makeWorld(), b = makeWorld();
    explicit Session(int connections = 8, const std::function<void(Network::Limits&)>& tune = {}) {
        if (tune) tune(net(*server).limits);
        engine::ClientCallRule ping{engine::ClientCallRule::Through::ServerOwned, {CallMode::Server}, -1};
        engine::ClientCallRule say{engine::ClientCallRule::Through::ServerOwned, {CallMode::All, CallMode::Others}, -1};
        engine::ClientCallRule named{engine::ClientCallRule::Through::ServerOwned, {CallMode::Server}, 0};
        net(*server).allowClientCall("Ping", ping);
        net(*server).allowClientCall("Say", say);
        net(*server).allowClientCall("Named", named);
        net(*server).allowClientCall("SayMany", say);
        engine::ClientCallRule kept{engine::ClientCallRule::Through::ServerOwned, {CallMode::Others}, -1, true};
        net(*server).allowClientCall("Kept", kept);
        net(*server).allowClientTemplate("avatar");
        std::string error;
        EXPECT_TRUE(net(*server).initializeServer(connections, 0, &error)) << error;
    }
    void join(TestWorld& c) {
        std::string error;
        ASSERT_TRUE(net(c).connect("127.0.0.1", net(*server).port(), &error)) << error;
        ASSERT_TRUE(stepUntil({server.get(), &c}, [&] { return net(c).isClient(); }));
        settle({server.get(), &c}, 3);  // the joined event reaches the behaviours
    }
    std::vector<TestWorld*> all() { return {server.get(), a.get(), b.get()}; }

    // Waits until everything sent so far on the reliable channel has arrived everywhere: each
    // joined client and the server send a mark to all, and every world must have every mark.
    // What has not arrived by then was never sent (calls to one peer keep their order).
    bool barrier(std::vector<TestWorld*> clients) {
        static int round = 0;
        const std::string mark = "mark " + std::to_string(++round) + " from ";
        std::vector<std::string> marks{mark + "server"};
        net(*server).rpc(manager(*server), "Say", CallMode::Others, {mark + "server"});
        for (TestWorld* c : clients) {
            const std::string m = mark + std::to_string(net(*c).me().id);
            net(*c).rpc(manager(*c), "Say", CallMode::Others, {m});
            marks.push_back(m);
        }
        std::vector<TestWorld*> worlds = clients;
        worlds.push_back(server.get());
        return stepUntil(worlds, [&] {
            for (TestWorld* w : worlds)
                for (const std::string& m : marks) {
                    const bool own = (w == server.get() && m == mark + "server") ||
                                     (w != server.get() && m == mark + std::to_string(net(*w).me().id));
                    if (!own && !logged(*w, "manager say " + m)) return false;
                }
            return true;
        });
    }
};

}  // namespace

TEST(Network, ClientsJoinGetTheirOwnHandlesAndTheServerHearsOfEach) {
    Session s;
    EXPECT_TRUE(stepUntil({s.server.get()}, [&] { return logged(*s.server, "manager server started"); }));
    EXPECT_NE(net(*s.server).port(), 0);
    s.join(*s.a);
    s.join(*s.b);
    EXPECT_EQ(net(*s.a).me().id, 1);
    EXPECT_EQ(net(*s.b).me().id, 2);
    EXPECT_TRUE(logged(*s.a, "manager joined"));
    EXPECT_TRUE(stepUntil(s.all(), [&] { return logged(*s.server, "manager connected 2"); }));
    EXPECT_TRUE(logged(*s.server, "manager connected 1"));
    EXPECT_EQ(net(*s.server).connections().size(), 2u);
}

TEST(Network, CallsReachThePeersTheirModeNames) {
    Session s;
    s.join(*s.a);
    s.join(*s.b);
    std::string error;
    ASSERT_TRUE(net(*s.a).rpc(manager(*s.a), "Ping", CallMode::Server, {std::int32_t{7}}, false, {}, &error)) << error;
    ASSERT_TRUE(net(*s.a).rpc(manager(*s.a), "Say", CallMode::Others, {std::string("hello")}));
    ASSERT_TRUE(net(*s.server).rpc(manager(*s.server), "Say", CallMode::Peer, {std::string("only you")}, false, PeerHandle{2}));
    ASSERT_TRUE(net(*s.b).rpc(manager(*s.b), "Say", CallMode::All, {std::string("everyone")}));
    ASSERT_TRUE(stepUntil(s.all(), [&] { return logged(*s.a, "manager say everyone") && logged(*s.b, "manager say hello"); }));
    ASSERT_TRUE(s.barrier({s.a.get(), s.b.get()}));
    // To the server only, with the caller named as its sender.
    EXPECT_TRUE(logged(*s.server, "manager ping 7 from 1"));
    EXPECT_FALSE(logged(*s.b, "manager ping 7 from 1"));
    // To the others: not back to the sender.
    EXPECT_TRUE(logged(*s.server, "manager say hello"));
    EXPECT_FALSE(logged(*s.a, "manager say hello"));
    // To one peer.
    EXPECT_TRUE(logged(*s.b, "manager say only you"));
    EXPECT_FALSE(logged(*s.a, "manager say only you"));
    EXPECT_FALSE(logged(*s.server, "manager say only you"));
    // To all, the sender included, once each.
    EXPECT_EQ(timesLogged(*s.b, "manager say everyone"), 1);
    EXPECT_EQ(timesLogged(*s.server, "manager say everyone"), 1);
}

TEST(Network, TheServerRefusesWhatAClientMayNotSendAndDropsAPersistentOffender) {
    Session s;
    net(*s.server).limits.refusalsBeforeDisconnect = 3;
    s.join(*s.a);
    s.join(*s.b);
    auto& client = net(*s.a);
    client.rpc(manager(*s.a), "Say", CallMode::Server, {std::string("wrong mode")});   // Say may not go to the server alone
    client.rpc(manager(*s.a), "Named", CallMode::Server, {PeerHandle{2}});             // names another player
    client.rpc(manager(*s.a), "Ping", CallMode::Server, {std::string("not an int")});  // wrong argument type
    client.rpc(manager(*s.a), "Named", CallMode::Server, {PeerHandle{1}});             // its own handle: fine
    ASSERT_TRUE(stepUntil(s.all(), [&] { return logged(*s.server, "manager named 1"); }));
    EXPECT_FALSE(logged(*s.server, "manager named 2"));
    EXPECT_FALSE(logged(*s.server, "manager say wrong mode"));
    EXPECT_EQ(net(*s.server).counters().refused, 3);
    // One more and the peer is gone; the other client stays.
    client.rpc(manager(*s.a), "Unknown", CallMode::Server, {});
    ASSERT_TRUE(stepUntil(s.all(), [&] { return logged(*s.a, "manager closed"); }));
    EXPECT_EQ(net(*s.server).counters().disconnectedForAbuse, 1);
    EXPECT_TRUE(net(*s.b).isClient());
}

TEST(Network, ALateJoinerGetsTheBufferedCreationsAndCallsUntilTheyAreRemoved) {
    Session s;
    s.join(*s.a);
    const engine::Template* crate = (*s.server)->assets().templ("server_only");
    ASSERT_NE(crate, nullptr);
    engine::Object* made = net(*s.server).instantiate(*crate, {1, 2, 3}, engine::kIdentity, 5);
    ASSERT_NE(made, nullptr);
    const ViewId id = made->getComponent<NetworkView>()->viewID;
    net(*s.server).rpc(manager(*s.server), "Say", CallMode::Others, {std::string("kept")}, true);
    net(*s.server).rpc(*made->getComponent<NetworkView>(), "Say", CallMode::Others, {std::string("in group 5")}, true);
    s.join(*s.b);
    ASSERT_TRUE(stepUntil(s.all(), [&] { return logged(*s.b, "crate say in group 5"); }));
    EXPECT_TRUE(logged(*s.b, "manager say kept"));
    EXPECT_TRUE(logged(*s.b, "crate created"));
    ASSERT_NE(net(*s.b).find(id), nullptr);
    EXPECT_EQ(net(*s.b).find(id)->object().transform.position().y, 2);
    // Removing a group's calls keeps its creation for the next joiner.
    net(*s.server).removeRPCsInGroup(5);
    auto c = makeWorld();
    s.join(*c);
    ASSERT_TRUE(s.barrier({c.get()}));
    EXPECT_NE(net(*c).find(id), nullptr);
    EXPECT_TRUE(logged(*c, "manager say kept"));
    EXPECT_FALSE(logged(*c, "crate say in group 5"));
}

TEST(Network, MessagesOfAnOlderSceneAreDroppedAndOfANewerOneHeldUntilItLoads) {
    Session s;
    s.join(*s.a);
    net(*s.server).setLevelPrefix(2);
    const auto received = net(*s.a).counters().received;
    net(*s.server).rpc(manager(*s.server), "Say", CallMode::Others, {std::string("newer scene")});
    ASSERT_TRUE(stepUntil({s.server.get(), s.a.get()}, [&] { return net(*s.a).counters().received > received; }));
    EXPECT_FALSE(logged(*s.a, "manager say newer scene"));  // arrived, held: the client still runs prefix 0
    net(*s.a).setLevelPrefix(2);
    EXPECT_TRUE(logged(*s.a, "manager say newer scene"));
    // Now the server goes back a scene's worth: its message is stale where the client is.
    net(*s.server).setLevelPrefix(1);
    net(*s.server).rpc(manager(*s.server), "Say", CallMode::Others, {std::string("older scene")});
    ASSERT_TRUE(stepUntil({s.server.get(), s.a.get()}, [&] { return net(*s.a).counters().stale >= 1; }));
    EXPECT_FALSE(logged(*s.a, "manager say older scene"));
}

TEST(Network, AnOwnersStreamReachesTheOthersUnlessHiddenFromThem) {
    Session s;
    s.join(*s.a);
    s.join(*s.b);
    const engine::Template* avatar = (*s.a)->assets().templ("avatar");
    engine::Object* mine = net(*s.a).instantiate(*avatar, {0, 0, 0}, engine::kIdentity, 1);
    ASSERT_NE(mine, nullptr);
    const ViewId id = mine->getComponent<NetworkView>()->viewID;
    ASSERT_TRUE(stepUntil(s.all(), [&] { return net(*s.b).find(id) && net(*s.server).find(id); }));
    EXPECT_EQ(net(*s.b).find(id)->owner.id, 1);
    mine->transform.setPosition({4, 0.5f, -7});
    auto streamedOn = [&](TestWorld& w) { return net(w).find(id)->object().getComponent<Echo>()->streamed; };
    ASSERT_TRUE(stepUntil(s.all(), [&] { return glm::length(streamedOn(*s.b) - engine::Vec3{4, 0.5f, -7}) < 0.01f; }));
    EXPECT_LT(glm::length(streamedOn(*s.server) - engine::Vec3{4, 0.5f, -7}), 0.01f);
    // Hidden from client 2: its copy keeps the last value while the server's follows.
    net(*s.server).setScope(id, PeerHandle{2}, false);
    settle(s.all(), 5);
    mine->transform.setPosition({9, 0, 9});
    ASSERT_TRUE(stepUntil(s.all(), [&] { return glm::length(streamedOn(*s.server) - engine::Vec3{9, 0, 9}) < 0.01f; }));
    // The server's own stream on the same sequenced channel, sent after: once client 2 has it,
    // a relayed update of the hidden avatar would have come before it.
    engine::Object* beacon = net(*s.server).instantiate(*avatar, {7, 7, 7}, engine::kIdentity, 1);
    ASSERT_NE(beacon, nullptr);
    const ViewId beaconId = beacon->getComponent<NetworkView>()->viewID;
    ASSERT_TRUE(stepUntil(s.all(), [&] {
        NetworkView* copy = net(*s.b).find(beaconId);
        return copy && glm::length(copy->object().getComponent<Echo>()->streamed - engine::Vec3{7, 7, 7}) < 0.01f;
    }));
    EXPECT_LT(glm::length(streamedOn(*s.b) - engine::Vec3{4, 0.5f, -7}), 0.01f);
    // Destroyed on every peer.
    net(*s.a).destroy(*mine);
    ASSERT_TRUE(stepUntil(s.all(), [&] { return !net(*s.b).find(id) && !net(*s.server).find(id); }));
}

// The server destroys a client's object while the client, not yet told, streams it on: those
// late updates are dropped as stale, never held against the client.
TEST(Network, StreamsOfAnObjectTheServerJustDestroyedAreLateNotRefused) {
    Session s;
    s.join(*s.a);
    const engine::Template* avatar = (*s.a)->assets().templ("avatar");
    engine::Object* mine = net(*s.a).instantiate(*avatar, {0, 0, 0}, engine::kIdentity, 1);
    ASSERT_NE(mine, nullptr);
    const ViewId id = mine->getComponent<NetworkView>()->viewID;
    ASSERT_TRUE(stepUntil(s.all(), [&] { return net(*s.server).find(id) != nullptr; }));
    // The client's sends wait a second, so it streams on well after the server's destroy.
    net(*s.a).sendDelay = [] { return 1.0; };
    const auto refused = net(*s.server).counters().refused, stale = net(*s.server).counters().stale;
    net(*s.server).destroy(net(*s.server).find(id)->object());
    for (int i = 0; i < 120; ++i) {
        if (auto* v = net(*s.a).find(id)) v->object().transform.translate({0.1f, 0, 0});
        settle(s.all(), 1);
    }
    net(*s.a).sendDelay = nullptr;
    settle(s.all(), 20);
    EXPECT_EQ(net(*s.server).counters().refused, refused);
    EXPECT_GT(net(*s.server).counters().stale, stale);
    EXPECT_FALSE(net(*s.a).find(id));
    EXPECT_EQ(net(*s.server).connections().size(), 1u);
}

TEST(Network, AStreamUpdateWithBytesLeftOverChangesNothing) {
    Session s;
    s.join(*s.a);
    const engine::Template* avatar = (*s.a)->assets().templ("avatar");
    engine::Object* mine = net(*s.a).instantiate(*avatar, {1, 2, 3}, engine::kIdentity, 1);
    ASSERT_NE(mine, nullptr);
    const ViewId id = mine->getComponent<NetworkView>()->viewID;
    auto onServer = [&] { return net(*s.server).find(id)->object().getComponent<Echo>()->streamed; };
    ASSERT_TRUE(stepUntil({s.server.get(), s.a.get()}, [&] {
        return net(*s.server).find(id) && glm::length(onServer() - engine::Vec3{1, 2, 3}) < 0.01f;
    }));
    // The position decodes, then a byte and more is left: the whole update is refused.
    mine->getComponent<Echo>()->trailingBits = 12;
    mine->transform.setPosition({50, 60, 70});
    const auto refused = net(*s.server).counters().refused;
    ASSERT_TRUE(stepUntil({s.server.get(), s.a.get()}, [&] { return net(*s.server).counters().refused > refused; }));
    EXPECT_LT(glm::length(onServer() - engine::Vec3{1, 2, 3}), 0.01f);
}

TEST(Network, AFullServerTurnsANewClientAwayWithTheReason) {
    Session s(1);
    s.join(*s.a);
    std::string error;
    ASSERT_TRUE(net(*s.b).connect("127.0.0.1", net(*s.server).port(), &error)) << error;
    ASSERT_TRUE(stepUntil(s.all(), [&] { return logged(*s.b, "manager failed: the server is full"); }));
    EXPECT_FALSE(net(*s.b).isClient());
}

TEST(Network, AClosedConnectionIsToldApartFromALostOne) {
    Session s;
    s.join(*s.a);
    s.join(*s.b);
    net(*s.server).closeConnection(PeerHandle{1}, true);
    ASSERT_TRUE(stepUntil(s.all(), [&] { return logged(*s.a, "manager closed"); }));
    ASSERT_TRUE(stepUntil(s.all(), [&] { return logged(*s.server, "manager disconnected 1"); }));
    // The server vanishing without a word: the client notices once the line stays silent.
    net(*s.b).limits.timeoutMilliseconds = 300;
    s.server.reset();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!logged(*s.b, "manager lost") && std::chrono::steady_clock::now() < until) {
        s.b->frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(logged(*s.b, "manager lost"));
}

// A server that shuts down in the frame it sent its last calls (a co-operative server passing
// the mission on the kill that ends it) still delivers them: each client has every one before it
// hears the server has closed, and the server's port is free at once for the next game.
TEST(Network, AServerShuttingDownDeliversWhatItSentBeforeItsGoodbye) {
    Session s;
    s.join(*s.a);
    s.join(*s.b);
    const int port = net(*s.server).port();
    for (int i = 0; i < 40; ++i) net(*s.server).rpc(manager(*s.server), "Say", CallMode::Others, {"last " + std::to_string(i)});
    net(*s.server).disconnect();
    EXPECT_FALSE(net(*s.server).active());
    ASSERT_TRUE(stepUntil(s.all(), [&] { return logged(*s.a, "manager closed") && logged(*s.b, "manager closed"); }));
    for (TestWorld* c : {s.a.get(), s.b.get()})
        for (int i = 0; i < 40; ++i) EXPECT_EQ(timesLogged(*c, "manager say last " + std::to_string(i)), 1) << i;
    std::string error;
    EXPECT_TRUE(net(*s.server).initializeServer(8, port, &error)) << error;
}

namespace {
// A bare ENet peer that sends whatever bytes it is given: a hostile or broken client.
struct RawPeer {
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetPeer* peer = nullptr;
    explicit RawPeer(int port) {
        ENetAddress a{};
        enet_address_set_host(&a, "127.0.0.1");
        a.port = static_cast<enet_uint16>(port);
        peer = enet_host_connect(host, &a, 2, 0);
    }
    ~RawPeer() { enet_host_destroy(host); }
    void pump() {
        ENetEvent e;
        while (enet_host_service(host, &e, 0) > 0)
            if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    }
    bool connected() const { return peer->state == ENET_PEER_STATE_CONNECTED; }
    // Bytes straight onto the wire from this peer's socket, under its connection's header.
    void sendRaw(const std::vector<std::uint8_t>& bytes) {
        ENetBuffer b{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
        enet_socket_send(host->socket, &peer->address, &b, 1);
    }
    std::uint16_t headerPeerField() const {
        return static_cast<std::uint16_t>(peer->outgoingPeerID | (peer->outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT));
    }
    void send(const std::vector<std::uint8_t>& bytes, std::uint8_t channel = 0) {
        enet_peer_send(peer, channel, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
    }
};
}  // namespace

TEST(Network, HostileDatagramsAreDroppedAndCountedWithoutHarm) {
    Session s;
    net(*s.server).limits.refusalsBeforeDisconnect = 100;
    s.join(*s.a);
    const engine::Template* avatar = (*s.a)->assets().templ("avatar");
    engine::Object* mine = net(*s.a).instantiate(*avatar, {0, 0, 0}, engine::kIdentity, 1);
    const ViewId id = mine->getComponent<NetworkView>()->viewID;
    ASSERT_TRUE(stepUntil(s.all(), [&] { return net(*s.server).find(id) != nullptr; }));

    RawPeer raw(net(*s.server).port());
    ASSERT_TRUE(stepUntil({s.server.get()}, [&] { raw.pump(); return raw.connected(); }));
    using namespace engine::net;
    CallMessage spoofed;  // a call naming client 1 as the caller
    spoofed.view = ViewId{1};
    spoofed.method = "Named";
    spoofed.mode = CallMode::Server;
    spoofed.args = {PeerHandle{1}};
    StreamWriter w;
    w.writePosition({66, 66, 66});
    StreamMessage foreign{id, 0, 99, w.bytes()};  // a stream for client 1's avatar
    CreateMessage forged{ViewId{(1u << 20) | 5}, PeerHandle{1}, 0, 0, "avatar", {}, engine::kIdentity};
    const std::vector<std::vector<std::uint8_t>> hostile = {
        {0xde, 0xad, 0xbe, 0xef},              // garbage
        {kWireVersion},                        // truncated
        encode(spoofed),
        encode(foreign),
        encode(forged),                        // an object in another player's name
        encode(WelcomeMessage{PeerHandle{0}}), // a server's message
        std::vector<std::uint8_t>(3000, 0x41), // long garbage
    };
    for (const auto& bytes : hostile) raw.send(bytes);
    ASSERT_TRUE(stepUntil({s.server.get(), s.a.get()}, [&] {
        raw.pump();
        return net(*s.server).counters().undecodable + net(*s.server).counters().refused >= static_cast<int>(hostile.size());
    }));
    EXPECT_GE(net(*s.server).counters().undecodable, 3);
    EXPECT_FALSE(logged(*s.server, "manager named 1"));
    EXPECT_NE(net(*s.server).find(id)->object().getComponent<Echo>()->streamed.x, 66);
    EXPECT_EQ(net(*s.server).find(ViewId{(1u << 20) | 5}), nullptr);
    EXPECT_TRUE(net(*s.a).isClient());  // the honest client is untouched
}

TEST(Network, AFloodOfConnectionAttemptsFromOneAddressIsScreenedBeforeItTakesSlots) {
    Session s(64);
    // Changed on the running host: the screen is the only thing that stops the rest (ENet
    // would take twelve peers from one address now).
    net(*s.server).limits.connectAttemptsPerAddressPerSecond = 2;
    net(*s.server).limits.peersPerAddress = 64;
    std::vector<std::unique_ptr<RawPeer>> flood;
    for (int i = 0; i < 12; ++i) flood.push_back(std::make_unique<RawPeer>(net(*s.server).port()));
    settle({s.server.get()}, 30);
    for (auto& r : flood) r->pump();
    settle({s.server.get()}, 30);
    EXPECT_GE(net(*s.server).counters().screened, 10);
    EXPECT_LE(net(*s.server).connections().size(), 2u);
}

namespace {
// A command byte that asks for an acknowledgement.
std::uint8_t acknowledged(int command) { return static_cast<std::uint8_t>(command | int{ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE}); }
constexpr std::uint32_t kSentTimeFlag = ENET_PROTOCOL_HEADER_FLAG_SENT_TIME;

void put16(std::vector<std::uint8_t>& d, std::uint32_t v) {
    d.push_back(static_cast<std::uint8_t>(v >> 8));
    d.push_back(static_cast<std::uint8_t>(v));
}
void put32(std::vector<std::uint8_t>& d, std::uint32_t v) {
    put16(d, v >> 16);
    put16(d, v & 0xffff);
}

// A plain UDP socket on a loopback address of its own choosing (all of 127/8 is this machine):
// datagrams no ENet peer would send, from as many senders as a test wants.
struct RawUdp {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    RawUdp(int port, const std::string& from = "127.0.0.1") {
        sockaddr_in self{};
        self.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &self.sin_addr);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self), 0) << from;
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    }
    ~RawUdp() { close(fd); }
    RawUdp(const RawUdp&) = delete;
    RawUdp& operator=(const RawUdp&) = delete;
    void send(const std::vector<std::uint8_t>& d) const {
        EXPECT_EQ(sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(d.size()));
    }
    bool answered() const {
        std::uint8_t buffer[2048];
        return recv(fd, buffer, sizeof buffer, 0) > 0;
    }
};

// An ENet CONNECT as a client's first datagram carries it, from a sender that never goes on.
std::vector<std::uint8_t> connectDatagram(std::uint32_t connectId) {
    std::vector<std::uint8_t> d;
    put16(d, std::uint32_t{ENET_PROTOCOL_MAXIMUM_PEER_ID} | kSentTimeFlag);
    put16(d, 1000);  // sent time
    d.push_back(acknowledged(ENET_PROTOCOL_COMMAND_CONNECT));
    d.push_back(0xff);
    put16(d, 1);
    put16(d, 0);       // the sender's peer id
    d.push_back(0xff);  // sessions: any
    d.push_back(0xff);
    for (std::uint32_t v : {1392u, 32768u, 2u, 0u, 0u, 5000u, 2u, 2u, connectId, 0u}) put32(d, v);
    return d;
}

std::string loopback(int n) { return "127.0." + std::to_string(n / 250) + "." + std::to_string(2 + n % 250); }

void frameFor(TestWorld& w, std::chrono::milliseconds how) {
    const auto until = std::chrono::steady_clock::now() + how;
    while (std::chrono::steady_clock::now() < until) {
        w.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
}  // namespace

TEST(Network, ADisconnectThatCanNeverBeAcknowledgedLeavesNoGhostHoldingASlot) {
    Session s(2, [](Network::Limits& l) { l.timeoutMilliseconds = 300; });
    for (int i = 0; i < 2; ++i) {
        RawPeer ghost(net(*s.server).port());
        ASSERT_TRUE(stepUntil({s.server.get()}, [&] { ghost.pump(); return ghost.connected(); }));
        // DISCONNECT asking for an acknowledgement, in a datagram with no sent time to send one
        // for; then the sender goes silent.
        std::vector<std::uint8_t> d;
        put16(d, ghost.headerPeerField());
        d.push_back(acknowledged(ENET_PROTOCOL_COMMAND_DISCONNECT));
        d.push_back(0xff);
        put16(d, static_cast<std::uint32_t>(ghost.peer->outgoingReliableSequenceNumber + 1));
        put32(d, 0);
        ghost.sendRaw(d);
        settle({s.server.get()}, 3);
    }
    // Both are seen gone, and the two places are free for players.
    ASSERT_TRUE(stepUntil({s.server.get()}, [&] {
        return logged(*s.server, "manager disconnected 1") && logged(*s.server, "manager disconnected 2");
    }));
    EXPECT_EQ(net(*s.server).counters().malformedDatagrams, 2);
    s.join(*s.a);
    s.join(*s.b);
    EXPECT_EQ(net(*s.server).connections().size(), 2u);
}

TEST(Network, HalfOpenAttemptsHoldNoPlayersPlaceAndAreResetAfterAShortDeadline) {
    // Spoofed CONNECTs that never go on, from three addresses, at a server for one player.
    auto spoof = [](Session& s, int senders) {
        for (int i = 0; i < senders; ++i) RawUdp(net(*s.server).port(), loopback(i)).send(connectDatagram(100 + i));
        settle({s.server.get()}, 3);
    };
    {
        // The handshakes in flight have slots of their own: a player still gets in.
        Session s(1);
        spoof(s, 3);
        s.join(*s.a);
        EXPECT_TRUE(net(*s.a).isClient());
    }
    {
        // With no room beside the players' places, a new handshake takes the oldest unanswered one's.
        Session s(1, [](Network::Limits& l) { l.handshakeSlots = 0; });
        spoof(s, 2);
        s.join(*s.a);
        EXPECT_TRUE(net(*s.a).isClient());
    }
    {
        // And the deadline frees them.
        Session s(1, [](Network::Limits& l) {
            l.handshakeSlots = 0;
            l.handshakeMilliseconds = 300;
        });
        spoof(s, 2);
        ASSERT_TRUE(stepUntil({s.server.get()}, [&] { return net(*s.server).counters().stuckPeersReset >= 2; }));
        s.join(*s.a);
        EXPECT_TRUE(net(*s.a).isClient());
    }
}

TEST(Network, FragmentsClaimingMoreThanOurLargestPacketAreDroppedUnreadWhileRealOnesPass) {
    Session s;
    s.join(*s.a);
    RawPeer raw(net(*s.server).port());
    ASSERT_TRUE(stepUntil({s.server.get()}, [&] { raw.pump(); return raw.connected(); }));
    // Each claims 1,048,576 fragments of a 1-byte packet, under a new start number.
    constexpr int kStarts = 50;
    const std::uint16_t next = raw.peer->channels[0].outgoingReliableSequenceNumber;
    for (int i = 0; i < kStarts; ++i) {
        std::vector<std::uint8_t> d;
        put16(d, raw.headerPeerField() | kSentTimeFlag);
        put16(d, 2000);
        const auto sequence = static_cast<std::uint32_t>(next + 2 + i);
        d.push_back(acknowledged(ENET_PROTOCOL_COMMAND_SEND_FRAGMENT));
        d.push_back(0);
        put16(d, sequence);
        put16(d, sequence);  // start sequence number
        put16(d, 1);         // bytes in this fragment
        for (std::uint32_t v : {1u << 20, 0u, 1u, 0u}) put32(d, v);  // count, number, total, offset
        d.push_back(0x42);
        raw.sendRaw(d);
    }
    ASSERT_TRUE(stepUntil({s.server.get(), s.a.get()}, [&] {
        raw.pump();
        return net(*s.server).counters().malformedDatagrams >= kStarts;
    }));
    // A call too long for one datagram travels in fragments as before.
    const std::string part(250, 'x');
    net(*s.a).rpc(manager(*s.a), "SayMany", CallMode::Others, {part, part, part, part, part, part});
    EXPECT_TRUE(stepUntil({s.server.get(), s.a.get()}, [&] { return logged(*s.server, "manager say many 1500"); }));
    EXPECT_TRUE(net(*s.a).isClient());
}

TEST(Network, OneServiceReadsPastDatagramsItCannotReadAndPastAFloodToThePlayers) {
    struct Case {
        const char* what;
        int count;
        std::vector<std::uint8_t> datagram;
    };
    const Case cases[] = {
        {"longer than ENet's buffer", 3, std::vector<std::uint8_t>(5000, 0x41)},
        {"garbage, four passes of ENet's worth", 1000, {0x0f, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    Session s;
    s.join(*s.a);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawUdp raw(net(*s.server).port());
        for (int i = 0; i < c.count; ++i) raw.send(c.datagram);
        net(*s.a).rpc(manager(*s.a), "Ping", CallMode::Server, {std::int32_t{++n}});
        net(*s.a).flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // all of it queued at the server's socket
        s.server->frames(1);
        EXPECT_TRUE(logged(*s.server, "manager ping " + std::to_string(n) + " from 1"));
    }
    EXPECT_EQ(net(*s.server).counters().failedReads, 3);
    EXPECT_GE(net(*s.server).counters().malformedDatagrams, 1000);
}

TEST(Network, ACallTheServerRefusesIsNeitherKeptNorPassedOn) {
    Session s;
    s.join(*s.a);
    s.join(*s.b);
    // An allowed call to the others, with an argument of the wrong type, asking to be kept.
    net(*s.a).rpc(manager(*s.a), "Say", CallMode::Others, {std::int32_t{5}}, true);
    ASSERT_TRUE(s.barrier({s.a.get(), s.b.get()}));
    EXPECT_EQ(net(*s.server).counters().refused, 1);
    EXPECT_EQ(net(*s.b).counters().refused, 0);  // it never reached the other client
    EXPECT_EQ(net(*s.server).bufferedCount(), 0u);
}

TEST(Network, AClientsCallIsKeptForLateJoinersOnlyWhereTheRulesSayAndOnlyUpToItsShare) {
    Session s;
    s.join(*s.a);
    const std::size_t share = net(*s.server).limits.bufferedPerPeer;
    net(*s.a).rpc(manager(*s.a), "Say", CallMode::Others, {std::string("asks to be kept")}, true);  // Say is never kept
    for (std::size_t i = 0; i < share + 3; ++i)
        net(*s.a).rpc(manager(*s.a), "Kept", CallMode::Others, {static_cast<std::int32_t>(i)}, true);
    ASSERT_TRUE(stepUntil({s.server.get(), s.a.get()}, [&] { return net(*s.server).counters().refused >= 3; }));
    EXPECT_EQ(net(*s.server).bufferedCount(), share);
    s.join(*s.b);
    ASSERT_TRUE(s.barrier({s.b.get()}));
    EXPECT_FALSE(logged(*s.b, "manager say asks to be kept"));
    EXPECT_TRUE(logged(*s.b, "manager kept " + std::to_string(share - 1)));
    EXPECT_FALSE(logged(*s.b, "manager kept " + std::to_string(share)));
}

TEST(Network, ConnectionAttemptsAreCountedForABoundedNumberOfAddressesAndForgottenSoon) {
    Session s(8, [](Network::Limits& l) { l.screenedAddresses = 4; });
    for (int i = 0; i < 6; ++i) RawUdp(net(*s.server).port(), loopback(i)).send(connectDatagram(200 + i));
    settle({s.server.get()}, 3);
    EXPECT_EQ(net(*s.server).counters().screened, 2);
    // Quiet addresses are forgotten: a new sender is answered again within a few seconds.
    bool answered = false;
    for (int i = 0; i < 60 && !answered; ++i) {
        RawUdp fresh(net(*s.server).port(), loopback(100 + i));
        fresh.send(connectDatagram(300 + i));
        frameFor(*s.server, std::chrono::milliseconds(100));
        answered = fresh.answered();
    }
    EXPECT_TRUE(answered);
}

TEST(Network, AClientCallingFasterThanItsRateIsRefusedAndThenDisconnected) {
    Session s(8, [](Network::Limits& l) { l.callsPerPeerPerSecond = 50; });
    s.join(*s.a);
    s.join(*s.b);
    for (int i = 0; i < 200; ++i) net(*s.a).rpc(manager(*s.a), "Say", CallMode::Others, {std::string("spam")});
    ASSERT_TRUE(stepUntil(s.all(), [&] { return logged(*s.a, "manager closed"); }));
    EXPECT_EQ(net(*s.server).counters().disconnectedForAbuse, 1);
    // The burst (twice the rate) went through; the rest was never passed on.
    ASSERT_TRUE(s.barrier({s.b.get()}));
    const int relayed = timesLogged(*s.b, "manager say spam");
    EXPECT_GE(relayed, 100);
    EXPECT_LE(relayed, 110);
    EXPECT_TRUE(net(*s.b).isClient());
}

TEST(Network, AClientBoundToItsOwnLoopbackAddressIsSeenFromIt) {
    Session s;
    net(*s.a).localAddress = "127.0.0.7";
    net(*s.b).localAddress = "127.0.0.8";
    s.join(*s.a);
    s.join(*s.b);
    EXPECT_EQ(net(*s.server).addressOf(net(*s.a).me()), "127.0.0.7");
    EXPECT_EQ(net(*s.server).addressOf(net(*s.b).me()), "127.0.0.8");

    // An address that is not one is refused before anything is opened.
    auto c = makeWorld();
    net(*c).localAddress = "127.0.0.300";
    std::string error;
    EXPECT_FALSE(net(*c).connect("127.0.0.1", net(*s.server).port(), &error));
    EXPECT_EQ(error, "not a local address: 127.0.0.300");
    EXPECT_FALSE(net(*c).active());
}

// A laggy link: every message waits its delay in the sender's game time, and none overtakes
// an earlier one, so a short delay after a long one arrives with it, bunched.
TEST(Network, DelayedSendsArriveLateButInTheirOrder) {
    Session s;
    s.join(*s.a);
    const std::vector<double> delays{0.5, 0.0, 0.2, 0.0};
    size_t next = 0;
    net(*s.a).sendDelay = [&] { return delays[next++ % delays.size()]; };
    for (int i = 1; i <= 4; ++i) net(*s.a).rpc(manager(*s.a), "Say", CallMode::Others, {"lagged " + std::to_string(i)});
    const double sent = (*s.a)->time().unscaledTimeExact();
    ASSERT_TRUE(stepUntil({s.server.get(), s.a.get()}, [&] { return logged(*s.server, "manager say lagged 1"); }));
    EXPECT_GE((*s.a)->time().unscaledTimeExact() - sent, 0.5);
    ASSERT_TRUE(stepUntil({s.server.get(), s.a.get()}, [&] { return logged(*s.server, "manager say lagged 4"); }));
    std::vector<std::string> order;
    for (const std::string& r : (*s.server)->log().records())
        if (r.rfind("manager say lagged ", 0) == 0) order.push_back(r.substr(19));
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "4"}));
}

// The server relays streams at its relay ticks: to each client one datagram a tick, holding
// each identity's newest update only, however often the owners send.
TEST(Network, RelayedStreamsReachAClientInOneDatagramATickWithEachIdentitysNewestUpdate) {
    Session s;
    net(*s.server).streamRelayRate = 5;
    s.join(*s.a);
    s.join(*s.b);
    const engine::Template* avatar = (*s.a)->assets().templ("avatar");
    engine::Object* mine = net(*s.a).instantiate(*avatar, {1, 0, 0}, engine::kIdentity, 1);
    engine::Object* servers = net(*s.server).instantiate(*avatar, {2, 0, 0}, engine::kIdentity, 1);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(servers, nullptr);
    mine->getComponent<NetworkView>()->sendRate = 30;
    const ViewId id = mine->getComponent<NetworkView>()->viewID;
    ASSERT_TRUE(stepUntil(s.all(), [&] { return net(*s.b).find(id) != nullptr; }));
    settle(s.all(), 30);
    const auto before = net(*s.b).counters();
    for (int frame = 0; frame < 120; ++frame) {  // two seconds: 60 updates of client 1's avatar
        mine->transform.setPosition({static_cast<float>(frame), 0, 0});
        settle(s.all(), 1);
    }
    settle(s.all(), 20);
    const auto after = net(*s.b).counters();
    const auto datagrams = after.streamDatagramsReceived - before.streamDatagramsReceived;
    const auto updates = after.streamsReceived - before.streamsReceived;
    EXPECT_GE(datagrams, 8);
    EXPECT_LE(datagrams, 14);  // 5 a second over 2.3 s, and one for the edge
    // Three identities stream (the scene's manager and the server's avatar too): each at most
    // once a batch, and most batches carry all three.
    EXPECT_LE(updates, 3 * datagrams);
    EXPECT_GE(updates, 2 * datagrams + datagrams / 2);
    // The newest position arrived.
    EXPECT_LT(glm::length(net(*s.b).find(id)->object().getComponent<Echo>()->streamed - engine::Vec3{119, 0, 0}), 0.01f);
}
