#pragma once
// The jewellery street, robber side. After the intro the player and the crew walk into the
// jewellery shop; inside, a steal button hangs over one piece at a time and each tap takes that
// piece, until all twenty are gone or the shop time runs out. Then three police trucks drive in,
// the crew walk out of the shop and are shot, and the player escapes east down the street while
// SWAT waves come out by kills and by how far the player has got.
#include <array>
#include <vector>

#include "game/missions/mission_frame.h"
#include "game/missions/street_pieces.h"

namespace game {

class CityRobberyRobber final : public MissionFrame {
public:
    engine::ObjRef playerStart;  // where this side's player comes in (a mark); unset: where the scene put him
    // (The shop's staff are the frame's Civilians; the escape's mark is its checkpoint1.)
    std::vector<engine::ObjRef> jewelry;  // the twenty pieces, in pick-up order
    int jStolen = 0;
    engine::Asset<engine::Template> stealButton;  // carries TDLBA, whose theButton is tapped
    engine::ObjRef stealButtonId;                 // the steal button now in the scene
    float timeLimit = 0;                          // what is left of the shop time
    std::array<engine::ObjRef, 3> swatTrucks;
    std::array<int, 3> trucksMoveStep{0, 0, 0};  // 0 stopped, 1 driving in, 2 turning into place

    // The shop: inside when 3.05 <= x <= 17.81 and -105.96 < z < -71.534.
    static constexpr GroundBox kShop{3.05f, 17.81f, -105.96f, -71.534f};
    static constexpr int kPieces = street::kPieces;
    // The events; the SWAT waves of the escape number on from kWaves.
    static constexpr int kCamera1 = kFirstView, kCamera2 = kSecondView, kRobbery = kPlayerIn, kPoliceArrive = 4, kCrewWalkOut = 5,
                         kFirstCrewShot = 6, kSecondCrewShot = 7, kWaves = 8;
    static constexpr float kCheckpointReach = 2.5f;  // the player at checkpoint 1
    static constexpr float kShopTime = 120;
    static constexpr float kFirstButtonHeight = street::kFirstButtonHeight;

    static constexpr const char* kObjectiveRobbery = "目标:\n这条路因维护而被封锁。\n我们抢劫珠宝店的最佳时机.";
    static constexpr const char* kObjectiveEscape = "目标:\n防爆团在这里!\n逃离这里!";

    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onGUI() override;

    // The steal button's action: takes the piece under it and puts the button on the next.
    void StealJewelry();

    static void describe(engine::Describe<CityRobberyRobber>& d);
    static constexpr const char* kType = "CityRobberyRobber";

private:
    void startRobbery();
    void endRobbery();
    void crewWalksOut();
    // A steal button over piece `index` at `height`, its click bound to StealJewelry.
    void placeStealButton(int index, float height);
    void removeStealButton();
    void moveTrucks();
    // Moves a crew robber's checkpoint (and the facing it keeps there) and sends it.
    void sendCrew(int crew, engine::Vec3 at, float yaw);
    std::vector<Wave> waveTable() override;

    street::Trucks trucks_;
};

}  // namespace game
