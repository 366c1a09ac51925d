#pragma once
// A place of the online bots (on each entry of an online controller's SWATS or Robbers): where
// a bot made over the network stands until it is released, and the mark it walks to when sent.
// Every peer makes the same bots in the same order, and each takes the first free place, so a
// bot has the same place, and so the same id, on every peer.
#include <algorithm>
#include <vector>

#include "engine/core/object.h"

namespace game {

class MPAISPAWN final : public engine::Behaviour {
public:
    engine::ObjRef checkpoint;  // where the bot of this place walks when sent
    bool free = true;           // no bot has claimed the place yet

    // Takes the first free place among places 0 .. last and returns its index; -1 when every
    // one is taken (or a place has no MPAISPAWN, which no bot can take).
    static int claim(const std::vector<engine::ObjRef>& places, int last);

    static void describe(engine::Describe<MPAISPAWN>& d) {
        d.field("checkpoint", &MPAISPAWN::checkpoint).field("free", &MPAISPAWN::free);
    }
    static constexpr const char* kType = "MPAISPAWN";
};

}  // namespace game
