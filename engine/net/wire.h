#pragma once
// The wire format of the engine's networking: a compact, versioned binary encoding of the
// messages peers exchange (remote calls, network creations and destructions, state streams,
// level changes), with a strict decoder. A message that does not decode exactly — an unknown
// kind, a bad length, a string over its limit or not valid UTF-8, an argument of an unknown
// type, bytes left over — is refused whole with a reason; nothing of it is applied.
//
// Layout: every datagram starts with the wire version byte, then one message kind byte, then
// the message's fields. Integers are variable-length (7 bits a byte; signed ones zig-zag
// encoded), floats are 4 bytes little-endian, strings are a length then UTF-8 bytes.
// State-stream payloads are bit-packed by the writer's own choice of precision (StreamWriter).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/math.h"

namespace engine::net {

inline constexpr std::uint8_t kWireVersion = 1;
inline constexpr std::size_t kMaxStringBytes = 256;   // any string argument or name
inline constexpr std::size_t kMaxArguments = 16;      // of one remote call
inline constexpr std::size_t kMaxStreamBytes = 256;   // one state-stream payload
inline constexpr std::size_t kMaxMessageBytes = 4096; // one datagram
inline constexpr std::size_t kMaxBatchedStreams = 64; // updates in one stream batch

// A connection as the game sees it: 0 is the server, clients count up from 1; -1 is none.
struct PeerHandle {
    int id = -1;
    friend bool operator==(PeerHandle, PeerHandle) = default;
};
// A network identity's id, the same on every peer; 0 is none.
struct ViewId {
    std::uint32_t id = 0;
    friend bool operator==(ViewId, ViewId) = default;
};

// The argument values a remote call may carry, in the order of their type codes.
using Value = std::variant<std::int32_t, float, bool, std::string, Vec3, Quat, PeerHandle, ViewId>;
enum class ValueType : std::uint8_t { Int = 0, Float, Bool, String, Vector, Rotation, Peer, View };
ValueType typeOf(const Value& v);
const char* typeName(ValueType t);

// Who a remote call goes to.
enum class CallMode : std::uint8_t { Server = 0, All, Others, Peer };

enum class MessageKind : std::uint8_t {
    Welcome = 1,     // server -> a new client: its own handle
    Call,            // a remote call through a network identity
    Create,          // a network-instantiated template object
    Destroy,         // one networked object, on every peer
    Stream,          // a state-stream update of one identity
    LevelPrefix,     // the sender now runs the scene of this prefix
    StreamBatch,     // server -> a client: the newest updates of several identities at once
};

struct WelcomeMessage {
    PeerHandle you;
};
struct CallMessage {
    ViewId view;
    std::string method;
    CallMode mode = CallMode::All;
    PeerHandle target;       // with CallMode::Peer
    bool buffered = false;   // kept by the server for late joiners
    std::int32_t prefix = 0; // the network level prefix it was sent under
    std::int32_t group = 0;  // of the identity it travels through
    PeerHandle sender;       // filled in by the server when it relays
    std::vector<Value> args;
};
struct CreateMessage {
    ViewId view;
    PeerHandle owner;
    std::int32_t group = 0;
    std::int32_t prefix = 0;
    std::string templateName;
    Vec3 position{0, 0, 0};
    Quat rotation = kIdentity;
};
struct DestroyMessage {
    ViewId view;
};
struct StreamMessage {
    ViewId view;
    std::int32_t prefix = 0;
    std::uint16_t sequence = 0;  // counts up and wraps; newer updates win, older ones are dropped
    std::vector<std::uint8_t> payload;  // the rest of the message
};
// Whether update `a` is newer than `b`, across the wrap of the 16-bit count.
inline bool newerSequence(std::uint16_t a, std::uint16_t b) { return static_cast<std::int16_t>(a - b) > 0; }
struct LevelPrefixMessage {
    std::int32_t prefix = 0;
};
// What a server relays of its clients' streams in one tick, to one client, in one datagram:
// each identity's newest update, all of one level prefix. Each payload carries its length.
struct StreamBatchMessage {
    struct Update {
        ViewId view;
        std::uint16_t sequence = 0;
        std::vector<std::uint8_t> payload;
    };
    std::int32_t prefix = 0;
    std::vector<Update> updates;  // 1 .. kMaxBatchedStreams
};

using Message = std::variant<WelcomeMessage, CallMessage, CreateMessage, DestroyMessage, StreamMessage, LevelPrefixMessage,
                             StreamBatchMessage>;
MessageKind kindOf(const Message& m);

std::vector<std::uint8_t> encode(const Message& m);
// The decoded message, or nothing with `error` saying why.
std::optional<Message> decode(std::span<const std::uint8_t> bytes, std::string& error);

// Cuts a string to at most `maxBytes` bytes on a character boundary (invalid UTF-8 is cut at
// its first bad byte), so a name typed too long still travels.
std::string cutUtf8(std::string_view text, std::size_t maxBytes = kMaxStringBytes);
bool validUtf8(std::string_view text);

// ---- state streams: bit-packed fields at the writer's chosen precision ----

class StreamWriter {
public:
    void writeBits(std::uint32_t value, int bits);
    void writeBool(bool b) { writeBits(b ? 1 : 0, 1); }
    void writeFloat(float f);  // exact, 32 bits
    // A float in [lo, hi] in `bits` bits (clamped).
    void writeRanged(float f, float lo, float hi, int bits);
    // A position within +-kPositionRange metres to 1/256 m: 3 x 24 bits.
    void writePosition(Vec3 p);
    // A unit quaternion in 32 bits: the largest component dropped, the other three in 10 bits.
    void writeRotation(Quat q);
    std::vector<std::uint8_t> bytes() const;
    int bitCount() const { return bits_; }

    static constexpr float kPositionRange = 32768;

private:
    std::vector<std::uint8_t> data_;
    int bits_ = 0;
};

class StreamReader {
public:
    explicit StreamReader(std::span<const std::uint8_t> bytes) : data_(bytes) {}
    // Each read fails (returns false and stays failed) when the payload runs out.
    bool readBits(int bits, std::uint32_t& out);
    bool readBool(bool& b);
    bool readFloat(float& f);
    bool readRanged(float lo, float hi, int bits, float& f);
    bool readPosition(Vec3& p);
    bool readRotation(Quat& q);
    bool ok() const { return ok_; }
    // True when everything was read and at most the last byte's padding is left.
    bool finished() const { return ok_ && (data_.size() * 8 - static_cast<std::size_t>(pos_)) < 8; }

private:
    std::span<const std::uint8_t> data_;
    int pos_ = 0;
    bool ok_ = true;
};

}  // namespace engine::net
