#pragma once
// Assets a scene names: sound clips and pictures from their catalogues, template objects and
// scenes by file, and the build list (scene name <-> build position).
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/reflection.h"

namespace engine {

struct SoundClip {
    std::string name;
    float length = 0;  // seconds
};
struct Picture {
    std::string name;
    int width = 0, height = 0;
};
// A template object file under assets/templates/.
struct Template {
    std::string name;
    std::filesystem::path file;
};

struct SceneEntry {
    std::string name;
    std::filesystem::path file;  // relative to the asset folder
};

class Assets {
public:
    // Reads the build list and the catalogues; an error names the file.
    static std::optional<std::string> open(const std::filesystem::path& dir, Assets& out);

    const std::filesystem::path& dir() const { return dir_; }
    const std::vector<SceneEntry>& buildList() const { return scenes_; }
    int sceneIndex(std::string_view name) const;  // -1 if not in the build list
    const SoundClip* sound(std::string_view name) const;
    const Picture* picture(std::string_view name) const;
    const Template* templ(std::string_view name) const;

    // Parsed files are cached for the life of the world.
    std::shared_ptr<const nlohmann::json> readJson(const std::filesystem::path& relative, std::string& error) const;
    // What a part of the engine made from such a file once it had checked it (a clip file's
    // clips), kept under a key of its own for the life of the world: every later template
    // instance that names the file shares it instead of reading it again.
    std::shared_ptr<const void> made(const std::string& key) const;
    void keepMade(const std::string& key, std::shared_ptr<const void> value) const;

private:
    std::filesystem::path dir_;
    std::vector<SceneEntry> scenes_;
    std::map<std::string, SoundClip, std::less<>> sounds_;
    std::map<std::string, Picture, std::less<>> pictures_;
    mutable std::map<std::string, Template, std::less<>> templates_;
    mutable std::map<std::string, std::shared_ptr<const nlohmann::json>> jsonCache_;
    mutable std::map<std::string, std::shared_ptr<const void>> made_;
};

// A field naming an asset: the loader checks that it exists.
template <class A>
class Asset {
public:
    Asset() = default;
    explicit Asset(const A* a) : asset_(a) {}
    const A* get() const { return asset_; }
    const A* operator->() const { return asset_; }
    explicit operator bool() const { return asset_ != nullptr; }
    std::string name() const { return asset_ ? asset_->name : std::string(); }
    bool operator==(const Asset& o) const { return asset_ == o.asset_; }

private:
    const A* asset_ = nullptr;
};

class AssetTypeBase : public TypeInfo {
public:
    using TypeInfo::TypeInfo;
    std::string toText(const void* value) const override;
    bool fromText(void* value, std::string_view text, std::string& error) const override;
    bool fromJson(void* value, const nlohmann::json& json, LoadContext& context) const override;

protected:
    virtual const void* lookup(const Assets& assets, std::string_view name) const = 0;
    virtual const std::string* nameOf(const void* value) const = 0;
    virtual void assign(void* value, const void* asset) const = 0;
};

template <class A>
class AssetType final : public AssetTypeBase {
public:
    AssetType() : AssetTypeBase(std::string("Asset")) {}

protected:
    const void* lookup(const Assets& assets, std::string_view n) const override {
        if constexpr (std::is_same_v<A, SoundClip>) return assets.sound(n);
        else if constexpr (std::is_same_v<A, Picture>) return assets.picture(n);
        else return assets.templ(n);
    }
    const std::string* nameOf(const void* v) const override {
        auto* a = static_cast<const Asset<A>*>(v)->get();
        return a ? &a->name : nullptr;
    }
    void assign(void* v, const void* a) const override {
        *static_cast<Asset<A>*>(v) = Asset<A>(static_cast<const A*>(a));
    }
};

template <class A>
struct TypeOf<Asset<A>> {
    static const TypeInfo& get() {
        static const AssetType<A> type;
        return type;
    }
};

}  // namespace engine
