#pragma once
// The flag pictures shown beside a player's name: flag number n is picture n - 1.
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"

namespace game {

class Flags final : public engine::Behaviour {
public:
    std::vector<engine::Asset<engine::Picture>> flags;  // 35 entries

    // The picture of flag `flag` (1-based); none outside the list.
    engine::Asset<engine::Picture> picture(int flag) const {
        if (flag < 1 || flag > static_cast<int>(flags.size())) return {};
        return flags[static_cast<size_t>(flag - 1)];
    }

    static void describe(engine::Describe<Flags>& d) { d.field("flags", &Flags::flags); }
    static constexpr const char* kType = "Flags";
};

}  // namespace game
