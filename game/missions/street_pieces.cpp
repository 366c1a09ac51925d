/*
 * Places steal buttons over jewellery and drives the police trucks in fixed steps. A button takes
 * its x and z from the box around what the piece draws and its y from the caller. For the trucks,
 * start() must come before step(); the phase of each truck lives in the caller's array, while the
 * class itself only remembers whether an arrival is still to be completed.
 */
#include "game/missions/street_pieces.h"

#include "engine/core/world.h"
#include "engine/navigation/navigation.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets.h"
#include "game/missions/tdlba.h"

namespace game::street {

namespace {
constexpr float kStep = 0.02f;
}  // namespace

engine::Vec3 renderedCentre(const engine::Object& piece) {
    bool any = false;
    engine::Vec3 lo{0, 0, 0}, hi{0, 0, 0};
    auto visit = [&](auto& self, const engine::Object& o) -> void {
        if (const auto* r = o.getComponent<engine::ShapeRenderer>(); r && r->enabled()) {
            const engine::Bounds b = r->bounds();
            // The first box replaces the zero corners instead of merging with them. Otherwise a
            // piece spanning x 10 to 12 would give 0 to 12, with its centre at 6 instead of 11.
            lo = any ? glm::min(lo, b.min()) : b.min();
            hi = any ? glm::max(hi, b.max()) : b.max();
            any = true;
        }
        for (const engine::Object* child : o.children()) self(self, *child);
    };
    visit(visit, piece);
    return any ? (lo + hi) * 0.5f : piece.transform.position();
}

engine::Object* placeButtonOver(engine::World& world, const engine::Asset<engine::Template>& button,
                                const engine::Object& piece, float height, std::function<void()> onPress) {
    if (!button) return nullptr;
    engine::Vec3 at = renderedCentre(piece);
    at.y = height;
    engine::Object* placed = world.instantiate(*button.get(), at, engine::kIdentity);
    if (!placed) return nullptr;
    const TDLBA* face = placed->getComponent<TDLBA>();
    if (engine::Button* tap = face ? face->theButton.get() : nullptr) tap->addListener(std::move(onPress));
    return placed;
}

void Trucks::start(const std::array<engine::ObjRef, 3>& trucks, std::array<int, 3>& steps) {
    for (size_t k = 0; k < trucks.size(); ++k) {
        if (trucks[k]) trucks[k]->setActive(true);
        steps[k] = 1;
    }
    arriving_ = true;
}

void Trucks::step(engine::World& world, const std::array<engine::ObjRef, 3>& trucks, std::array<int, 3>& steps) {
    for (size_t k = 0; k < trucks.size(); ++k) {
        engine::Object* truck = trucks[k].get();
        if (!truck) continue;
        engine::Transform& tr = truck->transform;
        const float kf = static_cast<float>(k);
        if (steps[k] == 1) {
            // The target lies 10 units beyond the x that ends this phase, so the truck never slows
            // before turning. Each call covers 35 * 0.02 = 0.7 units, whatever the frame time.
            tr.setPosition(engine::moveTowards(tr.position(), {50 + 25 * kf, kTruckY, -53.7f}, 35 * kStep));
            if (tr.position().x <= 60 + 25 * kf) steps[k] = 2;
        }
        // Not an else branch: the step that ends the drive also makes the first move of the turn.
        if (steps[k] == 2) {
            tr.setPosition(engine::moveTowards(tr.position(), {45 + 25 * kf, kTruckY, -54.89f}, 25 * kStep));
            tr.setRotation(engine::eulerToQuat({0, -120 * kStep, 0}) * tr.rotation());
            // Each step turns 2.4 degrees, so a heading read as 270 passes 188 on the 35th step,
            // at 186.
            if (tr.eulerAngles().y <= 188) steps[k] = 0;
        }
    }
    // The steps stay at zero after parking, so without arriving_ the navigation mesh would be
    // rebuilt on every later call.
    if (!arriving_ || steps != std::array<int, 3>{0, 0, 0}) return;
    arriving_ = false;
    // While they drive they are set pieces outside the navigation mesh; standing, they join the
    // furniture's layer and the mesh is made again with them in it (the agents plan anew).
    auto toFurniture = [](auto& self, engine::Object& o) -> void {
        o.layer = 1;
        for (engine::Object* child : o.children()) self(self, *child);
    };
    bool any = false;
    for (const auto& truck : trucks) {
        if (!truck) continue;
        toFurniture(toFurniture, *truck);
        any = true;
    }
    if (any) world.part<engine::NavMesh>().build();
}

}  // namespace game::street
