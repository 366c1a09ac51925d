#pragma once
// The jewellery street, cop side. The intro shows the first two SWAT officers in a gunfight in
// the street and the first of them shot; then the player comes in at the east end and walks
// west toward the jewellery shop while the robbers come down the street after the player, a
// wave each time the player gets further west, the last two inside the shop.
#include "game/missions/mission_frame.h"

namespace game {

class CityRobberyCop final : public MissionFrame {
public:
    engine::ObjRef playerStart;  // where this side's player comes in (a mark); unset: where the scene put him

    // The events; the robbers' waves number on from kWaves.
    static constexpr int kStreetView = 1, kFirstOfficerFires = 2, kSecondCamera = 3, kOfficerDown = 4, kWaves = 5;

    static constexpr const char* kObjective = "目标:\n劫匪试图抢劫这家珠宝店.\n您的团队无法处理这种情况！帮助他们!";

    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onGUI() override;

    static void describe(engine::Describe<CityRobberyCop>& d);
    static constexpr const char* kType = "CityRobberyCop";

private:
    std::vector<Wave> waveTable() override;
};

}  // namespace game
