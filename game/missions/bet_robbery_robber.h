#pragma once
// The betting centre, robber side. The player breaks the glass door with an on-screen button;
// the partner (the player's ally) then cracks the safe behind the inner door while a police
// countdown runs and two trucks bring the first SWAT officers. The partner must live until the
// safe is open (at the end of the cracking time, or at once on the fourth kill); then the player
// and the partner loot the safe room together and escape east against the SWAT waves.
//
// Events (named below): 1, 2 intro cameras; 3 at the glass door; 4 cracking; 555 the partner
// died (lost); 666 the safe is open, looting; 6 the loot is complete; 777, 7, 8, 9 the escape.
#include <array>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "game/missions/mission_frame.h"

namespace game {

class BetRobberyRobber final : public MissionFrame {
public:
    engine::Ref<AI> TEAMAI;  // the partner, taken when the glass is broken
    // (The escape's marks are the frame's checkpoint1 to checkpoint3, the doors the frame's too.)
    engine::Asset<engine::SoundClip> breakSound, alarmSound;
    engine::ObjRef crackButton;  // carries TDLBA1, whose button breaks the glass
    engine::ObjRef alarm;        // carries the alarm bell's sound source
    bool doorOpen = false;       // the inner door is swinging open
    bool safeDoorOpen = false;   // the safe door is swinging open
    float crackTime = 120;       // what is left of the safe cracking
    float countDown = 30;        // what is left before the police arrive
    std::vector<engine::ObjRef> swatTrucks;  // 0 and 1 drive in, 2 and 3 are only shown
    std::array<int, 3> trucksMoveStep{};     // per moving truck: 0 parked, 1 driving, 2 arrived

    static constexpr int kCamera1 = kFirstView, kCamera2 = kSecondView, kAtTheGlassDoor = kPlayerIn, kCracking = 4, kPartnerDead = 555,
                         kSafeOpen = 666, kLootComplete = 6, kEscape = 777, kEscapeHall = 7, kEscapeStreet = 8,
                         kLastWave = 9;
    // countDown once the police are on their way: outside the running range, so it stays.
    static constexpr float kPoliceOnTheirWay = 999;
    static constexpr float kCountdownShownFrom = 30, kCountdownRunsBelow = 40;
    static constexpr int kKillsThatOpenTheSafe = 4;
    static constexpr int kKillsForTheStreetWave = 6;

    // The safe room, bounds included.
    static constexpr GroundBox kSafeRoom{-20.012f, -15.612f, -27.142f, -21.657f, true};
    static inline const engine::Vec3 kCrackPlace{-14.70338f, -2.098885f, -25.36485f};
    static constexpr float kCrackYaw = -85.83601f;
    static inline const engine::Vec3 kInnerDoor{-12.70938f, -1.70261f, -24.64622f};
    static inline const engine::Vec3 kTruck0Goal{-49.6f, -3.49f, 0};
    static inline const engine::Vec3 kTruck1Goal{23.5f, -3.49f, 0};
    static constexpr float kDoorYaw = 66, kSafeDoorYaw = 80;

    static constexpr const char* kObjectiveStart = "目标:\n有传言说这个投注中心财力十足.\n让我们看看这是否属实，也许我们会致富.";
    static constexpr const char* kObjectiveCrack = "新目标:\n您的伴侣试图打开保险箱!\n掩护他并杀死所有来的警察!";
    static constexpr const char* kObjectiveOpen = "新目标:\n保险箱是开着的!\n去帮你的伙伴偷东西!";
    static constexpr const char* kObjectiveEscape = "新目标:\n抢劫完毕!\n逃出这里!";
    static constexpr const char* kObjectiveFailed = "新目标:\n抢劫失败!\n你的伙伴已经死了!";
    static constexpr const char* kRefusal = "你不能独自抢劫，呼叫你的队友";
    static constexpr const char* kRobbingText = "正在抢劫!\n请稍等";
    static constexpr const char* kRobbedText = "抢劫完毕!\n逃离这里";
    static constexpr const char* kCountdownText = " 距离警察到达还有几秒钟!";

    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onGUI() override;

    // The glass door's button: breaks the glass, sets off the alarm, sends the partner to the safe.
    void CrackGlass();
    // One frame of the inner door's and of the safe door's swing.
    void OpenDoor();
    void OpenSafeDoor();

    // The objective for an event.
    static const char* objectiveText(int event);

    static void describe(engine::Describe<BetRobberyRobber>& d);
    static constexpr const char* kType = "BetRobberyRobber";

private:
    void atTheGlassDoor();
    void safeCracking();
    void trucks();
    bool crossed(const engine::ObjRef& mark) const;  // the player or the ally is at or east of it

    bool crackAttached_ = false;  // CrackGlass is on the button's click
    bool partnerTaken_ = false;
};

}  // namespace game
