#pragma once
// A template object built once per world, so that making another instance copies objects
// instead of reading the template's JSON again (field names looked up, assets and references
// found by name). The strict load stays the only place a template's errors are found: the
// prototype is what a load that passed gave.
//
// An instance is what a fresh load of the file gives: every object with its name, tag, layer,
// active flag, pose and children in file order, and the same object ids a load would have
// handed out; every component with its enabled flag and each of its stored fields; references
// inside the template point to the instance's own objects and components; assets and shared
// clip files are shared. What components build when they wake (bodies, agents, clip states)
// is built per instance, since the prototype never joins the world.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"

namespace engine {

class World;

class Prototype {
public:
    // Loads the template as an instantiate would; null with the loader's error when it fails.
    static std::unique_ptr<Prototype> build(World& world, const Template& templ, std::string& error);

    // False when some component has a field whose type cannot be copied: instances of such a
    // template are loaded afresh each time.
    bool copyable() const { return copyable_; }
    // A new instance, staged as the loader stages one (depth-first, not yet in the world).
    std::vector<std::unique_ptr<Object>> instance(World& world) const;
    // The prototype's own objects, depth-first (for tests that compare an instance with it).
    const std::vector<std::unique_ptr<Object>>& objects() const { return objects_; }

private:
    Prototype() = default;
    std::vector<std::unique_ptr<Object>> objects_;  // depth-first, as the loader staged them
    std::vector<int> parents_;                      // index of each object's parent, -1 for the root
    std::unordered_map<const Object*, int> objectIndex_;
    std::unordered_map<const Component*, std::pair<int, int>> componentIndex_;  // object, component
    bool copyable_ = true;
};

}  // namespace engine
