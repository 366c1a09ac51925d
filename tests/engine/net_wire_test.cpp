// The networking wire format: every message survives a round trip, and anything that is not
// exactly a message — cut short, padded, out of range, of an unknown kind — is refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/net/wire.h"

using namespace engine::net;

namespace {

CallMessage sampleCall() {
    CallMessage c;
    c.view = ViewId{7};
    c.method = "Client_UpdateGameInfo";
    c.mode = CallMode::Others;
    c.target = PeerHandle{3};
    c.buffered = true;
    c.prefix = 4;
    c.group = 2;
    c.sender = PeerHandle{1};
    c.args = {std::int32_t{-5}, 0.25f, true, std::string("劫匪 robber"), engine::Vec3{1, -2, 3},
              engine::Quat{0.5f, 0.5f, 0.5f, 0.5f}, PeerHandle{2}, ViewId{900}};
    return c;
}

std::vector<std::uint8_t> bytesOf(std::initializer_list<int> list) {
    std::vector<std::uint8_t> b;
    for (int v : list) b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

}  // namespace

TEST(Wire, EveryMessageKindComesBackAsItWasSent) {
    CreateMessage create{ViewId{12}, PeerHandle{2}, 3, 5, "players/avatar", {4, 5, 6}, engine::Quat{0, 0, 1, 0}};
    StreamMessage stream{ViewId{12}, 5, 65535, {1, 2, 3, 250}};
    StreamBatchMessage batch{5, {{ViewId{(3u << 20) | 1000u}, 7, {9, 8, 7}}, {ViewId{12}, 65535, {}}, {ViewId{13}, 1, {4}}}};
    const std::vector<Message> messages = {WelcomeMessage{PeerHandle{4}}, sampleCall(), create, DestroyMessage{ViewId{12}},
                                           stream, LevelPrefixMessage{-3}, batch};
    for (const Message& m : messages) {
        std::string error;
        auto back = decode(encode(m), error);
        ASSERT_TRUE(back) << static_cast<int>(kindOf(m)) << ": " << error;
        EXPECT_EQ(kindOf(*back), kindOf(m));
        EXPECT_EQ(encode(*back), encode(m));  // nothing changed on the way
    }
    std::string error;
    auto call = std::get<CallMessage>(*decode(encode(sampleCall()), error));
    EXPECT_EQ(call.method, "Client_UpdateGameInfo");
    EXPECT_EQ(std::get<std::string>(call.args[3]), "劫匪 robber");
    EXPECT_EQ(std::get<ViewId>(call.args[7]).id, 900u);
    EXPECT_EQ(call.target.id, 3);
    EXPECT_TRUE(call.buffered);
    auto batchBack = std::get<StreamBatchMessage>(*decode(encode(batch), error));
    ASSERT_EQ(batchBack.updates.size(), 3u);
    EXPECT_EQ(batchBack.updates[0].view.id, (3u << 20) | 1000u);
    EXPECT_EQ(batchBack.updates[0].payload, (std::vector<std::uint8_t>{9, 8, 7}));
    EXPECT_EQ(batchBack.updates[1].sequence, 65535);
    EXPECT_TRUE(batchBack.updates[1].payload.empty());
}

TEST(Wire, AMessageCutShortAnywhereOrWithABytePastItsEndIsRefused) {
    const auto full = encode(sampleCall());
    for (std::size_t n = 0; n < full.size(); ++n) {
        std::string error;
        EXPECT_FALSE(decode(std::span(full.data(), n), error)) << "cut to " << n;
        EXPECT_FALSE(error.empty());
    }
    auto longer = full;
    longer.push_back(0);
    std::string error;
    EXPECT_FALSE(decode(longer, error));
    EXPECT_NE(error.find("left over"), std::string::npos) << error;
}

TEST(Wire, HostileFieldsAreRefusedWithTheReason) {
    // Call layout: version, kind 2, view, method (length + bytes), mode, target, buffered,
    // prefix, group, sender, argument count, then type + value per argument.
    auto call = [](std::initializer_list<int> tail) {
        std::vector<std::uint8_t> b = bytesOf({kWireVersion, 2, 1, 1, 'M'});
        for (int v : tail) b.push_back(static_cast<std::uint8_t>(v));
        return b;
    };
    std::vector<std::uint8_t> overlong = bytesOf({kWireVersion, 2, 1});
    overlong.push_back(0x81);  // a method name of 257 bytes
    overlong.push_back(0x02);
    overlong.insert(overlong.end(), 257, 'a');
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::uint32_t nanBits;
    std::memcpy(&nanBits, &nan, 4);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"another version", bytesOf({kWireVersion + 1, 6, 0}), "wire version"},
        {"unknown kind", bytesOf({kWireVersion, 42}), "unknown message kind"},
        {"unknown call mode", call({9, 1, 0, 0, 0, 2, 0}), "call mode"},
        {"truth value 2", call({1, 1, 2, 0, 0, 2, 0}), "truth value"},
        {"unknown argument type", call({1, 1, 0, 0, 0, 2, 1, 77}), "unknown argument type"},
        {"too many arguments", call({1, 1, 0, 0, 0, 2, 17}), "argument count"},
        {"padded number", call({1, 1, 0, 0x80, 0x00, 0, 2, 0}), "padded"},
        {"a peer below -1", call({1, 5, 0, 0, 0, 2, 0}), "bad peer"},
        {"a string of 257 bytes", overlong, "method name"},
        {"invalid UTF-8", call({1, 1, 0, 0, 0, 2, 1, 3, 2, 0xc3, 0x28}), "UTF-8"},
        {"an overlong UTF-8 slash", call({1, 1, 0, 0, 0, 2, 1, 3, 2, 0xc0, 0xaf}), "UTF-8"},
        {"a NaN float", call({1, 1, 0, 0, 0, 2, 1, 1, static_cast<int>(nanBits & 0xff), static_cast<int>((nanBits >> 8) & 0xff),
                              static_cast<int>((nanBits >> 16) & 0xff), static_cast<int>(nanBits >> 24)}),
         "finite"},
        {"a rotation of length 2", call({1, 1, 0, 0, 0, 2, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}), "unit rotation"},
        {"a created object without id", encode(CreateMessage{ViewId{0}, PeerHandle{1}, 0, 0, "x", {}, engine::kIdentity}), "no id"},
        {"a stream longer than allowed", [] {
             std::vector<std::uint8_t> b = bytesOf({kWireVersion, 5, 1, 0, 0, 0});
             b.insert(b.end(), 257, 0);
             return b;
         }(), "longer than allowed"},
        // Batch layout: version, kind 7, prefix, count, then view, sequence (2 bytes), length, payload.
        {"an empty stream batch", bytesOf({kWireVersion, 7, 0, 0}), "empty stream batch"},
        {"a batch of 65 updates", bytesOf({kWireVersion, 7, 0, 65}), "batch size"},
        {"a batched payload past the end", bytesOf({kWireVersion, 7, 0, 1, 12, 0, 0, 5, 1, 2}), "cut short"},
        {"a batched payload over the limit", bytesOf({kWireVersion, 7, 0, 1, 12, 0, 0, 0x81, 0x02}), "batched payload length"},
        {"a batch with a byte past its updates", bytesOf({kWireVersion, 7, 0, 1, 12, 0, 0, 1, 4, 4}), "left over"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(decode(c.bytes, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(Wire, StreamUpdatesCountAcrossTheWrap) {
    EXPECT_TRUE(newerSequence(1, 0));
    EXPECT_TRUE(newerSequence(0, 65535));  // just past the wrap
    EXPECT_FALSE(newerSequence(65535, 0));
    EXPECT_FALSE(newerSequence(7, 7));
    EXPECT_FALSE(newerSequence(100, 30000));
}

TEST(Wire, LongStringsAreCutOnCharacterBoundaries) {
    std::string name;
    for (int i = 0; i < 100; ++i) name += "劫";  // 3 bytes each
    const std::string cut = cutUtf8(name, 256);
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_TRUE(validUtf8(cut));
    EXPECT_EQ(cutUtf8("ab\xc3", 10), "ab");  // a broken last character goes
    // The encoder cuts what it sends, so a too-long argument still arrives, shortened.
    CallMessage c = sampleCall();
    c.args = {name};
    std::string error;
    auto back = decode(encode(c), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(std::get<std::string>(std::get<CallMessage>(*back).args[0]), cut);
}

TEST(Wire, AnAvatarUpdateFitsInFifteenBytesAndKeepsItsPrecision) {
    const engine::Vec3 position{123.456f, -3.49f, -2047.9f};
    const engine::Quat rotation = glm::normalize(engine::Quat{0.9f, 0.1f, -0.3f, 0.2f});
    StreamWriter w;
    w.writePosition(position);
    w.writeRotation(rotation);
    w.writeRanged(0.65f, 0, 1, 8);   // stick deflection
    w.writeRanged(87, 0, 100, 8);    // health
    const auto payload = w.bytes();
    EXPECT_LE(payload.size(), 15u);
    // As it travels from a client's avatar (a view id of three bytes, an update count past
    // a few thousand): at most 8 bytes of our own around the fields, so with ENet's 10
    // (2 of datagram header, 8 of unreliable command) and 28 of IP and UDP a datagram with
    // one update carries at most 46 bytes besides the update itself.
    const auto message = encode(StreamMessage{ViewId{(1u << 20) | 77}, 3, 40000, payload});
    EXPECT_LE(message.size() - payload.size(), 8u);
    StreamReader r(payload);
    engine::Vec3 p;
    engine::Quat q;
    float speed = 0, health = 0;
    ASSERT_TRUE(r.readPosition(p) && r.readRotation(q) && r.readRanged(0, 1, 8, speed) && r.readRanged(0, 100, 8, health));
    EXPECT_TRUE(r.finished());
    EXPECT_LT(glm::length(p - position), 0.01f);
    const float angle = glm::degrees(2 * std::acos(std::min(1.0f, std::fabs(glm::dot(q, rotation)))));
    EXPECT_LT(angle, 0.5f);
    EXPECT_NEAR(speed, 0.65f, 0.005f);
    EXPECT_NEAR(health, 87, 0.5f);
    // Reading past the payload fails and stays failed.
    float extra = 0;
    EXPECT_FALSE(r.readRanged(0, 1, 8, extra));
    EXPECT_FALSE(r.ok());
}

// A creation whose rotation is a hair off unit length: the first decode normalises it, and from
// then on a relay (decode, encode) must leave the bytes as they are. Found by the fuzzer.
TEST(Wire, ARelayedRotationKeepsItsBitsFromTheSecondHopOn) {
    const std::vector<std::uint8_t> sent = {0x01, 0x03, 0x01, 0x0a, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03,
                                            0x00, 0x41, 0x00, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x01, 0x3f, 0x3f, 0x0a,
                                            0x37, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x2d, 0x3f, 0x00, 0x8a, 0x00, 0x00};
    std::string error;
    const auto first = decode(sent, error);
    ASSERT_TRUE(first) << error;
    const auto hop1 = encode(*first);
    const auto second = decode(hop1, error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(encode(*second), hop1);
}
