// The touch model and the key model of the player controller: which control a finger is on,
// the stick, looking, and the keys and named inputs of desktop play.
#include <cmath>

#include "engine/input/input.h"
#include "game/player/player_controller.h"

namespace game {

namespace {

// (left, bottom, width, height) in touch space, bottom-left origin.
bool inside(engine::Vec4 r, engine::Vec2 p) { return p.x >= r.x && p.x < r.x + r.z && p.y >= r.y && p.y < r.y + r.w; }

// Small movements turn by their square, so a slow drag aims finely.
float ease(float d) { return std::fabs(d) < 0.5f ? d * std::fabs(d) : d; }

engine::Quat nlerp(engine::Quat a, engine::Quat b, float t) {
    t = glm::clamp(t, 0.0f, 1.0f);
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(a * (1 - t) + b * t);
}

}  // namespace

void PlayerController::swayToward(engine::Vec3 euler, float blend) {
    if (!WeaponsParent) return;
    auto& t = WeaponsParent->transform;
    t.localRotation = nlerp(t.localRotation, engine::eulerToQuat(euler), blend);
}

void PlayerController::lookStep(engine::Vec2 delta, float dt) {
    const float sensitivity = playerSettings ? playerSettings->lookSensitivity : 10;
    const float s = shooting ? sensitivity / 2.5f : sensitivity;
    const float yaw = s * ease(delta.x) * dt, pitch = s * ease(delta.y) * dt;
    // A drag that would take the camera past 50 degrees up or down is dropped for this frame.
    // Wrapped first, so one long drag upward cannot pass as a small angle below zero.
    const float e = engine::wrapDegrees(engine::quatToEuler(cameraRot).x - pitch);
    if (e < 50 || e > 310) cameraRot = engine::eulerToQuat({e, 0, 0});
    playerRot = engine::eulerToQuat({0, engine::quatToEuler(playerRot).y + yaw, 0});
    if (playerSettings) playerSettings->firstHID = false;

    const float k = glm::clamp(sensitivity * 10 / 20, 5.0f, 15.0f), m = walking ? 0.5f : 1.0f;
    if (delta.x < -0.1f) swayToward({0, m * k, -m * k}, dt * std::fabs(delta.x));
    else if (delta.x > 0.1f) swayToward({0, -m * k, m * k}, dt * std::fabs(delta.x));
}

void PlayerController::command(Bot::friendlyCommands c) {
    if (!teamAI || teamAI->health <= 0 || !teamAI->friendly) return;
    teamAI->currentCommand = c;
    const char* message = "";
    switch (c) {
        case Bot::friendlyCommands::follow: message = "跟着我!"; break;
        case Bot::friendlyCommands::cover: message = "前面开路!"; break;
        case Bot::friendlyCommands::stay:
            teamAI->StartWalking(transform().position());
            teamAI->cpRotation = transform().rotation();
            message = "呆在这!";
            break;
        case Bot::friendlyCommands::fall:
            teamAI->StartWalking(transform().position() - transform().forward());
            message = "后退!";
            break;
        case Bot::friendlyCommands::coverover: break;
    }
    hudMessage(message, 2);
}

void PlayerController::touchModel() {
    auto& input = world().part<engine::Input>();
    const float dt = world().time().deltaTime();
    const float t = now();
    horizontal = vertical = 0;
    // A sped-up client loses its controls.
    if (online() && world().time().timeScale > 1) controllerEnabled = false;

    const auto& touches = input.touches();
    if (touches.empty()) {
        touchOwner.fill(-1);
        shootingFinger = -1;
    } else {
        for (int i = 0; i < 10; ++i) {
            bool present = false;
            for (auto& touch : touches) present = present || touch.fingerId == i;
            int& owner = touchOwner[static_cast<size_t>(i)];
            if (owner == 1 && present) continue;
            if (owner == 2) {
                if (present) continue;
                shootingFinger = -1;
            }
            owner = -1;
        }
    }

    rotating = shooting = false;
    const float g = playerSettings ? playerSettings->GUIResolution : 0.5f;
    const float W = static_cast<float>(world().app().screenWidth), H = static_cast<float>(world().app().screenHeight);
    const float hw = std::floor(W / 2), hh = std::floor(H / 2);
    float a = 0, A = 0;
    if (hasWeapon()) {
        const int max = currentWeapon().maxAmmo;
        if (max == 30) a = 96, A = 270;
        else if (max == 12 || max == 7) a = 48, A = 216;
    }
    const float Y = H - 25 - 370 * g - a * g;
    const float J = joystickSize;
    bool grenadeHeld = false, stunHeld = false;

    for (const engine::Touch& touch : touches) {
        const int F = touch.fingerId;
        if (F < 0 || F > 9) continue;
        int& owner = touchOwner[static_cast<size_t>(F)];
        const int O = owner;
        const bool free = O != 2;  // a look finger dragged over a button does not press it
        const engine::Vec2 p = touch.position;

        if (free && inside({10, H - 128 * g - 10, 128 * g, 128 * g}, p)) {
            hudPause();
        } else if (free && inside({128 * g + 20, H - 128 * g - 10, 128 * g, 128 * g}, p)) {
            if (t - lastChatTouch > 2) {
                lastChatTouch = t;
                if (online() || spectatePlayer) {
                    if (onlineSeam.toggleChat) onlineSeam.toggleChat();
                } else if (teamAI && teamAI->health > 0) {
                    hudSetCommands(!hudShowingCommands());
                }
            }
        } else if (hudShowingCommands() &&
                   inside({hw - 256 * g, hh - 132 * g, 512 * g, 264 * g}, p)) {
            hudSetCommands(false);
            const float third = 512 * g / 3;
            if (inside({hw - 512 * g / 6, hh + 66 * g, third, 66 * g}, p)) command(Bot::friendlyCommands::follow);
            if (inside({hw - 512 * g / 6, hh - 132 * g, third, 66 * g}, p)) command(Bot::friendlyCommands::cover);
            if (inside({hw + 256 * g - third, hh - 33 * g, third, 66 * g}, p)) command(Bot::friendlyCommands::stay);
            if (inside({hw - 256 * g, hh - 33 * g, third, 66 * g}, p)) command(Bot::friendlyCommands::fall);
        } else if (free && inside({W - 10 * g - 128 * g, Y, 128 * g, 128 * g}, p)) {
            if (!droneActive) {
                if (grenadeForce < 3) grenadeForce += dt;
                hudGrenadeHold(1);
                grenadeHeld = true;
            }
        } else if (free && inside({W - 20 * g - 256 * g, Y, 128 * g, 128 * g}, p)) {
            if (!droneActive) {
                if (stunForce < 3) stunForce += dt;
                hudGrenadeHold(2);
                stunHeld = true;
            }
        } else if (free && inside({W - 30 * g - 384 * g, Y, 128 * g, 128 * g}, p)) {
            if (t - droneTouchHolding > 2) {
                droneTouchHolding = t;
                if (drone == 2) DisableDrone();
                else if (drone == 1) CreateDrone();
            }
        } else if (free && inside({J + 40, 256 * g + 20, 128 * g, 128 * g}, p)) {
            if (droneActive && droneBody) droneBody->addForce(droneBody->transform().up() * (100 * dt));
        } else if (free && inside({J + 40, 128 * g + 20, 128 * g, 128 * g}, p)) {
            if (droneActive && droneBody) droneBody->addForce(droneBody->transform().up() * (-100 * dt));
        } else if (free && inside({W - 10 - A * g, H - 20 - 120 * g - a * g, A * g, a * g}, p)) {
            if (!spectatePlayer && hasWeapon() && currentWeapon().fireRate < t - lastShot) ReloadWeapon();
        } else if (free && inside({W - 10 * g - 300 * g, H - 25 - 240 * g - a * g, 300 * g, 120 * g}, p)) {
            if (!spectatePlayer) ChangeWeapon(0);
        } else if (inside(joystickRect, p)) {
            if (O == -1) owner = 1;
        } else {
            // A stick finger that slides out of the stick while walking stays the stick finger.
            if (O == 1 && !walking) owner = -1;
            if (inside(shootingRect, p) && !spectatePlayer) shooting = true;
            if (owner == 2) {
                if (shootingFinger == F) shooting = true;
                else shootingFinger = -1;
            }
            if (touch.phase == engine::TouchPhase::Moved && (owner == -1 || owner == 2)) {
                owner = 2;
                rotating = true;
                if (shooting) shootingFinger = F;
                if (!droneActive) lookStep(touch.deltaPosition, dt);
            }
        }
        if (owner == 1) {
            horizontal = glm::clamp((p.x - 20) / (J / 2) - 1, -1.0f, 1.0f);
            vertical = glm::clamp((p.y - 20) / (J / 2) - 1, -1.0f, 1.0f);
        }
    }

    // Turning toward the look targets; a kick that set the transforms directly comes back by itself.
    if (!droneActive) {
        transform().setRotation(engine::slerp(transform().rotation(), playerRot, 20 * dt));
        if (playerCamera)
            playerCamera->transform.localRotation = engine::slerp(playerCamera->transform.localRotation, cameraRot, 20 * dt);
    }
    if (shooting && !spectatePlayer) {
        if (playerSettings) playerSettings->firstHID = false;
        ShootingController();
    }
    // A button lifted after a wind-up of more than 0.2 s throws; a shorter one keeps its time.
    if (!grenadeHeld && grenadeForce > 0.2f) ThrowGrenade(1);
    if (!stunHeld && stunForce > 0.2f) ThrowGrenade(2);
    if (!rotating) swayToward({0, 0, 0}, 2 * dt);
    if (!shooting) {
        StopMuzzle();
        firstBullet = true;
    }
}

void PlayerController::keyModel() {
    auto& input = world().part<engine::Input>();
    const float dt = world().time().deltaTime();
    const float sensitivity = playerSettings ? playerSettings->lookSensitivity : 10;
    const float mouseX = input.getAxis("Mouse X");
    if (!droneActive) {
        rotationY += mouseX * dt * (sensitivity * 10);
        transform().setEulerAngles({0, rotationY, 0});
        rotationX = glm::clamp(rotationX + input.getAxis("Mouse Y") * dt * (sensitivity * 10), -60.0f, 60.0f);
        if (playerCamera) {
            auto& cam = playerCamera->transform;
            cam.setLocalEulerAngles({-rotationX, cam.localEulerAngles().y, 0});
        }
    }

    const float k = glm::clamp(sensitivity * 10 / 30, 5.0f, 15.0f), m = walking ? 0.5f : 1.0f;
    if (mouseX < -0.1f) swayToward({0, m * k, -m * k}, dt * std::fabs(mouseX));
    else if (mouseX > 0.1f) swayToward({0, -m * k, m * k}, dt * std::fabs(mouseX));
    else swayToward({0, 0, 0}, 2 * dt);

    if (input.getKeyDown("t") && now() - lastChatTouch > 1) {
        lastChatTouch = now();
        if (onlineSeam.toggleChat) onlineSeam.toggleChat();
    }

    horizontal = input.getAxis("Horizontal");
    vertical = input.getAxis("Vertical");

    if (!spectatePlayer) {
        if (input.getButtonDown("Reload") && hasWeapon() && currentWeapon().fireRate < now() - lastShot) ReloadWeapon();
        if (input.getButtonDown("Weapon 1") || input.getButtonDown("Weapon 2")) ChangeWeapon(0);
        if (input.getButtonDown("Grenade")) ThrowGrenade(1);
        if (input.getButtonDown("Stun")) ThrowGrenade(2);
        if (input.getButtonDown("Drone")) {
            if (drone == 2) DisableDrone();
            else if (drone == 1) CreateDrone();
        }
        if (input.getMouseButton(0)) ShootingController();
        else StopMuzzle();
    }

    if (teamAI && teamAI->friendly && teamAI->health > 0) {
        if (input.getButtonDown("Command 1")) command(Bot::friendlyCommands::follow);
        if (input.getButtonDown("Command 2")) command(Bot::friendlyCommands::stay);
        if (input.getButtonDown("Command 3")) command(Bot::friendlyCommands::cover);
        if (input.getButtonDown("Command 4")) command(Bot::friendlyCommands::fall);
    }
}

}  // namespace game
