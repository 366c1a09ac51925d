/*
 * Builds the worlds that the animation and effects tests run in. One registry is made on first use
 * and shared, options pairs it with an asset folder, and WeaponScene loads its scene and runs a
 * frame before a test touches it. Its lookups throw where an object or component is missing, so a
 * test ends there and doesn't go on with a null pointer.
 */
#pragma once
// A world over this folder's assets with the engine's types and the animation parts.
#include <gtest/gtest.h>

#include "engine/animation/animation.h"
#include "engine/core/registry.h"
#include "engine/engine.h"
#include "support/test_world.h"

namespace animation_test {

// Static because the options pass on its address, which has to stay valid for as long as a world
// uses it.
inline const engine::Registry& registry() {
    static const engine::Registry r = [] {
        engine::Registry reg;
        engine::registerEngineTypes(reg);
        engine::registerAnimationTypes(reg);
        return reg;
    }();
    return r;
}

inline testing_support::TestWorldOptions options(std::filesystem::path assets = KORVANE_ANIMATION_ASSETS) {
    testing_support::TestWorldOptions o;
    o.assetDir = std::move(assets);
    o.registry = &registry();
    return o;
}

// The weapon scene loaded and its behaviours started.
struct WeaponScene {
    testing_support::TestWorld w{options()};
    WeaponScene() {
        std::string error;
        if (!w->loadScene("Weapon", error)) throw std::runtime_error(error);
        w.frames(1);
    }
    engine::Object& at(const char* path) {
        engine::Object* o = w->findByPath(path);
        if (!o) throw std::runtime_error(std::string("no object ") + path);
        return *o;
    }
    template <class T>
    T& get(const char* path) {
        T* c = at(path).getComponent<T>();
        if (!c) throw std::runtime_error(std::string("no component on ") + path);
        return *c;
    }
    float now() { return w->time().time(); }
};

}  // namespace animation_test
