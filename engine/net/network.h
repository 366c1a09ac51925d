#pragma once
// The engine's high-level networking on ENet, client-server: clients talk only to the server,
// which relays. One `Network` part per World; a test can run a server World and several
// client Worlds in one process over real sockets on 127.0.0.1.
//
// - Hosting and joining: initializeServer(connections, port), connect(address, port),
//   disconnect(), closeConnection(peer, notify), a limit on new connections. Network events
//   reach behaviours that implement NetworkListener, between frames on the main thread.
// - Identities: a `NetworkView` component carries a view id (the same on every peer), its
//   owner's peer handle and a group. instantiate() creates a template object on every peer
//   (kept by the server and replayed to late joiners); destroy() removes one everywhere.
// - Remote calls by method name (the reflection's methods) through an identity, to the
//   server, to all, to the others or to one peer; buffered calls are kept and replayed to late
//   joiners until removed by peer, group or identity.
// - Level prefixes: a message sent under an older prefix than the receiver's is dropped, one
//   under a newer prefix is held until the receiver has loaded that scene.
// - State streams: each owner's NetworkStreamed behaviours write their fields at sendRate;
//   every other peer reads them, newest update first wins; per-peer visibility limits streams.
//
// A server accepts from a client only what the game allows (allowClientCall and
// allowClientTemplate): a call on the identity kind and in the modes its rule names, naming
// only the caller's own handle where the rule says so; a stream only from the owner of its
// identity. Anything else is refused and counted, and past `limits.refusalsBeforeDisconnect`
// the peer is disconnected. Messages that do not decode are dropped and counted the same way.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/net/wire.h"

struct _ENetEvent;  // ENet's, met only inside engine/net

namespace engine {

using net::CallMode;
using net::PeerHandle;
using net::ViewId;

inline constexpr PeerHandle kServerPeer{0};

// Network events, for behaviours that implement it (as well as Behaviour).
class NetworkListener {
public:
    virtual ~NetworkListener() = default;
    virtual void onServerInitialized() {}
    virtual void onPlayerConnected(PeerHandle /*peer*/) {}
    virtual void onPlayerDisconnected(PeerHandle /*peer*/) {}
    virtual void onConnectedToServer() {}
    virtual void onFailedToConnect(const std::string& /*reason*/) {}
    // lost: the connection broke; otherwise the server closed it or we left.
    virtual void onDisconnectedFromServer(bool /*lost*/) {}
    // On an object created over the network, before its start.
    virtual void onNetworkInstantiate() {}
};

// A behaviour whose fields travel in its identity's state stream. An update is read in two
// steps so that a payload that turns out bad halfway changes nothing: readStream decodes into
// values the behaviour keeps aside, and applyStream, called only when the whole payload was
// read with nothing left over, moves them into the live fields.
class NetworkStreamed {
public:
    virtual ~NetworkStreamed() = default;
    virtual void writeStream(net::StreamWriter& out) = 0;
    // False when the payload does not hold this behaviour's fields (the update is dropped).
    virtual bool readStream(net::StreamReader& in) = 0;
    virtual void applyStream() = 0;
    // False while the owner has nothing to tell (a bot not yet released): no update is sent.
    virtual bool streaming() const { return true; }
};

class NetworkView final : public Behaviour {
public:
    ViewId viewID;  // a scene object's is set in its scene (1 .. 999); created ones get theirs
    PeerHandle owner = kServerPeer;
    int group = 0;
    float sendRate = 15;  // stream updates per second

    bool isMine() const;
    int viewId() const { return static_cast<int>(viewID.id); }
    int ownerId() const { return owner.id; }

    void onEnable() override;
    void onDestroy() override;

    static void describe(Describe<NetworkView>& d);
    static constexpr const char* kType = "NetworkView";

private:
    friend class Network;
    std::uint16_t lastSequence_ = 0;   // newest stream update applied (or sent, by the owner)
    bool streamed_ = false;            // any update applied yet
    double nextSend_ = 0;
};

// What a client may send through which identity.
struct ClientCallRule {
    enum class Through { ServerOwned, OwnIdentity, OtherPlayers };
    Through through = Through::ServerOwned;
    std::vector<CallMode> modes{CallMode::Server};
    int callerHandleArgument = -1;  // index of an argument that must be the caller's own handle
    bool buffered = false;          // the server may keep it for late joiners when the client asks
    // A call to others that the server runs only itself: the game passes it on once it believes
    // it (a script event a player claims), so a refused one reaches nobody.
    bool gameRelays = false;
};

class Network final : public WorldPart {
public:
    explicit Network(World& world);
    ~Network() override;
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // Read again at every service, so a change takes effect on a running host.
    struct Limits {
        std::size_t maximumPacketSize = net::kMaxMessageBytes;
        std::size_t maximumWaitingData = 64 * 1024;
        std::size_t peersPerAddress = 4;
        int connectAttemptsPerAddressPerSecond = 4;
        std::size_t screenedAddresses = 65536;  // addresses whose attempts are counted at once
        int refusalsBeforeDisconnect = 16;
        std::size_t heldMessages = 1024;        // for a newer scene
        std::size_t bufferedPerPeer = 64;       // calls and creations kept for late joiners
        int callsPerPeerPerSecond = 200;        // a client's calls; twice that in a burst
        int timeoutMilliseconds = 5000;         // a silent connection counts as lost after this
        // A peer still shaking hands (or half gone) after this is reset and its slot freed.
        int handshakeMilliseconds = 2000;
        // Slots beyond the connection limit, for handshakes in flight, so that half-open
        // attempts cannot take the places of players.
        int handshakeSlots = 32;
        // Datagrams read in one service at most; a flood beyond waits for the next frame.
        int datagramsPerService = 50000;
        int receiveBufferBytes = 4 << 20;       // the kernel caps it at net.core.rmem_max
        int logLinesPerAddress = 10;            // a peer's address: lines per logWindowSeconds
        int logWindowSeconds = 10;
    };
    Limits limits;

    // A client's own address, bound before it connects ("127.0.0.5"); empty: any. A server
    // lets only a few peers in per address, so many clients on one machine each take one.
    std::string localAddress;
    // Seconds each outgoing message waits before it leaves (null: none), for runs that play
    // over a laggy link. Messages keep their order: one never overtakes an earlier one.
    std::function<double()> sendDelay;
    // A server relays streams to each client this many times a second, everything of one tick
    // in one datagram and only each identity's newest update; 0 relays each update at once.
    float streamRelayRate = 15;

    // ---- hosting and joining ----
    bool initializeServer(int connections, int port, std::string* error = nullptr);
    int port() const;  // the bound port (also when 0 was asked for)
    bool connect(const std::string& address, int port, std::string* error = nullptr);
    void disconnect();  // the server shuts down; a client leaves
    // A server that has shut down goes on delivering what it sent before, in later frames, until
    // its clients have it (2 s at most); a program about to end waits for that here, for at most
    // `wallSeconds`.
    void finishClosing(double wallSeconds);
    void closeConnection(PeerHandle peer, bool notify);
    void setMaxConnections(int n) { maxConnections_ = n; }  // new ones beyond are refused
    int maxConnections() const { return maxConnections_; }
    bool isServer() const { return role_ == Role::Server; }
    bool isClient() const { return role_ == Role::Client && me_.id > 0; }
    // A client's address as text ("127.0.0.1"), also for a while after it left; empty if unknown.
    std::string addressOf(PeerHandle peer) const;
    // A diagnostic line about a client, at most limits.logLinesPerAddress per window from one
    // address; what was held back is counted in one line when the window closes.
    void logAbout(PeerHandle peer, const std::string& line);
    bool active() const { return role_ != Role::None; }
    PeerHandle me() const { return me_; }
    std::vector<PeerHandle> connections() const;  // server: the clients; client: the server

    // ---- identities ----
    Object* instantiate(const Template& t, Vec3 position, Quat rotation, int group, std::string* error = nullptr);
    void destroy(Object& o);
    void destroyPlayerObjects(PeerHandle peer);
    NetworkView* find(ViewId id) const;
    // Takes an identity made in code (not loaded, not created over the network) into the
    // network under the id and owner it was given; every peer must do the same.
    void track(NetworkView& view) { registerView(view); }

    // ---- remote calls ----
    // Calls `method` on the behaviours of the identity's object on the peers the mode names.
    bool rpc(NetworkView& view, const std::string& method, CallMode mode, std::vector<net::Value> args = {},
             bool buffered = false, PeerHandle target = {}, std::string* error = nullptr);
    void removeRPCs(PeerHandle peer);
    void removeRPCsInGroup(int group);
    void removeRPCs(ViewId view);
    std::size_t bufferedCount() const { return buffer_.size(); }
    // While a remote call runs: the peer it came from (the server relays the original sender).
    PeerHandle currentSender() const { return currentSender_; }

    // ---- scenes, groups, visibility ----
    int levelPrefix() const { return levelPrefix_; }
    void setLevelPrefix(int prefix);
    void setSendingEnabled(int group, bool on);
    void setScope(ViewId view, PeerHandle peer, bool visible);

    // ---- what clients may send (the server's rules) ----
    void allowClientCall(const std::string& method, ClientCallRule rule);
    void allowClientTemplate(const std::string& templateName);
    // The game's own say on a client's creation of an allowed template at `position` (one drone
    // per grant, a grenade in its thrower's hand): false, with why, refuses it like any other
    // message a client may not send. Null: allowed.
    std::function<bool(PeerHandle from, const std::string& templateName, Vec3 position, std::string& why)>
        screenClientCreation;

    struct Counters {
        std::int64_t received = 0, sent = 0;
        std::int64_t undecodable = 0;  // did not decode exactly
        std::int64_t refused = 0;      // decoded, but not allowed from that peer
        std::int64_t stale = 0;        // an older level prefix, or a stream of an object already destroyed
        std::int64_t screened = 0;     // connection attempts dropped before a slot
        std::int64_t disconnectedForAbuse = 0;
        std::int64_t malformedDatagrams = 0;  // ENet commands no honest peer sends, dropped unread
        std::int64_t failedReads = 0;         // datagrams the socket could not read (too long)
        std::int64_t stuckPeersReset = 0;     // peers reset after hanging outside the connected state
        std::int64_t suppressedLogLines = 0;
        // What arrived of state streams: updates and their message bytes, the largest update's
        // fields, and the datagrams that carried any (their UDP payload bytes, ENet's headers
        // and whatever else rode along included).
        std::int64_t streamsReceived = 0;
        std::int64_t streamBytesReceived = 0;
        std::int64_t largestStreamPayload = 0;
        std::int64_t streamDatagramsReceived = 0;
        std::int64_t streamDatagramBytesReceived = 0;
    };
    const Counters& counters() const { return counters_; }
    std::int64_t bytesSent() const;  // our messages' bytes
    // What went out on the wire: UDP payload bytes (ENet's headers included) and datagrams.
    std::uint64_t datagramBytesSent() const;
    std::uint64_t datagramsSent() const;
    std::uint64_t datagramBytesReceived() const;
    std::uint64_t datagramsReceived() const;

    // Services the host now (the frame's deliverMessages hook calls it too); also flushes.
    void service();
    void flush();

    struct Impl;

private:
    enum class Role { None, Server, Client };
    friend class NetworkView;
    World& world_;
    std::unique_ptr<Impl> impl_;
    Role role_ = Role::None;
    PeerHandle me_;
    int maxConnections_ = 32;
    int levelPrefix_ = 0;
    Counters counters_;

    struct Buffered {
        PeerHandle sender;
        int group = 0;
        ViewId view;
        net::Message message;
    };
    std::vector<Buffered> buffer_;
    std::map<std::string, ClientCallRule> callRules_;
    std::set<std::string> clientTemplates_;
    std::set<int> mutedGroups_;
    std::map<std::uint32_t, std::set<int>> hiddenFrom_;  // view -> peers that do not get its stream
    // Scene objects carry view ids below kFirstRuntimeView; created ones count up from it.
    std::uint32_t nextViewCounter_ = kFirstRuntimeView;
    PeerHandle currentSender_;

public:
    static constexpr std::uint32_t kFirstRuntimeView = 1000;

private:

    void registerView(NetworkView& v);
    void unregisterView(NetworkView& v);
    void handle(PeerHandle from, net::Message m);
    void apply(PeerHandle from, net::Message& m);
    bool invoke(const net::CallMessage& c, std::string& error);
    Object* create(const net::CreateMessage& c, std::string& error);
    void refuse(PeerHandle from, const std::string& why);
    bool callFits(const net::CallMessage& c, std::string& error) const;
    std::size_t bufferedFrom(PeerHandle peer) const;
    bool withinCallRate(PeerHandle peer);
    void applyLimits();
    void readDatagrams();
    void sweepPeers();
    void handleEvent(const ::_ENetEvent& e);
    void sendTo(PeerHandle peer, const net::Message& m, bool reliable);
    void sendBytes(PeerHandle peer, const std::vector<std::uint8_t>& bytes, bool reliable);
    void releaseDelayed(bool all);
    bool serviceClosingHost(int waitMilliseconds);
    void dropClosingHost();
    void applyStreamUpdate(PeerHandle from, const net::StreamMessage& x);
    void relayStream(PeerHandle to, const net::StreamMessage& x);
    void sendRelayBatch(int peer);
    void relayStreams();
    void sendToAll(const net::Message& m, bool reliable, PeerHandle except = {});
    void replayBufferTo(PeerHandle peer);
    void streams();
    template <class F>
    void tellListeners(F&& f);
    std::function<void()> previousHook_;
};

// Peer handles and view ids as method argument types (remote calls, the console).
class PeerHandleType final : public TypeInfo {
public:
    PeerHandleType() : TypeInfo("PeerHandle") {}
    std::string toText(const void* v) const override { return std::to_string(static_cast<const PeerHandle*>(v)->id); }
    bool fromText(void* v, std::string_view text, std::string& error) const override;
};
class ViewIdType final : public TypeInfo {
public:
    ViewIdType() : TypeInfo("ViewId") {}
    std::string toText(const void* v) const override { return std::to_string(static_cast<const ViewId*>(v)->id); }
    bool fromText(void* v, std::string_view text, std::string& error) const override;
    // A scene names its objects' ids: 1 .. 999.
    bool fromJson(void* v, const nlohmann::json& json, LoadContext& context) const override;
};
template <>
struct TypeOf<PeerHandle> {
    static const TypeInfo& get() {
        static const PeerHandleType t;
        return t;
    }
};
template <>
struct TypeOf<ViewId> {
    static const TypeInfo& get() {
        static const ViewIdType t;
        return t;
    }
};

void registerNetworkTypes(Registry& registry);

}  // namespace engine
