/*
 * Turns network messages into bytes and back, and packs the fields of state streams into bits.
 * encode writes a version byte, a kind byte and then the fields through Out; decode reads them in
 * the same order through In and returns a message only when each field passed its check and no
 * byte is left over. The field order stands twice, in encode and in decodeBody, so a change to one
 * needs the same change in the other. StreamWriter and StreamReader work on the payload that
 * stream messages carry as plain bytes. They store no tags or widths, so a reader must ask for the
 * same fields, ranges and bit counts in the order they were written.
 */
#include "engine/net/wire.h"

#include <bit>
#include <cmath>
#include <algorithm>
#include <cstring>

namespace engine::net {

namespace {

// ---- bytes out ----
class Out {
public:
    void u8(std::uint8_t v) { bytes.push_back(v); }
    // Seven bits go into each byte, lowest group first, and the high bit says that more follow:
    // 300 becomes 0xAC 0x02.
    void varuint(std::uint64_t v) {
        while (v >= 0x80) {
            bytes.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    // Zigzag puts the sign in the lowest bit, so small negative numbers stay short too: 0, -1, 1,
    // -2 become 0, 1, 2, 3.
    void varint(std::int64_t v) { varuint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63)); }
    // Shifting sends the low byte first whatever the host's byte order: 1.0 is 0x3f800000 and
    // leaves as 00 00 80 3f.
    void f32(float f) {
        const auto u = std::bit_cast<std::uint32_t>(f);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    // The length counts bytes, not characters, and is not limited here; encode shortens strings
    // with cutUtf8 before they get this far.
    void str(std::string_view s) {
        varuint(s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void vec3(Vec3 v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    void quat(Quat q) {
        f32(q.x);
        f32(q.y);
        f32(q.z);
        f32(q.w);
    }
    // The type tag is the variant's index, so reordering the alternatives of Value changes the
    // wire format.
    void value(const Value& v) {
        u8(static_cast<std::uint8_t>(typeOf(v)));
        std::visit(
            [this](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                // A type added to Value needs its own branch here and a case in In::value; without
                // the branch only its tag would be written.
                if constexpr (std::is_same_v<T, std::int32_t>) varint(x);
                else if constexpr (std::is_same_v<T, float>) f32(x);
                else if constexpr (std::is_same_v<T, bool>) u8(x ? 1 : 0);
                else if constexpr (std::is_same_v<T, std::string>) str(x);
                else if constexpr (std::is_same_v<T, Vec3>) vec3(x);
                else if constexpr (std::is_same_v<T, Quat>) quat(x);
                else if constexpr (std::is_same_v<T, PeerHandle>) varint(x.id);
                else if constexpr (std::is_same_v<T, ViewId>) varuint(x.id);
            },
            v);
    }
    std::vector<std::uint8_t> bytes;
};

// ---- bytes in: every read checks what is left; the first failure names the field ----
class In {
public:
    // Only a view of the bytes is kept, so the buffer must outlive the reader.
    explicit In(std::span<const std::uint8_t> b) : data_(b) {}
    // Returns false so that a read can end with `return fail(...)`; later failures do not replace
    // the first reason.
    bool fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }
    bool u8(std::uint8_t& v, const char* what) {
        if (pos_ >= data_.size()) return fail(std::string("truncated at ") + what);
        v = data_[pos_++];
        return true;
    }
    // Reads groups until one has its high bit clear, ten bytes at most: 0xAC 0x02 gives 44 + (2 <<
    // 7) = 300. The padding check refuses 0x81 0x00, a second spelling of 1, while a lone 0 byte
    // is still the number zero.
    bool varuint(std::uint64_t& v, const char* what, std::uint64_t max) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t b = 0;
            if (!u8(b, what)) return false;
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                // One encoding per number: no trailing zero groups.
                if (shift > 0 && b == 0) return fail(std::string("padded number in ") + what);
                if (v > max) return fail(std::string("number out of range in ") + what);
                return true;
            }
        }
        return fail(std::string("number too long in ") + what);
    }
    bool u32(std::uint32_t& v, const char* what) {
        std::uint64_t x = 0;
        if (!varuint(x, what, 0xffffffffu)) return false;
        v = static_cast<std::uint32_t>(x);
        return true;
    }
    // Undoes the zigzag: 3 gives 1 ^ -1 = -2. The limit of 0xffffffff on the raw number matches
    // the int32 range exactly, its largest value being -2147483648, so the narrowing cast loses
    // nothing.
    bool i32(std::int32_t& v, const char* what) {
        std::uint64_t z = 0;
        if (!varuint(z, what, 0xffffffffu)) return false;
        const std::int64_t x = static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
        v = static_cast<std::int32_t>(x);
        return true;
    }
    // NaN and infinities are refused here, so the vectors, rotations and float arguments of a
    // decoded message are finite.
    bool f32(float& f, const char* what) {
        if (data_.size() - pos_ < 4) return fail(std::string("truncated at ") + what);
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(data_[pos_++]) << (8 * i);
        f = std::bit_cast<float>(u);
        if (!std::isfinite(f)) return fail(std::string("not a finite number in ") + what);
        return true;
    }
    // Only 0 and 1 count, which keeps one encoding per truth value as varuint does for numbers.
    bool boolean(bool& b, const char* what) {
        std::uint8_t v = 0;
        if (!u8(v, what)) return false;
        if (v > 1) return fail(std::string("not a truth value in ") + what);
        b = v == 1;
        return true;
    }
    // The length is held against the limit and the bytes left before anything is copied, so a
    // large claimed length allocates nothing. The UTF-8 check comes after the copy, so on failure
    // `s` may already have changed.
    bool str(std::string& s, const char* what) {
        std::uint64_t n = 0;
        if (!varuint(n, what, kMaxStringBytes)) return false;
        if (data_.size() - pos_ < n) return fail(std::string("truncated at ") + what);
        s.assign(reinterpret_cast<const char*>(data_.data() + pos_), static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        if (!validUtf8(s)) return fail(std::string("not UTF-8 in ") + what);
        return true;
    }
    bool vec3(Vec3& v, const char* what) { return f32(v.x, what) && f32(v.y, what) && f32(v.z, what); }
    // The wire order is x, y, z, w, while Quat is built with w first.
    bool quat(Quat& q, const char* what) {
        if (!(f32(q.x, what) && f32(q.y, what) && f32(q.z, what) && f32(q.w, what))) return false;
        const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // A length of 1.005 passes and is normalised below; 1.02 is refused as something other
        // than a rotation.
        if (std::fabs(len - 1) > 0.01f) return fail(std::string("not a unit rotation in ") + what);
        // Normalise only what is not already unit to float precision: dividing a unit rotation by
        // its length again moves its last bits, so a relayed rotation would drift on every hop.
        if (std::fabs(len - 1) > 1e-6f) q = Quat{q.w / len, q.x / len, q.y / len, q.z / len};
        return true;
    }
    // -1 is the lowest handle accepted.
    bool peer(PeerHandle& p, const char* what) {
        std::int32_t id = 0;
        if (!i32(id, what)) return false;
        if (id < -1) return fail(std::string("bad peer in ") + what);
        p.id = id;
        return true;
    }
    bool view(ViewId& v, const char* what) { return u32(v.id, what); }
    // Each case reads into a local first, so `out` changes only when the whole value was good. A
    // tag that matches no case falls through to the failure at the end.
    bool value(Value& out) {
        std::uint8_t t = 0;
        if (!u8(t, "argument type")) return false;
        switch (static_cast<ValueType>(t)) {
            case ValueType::Int: { std::int32_t x = 0; if (!i32(x, "int argument")) return false; out = x; return true; }
            case ValueType::Float: { float x = 0; if (!f32(x, "float argument")) return false; out = x; return true; }
            case ValueType::Bool: { bool x = false; if (!boolean(x, "bool argument")) return false; out = x; return true; }
            case ValueType::String: { std::string x; if (!str(x, "string argument")) return false; out = std::move(x); return true; }
            case ValueType::Vector: { Vec3 x{}; if (!vec3(x, "vector argument")) return false; out = x; return true; }
            case ValueType::Rotation: { Quat x = kIdentity; if (!quat(x, "rotation argument")) return false; out = x; return true; }
            case ValueType::Peer: { PeerHandle x; if (!peer(x, "peer argument")) return false; out = x; return true; }
            case ValueType::View: { ViewId x; if (!view(x, "view argument")) return false; out = x; return true; }
        }
        return fail("unknown argument type " + std::to_string(t));
    }
    bool atEnd() const { return pos_ == data_.size(); }
    std::size_t left() const { return data_.size() - pos_; }
    std::string error;

private:
    std::span<const std::uint8_t> data_;
    // Never passes data_.size(), since each read checks first; the subtractions from the size rely
    // on that not to wrap.
    std::size_t pos_ = 0;
};

// Reads what follows the two header bytes. `out` is set only after all fields of the kind were
// read, so a failure leaves it as it was.
bool decodeBody(In& in, MessageKind kind, Message& out) {
    switch (kind) {
        case MessageKind::Welcome: {
            WelcomeMessage m;
            if (!in.peer(m.you, "welcome")) return false;
            out = m;
            return true;
        }
        case MessageKind::Call: {
            CallMessage m;
            std::uint8_t mode = 0;
            if (!in.view(m.view, "call view") || !in.str(m.method, "method name") || !in.u8(mode, "call mode")) return false;
            if (m.method.empty()) return in.fail("empty method name");
            // The byte is checked before the cast, with Peer as the highest mode; a mode added
            // after Peer needs this bound moved.
            if (mode > static_cast<std::uint8_t>(CallMode::Peer)) return in.fail("unknown call mode");
            m.mode = static_cast<CallMode>(mode);
            // Only the form of these fields is checked here. Whether a peer may name this target
            // or sender is a question for whoever takes the message.
            if (!in.peer(m.target, "call target") || !in.boolean(m.buffered, "buffered flag") ||
                !in.i32(m.prefix, "call prefix") || !in.i32(m.group, "call group") || !in.peer(m.sender, "call sender"))
                return false;
            std::uint64_t n = 0;
            // The count is bounded before the resize, so it cannot ask for more than kMaxArguments
            // values.
            if (!in.varuint(n, "argument count", kMaxArguments)) return false;
            m.args.resize(static_cast<std::size_t>(n));
            for (Value& v : m.args)
                if (!in.value(v)) return false;
            out = std::move(m);
            return true;
        }
        case MessageKind::Create: {
            CreateMessage m;
            if (!in.view(m.view, "created view") || !in.peer(m.owner, "owner") || !in.i32(m.group, "group") ||
                !in.i32(m.prefix, "prefix") || !in.str(m.templateName, "template") ||
                !in.vec3(m.position, "position") || !in.quat(m.rotation, "rotation"))
                return false;
            // Id 0 is refused for a creation, as is an empty template name below.
            if (m.view.id == 0) return in.fail("created view has no id");
            if (m.templateName.empty()) return in.fail("empty template name");
            out = std::move(m);
            return true;
        }
        case MessageKind::Destroy: {
            DestroyMessage m;
            if (!in.view(m.view, "destroyed view")) return false;
            out = m;
            return true;
        }
        case MessageKind::Stream: {
            StreamMessage m;
            std::uint8_t lo = 0, hi = 0;
            if (!in.view(m.view, "stream view") || !in.i32(m.prefix, "stream prefix") || !in.u8(lo, "stream sequence") ||
                !in.u8(hi, "stream sequence"))
                return false;
            // The low byte comes first: 0x34 0x12 is 0x1234.
            m.sequence = static_cast<std::uint16_t>(lo | (hi << 8));
            // The payload is the rest: no length to spend bytes on in the most frequent message.
            if (in.left() > kMaxStreamBytes) return in.fail("stream payload longer than allowed");
            // The size is exactly what is left, so the loop cannot run short and decode finds
            // nothing left over for this kind.
            m.payload.resize(in.left());
            for (auto& b : m.payload)
                if (!in.u8(b, "stream payload")) return false;
            out = std::move(m);
            return true;
        }
        case MessageKind::LevelPrefix: {
            LevelPrefixMessage m;
            if (!in.i32(m.prefix, "level prefix")) return false;
            out = m;
            return true;
        }
        case MessageKind::StreamBatch: {
            StreamBatchMessage m;
            std::uint64_t n = 0;
            // One prefix serves every update of the batch.
            if (!in.i32(m.prefix, "batch prefix") || !in.varuint(n, "batch size", kMaxBatchedStreams)) return false;
            if (n == 0) return in.fail("empty stream batch");
            m.updates.resize(static_cast<std::size_t>(n));
            for (auto& u : m.updates) {
                std::uint8_t lo = 0, hi = 0;
                std::uint64_t length = 0;
                // Unlike a single stream message, each payload here needs a length, because
                // another update may follow it.
                if (!in.view(u.view, "batched view") || !in.u8(lo, "batched sequence") || !in.u8(hi, "batched sequence") ||
                    !in.varuint(length, "batched payload length", kMaxStreamBytes))
                    return false;
                u.sequence = static_cast<std::uint16_t>(lo | (hi << 8));
                // Compared with what is left before the resize, so a cut datagram is refused
                // without allocating the payload.
                if (length > in.left()) return in.fail("batched payload cut short");
                u.payload.resize(static_cast<std::size_t>(length));
                for (auto& b : u.payload)
                    if (!in.u8(b, "batched payload")) return false;
            }
            out = std::move(m);
            return true;
        }
    }
    // Reached when the kind byte matches no case, since decode casts it unchecked.
    return in.fail("unknown message kind " + std::to_string(static_cast<int>(kind)));
}

}  // namespace

// Relies on ValueType listing its names in the same order as the alternatives of Value.
ValueType typeOf(const Value& v) { return static_cast<ValueType>(v.index()); }

const char* typeName(ValueType t) {
    switch (t) {
        case ValueType::Int: return "int";
        case ValueType::Float: return "float";
        case ValueType::Bool: return "bool";
        case ValueType::String: return "string";
        case ValueType::Vector: return "vector";
        case ValueType::Rotation: return "rotation";
        case ValueType::Peer: return "peer";
        case ValueType::View: return "view";
    }
    // For a number outside the named types.
    return "?";
}

MessageKind kindOf(const Message& m) {
    return std::visit(
        [](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // The last branch takes whatever is not named before it, so a new message type needs
            // its own branch or it would go out labelled LevelPrefix.
            if constexpr (std::is_same_v<T, WelcomeMessage>) return MessageKind::Welcome;
            else if constexpr (std::is_same_v<T, CallMessage>) return MessageKind::Call;
            else if constexpr (std::is_same_v<T, CreateMessage>) return MessageKind::Create;
            else if constexpr (std::is_same_v<T, DestroyMessage>) return MessageKind::Destroy;
            else if constexpr (std::is_same_v<T, StreamMessage>) return MessageKind::Stream;
            else if constexpr (std::is_same_v<T, StreamBatchMessage>) return MessageKind::StreamBatch;
            else return MessageKind::LevelPrefix;
        },
        m);
}

// Reports no errors: strings, stream payloads and batches beyond their limits are shortened to
// what In accepts, rather than sent whole and dropped by the receiver.
std::vector<std::uint8_t> encode(const Message& message) {
    Out out;
    out.u8(kWireVersion);
    out.u8(static_cast<std::uint8_t>(kindOf(message)));
    std::visit(
        [&out](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, WelcomeMessage>) {
                out.varint(m.you.id);
            } else if constexpr (std::is_same_v<T, CallMessage>) {
                out.varuint(m.view.id);
                // cutUtf8 also stops at the first invalid character, so the receiver's UTF-8 check
                // passes.
                out.str(cutUtf8(m.method));
                out.u8(static_cast<std::uint8_t>(m.mode));
                out.varint(m.target.id);
                out.u8(m.buffered ? 1 : 0);
                out.varint(m.prefix);
                out.varint(m.group);
                out.varint(m.sender.id);
                out.varuint(m.args.size());
                for (const Value& v : m.args) {
                    // String arguments go through the same cut; values of other types are written
                    // as they are.
                    if (const auto* s = std::get_if<std::string>(&v)) out.value(Value(cutUtf8(*s)));
                    else out.value(v);
                }
            } else if constexpr (std::is_same_v<T, CreateMessage>) {
                out.varuint(m.view.id);
                out.varint(m.owner.id);
                out.varint(m.group);
                out.varint(m.prefix);
                out.str(cutUtf8(m.templateName));
                out.vec3(m.position);
                out.quat(m.rotation);
            } else if constexpr (std::is_same_v<T, DestroyMessage>) {
                out.varuint(m.view.id);
            } else if constexpr (std::is_same_v<T, StreamMessage>) {
                out.varuint(m.view.id);
                out.varint(m.prefix);
                out.u8(static_cast<std::uint8_t>(m.sequence & 0xff));
                out.u8(static_cast<std::uint8_t>(m.sequence >> 8));
                // Must stay the last field: the payload has no length, and the receiver takes all
                // remaining bytes as part of it.
                out.bytes.insert(out.bytes.end(), m.payload.begin(),
                                 m.payload.begin() + static_cast<std::ptrdiff_t>(std::min(m.payload.size(), kMaxStreamBytes)));
            } else if constexpr (std::is_same_v<T, StreamBatchMessage>) {
                out.varint(m.prefix);
                // Updates past the limit are left out, and the count written is the shortened one,
                // so it agrees with what follows.
                const std::size_t n = std::min(m.updates.size(), kMaxBatchedStreams);
                out.varuint(n);
                for (std::size_t i = 0; i < n; ++i) {
                    const auto& u = m.updates[i];
                    const std::size_t length = std::min(u.payload.size(), kMaxStreamBytes);
                    out.varuint(u.view.id);
                    out.u8(static_cast<std::uint8_t>(u.sequence & 0xff));
                    out.u8(static_cast<std::uint8_t>(u.sequence >> 8));
                    out.varuint(length);
                    out.bytes.insert(out.bytes.end(), u.payload.begin(), u.payload.begin() + static_cast<std::ptrdiff_t>(length));
                }
            } else {
                out.varint(m.prefix);
            }
        },
        message);
    // `bytes` is a member, so without the move this return would copy it.
    return std::move(out.bytes);
}

// On success `error` is empty; otherwise the result is nullopt and `error` says why.
std::optional<Message> decode(std::span<const std::uint8_t> bytes, std::string& error) {
    error.clear();
    if (bytes.size() > kMaxMessageBytes) {
        error = "message too long";
        return std::nullopt;
    }
    In in(bytes);
    std::uint8_t version = 0, kind = 0;
    if (!in.u8(version, "version") || !in.u8(kind, "kind")) {
        error = in.error;
        return std::nullopt;
    }
    // Checked before the body, because another version may lay out its fields differently.
    if (version != kWireVersion) {
        error = "wire version " + std::to_string(version) + " is not " + std::to_string(kWireVersion);
        return std::nullopt;
    }
    Message m;
    if (!decodeBody(in, static_cast<MessageKind>(kind), m)) {
        error = in.error;
        return std::nullopt;
    }
    // A body that reads well but is followed by more bytes is refused as a whole.
    if (!in.atEnd()) {
        error = std::to_string(in.left()) + " bytes left over";
        return std::nullopt;
    }
    return m;
}

// The lead byte gives the number of continuation bytes, n, and the first bits of the code point;
// each continuation adds six more. E2 82 AC has n = 2 and gives 0x2, 0x82, then 0x20AC. Empty text
// is valid.
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xe0) == 0xc0) { n = 1; cp = c & 0x1f; }
        else if ((c & 0xf0) == 0xe0) { n = 2; cp = c & 0x0f; }
        else if ((c & 0xf8) == 0xf0) { n = 3; cp = c & 0x07; }
        else return false;
        for (std::size_t k = 1; k <= n; ++k) {
            // The text ends in the middle of a character.
            if (i + k >= s.size()) return false;
            const auto d = static_cast<unsigned char>(s[i + k]);
            // A continuation byte has the form 10xxxxxx.
            if ((d & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3f);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10ffff ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += n + 1;
    }
    return true;
}

// With a limit of 2 bytes, an "a" followed by a two-byte character gives just "a", not half of the
// second. Invalid input ends the result in the same way, so what comes back passes validUtf8.
std::string cutUtf8(std::string_view text, std::size_t maxBytes) {
    // Keep whole characters only: the longest valid prefix within the limit.
    std::size_t end = 0;
    while (end < text.size()) {
        const auto c = static_cast<unsigned char>(text[end]);
        // 0 marks a byte that cannot begin a character.
        const std::size_t len = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        if (len == 0 || end + len > text.size() || end + len > maxBytes) break;
        // The lead byte alone does not show bad continuations, overlong forms or surrogates, so
        // the single character is checked in full.
        if (!validUtf8(text.substr(end, len))) break;
        end += len;
    }
    return std::string(text.substr(0, end));
}

// ---- state streams ----

void StreamWriter::writeBits(std::uint32_t value, int bits) {
    // Bits fill each byte from its lowest upwards, and a zero byte is added whenever the last one
    // is full. Writing 5 in 3 bits and then 1 in 1 bit gives 0b1101. Bits of `value` above `bits`
    // are dropped, and unused bits of the last byte stay zero.
    for (int i = 0; i < bits; ++i, ++bits_) {
        if (bits_ % 8 == 0) data_.push_back(0);
        if ((value >> i) & 1u) data_.back() |= static_cast<std::uint8_t>(1u << (bits_ % 8));
    }
}

// Keeps the float exactly, at 32 bits; readFloat refuses NaN and infinities on the other side.
void StreamWriter::writeFloat(float f) { writeBits(std::bit_cast<std::uint32_t>(f), 32); }

// Maps lo .. hi onto the whole numbers 0 .. steps and clamps what lies outside. With 8 bits, 0 in
// -1 .. 1 is 0.5 * 255 = 127.5, stored as 128 and read back as about 0.004; the error is up to
// half a step.
void StreamWriter::writeRanged(float f, float lo, float hi, int bits) {
    // Shifting a 32-bit number by 32 is undefined, so that width is handled apart.
    const std::uint32_t steps = (bits >= 32 ? 0xffffffffu : (1u << bits) - 1);
    float t = hi > lo ? (f - lo) / (hi - lo) : 0;
    if (!(t >= 0)) t = 0;  // NaN too
    if (t > 1) t = 1;
    // The product is taken in double because a float cannot hold every whole number beyond 24
    // bits.
    writeBits(static_cast<std::uint32_t>(std::lround(static_cast<double>(t) * steps)), bits);
}

// 72 bits in all, 9 bytes. A coordinate outside the range arrives as the nearest edge.
void StreamWriter::writePosition(Vec3 p) {
    for (float c : {p.x, p.y, p.z}) writeRanged(c, -kPositionRange, kPositionRange, 24);
}

// Sends the index of the largest component and the other three at 10 bits each, 32 bits instead of
// 128; readRotation works out the missing one from the unit length. The identity sends index 3 and
// three values near zero.
void StreamWriter::writeRotation(Quat q) {
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    float c[4] = {q.x, q.y, q.z, q.w};
    // Guards the division for an all-zero quaternion.
    if (len > 0)
        for (float& v : c) v /= len;
    int largest = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;
    // Flipping all signs so that the largest is positive lets the reader take the positive root
    // without a sign bit.
    const float sign = c[largest] < 0 ? -1.0f : 1.0f;  // q and -q are the same rotation
    writeBits(static_cast<std::uint32_t>(largest), 2);
    // If another component were larger than this, the largest would be too, and their squares
    // alone would add up to more than 1. The reader uses the same limit.
    const float limit = 0.70710678f;  // the others cannot exceed 1/sqrt(2)
    for (int i = 0; i < 4; ++i)
        if (i != largest) writeRanged(c[i] * sign, -limit, limit, 10);
}

// Returns a copy, so the writer can go on being used.
std::vector<std::uint8_t> StreamWriter::bytes() const { return data_; }

// The whole width is checked before a bit is read. A failure stays: ok_ turns false and all later
// reads fail too, so a caller may read several fields and test at the end.
bool StreamReader::readBits(int bits, std::uint32_t& out) {
    out = 0;
    if (!ok_ || bits < 0 || bits > 32 || static_cast<std::size_t>(pos_ + bits) > data_.size() * 8) return ok_ = false;
    for (int i = 0; i < bits; ++i, ++pos_)
        if ((data_[static_cast<std::size_t>(pos_ / 8)] >> (pos_ % 8)) & 1u) out |= 1u << i;
    return true;
}

bool StreamReader::readBool(bool& b) {
    std::uint32_t v = 0;
    if (!readBits(1, v)) return false;
    b = v != 0;
    return true;
}

bool StreamReader::readFloat(float& f) {
    std::uint32_t v = 0;
    if (!readBits(32, v)) return false;
    f = std::bit_cast<float>(v);
    if (!std::isfinite(f)) return ok_ = false;
    return true;
}

// The inverse of writeRanged: the stored 0 gives lo and the highest number gives hi.
bool StreamReader::readRanged(float lo, float hi, int bits, float& f) {
    std::uint32_t v = 0;
    if (!readBits(bits, v)) return false;
    const std::uint32_t steps = (bits >= 32 ? 0xffffffffu : (1u << bits) - 1);
    f = lo + (hi - lo) * static_cast<float>(static_cast<double>(v) / steps);
    return true;
}

// Stops at the first coordinate that fails, so `p` may be partly overwritten; read into a value
// kept aside.
bool StreamReader::readPosition(Vec3& p) {
    const float r = StreamWriter::kPositionRange;
    return readRanged(-r, r, 24, p.x) && readRanged(-r, r, 24, p.y) && readRanged(-r, r, 24, p.z);
}

bool StreamReader::readRotation(Quat& q) {
    std::uint32_t largest = 0;
    if (!readBits(2, largest)) return false;
    float c[4] = {0, 0, 0, 0};
    float sum = 0;
    const float limit = 0.70710678f;
    // Visits the components in the writer's order x, y, z, w and skips the one that was not sent.
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (i == largest) continue;
        if (!readRanged(-limit, limit, 10, c[i])) return false;
        sum += c[i] * c[i];
    }
    // Rounding, or a payload not made by writeRotation, can bring the three squares above 1: three
    // values at the limit add up to 1.5. Without the max the root would then be NaN.
    c[largest] = std::sqrt(std::max(0.0f, 1 - sum));
    // The length is at least about 1, whichever way the max went, so the division below cannot
    // meet zero; it makes the result unit length even when the sum was above 1.
    const float len = std::sqrt(sum + c[largest] * c[largest]);
    q = Quat{c[3] / len, c[0] / len, c[1] / len, c[2] / len};
    return true;
}

}  // namespace engine::net
