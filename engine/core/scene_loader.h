#pragma once
// Reads scene and template files (JSON) into objects that have not joined the world yet.
// The load is strict: an unknown component type, field or key, a value of the wrong type or a
// dangling reference fails it with the file and the object named, and nothing is kept.
//
// A scene file:    { "objects": [ OBJECT, ... ] }
// A template file: { "object": OBJECT }
// OBJECT:          { "name": "Siren", "tag": "Untagged", "layer": 0, "active": true,
//                    "position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y, z],
//                    "template": "NAME" (start from a template object, then apply what follows),
//                    "components": [ { "type": "AudioSource", "enabled": true, FIELD: VALUE, ... } ],
//                    "children": [ OBJECT, ... ] }
// A reference field names an object by path: "/Root/Child" from the file's roots, "." the
// object itself, "./Child" below it, "../Sibling" beside it. An asset field names the asset.
// Last, a component type with `bool validate(std::string& error) const` checks what it needs.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"

namespace engine {

class World;

class SceneLoader {
public:
    explicit SceneLoader(World& world) : world_(world) {}
    // `staged` receives every object of the file, depth-first in file order.
    bool loadScene(const std::filesystem::path& relativeFile, std::vector<std::unique_ptr<Object>>& staged,
                   std::string& error);
    bool loadTemplate(const Template& templ, std::vector<std::unique_ptr<Object>>& staged, std::string& error);

private:
    World& world_;
};

}  // namespace engine
