#pragma once
// The jewellery street's online robbers. The first player into the shop starts the robbery for
// everyone; a steal button hangs over one piece at a time and each tap takes that piece on every
// peer, until all twenty are gone or the shop's minute runs out (the server decides). Then the
// players are in the shop, three police trucks drive in, and the players escape east down the
// street against the SWAT waves.
#include <array>
#include <string>
#include <vector>

#include "game/missions/online_sides.h"
#include "game/missions/street_pieces.h"

namespace game {

class MPCityRobberyROBBER final : public OnlineRobber {
public:
    std::vector<engine::ObjRef> jewelry;  // the twenty pieces, in pick-up order
    int jStolen = 0;
    engine::Asset<engine::Template> stealButton;
    engine::ObjRef stealButtonId;  // the steal button now in the scene
    float timeLimit = 0;           // what is left of the shop's minute
    std::array<engine::ObjRef, 3> swatTrucks;
    std::array<int, 3> trucksMoveStep{0, 0, 0};

    static constexpr GroundBox kShop{3.05f, 17.81f, -105.96f, -71.534f};
    static constexpr float kShopTime = 60;
    static inline const engine::Vec3 kInTheShop{8.833935f, 1.454f, -98.93108f};
    static constexpr int kRobbery = 5, kAssault = 6;

    // The robbery starts on this peer (every peer, when the server says so).
    void StartRobbery();
    // The steal button's press on the client that pressed it; then every peer takes the piece.
    void StealJewelryS();
    void StealJewelry();
    void robberyEvent(const std::string& call) override;
    bool hasVault() const override { return false; }

    static void describe(engine::Describe<MPCityRobberyROBBER>& d);
    static constexpr const char* kType = "MPCityRobberyROBBER";
    std::map<int, std::vector<int>> botGroups() const override;

protected:
    engine::ObjRef MultiplayerManager::*managerField() const override;
    float startDelay() const override { return 2; }
    std::vector<Rule> script() override;
    std::string objectiveText() const override;
    bool waitingScreen() const override { return currentEvent >= kFirstWait && currentEvent <= kMatchRuns; }
    void beforeRules() override;
    // The street's gunfire goes on all match, and the music comes with the second kill.
    void everyFrame() override;

private:
    void placeStealButton(int index, float height);
    void removeStealButton();
    street::Trucks trucks_;
};

}  // namespace game
