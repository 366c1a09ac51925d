/*
 * Loads an asset folder's catalogues and answers lookups by name. Assets::open reads the build
 * list, sounds and pictures up front; templates and parsed JSON files are found on first request
 * and kept, so the const lookups write to mutable maps. The asset pointers given out point into
 * std::map nodes, which stay put while other entries are added. Asset fields go through the same
 * lookups when a scene is read, and hold the bare pointer, so the Assets object must outlive them.
 */
#include "engine/core/assets.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/load_context.h"
#include "engine/core/world.h"

namespace engine {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Returns the error text, or nullopt on success.
std::optional<std::string> readFile(const fs::path& file, json& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return file.string() + ": cannot be read";
    std::stringstream text;
    text << in.rdbuf();
    // The third argument turns parse exceptions off, so bad text gives a discarded value, tested
    // below; the fourth allows comments in the file.
    out = json::parse(text.str(), nullptr, false, true);
    if (out.is_discarded()) return file.string() + ": not valid JSON";
    return std::nullopt;
}

}  // namespace

// Stops at the first error and leaves `out` partly filled. Nothing is cleared at the start, so
// `out` must be fresh: scenes left from an earlier call would be reported as listed twice.
std::optional<std::string> Assets::open(const fs::path& dir, Assets& out) {
    out.dir_ = dir;
    json list;
    if (auto e = readFile(dir / "build_list.json", list)) return e;
    const std::string where = (dir / "build_list.json").string();
    // contains() is false for a value that is not an object, so a file holding a bare array also
    // ends here, before the index is tried.
    if (!list.contains("scenes") || !list["scenes"].is_array()) return where + ": needs a \"scenes\" list";
    for (auto& s : list["scenes"]) {
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("file") || !s["file"].is_string())
            return where + ": every scene needs a \"name\" and a \"file\"";
        for (auto& known : out.scenes_)
            if (known.name == s["name"].get<std::string>()) return where + ": scene '" + known.name + "' is listed twice";
        // File order is kept, because a scene's place in this vector is the build position that
        // sceneIndex returns.
        out.scenes_.push_back({s["name"].get<std::string>(), s["file"].get<std::string>()});
    }
    json sounds;
    // A missing catalogue is no error and leaves the map empty; one that exists must be well
    // formed.
    if (fs::exists(dir / "sounds.json")) {
        if (auto e = readFile(dir / "sounds.json", sounds)) return e;
        if (!sounds.contains("sounds") || !sounds["sounds"].is_object())
            return (dir / "sounds.json").string() + ": needs a \"sounds\" object";
        for (auto& [name, v] : sounds["sounds"].items()) {
            if (!v.is_object() || !v.contains("length") || !v["length"].is_number())
                return (dir / "sounds.json").string() + ": sound '" + name + "' needs a \"length\"";
            out.sounds_[name] = SoundClip{name, v["length"].get<float>()};
        }
    }
    json pictures;
    if (fs::exists(dir / "pictures.json")) {
        if (auto e = readFile(dir / "pictures.json", pictures)) return e;
        if (!pictures.contains("pictures") || !pictures["pictures"].is_object())
            return (dir / "pictures.json").string() + ": needs a \"pictures\" object";
        for (auto& [name, v] : pictures["pictures"].items()) {
            Picture p{name, 0, 0};
            // An entry that is not an object still registers its name, with size 0 by 0, and an
            // absent width or height is also 0.
            if (v.is_object()) {
                p.width = v.value("width", 0);
                p.height = v.value("height", 0);
            }
            out.pictures_[name] = p;
        }
    }
    return std::nullopt;
}

int Assets::sceneIndex(std::string_view name) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == name) return static_cast<int>(i);
    return -1;
}

const SoundClip* Assets::sound(std::string_view name) const {
    auto it = sounds_.find(name);
    return it == sounds_.end() ? nullptr : &it->second;
}

const Picture* Assets::picture(std::string_view name) const {
    auto it = pictures_.find(name);
    return it == pictures_.end() ? nullptr : &it->second;
}

const Template* Assets::templ(std::string_view name) const {
    if (auto it = templates_.find(name); it != templates_.end()) return &it->second;
    // Template names are paths below assets/templates, without ".json"; nothing may climb out.
    if (name.empty() || name.find("..") != std::string_view::npos || name.front() == '/') return nullptr;
    const fs::path rel = fs::path("templates") / (std::string(name) + ".json");
    // A miss is not remembered, so a template file added later is found by the next call. The name
    // "ui/Row" leads to templates/ui/Row.json.
    if (!fs::is_regular_file(dir_ / rel)) return nullptr;
    auto [it, added] = templates_.emplace(std::string(name), Template{std::string(name), rel});
    return &it->second;
}

// `error` is written only on failure. A failed read is not cached, so the next call tries the file
// again.
std::shared_ptr<const json> Assets::readJson(const fs::path& relative, std::string& error) const {
    const std::string key = relative.string();
    if (auto it = jsonCache_.find(key); it != jsonCache_.end()) return it->second;
    auto parsed = std::make_shared<json>();
    if (auto e = readFile(dir_ / relative, *parsed)) {
        error = *e;
        return nullptr;
    }
    jsonCache_[key] = parsed;
    return parsed;
}

// The type is erased: the caller must cast the result back to the type that was stored under this
// key.
std::shared_ptr<const void> Assets::made(const std::string& key) const {
    auto it = made_.find(key);
    return it == made_.end() ? nullptr : it->second;
}

// Storing under a used key replaces the entry; holders of the earlier value keep it alive through
// their shared_ptr.
void Assets::keepMade(const std::string& key, std::shared_ptr<const void> value) const { made_[key] = std::move(value); }

// ---- asset fields --------------------------------------------------------------------------------

std::string AssetTypeBase::toText(const void* value) const {
    const std::string* n = nameOf(value);
    return n ? *n : "null";
}

bool AssetTypeBase::fromText(void*, std::string_view text, std::string& error) const {
    error = "an asset is named in a scene, not set from text ('" + std::string(text) + "')";
    return false;
}

// JSON null clears the field. An unknown name is a load error rather than a null field, so a
// misspelt asset fails the load.
bool AssetTypeBase::fromJson(void* value, const json& j, LoadContext& context) const {
    if (j.is_null()) {
        assign(value, nullptr);
        return true;
    }
    if (!j.is_string()) {
        context.fail("expected an asset name, got " + j.dump());
        return false;
    }
    const void* a = lookup(context.world().assets(), j.get<std::string>());
    if (!a) {
        context.fail("no asset named '" + j.get<std::string>() + "'");
        return false;
    }
    assign(value, a);
    return true;
}

}  // namespace engine
