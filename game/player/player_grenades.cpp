// The player's grenade throw: one fragmentation and one stun grenade per life, thrown from
// the waist along the look, harder the longer the button was held.
#include "engine/physics/rigidbody.h"
#include "game/player/player_controller.h"

namespace game {

namespace {

// A key press throws as a full wind-up.
constexpr float kKeyWindUp = 3;
// The push per second of wind-up (plus one). It is a force held for one fixed step (0.02 s),
// so a full wind-up of 2,000 gives a 1 kg grenade 40 m/s and the shortest throw (just over
// 600) 12 m/s.
constexpr float kPushPerWindUp = 500;
constexpr engine::Vec3 kThrowHeight{0, 0.7f, 0};

}  // namespace

void PlayerController::ThrowGrenade(int type) {
    int* left = type == 2 ? &stun : type == 1 ? &grenade : nullptr;
    if (!left || *left != 1) return;  // none left: the wind-up stays
    *left = 0;

    const engine::Vec3 P = transform().position() + kThrowHeight;
    const float pitch = playerCamera ? playerCamera->transform.localEulerAngles().x : 0;
    const engine::Quat R = engine::eulerToQuat({pitch, transform().eulerAngles().y, 0});
    const engine::Asset<engine::Template>& prefab = type == 2 ? stunPrefab : grenadePrefab;

    engine::Object* thrown = nullptr;
    if (!prefab) {
        world().log().diagnostic("PlayerController " + object().path() + ": no " +
                                 (type == 2 ? "stunPrefab" : "grenadePrefab") + " to throw");
    } else if (!online()) {
        thrown = spawnAt(prefab, P, R);
    } else {
        int group = 0;
        if (multiplayerManager) group = type == 2 ? ++multiplayerManager->stunGroup : ++multiplayerManager->grenadeGroup;
        if (onlineSeam.createGrenade) thrown = onlineSeam.createGrenade(*prefab.get(), P, R, group);
    }

    float& windUp = type == 2 ? stunForce : grenadeForce;
    const float F = windUp == 0 ? kKeyWindUp : windUp;
    if (thrown)
        if (auto* body = thrown->getComponent<engine::Rigidbody>())
            body->addForce(thrown->transform.forward() * (kPushPerWindUp * (F + 1)), engine::ForceMode::Force);
    windUp = 0;

    if (sfx() && audio) audio->playOneShot(grenadeThrowSound);
}

}  // namespace game
