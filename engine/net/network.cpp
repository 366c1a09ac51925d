#include "engine/net/network.h"

#include <enet/enet.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/core/load_context.h"
#include "engine/core/registry.h"

namespace engine {

namespace {

// ENet's packet throttle drops unreliable packets after a round trip slower than the last few,
// and gains them back a little per quick one: a burst of reliable messages (a scene's objects
// made at once) or a stalled frame cut a peer's streams off for seconds. The streams are small
// and sent at a fixed rate, so every one goes out; they never slow below the full rate.
void keepStreamsFlowing(ENetPeer* peer) {
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

constexpr std::uint8_t kReliableChannel = 0;
constexpr std::uint8_t kStreamChannel = 1;
// Why a connection was closed, in ENet's disconnect data.
constexpr std::uint32_t kClosedByServer = 1;
constexpr std::uint32_t kServerFull = 2;
constexpr std::uint32_t kLeft = 3;
// How long a closed server's host waits for its clients to take what was sent to them.
constexpr auto kClosingDeadline = std::chrono::seconds(2);
// A peer's own view ids: its handle in the top bits, a counter below.
constexpr int kViewCounterBits = 20;

void initializeEnetOnce() {
    static std::once_flag once;
    std::call_once(once, [] { enet_initialize(); });
}

// Reads a remote call's arguments from decoded values, each of exactly its parameter's type.
class ValueArgs final : public ArgReader {
public:
    explicit ValueArgs(const std::vector<net::Value>& values) : values_(values) {}
    size_t count() const override { return values_.size(); }
    bool read(size_t i, const TypeInfo& type, void* out, std::string& error) override {
        const net::Value& v = values_[i];
        bool ok = false;
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::int32_t>) {
                    if ((ok = &type == &typeOf<int>())) *static_cast<int*>(out) = x;
                } else {
                    if ((ok = &type == &typeOf<T>())) *static_cast<T*>(out) = x;
                }
            },
            v);
        if (!ok) error = "argument " + std::to_string(i) + " is a " + net::typeName(net::typeOf(v)) + ", not a " + type.name();
        return ok;
    }

private:
    const std::vector<net::Value>& values_;
};

std::int32_t prefixOf(const net::Message& m) {
    if (const auto* c = std::get_if<net::CallMessage>(&m)) return c->prefix;
    if (const auto* c = std::get_if<net::CreateMessage>(&m)) return c->prefix;
    if (const auto* s = std::get_if<net::StreamMessage>(&m)) return s->prefix;
    if (const auto* b = std::get_if<net::StreamBatchMessage>(&m)) return b->prefix;
    return -1;  // not tied to a scene
}

}  // namespace

struct Network::Impl {
    // The last frame's reading ended with ENet's queue of events empty (not cut by the budget).
    bool nothingQueued = true;
    ENetHost* host = nullptr;
    const Network::Limits* limits = nullptr;  // the Network's own, read live
    Network::Counters* counters = nullptr;
    bool server = false;
    std::map<int, ENetPeer*> peers;  // server: clients by handle; client: 0 = the server
    int nextPeerId = 1;
    std::map<std::uint32_t, NetworkView*> views;
    struct PeerState {
        int refusals = 0;
        double callAllowance = -1;  // calls it may still send now (refilled over time); -1 unset
        std::chrono::steady_clock::time_point lastCall;
    };
    std::map<int, PeerState> peerStates;
    // Messages held back by sendDelay, oldest first, each with the time it may leave.
    struct Delayed {
        double at;
        int peer;
        bool reliable;
        std::vector<std::uint8_t> bytes;
    };
    std::deque<Delayed> delayed;
    // Stream updates a server holds for each client until its next relay tick.
    std::map<int, net::StreamBatchMessage> relay;
    std::map<int, std::size_t> relayBytes;
    std::map<int, double> relayNext;  // each client's next relay tick
    std::deque<std::pair<PeerHandle, net::Message>> held;  // for a newer scene than ours
    std::vector<std::function<void(NetworkListener&)>> events;
    bool leaving = false;
    // Connection screening, per sender address: attempts in the current second.
    struct Attempts {
        std::chrono::steady_clock::time_point windowStart;
        int count = 0;
    };
    std::map<std::uint32_t, Attempts> attempts;
    std::chrono::steady_clock::time_point lastSweep;
    // Each ENet slot's state and since when, to find peers that hang between states.
    struct Slot {
        int state = ENET_PEER_STATE_DISCONNECTED;
        std::chrono::steady_clock::time_point since;
    };
    std::vector<Slot> slots;
    // Clients' addresses by handle, kept a while after they leave (for their last log lines).
    std::map<int, std::uint32_t> addresses;
    struct LogWindow {
        std::chrono::steady_clock::time_point start;
        int lines = 0, suppressed = 0;
    };
    std::map<std::uint32_t, LogWindow> logWindows;
    struct Offender {
        std::size_t slot;
        bool disconnects;
    };
    std::vector<Offender> offenders;  // peers that sent commands no honest peer sends, this read
    std::int64_t bytesSent = 0;
    // A server that has closed: its host lives on, read for acknowledgements only, until every
    // client has had everything sent to it and then the goodbye (ENet's plain disconnect throws
    // away what is still queued for a peer, and so does the peer for what it has not handed on:
    // the last call before a server ended never arrived), or until the deadline.
    ENetHost* closing = nullptr;
    std::vector<ENetPeer*> closingPeers;
    std::chrono::steady_clock::time_point closingUntil;
};

namespace {
// The host being serviced, for ENet's intercept callback (which gets no user pointer).
thread_local Network::Impl* servicing = nullptr;

constexpr std::size_t kCommandSizes[ENET_PROTOCOL_COMMAND_COUNT] = {
    0,
    sizeof(ENetProtocolAcknowledge),
    sizeof(ENetProtocolConnect),
    sizeof(ENetProtocolVerifyConnect),
    sizeof(ENetProtocolDisconnect),
    sizeof(ENetProtocolPing),
    sizeof(ENetProtocolSendReliable),
    sizeof(ENetProtocolSendUnreliable),
    sizeof(ENetProtocolSendFragment),
    sizeof(ENetProtocolSendUnsequenced),
    sizeof(ENetProtocolBandwidthLimit),
    sizeof(ENetProtocolThrottleConfigure),
    sizeof(ENetProtocolSendFragment),
};

std::uint16_t read16(const enet_uint8* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t read32(const enet_uint8* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// Whether a datagram's ENet commands are ones an honest ENet peer could have sent us. ENet
// 1.3.17 trusts some that cost it dearly: a DISCONNECT asking for an acknowledgement in a
// datagram without a sent time (no acknowledgement can ever be sent, so the peer hangs half
// gone for good), a fragment start claiming a million fragments of a tiny packet (a 128 KB
// bitmap counted as one byte of waiting data), a VERIFY_CONNECT at a server.
bool honestCommands(const enet_uint8* d, std::size_t n, bool server, std::size_t maximumPacketSize, bool& connects,
                    bool& disconnects, bool& streams) {
    connects = disconnects = streams = false;
    if (n < 2) return false;
    const std::uint16_t peerField = read16(d);
    if (peerField & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return false;  // we never compress
    const bool sentTime = (peerField & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0;
    std::size_t pos = sentTime ? 4 : 2;
    if (n <= pos) return false;
    // The most fragments a packet of our largest size takes at ENet's smallest MTU.
    const std::size_t fragmentBytes = ENET_PROTOCOL_MINIMUM_MTU - sizeof(ENetProtocolHeader) - sizeof(ENetProtocolSendFragment);
    const std::size_t maximumFragments = (maximumPacketSize + fragmentBytes - 1) / fragmentBytes;
    while (pos < n) {
        if (n - pos < sizeof(ENetProtocolCommandHeader)) return false;
        const enet_uint8 commandByte = d[pos];
        const int command = commandByte & ENET_PROTOCOL_COMMAND_MASK;
        if (command == ENET_PROTOCOL_COMMAND_NONE || command >= ENET_PROTOCOL_COMMAND_COUNT) return false;
        const std::size_t size = kCommandSizes[command];
        if (n - pos < size) return false;
        if ((commandByte & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) && !sentTime) {
            if (command == ENET_PROTOCOL_COMMAND_DISCONNECT) disconnects = true;
            return false;
        }
        const enet_uint8* c = d + pos;
        std::size_t payload = 0;
        switch (command) {
            case ENET_PROTOCOL_COMMAND_CONNECT: connects = true; break;
            case ENET_PROTOCOL_COMMAND_VERIFY_CONNECT:
                if (server) return false;
                break;
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: payload = read16(c + 4); break;
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
            case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
                payload = read16(c + 6);
                streams = streams || c[1] == kStreamChannel;
                break;
            case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: {
                payload = read16(c + 6);
                const std::uint32_t count = read32(c + 8), number = read32(c + 12), total = read32(c + 16),
                                    offset = read32(c + 20);
                if (count == 0 || count > maximumFragments || count > total || number >= count || total > maximumPacketSize ||
                    offset >= total || payload > total - offset)
                    return false;
                break;
            }
            default: break;
        }
        if (n - pos - size < payload) return false;
        pos += size + payload;
    }
    return true;
}

// With every slot taken, the oldest handshake that was never answered (a CONNECT from an address
// that never acknowledged our reply, as spoofed ones never do) gives its slot to the new one.
void makeRoomForAHandshake(ENetHost* host, Network::Impl& impl) {
    ENetPeer* oldest = nullptr;
    for (size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer* p = &host->peers[i];
        if (p->state == ENET_PEER_STATE_DISCONNECTED) return;  // there is room
        if (p->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) continue;
        if (i < impl.slots.size() && (!oldest || impl.slots[i].since < impl.slots[static_cast<size_t>(oldest - host->peers)].since))
            oldest = p;
    }
    if (!oldest) return;
    ++impl.counters->stuckPeersReset;
    enet_peer_reset(oldest);
}

// Drops datagrams with commands no honest peer sends, and a flood of connection attempts from
// one address before ENet gives them a slot.
int ENET_CALLBACK screenDatagram(ENetHost* host, ENetEvent*) {
    Network::Impl* impl = servicing;
    if (!impl) return 0;
    const Network::Limits& limits = *impl->limits;
    bool connects = false, disconnects = false, streams = false;
    if (!honestCommands(host->receivedData, host->receivedDataLength, impl->server, limits.maximumPacketSize, connects,
                        disconnects, streams)) {
        ++impl->counters->malformedDatagrams;
        // From a peer we have a connection with: it is dealt with after this read (a DISCONNECT
        // ENet could never complete is completed by us; anything else counts as refused).
        const std::uint16_t peerField = host->receivedDataLength >= 2 ? read16(host->receivedData) : 0xffff;
        const std::size_t index = peerField & ENET_PROTOCOL_MAXIMUM_PEER_ID;
        if (index < host->peerCount) {
            const ENetPeer& peer = host->peers[index];
            if (peer.state != ENET_PEER_STATE_DISCONNECTED && peer.address.host == host->receivedAddress.host &&
                peer.address.port == host->receivedAddress.port)
                impl->offenders.push_back({index, disconnects});
        }
        return 1;  // swallowed
    }
    if (streams) {
        ++impl->counters->streamDatagramsReceived;
        impl->counters->streamDatagramBytesReceived += static_cast<std::int64_t>(host->receivedDataLength);
    }
    if (!connects || !impl->server) return 0;
    const auto now = std::chrono::steady_clock::now();
    auto it = impl->attempts.find(host->receivedAddress.host);
    if (it == impl->attempts.end()) {
        if (impl->attempts.size() >= limits.screenedAddresses) {
            ++impl->counters->screened;
            return 1;  // too many senders at once to tell apart
        }
        it = impl->attempts.emplace(host->receivedAddress.host, Network::Impl::Attempts{now, 0}).first;
    }
    auto& a = it->second;
    if (now - a.windowStart > std::chrono::seconds(1)) {
        a.windowStart = now;
        a.count = 0;
    }
    if (++a.count > limits.connectAttemptsPerAddressPerSecond) {
        ++impl->counters->screened;
        return 1;  // swallowed: no slot, no reply
    }
    makeRoomForAHandshake(host, *impl);
    return 0;
}

std::string addressText(std::uint32_t host) {
    ENetAddress a{};
    a.host = host;
    char text[64] = {};
    if (enet_address_get_host_ip(&a, text, sizeof text) != 0) return "?";
    return text;
}
}  // namespace

// ---- NetworkView ------------------------------------------------------------------------------

bool NetworkView::isMine() const {
    Network* n = world().findPart<Network>();
    if (!n || !n->active()) return true;  // offline everything is ours
    return n->me() == owner;
}

void NetworkView::onEnable() {
    if (viewID.id != 0) world().part<Network>().registerView(*this);
}

void NetworkView::onDestroy() {
    if (Network* n = world().findPart<Network>()) n->unregisterView(*this);
}

void NetworkView::describe(Describe<NetworkView>& d) {
    d.field("viewID", &NetworkView::viewID)
        .state("owner", &NetworkView::owner)
        .field("group", &NetworkView::group)
        .field("sendRate", &NetworkView::sendRate)
        .property("isMine", &NetworkView::isMine);
}

// ---- Network ------------------------------------------------------------------------------------

Network::Network(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
    initializeEnetOnce();
    impl_->limits = &limits;
    impl_->counters = &counters_;
    previousHook_ = world_.hooks().deliverMessages;
    world_.hooks().deliverMessages = [this] {
        if (previousHook_) previousHook_();
        service();
    };
}

Network::~Network() {
    dropClosingHost();
    if (impl_->host) {
        for (auto& [id, peer] : impl_->peers) enet_peer_disconnect_now(peer, kLeft);
        enet_host_destroy(impl_->host);
    }
}

// One read of the closing host: acknowledgements and goodbyes; anything else is dropped. True
// once every client it said goodbye to is gone.
bool Network::serviceClosingHost(int waitMilliseconds) {
    ENetHost* host = impl_->closing;
    ENetEvent e;
    for (int r = enet_host_service(host, &e, static_cast<enet_uint32>(waitMilliseconds)); r > 0; r = enet_host_service(host, &e, 0))
        if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    return std::all_of(impl_->closingPeers.begin(), impl_->closingPeers.end(),
                       [](const ENetPeer* p) { return p->state == ENET_PEER_STATE_DISCONNECTED; });
}

void Network::dropClosingHost() {
    if (!impl_->closing) return;
    for (ENetPeer* p : impl_->closingPeers)
        if (p->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(p, kClosedByServer);
    enet_host_destroy(impl_->closing);
    impl_->closing = nullptr;
    impl_->closingPeers.clear();
}

void Network::finishClosing(double wallSeconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                               std::chrono::duration<double>(wallSeconds));
    while (impl_->closing && !serviceClosingHost(2) && std::chrono::steady_clock::now() < until) {
    }
    dropClosingHost();
}

int Network::port() const { return impl_->host ? impl_->host->address.port : 0; }
std::int64_t Network::bytesSent() const { return impl_->bytesSent; }
std::uint64_t Network::datagramBytesSent() const { return impl_->host ? impl_->host->totalSentData : 0; }
std::uint64_t Network::datagramsSent() const { return impl_->host ? impl_->host->totalSentPackets : 0; }
std::uint64_t Network::datagramBytesReceived() const { return impl_->host ? impl_->host->totalReceivedData : 0; }
std::uint64_t Network::datagramsReceived() const { return impl_->host ? impl_->host->totalReceivedPackets : 0; }

void Network::applyLimits() {
    ENetHost* host = impl_->host;
    if (!host) return;
    host->maximumPacketSize = limits.maximumPacketSize;
    host->maximumWaitingData = limits.maximumWaitingData;
    host->duplicatePeers = limits.peersPerAddress;
    host->intercept = screenDatagram;
}

bool Network::initializeServer(int connections, int port, std::string* error) {
    if (active()) disconnect();
    dropClosingHost();  // it may hold the port
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = static_cast<enet_uint16>(port);
    // One slot more than the limit, so a refused client hears why instead of timing out, and
    // room for handshakes in flight.
    const auto slots = static_cast<size_t>(connections) + 1 + static_cast<size_t>(std::max(0, limits.handshakeSlots));
    impl_->host = enet_host_create(&address, std::min<size_t>(slots, ENET_PROTOCOL_MAXIMUM_PEER_ID), 2, 0, 0);
    if (!impl_->host) {
        if (error) *error = "cannot listen on port " + std::to_string(port);
        return false;
    }
    impl_->server = true;
    applyLimits();
    // A deep receive queue rides out a burst between two frames.
    enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_RCVBUF, limits.receiveBufferBytes);
    if (port == 0) {
        ENetAddress bound{};
        if (enet_socket_get_address(impl_->host->socket, &bound) == 0) impl_->host->address.port = bound.port;
    }
    maxConnections_ = connections;
    role_ = Role::Server;
    me_ = kServerPeer;
    impl_->events.push_back([](NetworkListener& l) { l.onServerInitialized(); });
    return true;
}

bool Network::connect(const std::string& address, int port, std::string* error) {
    if (active()) disconnect();
    ENetAddress local{};
    if (!localAddress.empty() && enet_address_set_host_ip(&local, localAddress.c_str()) != 0) {
        if (error) *error = "not a local address: " + localAddress;
        return false;
    }
    impl_->host = enet_host_create(localAddress.empty() ? nullptr : &local, 1, 2, 0, 0);
    if (!impl_->host) {
        if (error) *error = localAddress.empty() ? "cannot open a socket" : "cannot bind to " + localAddress;
        return false;
    }
    impl_->server = false;
    applyLimits();
    ENetAddress a{};
    if (enet_address_set_host(&a, address.c_str()) != 0) {
        if (error) *error = "unknown host " + address;
        enet_host_destroy(impl_->host);
        impl_->host = nullptr;
        return false;
    }
    a.port = static_cast<enet_uint16>(port);
    ENetPeer* peer = enet_host_connect(impl_->host, &a, 2, 0);
    if (!peer) {
        if (error) *error = "cannot connect";
        enet_host_destroy(impl_->host);
        impl_->host = nullptr;
        return false;
    }
    const auto timeout = static_cast<enet_uint32>(limits.timeoutMilliseconds);
    enet_peer_timeout(peer, 0, timeout, timeout);
    impl_->peers[0] = peer;
    role_ = Role::Client;
    me_ = PeerHandle{-1};  // until the server's welcome
    impl_->leaving = false;
    return true;
}

void Network::disconnect() {
    if (!impl_->host) {
        role_ = Role::None;
        return;
    }
    releaseDelayed(true);
    const bool wasClient = role_ == Role::Client && me_.id > 0;
    if (role_ == Role::Server) {
        // Each client hears the goodbye once it has everything sent before it (see Impl::closing).
        dropClosingHost();
        for (auto& [id, peer] : impl_->peers) {
            enet_peer_disconnect_later(peer, kClosedByServer);
            impl_->closingPeers.push_back(peer);
        }
        enet_host_flush(impl_->host);
        impl_->host->intercept = nullptr;
        impl_->closing = impl_->host;
        impl_->closingUntil = std::chrono::steady_clock::now() + kClosingDeadline;
    } else {
        for (auto& [id, peer] : impl_->peers) enet_peer_disconnect(peer, kLeft);
        enet_host_flush(impl_->host);
        enet_host_destroy(impl_->host);
    }
    impl_->host = nullptr;
    impl_->peers.clear();
    impl_->delayed.clear();
    impl_->relay.clear();
    impl_->relayBytes.clear();
    impl_->relayNext.clear();
    impl_->peerStates.clear();
    impl_->held.clear();
    impl_->slots.clear();
    impl_->attempts.clear();
    buffer_.clear();
    role_ = Role::None;
    me_ = PeerHandle{};
    if (wasClient) impl_->events.push_back([](NetworkListener& l) { l.onDisconnectedFromServer(false); });
}

void Network::closeConnection(PeerHandle peer, bool notify) {
    auto it = impl_->peers.find(peer.id);
    if (it == impl_->peers.end()) return;
    if (notify) enet_peer_disconnect(it->second, kClosedByServer);
    else enet_peer_reset(it->second);
    if (!notify) {
        impl_->peers.erase(it);
        impl_->peerStates.erase(peer.id);
        if (role_ == Role::Server) impl_->events.push_back([peer](NetworkListener& l) { l.onPlayerDisconnected(peer); });
    }
}

std::vector<PeerHandle> Network::connections() const {
    std::vector<PeerHandle> out;
    for (auto& [id, peer] : impl_->peers)
        if (peer->state == ENET_PEER_STATE_CONNECTED && (role_ == Role::Server || me_.id > 0)) out.push_back(PeerHandle{id});
    return out;
}

NetworkView* Network::find(ViewId id) const {
    auto it = impl_->views.find(id.id);
    return it == impl_->views.end() ? nullptr : it->second;
}

void Network::registerView(NetworkView& v) { impl_->views[v.viewID.id] = &v; }
void Network::unregisterView(NetworkView& v) {
    auto it = impl_->views.find(v.viewID.id);
    if (it != impl_->views.end() && it->second == &v) impl_->views.erase(it);
}

// ---- sending ----

void Network::sendTo(PeerHandle peer, const net::Message& m, bool reliable) {
    if (!impl_->host || !impl_->peers.count(peer.id)) return;
    auto bytes = net::encode(m);
    ++counters_.sent;
    impl_->bytesSent += static_cast<std::int64_t>(bytes.size());
    if (!sendDelay) return sendBytes(peer, bytes, reliable);
    const double now = world_.time().unscaledTimeExact();
    double at = now + std::max(0.0, sendDelay());
    if (!impl_->delayed.empty()) at = std::max(at, impl_->delayed.back().at);
    impl_->delayed.push_back({at, peer.id, reliable, std::move(bytes)});
}

void Network::sendBytes(PeerHandle peer, const std::vector<std::uint8_t>& bytes, bool reliable) {
    auto it = impl_->peers.find(peer.id);
    if (it == impl_->peers.end() || !impl_->host) return;
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(it->second, reliable ? kReliableChannel : kStreamChannel, p) != 0) enet_packet_destroy(p);
}

// Held messages whose time has come (all of them when the host is about to close) leave, in order.
void Network::releaseDelayed(bool all) {
    const double now = world_.time().unscaledTimeExact();
    while (!impl_->delayed.empty() && (all || impl_->delayed.front().at <= now)) {
        Impl::Delayed d = std::move(impl_->delayed.front());
        impl_->delayed.pop_front();
        sendBytes(PeerHandle{d.peer}, d.bytes, d.reliable);
    }
}

void Network::sendToAll(const net::Message& m, bool reliable, PeerHandle except) {
    for (PeerHandle p : connections())
        if (!(p == except)) sendTo(p, m, reliable);
}

void Network::flush() {
    if (!impl_->delayed.empty()) releaseDelayed(false);
    if (impl_->host) enet_host_flush(impl_->host);
}

// ---- identities ----

Object* Network::instantiate(const Template& t, Vec3 position, Quat rotation, int group, std::string* error) {
    net::CreateMessage c;
    c.view = ViewId{(static_cast<std::uint32_t>(std::max(me_.id, 0)) << kViewCounterBits) | nextViewCounter_++};
    c.owner = active() ? me_ : kServerPeer;
    c.group = group;
    c.prefix = levelPrefix_;
    c.templateName = t.name;
    c.position = position;
    c.rotation = rotation;
    std::string why;
    Object* o = create(c, why);
    if (!o) {
        if (error) *error = why;
        return nullptr;
    }
    if (mutedGroups_.count(group)) return o;
    if (isServer()) {
        buffer_.push_back({me_, group, c.view, c});
        sendToAll(c, true);
    } else if (isClient()) {
        sendTo(kServerPeer, c, true);
    }
    return o;
}

Object* Network::create(const net::CreateMessage& c, std::string& error) {
    if (find(c.view)) {
        error = "view " + std::to_string(c.view.id) + " exists";
        return nullptr;
    }
    const Template* t = world_.assets().templ(c.templateName);
    if (!t) {
        error = "no template named '" + c.templateName + "'";
        return nullptr;
    }
    Object* o = world_.instantiate(*t, c.position, c.rotation, &error);
    if (!o) return nullptr;
    auto* view = o->getComponent<NetworkView>();
    if (!view) {
        world_.destroy(o);
        error = "template '" + c.templateName + "' has no NetworkView";
        return nullptr;
    }
    view->viewID = c.view;
    view->owner = c.owner;
    view->group = c.group;
    registerView(*view);
    for (auto& comp : o->components())
        if (auto* l = dynamic_cast<NetworkListener*>(comp.get())) l->onNetworkInstantiate();
    return o;
}

void Network::destroy(Object& o) {
    auto* view = o.getComponent<NetworkView>();
    if (view && active()) {
        net::DestroyMessage d{view->viewID};
        removeRPCs(view->viewID);
        if (isServer()) sendToAll(d, true);
        else sendTo(kServerPeer, d, true);
    }
    world_.destroy(&o);
}

void Network::destroyPlayerObjects(PeerHandle peer) {
    std::vector<Object*> owned;
    for (auto& [id, view] : impl_->views)
        if (view->owner == peer) owned.push_back(&view->object());
    for (Object* o : owned) destroy(*o);
}

// ---- remote calls ----

bool Network::rpc(NetworkView& view, const std::string& method, CallMode mode, std::vector<net::Value> args, bool buffered,
                  PeerHandle target, std::string* error) {
    net::CallMessage c;
    c.view = view.viewID;
    c.method = method;
    c.mode = mode;
    c.target = target;
    c.buffered = buffered;
    c.prefix = levelPrefix_;
    c.group = view.group;
    c.sender = me_;
    c.args = std::move(args);
    std::string why;
    const bool local = !active() || (isServer() && (mode != CallMode::Peer || target == kServerPeer) &&
                                     mode != CallMode::Others) ||
                       (mode == CallMode::All);
    if (mutedGroups_.count(view.group) && active()) return true;
    if (isServer()) {
        if (buffered) buffer_.push_back({me_, view.group, view.viewID, c});
        if (mode == CallMode::All || mode == CallMode::Others) sendToAll(c, true);
        else if (mode == CallMode::Peer && !(target == kServerPeer)) sendTo(target, c, true);
    } else if (isClient()) {
        if (mode != CallMode::Peer || !(target == me_)) sendTo(kServerPeer, c, true);
    }
    const bool runHere = !active() ? true
                         : isServer() ? (mode == CallMode::Server || mode == CallMode::All ||
                                         (mode == CallMode::Peer && target == kServerPeer))
                                      : (mode == CallMode::All || (mode == CallMode::Peer && target == me_));
    (void)local;
    if (runHere && !invoke(c, why)) {
        if (error) *error = why;
        return false;
    }
    return true;
}

bool Network::invoke(const net::CallMessage& c, std::string& error) {
    NetworkView* view = find(c.view);
    if (!view) {
        error = "no view " + std::to_string(c.view.id);
        return false;
    }
    for (auto& comp : view->object().components()) {
        const MethodInfo* m = comp->type().findMethod(c.method);
        if (!m) continue;
        ValueArgs args(c.args);
        currentSender_ = c.sender;
        const bool ok = m->invoke(comp->type().self(comp.get()), args, nullptr, error);
        currentSender_ = PeerHandle{};
        return ok;
    }
    error = "no method " + c.method + " on " + view->object().path();
    return false;
}

// Whether a call names a method of its identity's object with arguments of exactly its types.
bool Network::callFits(const net::CallMessage& c, std::string& error) const {
    NetworkView* view = find(c.view);
    if (!view) {
        error = "call " + c.method + " on unknown view";
        return false;
    }
    for (auto& comp : view->object().components()) {
        const MethodInfo* m = comp->type().findMethod(c.method);
        if (!m) continue;
        if (m->params.size() != c.args.size()) {
            error = "call " + c.method + " with " + std::to_string(c.args.size()) + " arguments, not " +
                    std::to_string(m->params.size());
            return false;
        }
        for (size_t i = 0; i < c.args.size(); ++i) {
            const TypeInfo* wanted = m->params[i];
            const bool fits = std::visit(
                [&](const auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, std::int32_t>) return wanted == &typeOf<int>();
                    else return wanted == &typeOf<T>();
                },
                c.args[i]);
            if (!fits) {
                error = "call " + c.method + ": argument " + std::to_string(i) + " is a " +
                        net::typeName(net::typeOf(c.args[i])) + ", not a " + wanted->name();
                return false;
            }
        }
        return true;
    }
    error = "no method " + c.method + " on " + view->object().path();
    return false;
}

// A client's calls are relayed to everyone, and ENet queues what it sends without a bound: a
// client may send limits.callsPerPeerPerSecond calls a second (twice that in a burst).
bool Network::withinCallRate(PeerHandle peer) {
    auto& s = impl_->peerStates[peer.id];
    const auto now = std::chrono::steady_clock::now();
    const double rate = std::max(1, limits.callsPerPeerPerSecond), burst = 2 * rate;
    if (s.callAllowance < 0) s.callAllowance = burst;
    else s.callAllowance = std::min(burst, s.callAllowance + rate * std::chrono::duration<double>(now - s.lastCall).count());
    s.lastCall = now;
    if (s.callAllowance < 1) return false;
    s.callAllowance -= 1;
    return true;
}

std::size_t Network::bufferedFrom(PeerHandle peer) const {
    return static_cast<std::size_t>(std::count_if(buffer_.begin(), buffer_.end(), [&](const Buffered& b) { return b.sender == peer; }));
}

void Network::removeRPCs(PeerHandle peer) {
    std::erase_if(buffer_, [&](const Buffered& b) { return b.sender == peer && std::holds_alternative<net::CallMessage>(b.message); });
}
void Network::removeRPCsInGroup(int group) {
    std::erase_if(buffer_, [&](const Buffered& b) { return b.group == group && std::holds_alternative<net::CallMessage>(b.message); });
}
void Network::removeRPCs(ViewId view) {
    std::erase_if(buffer_, [&](const Buffered& b) { return b.view == view; });
}

void Network::setLevelPrefix(int prefix) {
    levelPrefix_ = prefix;
    // What waited for this scene applies now, in arrival order; older ones are stale.
    std::deque<std::pair<PeerHandle, net::Message>> waiting;
    waiting.swap(impl_->held);
    for (auto& [from, m] : waiting) apply(from, m);
}

void Network::setSendingEnabled(int group, bool on) {
    if (on) mutedGroups_.erase(group);
    else mutedGroups_.insert(group);
}

void Network::setScope(ViewId view, PeerHandle peer, bool visible) {
    if (visible) hiddenFrom_[view.id].erase(peer.id);
    else hiddenFrom_[view.id].insert(peer.id);
}

void Network::allowClientCall(const std::string& method, ClientCallRule rule) { callRules_[method] = std::move(rule); }
void Network::allowClientTemplate(const std::string& templateName) { clientTemplates_.insert(templateName); }

void Network::replayBufferTo(PeerHandle peer) {
    for (const Buffered& b : buffer_)
        if (!(b.sender == peer)) sendTo(peer, b.message, true);
}

// ---- receiving ----

void Network::refuse(PeerHandle from, const std::string& why) {
    ++counters_.refused;
    if (role_ != Role::Server) return;
    auto& s = impl_->peerStates[from.id];
    if (++s.refusals == limits.refusalsBeforeDisconnect + 1) {
        // Counted quietly until the peer goes: a flood must not fill the log.
        ++counters_.disconnectedForAbuse;
        logAbout(from, "network: disconnected peer " + std::to_string(from.id) + " after " + std::to_string(s.refusals) +
                           " refused messages (last: " + why + ")");
        closeConnection(from, true);
    }
}

void Network::handle(PeerHandle from, net::Message m) {
    if (role_ == Role::Client) {
        if (auto* w = std::get_if<net::WelcomeMessage>(&m)) {
            if (me_.id <= 0 && w->you.id > 0) {
                me_ = w->you;
                impl_->events.push_back([](NetworkListener& l) { l.onConnectedToServer(); });
            }
            return;
        }
        apply(from, m);
        return;
    }
    // The server checks what a client may send before anything of it happens.
    std::visit(
        [&](auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, net::CallMessage>) {
                auto rule = callRules_.find(x.method);
                if (rule == callRules_.end()) return refuse(from, "call " + x.method + " is not a client's");
                NetworkView* view = find(x.view);
                if (!view) return refuse(from, "call " + x.method + " on unknown view");
                const ClientCallRule& r = rule->second;
                const bool through = r.through == ClientCallRule::Through::ServerOwned ? view->owner == kServerPeer
                                     : r.through == ClientCallRule::Through::OwnIdentity
                                         ? view->owner == from
                                         : (view->owner != from && view->owner != kServerPeer);
                if (!through) return refuse(from, "call " + x.method + " through the wrong identity");
                if (std::find(r.modes.begin(), r.modes.end(), x.mode) == r.modes.end())
                    return refuse(from, "call " + x.method + " in a mode it may not use");
                if (r.callerHandleArgument >= 0) {
                    const auto i = static_cast<size_t>(r.callerHandleArgument);
                    const auto* h = i < x.args.size() ? std::get_if<PeerHandle>(&x.args[i]) : nullptr;
                    if (!h || !(*h == from)) return refuse(from, "call " + x.method + " names another player");
                }
                // Refused before anything of it is kept or passed on.
                std::string why;
                if (!callFits(x, why)) return refuse(from, why);
                if (!withinCallRate(from)) return refuse(from, "calls faster than " + std::to_string(limits.callsPerPeerPerSecond) + " a second");
                x.buffered = x.buffered && r.buffered;
                if (r.gameRelays) x.mode = CallMode::Server;
                if (x.buffered && bufferedFrom(from) >= limits.bufferedPerPeer)
                    return refuse(from, "too many buffered calls");
                x.sender = from;
                apply(from, m);
            } else if constexpr (std::is_same_v<T, net::CreateMessage>) {
                if (!clientTemplates_.count(x.templateName)) return refuse(from, "template " + x.templateName + " is not a client's");
                if (!(x.owner == from) || (x.view.id >> kViewCounterBits) != static_cast<std::uint32_t>(from.id))
                    return refuse(from, "object for another owner");
                if (bufferedFrom(from) >= limits.bufferedPerPeer) return refuse(from, "too many objects");
                if (std::string why; screenClientCreation && !screenClientCreation(from, x.templateName, x.position, why))
                    return refuse(from, "template " + x.templateName + ": " + why);
                apply(from, m);
            } else if constexpr (std::is_same_v<T, net::DestroyMessage>) {
                NetworkView* view = find(x.view);
                if (!view || !(view->owner == from)) return refuse(from, "destroys an object it does not own");
                apply(from, m);
            } else if constexpr (std::is_same_v<T, net::StreamMessage>) {
                NetworkView* view = find(x.view);
                // The server destroyed one of the sender's objects (a fallen avatar, the end of
                // a match) and the sender streamed it before it heard: late, not hostile.
                if (!view && (x.view.id >> kViewCounterBits) == static_cast<std::uint32_t>(from.id)) {
                    ++counters_.stale;
                    return;
                }
                if (!view || !(view->owner == from)) return refuse(from, "stream for an identity it does not own");
                apply(from, m);
            } else if constexpr (std::is_same_v<T, net::LevelPrefixMessage>) {
                // A client saying which scene it runs: nothing to do on the server.
            } else {
                refuse(from, "a server's message from a client");
            }
        },
        m);
}

void Network::apply(PeerHandle from, net::Message& m) {
    const std::int32_t prefix = prefixOf(m);
    if (prefix >= 0 && prefix < levelPrefix_) {
        ++counters_.stale;
        return;
    }
    if (prefix > levelPrefix_) {
        if (impl_->held.size() < limits.heldMessages) impl_->held.emplace_back(from, std::move(m));
        else refuse(from, "too many messages for a newer scene");
        return;
    }
    std::string error;
    std::visit(
        [&](auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, net::CallMessage>) {
                const bool server = role_ == Role::Server;
                if (server) {
                    if (x.buffered) buffer_.push_back({x.sender, x.group, x.view, x});
                    // The sender ran its own copy of a call to all already.
                    if (x.mode == CallMode::All || x.mode == CallMode::Others) sendToAll(x, true, from);
                    else if (x.mode == CallMode::Peer && !(x.target == kServerPeer)) sendTo(x.target, x, true);
                }
                const bool here = server ? (x.mode == CallMode::Server || x.mode == CallMode::All ||
                                            x.mode == CallMode::Others || (x.mode == CallMode::Peer && x.target == kServerPeer))
                                         : true;
                if (here && !invoke(x, error)) refuse(from, error);
            } else if constexpr (std::is_same_v<T, net::CreateMessage>) {
                if (!create(x, error)) return refuse(from, error);
                if (role_ == Role::Server) {
                    buffer_.push_back({from, x.group, x.view, x});
                    sendToAll(x, true, from);
                }
            } else if constexpr (std::is_same_v<T, net::DestroyMessage>) {
                NetworkView* view = find(x.view);
                if (role_ == Role::Server) {
                    removeRPCs(x.view);
                    sendToAll(x, true, from);
                }
                if (view) world_.destroy(&view->object());
            } else if constexpr (std::is_same_v<T, net::StreamMessage>) {
                applyStreamUpdate(from, x);
            } else if constexpr (std::is_same_v<T, net::StreamBatchMessage>) {
                if (role_ == Role::Server) return refuse(from, "a stream batch from a client");
                for (const auto& u : x.updates) applyStreamUpdate(from, net::StreamMessage{u.view, x.prefix, u.sequence, u.payload});
            } else if constexpr (std::is_same_v<T, net::LevelPrefixMessage>) {
            }
        },
        m);
}

void Network::applyStreamUpdate(PeerHandle from, const net::StreamMessage& x) {
    NetworkView* view = find(x.view);
    if (!view) return;
    if (view->streamed_ && !net::newerSequence(x.sequence, view->lastSequence_)) return;  // arrived late
    // Decoded aside and applied only whole: a payload that goes wrong halfway, or has bytes
    // left over, changes nothing.
    bool ok = true;
    NetworkStreamed* streamed = nullptr;
    for (auto& comp : view->object().components()) {
        streamed = dynamic_cast<NetworkStreamed*>(comp.get());
        if (!streamed) continue;
        net::StreamReader in(x.payload);
        ok = streamed->readStream(in) && in.finished();
        break;
    }
    if (!ok) return refuse(from, "stream that does not fit its identity");
    if (streamed) streamed->applyStream();
    view->lastSequence_ = x.sequence;
    view->streamed_ = true;
    if (role_ != Role::Server) return;
    const auto hidden = hiddenFrom_.find(x.view.id);
    for (auto& [id, peer] : impl_->peers)
        if (id != from.id && peer->state == ENET_PEER_STATE_CONNECTED && (hidden == hiddenFrom_.end() || !hidden->second.count(id)))
            relayStream(PeerHandle{id}, x);
}

// A client's stream updates reach the others at the relay ticks: per client one batch with each
// identity's newest update, so nine avatars' updates of a tick travel in one datagram.
void Network::relayStream(PeerHandle to, const net::StreamMessage& x) {
    if (streamRelayRate <= 0) return sendTo(to, x, false);
    auto* batch = &impl_->relay[to.id];
    if (!batch->updates.empty() && batch->prefix != x.prefix) {
        sendRelayBatch(to.id);
        batch = &impl_->relay[to.id];
    }
    batch->prefix = x.prefix;
    std::size_t& bytes = impl_->relayBytes[to.id];
    for (auto& u : batch->updates)
        if (u.view == x.view) {
            if (net::newerSequence(x.sequence, u.sequence)) {
                bytes += x.payload.size();
                bytes -= u.payload.size();
                u.sequence = x.sequence;
                u.payload = x.payload;
            }
            return;
        }
    batch->updates.push_back({x.view, x.sequence, x.payload});
    bytes += x.payload.size() + 8;
    // Well inside one datagram at ENet's usual MTU.
    if (batch->updates.size() >= net::kMaxBatchedStreams || bytes > 1000) sendRelayBatch(to.id);
}

void Network::sendRelayBatch(int peer) {
    auto it = impl_->relay.find(peer);
    if (it == impl_->relay.end()) return;
    if (!it->second.updates.empty()) sendTo(PeerHandle{peer}, it->second, false);
    impl_->relay.erase(it);
    impl_->relayBytes.erase(peer);
}

// Each client has its own relay tick, spread over the period by its handle, so that a frame
// sends a few batches rather than every client's at once.
void Network::relayStreams() {
    if (impl_->relay.empty()) return;
    const double now = world_.time().unscaledTimeExact();
    const double period = streamRelayRate > 0 ? 1.0 / streamRelayRate : 0;
    std::vector<int> due;
    for (const auto& [peer, batch] : impl_->relay) {
        auto next = impl_->relayNext.find(peer);
        if (next == impl_->relayNext.end())
            next = impl_->relayNext.emplace(peer, now + period * static_cast<double>(peer % 4) / 4).first;
        if (now < next->second) continue;
        next->second = now - next->second > period ? now + period : next->second + period;
        due.push_back(peer);
    }
    for (int peer : due) sendRelayBatch(peer);
}

void Network::streams() {
    const double now = world_.time().unscaledTimeExact();
    // One list of peers for the pass: sending changes no connection.
    const std::vector<PeerHandle> peers = isServer() ? connections() : std::vector<PeerHandle>();
    for (auto& [id, view] : impl_->views) {
        // The cheapest test first: most views are not due in most frames.
        if (now < view->nextSend_ || !(view->owner == me_)) continue;
        if (!view->object().activeInHierarchy() || mutedGroups_.count(view->group)) continue;
        view->nextSend_ = now + 1.0 / std::max(1.0f, view->sendRate);
        for (auto& comp : view->object().components()) {
            auto* s = dynamic_cast<NetworkStreamed*>(comp.get());
            if (!s) continue;
            if (!s->streaming()) break;
            net::StreamWriter out;
            s->writeStream(out);
            net::StreamMessage m{view->viewID, levelPrefix_, ++view->lastSequence_, out.bytes()};
            view->streamed_ = true;
            if (isServer()) {
                const auto hidden = hiddenFrom_.find(id);
                for (PeerHandle p : peers)
                    if (hidden == hiddenFrom_.end() || !hidden->second.count(p.id)) relayStream(p, m);
            } else {
                sendTo(kServerPeer, m, false);
            }
            break;
        }
    }
}

template <class F>
void Network::tellListeners(F&& f) {
    for (auto& o : world_.objects()) {
        if (o->isDestroyed() || !o->activeInHierarchy()) continue;
        for (auto& c : o->components())
            if (auto* l = dynamic_cast<NetworkListener*>(c.get()); l && c->enabled()) f(*l);
    }
}

void Network::handleEvent(const ENetEvent& e) {
    switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (role_ == Role::Server) {
                if (static_cast<int>(impl_->peers.size()) >= maxConnections_) {
                    enet_peer_disconnect_later(e.peer, kServerFull);
                    break;
                }
                const int id = impl_->nextPeerId++;
                e.peer->data = reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
                impl_->peers[id] = e.peer;
                impl_->addresses[id] = e.peer->address.host;
                keepStreamsFlowing(e.peer);
                sendTo(PeerHandle{id}, net::WelcomeMessage{PeerHandle{id}}, true);
                replayBufferTo(PeerHandle{id});
                impl_->events.push_back([id](NetworkListener& l) { l.onPlayerConnected(PeerHandle{id}); });
            } else {
                keepStreamsFlowing(e.peer);  // the avatar's stream to the server
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            ++counters_.received;
            const int from = role_ == Role::Server ? static_cast<int>(reinterpret_cast<std::intptr_t>(e.peer->data)) : 0;
            std::string error;
            auto m = net::decode(std::span(e.packet->data, e.packet->dataLength), error);
            if (m && std::holds_alternative<net::StreamMessage>(*m)) {
                ++counters_.streamsReceived;
                counters_.streamBytesReceived += static_cast<std::int64_t>(e.packet->dataLength);
                counters_.largestStreamPayload = std::max(
                    counters_.largestStreamPayload, static_cast<std::int64_t>(std::get<net::StreamMessage>(*m).payload.size()));
            } else if (m && std::holds_alternative<net::StreamBatchMessage>(*m)) {
                const auto& batch = std::get<net::StreamBatchMessage>(*m);
                counters_.streamsReceived += static_cast<std::int64_t>(batch.updates.size());
                counters_.streamBytesReceived += static_cast<std::int64_t>(e.packet->dataLength);
                for (const auto& u : batch.updates)
                    counters_.largestStreamPayload = std::max(counters_.largestStreamPayload, static_cast<std::int64_t>(u.payload.size()));
            }
            enet_packet_destroy(e.packet);
            if (role_ == Role::Server && from <= 0) break;  // not a registered client (refused or full)
            if (!m) {
                ++counters_.undecodable;
                --counters_.refused;  // counted once, as undecodable
                refuse(PeerHandle{from}, error);
                break;
            }
            handle(PeerHandle{from}, std::move(*m));
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
            if (role_ == Role::Server) {
                const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(e.peer->data));
                if (id > 0 && impl_->peers.erase(id)) {
                    impl_->peerStates.erase(id);
                    impl_->relay.erase(id);
                    impl_->relayBytes.erase(id);
                    impl_->relayNext.erase(id);
                    impl_->events.push_back([id](NetworkListener& l) { l.onPlayerDisconnected(PeerHandle{id}); });
                }
            } else {
                const bool wasIn = me_.id > 0;
                const std::uint32_t why = e.data;
                impl_->peers.clear();
                impl_->delayed.clear();
                enet_host_destroy(impl_->host);
                impl_->host = nullptr;
                role_ = Role::None;
                me_ = PeerHandle{};
                if (!wasIn)
                    impl_->events.push_back([why](NetworkListener& l) {
                        l.onFailedToConnect(why == kServerFull ? "the server is full" : "could not connect");
                    });
                else
                    impl_->events.push_back([why](NetworkListener& l) { l.onDisconnectedFromServer(why != kClosedByServer); });
            }
            break;
        case ENET_EVENT_TYPE_NONE: break;
    }
}

// One pass of ENet reads at most 256 datagrams and gives up on the first one it cannot read
// (a datagram longer than its buffer), so the socket is read again until it is empty, past
// failed reads, up to a budget well above any flood a frame can meet. A pass that hands on
// nothing (0) having read fewer than its 256 has read the socket until it would block: that is
// the frame's last. So has such a first pass (nothing was left queued from the frame before)
// when it hands on a peer's message, which ENet does only after reading: what else that read
// queued is taken without another pass.
void Network::readDatagrams() {
    servicing = impl_.get();
    const int budget = std::max(1, limits.datagramsPerService);
    constexpr enet_uint32 kPass = 256;  // datagrams one ENet pass reads at most
    int reads = 0;
    bool firstPass = impl_->nothingQueued;
    impl_->nothingQueued = false;
    while (impl_->host && reads < budget) {
        ENetEvent e;
        const enet_uint32 before = impl_->host->totalReceivedPackets;
        const int r = enet_host_service(impl_->host, &e, 0);
        const bool wholeRead = impl_->host && impl_->host->totalReceivedPackets - before < kPass;
        if (r > 0) {
            const bool readToTheEnd = firstPass && wholeRead && e.type == ENET_EVENT_TYPE_RECEIVE;
            firstPass = false;
            handleEvent(e);
            if (!readToTheEnd) continue;
            while (impl_->host && enet_host_check_events(impl_->host, &e) > 0) handleEvent(e);
            impl_->nothingQueued = true;
            break;
        }
        firstPass = false;
        if (!impl_->host) break;
        reads += static_cast<int>(impl_->host->totalReceivedPackets - before);
        if (r == 0 && wholeRead) {
            impl_->nothingQueued = true;
            break;
        }
        if (r < 0) {
            ++counters_.failedReads;
            ++reads;
        }
    }
    servicing = nullptr;
}

// ENet leaves some peers hanging outside the connected state for a long time, or for good (a
// handshake never finished, a disconnect never acknowledged), each holding a slot. A server
// resets those past a short deadline. Every peer gets our timeout from its first datagram, not
// ENet's 30 s default.
void Network::sweepPeers() {
    ENetHost* host = impl_->host;
    const auto now = std::chrono::steady_clock::now();
    if (impl_->slots.size() != host->peerCount) impl_->slots.assign(host->peerCount, {});
    auto offenders = std::move(impl_->offenders);
    impl_->offenders.clear();
    for (const Impl::Offender& o : offenders) {
        ENetPeer* p = &host->peers[o.slot];
        if (!impl_->server || p->state == ENET_PEER_STATE_DISCONNECTED) continue;  // a client only drops them
        const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(p->data));
        const bool known = id > 0 && impl_->peers.count(id);
        if (known && !o.disconnects) {
            refuse(PeerHandle{id}, "ENet commands no honest peer sends");
            continue;
        }
        // A disconnect ENet could never complete is completed here, as if it had been.
        enet_peer_reset(p);
        if (known && impl_->peers.erase(id)) {
            impl_->peerStates.erase(id);
            impl_->events.push_back([id](NetworkListener& l) { l.onPlayerDisconnected(PeerHandle{id}); });
        }
    }
    const auto timeout = static_cast<enet_uint32>(std::max(1, limits.timeoutMilliseconds));
    for (size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer* p = &host->peers[i];
        auto& slot = impl_->slots[i];
        if (slot.state != p->state) {
            slot.state = p->state;
            slot.since = now;
        }
        if (p->state == ENET_PEER_STATE_DISCONNECTED || p->state == ENET_PEER_STATE_ZOMBIE) continue;
        if (p->timeoutMinimum != timeout || p->timeoutMaximum != timeout) enet_peer_timeout(p, 0, timeout, timeout);
        if (!impl_->server || p->state == ENET_PEER_STATE_CONNECTED) continue;
        const bool leaving = p->state == ENET_PEER_STATE_DISCONNECT_LATER || p->state == ENET_PEER_STATE_DISCONNECTING;
        const auto deadline = std::chrono::milliseconds(leaving ? limits.timeoutMilliseconds + limits.handshakeMilliseconds
                                                                : limits.handshakeMilliseconds);
        if (now - slot.since <= deadline) continue;
        ++counters_.stuckPeersReset;
        const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(p->data));
        enet_peer_reset(p);
        slot.state = p->state;
        if (id > 0 && impl_->peers.erase(id)) {
            impl_->peerStates.erase(id);
            impl_->events.push_back([id](NetworkListener& l) { l.onPlayerDisconnected(PeerHandle{id}); });
        }
    }
    if (!impl_->server || now - impl_->lastSweep < std::chrono::seconds(1)) return;
    impl_->lastSweep = now;
    // Once a second: forget quiet senders, close log windows, keep the address book short.
    std::erase_if(impl_->attempts, [&](const auto& a) { return now - a.second.windowStart > std::chrono::seconds(2); });
    const auto window = std::chrono::seconds(std::max(1, limits.logWindowSeconds));
    for (auto it = impl_->logWindows.begin(); it != impl_->logWindows.end();) {
        if (now - it->second.start <= window) {
            ++it;
            continue;
        }
        if (it->second.suppressed > 0)
            world_.log().diagnostic("network: " + std::to_string(it->second.suppressed) + " more lines about " +
                                    addressText(it->first) + " suppressed");
        it = impl_->logWindows.erase(it);
    }
    constexpr size_t kAddressesKept = 1024;
    for (auto it = impl_->addresses.begin(); impl_->addresses.size() > kAddressesKept && it != impl_->addresses.end();)
        it = impl_->peers.count(it->first) ? std::next(it) : impl_->addresses.erase(it);
}

std::string Network::addressOf(PeerHandle peer) const {
    auto it = impl_->addresses.find(peer.id);
    return it == impl_->addresses.end() ? std::string() : addressText(it->second);
}

void Network::logAbout(PeerHandle peer, const std::string& line) {
    auto it = impl_->addresses.find(peer.id);
    if (it == impl_->addresses.end()) {
        world_.log().diagnostic(line);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    auto& w = impl_->logWindows[it->second];
    if (w.lines == 0 && w.suppressed == 0) w.start = now;
    if (w.lines < limits.logLinesPerAddress) {
        ++w.lines;
        world_.log().diagnostic(line);
        return;
    }
    ++w.suppressed;
    ++counters_.suppressedLogLines;
}

void Network::service() {
    if (impl_->closing && (serviceClosingHost(0) || std::chrono::steady_clock::now() > impl_->closingUntil)) dropClosingHost();
    if (impl_->host) {
        applyLimits();
        readDatagrams();
        if (impl_->host) sweepPeers();
    }
    if (impl_->host && (isServer() || isClient())) streams();
    if (impl_->host && isServer()) relayStreams();
    flush();
    auto events = std::move(impl_->events);
    impl_->events.clear();
    for (auto& ev : events) tellListeners(ev);
}

// ---- argument types ----

bool PeerHandleType::fromText(void* v, std::string_view text, std::string& error) const {
    int id = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), id);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || id < -1) {
        error = "'" + std::string(text) + "' is not a peer";
        return false;
    }
    static_cast<PeerHandle*>(v)->id = id;
    return true;
}

bool ViewIdType::fromText(void* v, std::string_view text, std::string& error) const {
    std::uint32_t id = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), id);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        error = "'" + std::string(text) + "' is not a view id";
        return false;
    }
    static_cast<ViewId*>(v)->id = id;
    return true;
}

bool ViewIdType::fromJson(void* v, const nlohmann::json& j, LoadContext& context) const {
    if (!j.is_number_integer() || j.get<long long>() < 1 || j.get<long long>() >= Network::kFirstRuntimeView) {
        context.fail("a scene's view id is a whole number from 1 to " + std::to_string(Network::kFirstRuntimeView - 1));
        return false;
    }
    static_cast<ViewId*>(v)->id = j.get<std::uint32_t>();
    return true;
}

void registerNetworkTypes(Registry& registry) { registry.add<NetworkView>(); }

}  // namespace engine
