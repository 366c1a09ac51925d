#pragma once
// The component types a world can load by name. Filled once at start-up by the engine's and
// the game's registration functions; read-only afterwards.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class Registry {
public:
    template <class T>
    Registry& add() {
        const ComponentType& t = componentType<T>();
        byName_[t.name()] = &t;
        return *this;
    }
    const ComponentType* find(std::string_view name) const {
        auto it = byName_.find(std::string(name));
        return it == byName_.end() ? nullptr : it->second;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& [n, t] : byName_) out.push_back(n);
        return out;
    }

    // What every world made with this registry gets when it is created, in the order added:
    // the services (World::provide) and the parts that must exist from the first frame.
    using WorldSetup = std::function<void(World&)>;
    Registry& addWorldSetup(WorldSetup setup) {
        worldSetups_.push_back(std::move(setup));
        return *this;
    }
    const std::vector<WorldSetup>& worldSetups() const { return worldSetups_; }

private:
    std::map<std::string, const ComponentType*, std::less<>> byName_;
    std::vector<WorldSetup> worldSetups_;
};

}  // namespace engine
