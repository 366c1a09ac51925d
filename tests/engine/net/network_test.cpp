// The engine's networking over real ENet sockets on 127.0.0.1: a server World and client Worlds
// in one process, stepped together; hostile datagrams from a raw ENet peer.
#include <gtest/gtest.h>
#include <enet/enet.h>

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

    void writeStream(engine::net::StreamWriter& out) override { out.writePosition(transform().position()); }
    bool readStream(engine::net::StreamReader& in) override { return in.readPosition(streamed); }

    static void describe(engine::Describe<Echo>& d) {
        d.field("label", &Echo::label).method("Ping", &Echo::Ping).method("Say", &Echo::Say).method("Named", &Echo::Named);
    }
    static constexpr const char* kType = "Echo";

private:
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
    Session(int connections = 8) {
        engine::ClientCallRule ping{engine::ClientCallRule::Through::ServerOwned, {CallMode::Server}, -1};
        engine::ClientCallRule say{engine::ClientCallRule::Through::ServerOwned, {CallMode::All, CallMode::Others}, -1};
        engine::ClientCallRule named{engine::ClientCallRule::Through::ServerOwned, {CallMode::Server}, 0};
        net(*server).allowClientCall("Ping", ping);
        net(*server).allowClientCall("Say", say);
        net(*server).allowClientCall("Named", named);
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
    settle(s.all());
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
    settle({s.server.get(), c.get()});
    EXPECT_NE(net(*c).find(id), nullptr);
    EXPECT_TRUE(logged(*c, "manager say kept"));
    EXPECT_FALSE(logged(*c, "crate say in group 5"));
}

TEST(Network, MessagesOfAnOlderSceneAreDroppedAndOfANewerOneHeldUntilItLoads) {
    Session s;
    s.join(*s.a);
    net(*s.server).setLevelPrefix(2);
    net(*s.server).rpc(manager(*s.server), "Say", CallMode::Others, {std::string("newer scene")});
    settle({s.server.get(), s.a.get()});
    EXPECT_FALSE(logged(*s.a, "manager say newer scene"));  // the client still runs prefix 0
    net(*s.a).setLevelPrefix(2);
    EXPECT_TRUE(logged(*s.a, "manager say newer scene"));
    // Now the server goes back a scene's worth: its message is stale where the client is.
    net(*s.server).setLevelPrefix(1);
    net(*s.server).rpc(manager(*s.server), "Say", CallMode::Others, {std::string("older scene")});
    settle({s.server.get(), s.a.get()});
    EXPECT_FALSE(logged(*s.a, "manager say older scene"));
    EXPECT_GE(net(*s.a).counters().stale, 1);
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
    settle(s.all());
    EXPECT_LT(glm::length(streamedOn(*s.b) - engine::Vec3{4, 0.5f, -7}), 0.01f);
    // Destroyed on every peer.
    net(*s.a).destroy(*mine);
    ASSERT_TRUE(stepUntil(s.all(), [&] { return !net(*s.b).find(id) && !net(*s.server).find(id); }));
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
    net(*s.server).limits.connectAttemptsPerAddressPerSecond = 4;
    std::vector<std::unique_ptr<RawPeer>> flood;
    for (int i = 0; i < 12; ++i) flood.push_back(std::make_unique<RawPeer>(net(*s.server).port()));
    settle({s.server.get()}, 30);
    for (auto& r : flood) r->pump();
    settle({s.server.get()}, 30);
    EXPECT_GT(net(*s.server).counters().screened, 0);
    EXPECT_LE(net(*s.server).connections().size(), 4u);
}
