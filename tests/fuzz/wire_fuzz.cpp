// libFuzzer target for the networking wire decoder: any bytes either decode or are refused
// with a reason, never crash; a decoded message encodes to bytes that decode to the same
// message again (nothing half-read, nothing invented).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/net/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace engine::net;
    std::string error;
    auto message = decode(std::span(data, size), error);
    if (!message) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    const auto once = encode(*message);
    auto again = decode(once, error);
    if (!again || encode(*again) != once) std::abort();
    // Stream payloads read as an avatar update must never read past their end.
    if (const auto* s = std::get_if<StreamMessage>(&*message)) {
        StreamReader r(s->payload);
        engine::Vec3 p;
        engine::Quat q;
        float f = 0;
        (void)(r.readPosition(p) && r.readRotation(q) && r.readRanged(0, 1, 8, f) && r.readFloat(f));
    }
    return 0;
}
