#pragma once
// The jewellery street's set pieces that both of its robber sides use, alone and online: the
// steal button over a piece of jewellery, and the three police trucks that drive in along the
// street, turn into place and then stand in the road like the parked cars.
#include <array>
#include <functional>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/core/reflection.h"

namespace game {

namespace street {

constexpr int kPieces = 20;
constexpr float kFirstButtonHeight = 2.441185f;
constexpr float kLowButtonHeight = 2.44f;   // pieces 0 to 11, on the counters
constexpr float kHighButtonHeight = 6.28f;  // pieces 12 to 19, on the high shelves
constexpr int kFirstHighPiece = 12;
constexpr float kTruckY = -0.03999989f;

// The centre of the box around everything the piece draws (the piece and what hangs below it);
// its position when it draws nothing.
engine::Vec3 renderedCentre(const engine::Object& piece);
// The height of the button over piece `index` once the first has been taken.
inline float buttonHeight(int index) { return index < kFirstHighPiece ? kLowButtonHeight : kHighButtonHeight; }
// A steal button (its template carries TDLBA, whose button is tapped) over `piece` at `height`;
// `onPress` runs when it is tapped. Null without a template.
engine::Object* placeButtonOver(engine::World& world, const engine::Asset<engine::Template>& button,
                                const engine::Object& piece, float height, std::function<void()> onPress);

// The shop's fields both robber sides register under the same names: the pieces, the count
// taken, the button and the one now in the scene, the shop time and the trucks.
template <class T>
void describeShop(engine::Describe<T>& d) {
    d.field("jewelry", &T::jewelry)
        .state("jStolen", &T::jStolen)
        .field("stealButton", &T::stealButton)
        .state("stealButtonId", &T::stealButtonId)
        .state("timeLimit", &T::timeLimit)
        .field("swatTrucks", &T::swatTrucks)
        .state("trucksMoveStep", &T::trucksMoveStep);
}

// One fixed step of the trucks' drive (steps: 0 standing, 1 driving in, 2 turning into place);
// true once every truck that drove stands again, when they have been parked.
class Trucks {
public:
    void start(const std::array<engine::ObjRef, 3>& trucks, std::array<int, 3>& steps);
    void step(engine::World& world, const std::array<engine::ObjRef, 3>& trucks, std::array<int, 3>& steps);

private:
    bool arriving_ = false;
};

}  // namespace street

}  // namespace game
