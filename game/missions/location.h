#pragma once
// The location behaviours of the single-player mission scenes, one per location. Each scene
// holds both halves of its mission switched off; when the scene starts, the location reads the
// side chosen in the profile and switches on that side's group of objects, its user-interface
// objects and its mission controller. With no side chosen nothing is switched on.
//
// A scene keeps its two controllers on their own objects under the location's (for example
// /Mission/CopController and /Mission/RobberController), so a reference names each by path.
#include "engine/core/object.h"
#include "game/core/player_settings.h"
#include "game/missions/mission_frame.h"

namespace game {

class Location : public engine::Behaviour {
public:
    engine::Ref<PlayerSettings> playerSettings;  // tag "Player Settings"
    engine::ObjRef copMission, robberMission, copsUI, robbersUI;

    void start() override;

    static void describe(engine::Describe<Location>& d);
    static constexpr const char* kType = "Location";

protected:
    virtual MissionFrame* copController() const = 0;
    virtual MissionFrame* robberController() const = 0;
};

// One location type per scene, each with its controllers under the names the scenes use.
#define KORVANE_LOCATION(TypeName, copField, robberField)                                  \
    class TypeName final : public Location {                                               \
    public:                                                                                \
        engine::Ref<MissionFrame> copField, robberField;                                   \
        static void describe(engine::Describe<TypeName>& d) {                              \
            d.base<Location>().field(#copField, &TypeName::copField).field(#robberField, &TypeName::robberField); \
        }                                                                                  \
        static constexpr const char* kType = #TypeName;                                    \
                                                                                           \
    protected:                                                                             \
        MissionFrame* copController() const override { return copField.get(); }           \
        MissionFrame* robberController() const override { return robberField.get(); }     \
    }

KORVANE_LOCATION(Bank, bankRobberyCopScript, bankRobberyRobberScript);
KORVANE_LOCATION(Casino, casinoRobberyCopScript, casinoRobberyRobberScript);
KORVANE_LOCATION(City, cityRobberyCopScript, cityRobberyRobberScript);
KORVANE_LOCATION(Museum, museumRobberyCopScript, museumRobberyRobberScript);
KORVANE_LOCATION(Bank2, bankRobberyCop2Script, bankRobberyRobber2Script);
KORVANE_LOCATION(BetCenter, betRobberyCopScript, betRobberyRobberScript);

#undef KORVANE_LOCATION

}  // namespace game
