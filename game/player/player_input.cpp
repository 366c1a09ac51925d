// The touch model and the key model of the player controller: which control a finger is on,
// the stick, looking, and the keys and named inputs of desktop play.
#include <cmath>

#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/widgets.h"
#include "engine/ui/world_canvas.h"
#include "game/player/drone_controller.h"
#include "game/player/player_controller.h"

namespace game {

namespace {

// (left, bottom, width, height) in touch space, bottom-left origin.
bool inside(engine::Vec4 r, engine::Vec2 p) { return p.x >= r.x && p.x < r.x + r.z && p.y >= r.y && p.y < r.y + r.w; }

// Small movements turn by their square, so a slow drag aims finely.
float ease(float d) { return std::fabs(d) < 0.5f ? d * std::fabs(d) : d; }

// A straight blend of the two quaternions scaled back to unit length: cheaper than a slerp and
// close to it over small angles. The clamp means a blend above 1, from a fast drag or a long
// frame, lands on `b` and does not overshoot.
engine::Quat nlerp(engine::Quat a, engine::Quat b, float t) {
    t = glm::clamp(t, 0.0f, 1.0f);
    // `b` and `-b` are the same rotation, so the sign is flipped when the two point apart;
    // otherwise the blend would take the long way round.
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(a * (1 - t) + b * t);
}

}  // namespace

// Covers a fraction of the remaining angle per call, so the weapon eases in while it is called
// frame after frame. With a blend of 0.04, 10 degrees of sway shrink to about 9.6.
void PlayerController::swayToward(engine::Vec3 euler, float blend) {
    if (!WeaponsParent) return;
    auto& t = WeaponsParent->transform;
    t.localRotation = nlerp(t.localRotation, engine::eulerToQuat(euler), blend);
}

// Moves only the targets `cameraRot` and `playerRot`; afterTouches turns the real transforms
// toward them. At sensitivity 10 and a 0.02 s frame, a drag of 20 gives 10 * 20 * 0.02 = 4
// degrees.
void PlayerController::lookStep(engine::Vec2 delta, float dt) {
    const float sensitivity = playerSettings ? playerSettings->lookSensitivity : 10;
    // `shooting` is rebuilt every frame as the touches are walked, so it reflects the fingers
    // handled before this one and its own fire test.
    const float s = shooting ? sensitivity / 2.5f : sensitivity;
    const float yaw = s * ease(delta.x) * dt, pitch = s * ease(delta.y) * dt;
    // A drag that would take the camera past 50 degrees up or down is dropped for this frame.
    // Wrapped first, so one long drag upward cannot pass as a small angle below zero.
    const float e = engine::wrapDegrees(engine::quatToEuler(cameraRot).x - pitch);
    // Looking up past level wraps to the top of the circle: 5 - 10 = -5 becomes 355 and passes,
    // while 52 fails and leaves the old target in place.
    if (e < 50 || e > 310) cameraRot = engine::eulerToQuat({e, 0, 0});
    playerRot = engine::eulerToQuat({0, engine::quatToEuler(playerRot).y + yaw, 0});
    if (playerSettings) playerSettings->firstHID = false;

    // Sway size in degrees: sensitivity 10 gives 5, 20 gives 10, and 30 or more stays at 15, all
    // halved while walking. The weapon leans against the turn, faster for a longer drag.
    const float k = glm::clamp(sensitivity * 10 / 20, 5.0f, 15.0f), m = walking ? 0.5f : 1.0f;
    if (delta.x < -0.1f) swayToward({0, m * k, -m * k}, dt * std::fabs(delta.x));
    else if (delta.x > 0.1f) swayToward({0, -m * k, m * k}, dt * std::fabs(delta.x));
}

// Ignored unless the teammate is alive and friendly, so callers may pass an order on without
// testing first.
void PlayerController::command(Bot::friendlyCommands c) {
    if (!teamAI || teamAI->health <= 0 || !teamAI->friendly) return;
    teamAI->currentCommand = c;
    const char* message = "";
    switch (c) {
        case Bot::friendlyCommands::follow: message = "跟着我!"; break;
        case Bot::friendlyCommands::cover: message = "前面开路!"; break;
        case Bot::friendlyCommands::stay:
            // Staying means holding the player's place: the bot is sent to where the player stands
            // now and given the player's facing, both taken once when the order is given.
            teamAI->StartWalking(transform().position());
            teamAI->cpRotation = transform().rotation();
            message = "呆在这!";
            break;
        case Bot::friendlyCommands::fall:
            // One step behind the player, measured from the player's facing and not the bot's.
            teamAI->StartWalking(transform().position() - transform().forward());
            message = "后退!";
            break;
        case Bot::friendlyCommands::coverover: break;
    }
    hudMessage(message, 2);
}

void PlayerController::touchModel() {
    auto& input = world().part<engine::Input>();
    horizontal = vertical = 0;
    // A sped-up client loses its controls.
    if (online() && world().time().timeScale > 1) controllerEnabled = false;

    // Roles of lifted fingers must be cleared before the loop, since a finger id can be reused and
    // a new touch would otherwise inherit the old one's role.
    const auto& touches = input.touches();
    forgetLiftedFingers(touches);
    rotating = shooting = false;
    const TouchLayout at = touchLayout();
    HeldThisFrame held;
    for (const engine::Touch& touch : touches) {
        const int finger = touch.fingerId;
        // The id indexes `touchOwner`, so anything outside 0 to 9 is skipped before the lookup.
        if (finger < 0 || finger > 9) continue;
        int& role = touchOwner[static_cast<size_t>(finger)];
        // The first control under the finger takes it, even when it then does nothing.
        if (!touchControlButtons(touch, at, held)) touchStickLookFire(touch, role);
        // Tested after the buttons, so a stick finger keeps steering even when it slides over one.
        // With a stick 200 wide, x = 20 gives -1, 120 gives 0 and 220 gives 1; the clamp holds the
        // value once the finger goes beyond.
        if (role == kStickFinger) {
            const float half = at.stickSize / 2;
            horizontal = glm::clamp((touch.position.x - 20) / half - 1, -1.0f, 1.0f);
            vertical = glm::clamp((touch.position.y - 20) / half - 1, -1.0f, 1.0f);
        }
    }
    afterTouches(held);
}

PlayerController::TouchLayout PlayerController::touchLayout() const {
    TouchLayout at;
    at.guiScale = playerSettings ? playerSettings->GUIResolution : 0.5f;
    at.screenW = static_cast<float>(world().app().screenWidth);
    at.screenH = static_cast<float>(world().app().screenHeight);
    at.halfW = std::floor(at.screenW / 2);
    at.halfH = std::floor(at.screenH / 2);
    // The ammo row takes its size from the magazine; with no weapon, or another magazine size, the
    // TouchLayout defaults stand.
    if (hasWeapon()) {
        const int magazine = currentWeapon().maxAmmo;
        if (magazine == 30) at.ammoRowHeight = 96, at.ammoRowWidth = 270;
        else if (magazine == 12 || magazine == 7) at.ammoRowHeight = 48, at.ammoRowWidth = 216;
    }
    // The grenade row hangs below the ammo row, so it moves down as that grows. On a 1080 high
    // screen at scale 0.5 with a 30 round magazine: 1080 - 25 - 185 - 48 = 822.
    at.grenadeRowBottom = at.screenH - 25 - 370 * at.guiScale - at.ammoRowHeight * at.guiScale;
    at.stickSize = joystickSize;
    return at;
}

// Only the stick and look roles outlast a frame, and only while their finger is still down.
// Lifting a look finger also ends the fire it may have been holding.
void PlayerController::forgetLiftedFingers(const std::vector<engine::Touch>& touches) {
    if (touches.empty()) {
        touchOwner.fill(kFreeFinger);
        shootingFinger = -1;
        return;
    }
    for (int finger = 0; finger < 10; ++finger) {
        bool present = false;
        for (auto& touch : touches) present = present || touch.fingerId == finger;
        int& role = touchOwner[static_cast<size_t>(finger)];
        if (role == kStickFinger && present) continue;
        if (role == kLookFinger) {
            if (present) continue;
            shootingFinger = -1;
        }
        role = kFreeFinger;
    }
}

// Tests the controls in order and stops at the first hit, so where areas overlap the earlier
// branch wins. It runs on every frame a finger rests on a control, not once per press, which is
// why toggles below carry their own time gap. Returning false hands the touch to
// touchStickLookFire.
bool PlayerController::touchControlButtons(const engine::Touch& touch, const TouchLayout& at, HeldThisFrame& held) {
    const float g = at.guiScale, W = at.screenW, H = at.screenH, row = at.grenadeRowBottom;
    const float dt = world().time().deltaTime(), t = now();
    const engine::Vec2 p = touch.position;
    // A look finger dragged over a button does not press it; it goes on looking.
    const bool notLooking = touchOwner[static_cast<size_t>(touch.fingerId)] != kLookFinger;
    auto button = [&](engine::Vec4 area) { return notLooking && inside(area, p); };

    if (button({10, H - 128 * g - 10, 128 * g, 128 * g})) {
        hudPause();
    } else if (button({128 * g + 20, H - 128 * g - 10, 128 * g, 128 * g})) {
        // Without the two second gap a resting finger would flip the chat or the command panel on
        // every frame.
        if (t - lastChatTouch > 2) {
            lastChatTouch = t;
            if (online() || spectatePlayer) {
                if (onlineSeam.toggleChat) onlineSeam.toggleChat();
            } else if (teamAI && teamAI->health > 0) {
                hudSetCommands(!hudShowingCommands());
            }
        }
    } else if (hudShowingCommands() && inside({at.halfW - 256 * g, at.halfH - 132 * g, 512 * g, 264 * g}, p)) {
        // The open panel is tested with `inside` and not `button`, so even a look finger can
        // choose an order here.
        touchCommandPanel(p, at);
    } else if (button({W - 10 * g - 128 * g, row, 128 * g, 128 * g})) {
        if (!droneActive) {
            // Wind-up counts held seconds and stops growing once it reaches 3. The throw itself
            // waits for afterTouches, which sees `held.grenade` unset when the finger has gone.
            if (grenadeForce < 3) grenadeForce += dt;
            hudGrenadeHold(1);
            held.grenade = true;
        }
    } else if (button({W - 20 * g - 256 * g, row, 128 * g, 128 * g})) {
        if (!droneActive) {
            if (stunForce < 3) stunForce += dt;
            hudGrenadeHold(2);
            held.stun = true;
        }
    } else if (button({W - 30 * g - 384 * g, row, 128 * g, 128 * g})) {
        // The gap also follows a refused launch, so holding the button retries CreateDrone only
        // every two seconds or so. In `drone`, 1 means ready to launch and 2 means in flight;
        // DisableDrone leaves it at 0, and neither branch runs then.
        if (t - droneTouchHolding > 2) {
            droneTouchHolding = t;
            if (drone == 2) DisableDrone();
            else if (drone == 1) CreateDrone();
        }
    } else if (button({at.stickSize + 40, 256 * g + 20, 128 * g, 128 * g})) {
        // A push per frame held, scaled by the frame time: 2 for a 0.02 s frame. Without an active
        // drone the touch is still used up.
        if (droneActive && droneBody) droneBody->addForce(droneBody->transform().up() * (100 * dt));
    } else if (button({at.stickSize + 40, 128 * g + 20, 128 * g, 128 * g})) {
        if (droneActive && droneBody) droneBody->addForce(droneBody->transform().up() * (-100 * dt));
    } else if (button({W - 10 - at.ammoRowWidth * g, H - 20 - 120 * g - at.ammoRowHeight * g, at.ammoRowWidth * g,
                       at.ammoRowHeight * g})) {
        // No reload until the weapon's own shot interval has passed since the last shot.
        if (!spectatePlayer && hasWeapon() && currentWeapon().fireRate < t - lastShot) ReloadWeapon();
    } else if (button({W - 10 * g - 300 * g, H - 25 - 240 * g - at.ammoRowHeight * g, 300 * g, 120 * g})) {
        if (!spectatePlayer) ChangeWeapon(0);
    } else {
        return false;
    }
    return true;
}

// Any touch within the panel closes it, even one between the buttons, which then gives no order.
// Follow is top centre, cover bottom centre, stay right and fall left; the areas do not overlap,
// so one touch gives at most one order.
void PlayerController::touchCommandPanel(engine::Vec2 p, const TouchLayout& at) {
    const float g = at.guiScale, third = 512 * g / 3, cx = at.halfW, cy = at.halfH;
    hudSetCommands(false);
    if (inside({cx - 512 * g / 6, cy + 66 * g, third, 66 * g}, p)) command(Bot::friendlyCommands::follow);
    if (inside({cx - 512 * g / 6, cy - 132 * g, third, 66 * g}, p)) command(Bot::friendlyCommands::cover);
    if (inside({cx + 256 * g - third, cy - 33 * g, third, 66 * g}, p)) command(Bot::friendlyCommands::stay);
    if (inside({cx - 256 * g, cy - 33 * g, third, 66 * g}, p)) command(Bot::friendlyCommands::fall);
}

void PlayerController::touchStickLookFire(const engine::Touch& touch, int& role) {
    const int finger = touch.fingerId;
    // Only a free finger can become the stick. A look finger crossing the stick keeps its role but
    // neither looks nor fires on that frame.
    if (inside(joystickRect, touch.position)) {
        if (role == kFreeFinger) role = kStickFinger;
        return;
    }
    // A stick finger that slides out of the stick while walking stays the stick finger.
    if (role == kStickFinger && !walking) role = kFreeFinger;
    if (inside(shootingRect, touch.position) && !spectatePlayer) shooting = true;
    // Fire sticks to a finger that starts dragging on the fire area. Say finger 3 moves there: it
    // becomes a look finger and `shootingFinger` is 3, so after sliding off it goes on both aiming
    // and firing. A look finger with another id clears the hold.
    if (role == kLookFinger) {
        if (shootingFinger == finger) shooting = true;
        else shootingFinger = -1;
    }
    // A finger takes the look role only when it moves, so a still finger on empty screen stays
    // free. `rotating` also keeps afterTouches from pulling the sway back this frame.
    if (touch.phase == engine::TouchPhase::Moved && (role == kFreeFinger || role == kLookFinger)) {
        role = kLookFinger;
        rotating = true;
        if (shooting) shootingFinger = finger;
        if (droneActive) droneLook(touch.deltaPosition, world().time().deltaTime());
        else lookStep(touch.deltaPosition, world().time().deltaTime());
    }
}

void PlayerController::afterTouches(const HeldThisFrame& held) {
    const float dt = world().time().deltaTime();
    // Turning toward the look targets; a kick that set the transforms directly comes back by itself.
    if (droneActive) {
        // Takes the yaw back from the drone itself, so the next turnDrone adds to where it really
        // points.
        if (droneController) rotationY = droneController->transform().eulerAngles().y;
    } else {
        // At a 0.02 s frame this covers 0.4 of the remaining angle, which smooths the drag.
        transform().setRotation(engine::slerp(transform().rotation(), playerRot, 20 * dt));
        if (playerCamera)
            playerCamera->transform.localRotation = engine::slerp(playerCamera->transform.localRotation, cameraRot, 20 * dt);
    }
    if (shooting && !spectatePlayer) {
        if (playerSettings) playerSettings->firstHID = false;
        ShootingController();
    }
    // A button lifted after a wind-up of more than 0.2 s throws; a shorter one keeps its time.
    if (!held.grenade && grenadeForce > 0.2f) ThrowGrenade(1);
    if (!held.stun && stunForce > 0.2f) ThrowGrenade(2);
    if (!rotating) swayToward({0, 0, 0}, 2 * dt);
    if (!shooting) {
        StopMuzzle();
        firstBullet = true;
    }
}

// The desktop counterpart of touchModel. The look goes straight to the transforms, with no targets
// to ease toward, and the sway returns to rest whenever the mouse is nearly still sideways.
void PlayerController::keyModel() {
    auto& input = world().part<engine::Input>();
    const float mouseX = input.getAxis("Mouse X");
    keyLook(mouseX, input.getAxis("Mouse Y"));

    const float sensitivity = playerSettings ? playerSettings->lookSensitivity : 10;
    const float dt = world().time().deltaTime();
    const float k = glm::clamp(sensitivity * 10 / 30, 5.0f, 15.0f), m = walking ? 0.5f : 1.0f;
    if (mouseX < -0.1f) swayToward({0, m * k, -m * k}, dt * std::fabs(mouseX));
    else if (mouseX > 0.1f) swayToward({0, -m * k, m * k}, dt * std::fabs(mouseX));
    else swayToward({0, 0, 0}, 2 * dt);

    // Shares its timer with the touch chat button, though the gap here is one second.
    if (input.getKeyDown("t") && now() - lastChatTouch > 1) {
        lastChatTouch = now();
        if (onlineSeam.toggleChat) onlineSeam.toggleChat();
    }

    horizontal = input.getAxis("Horizontal");
    vertical = input.getAxis("Vertical");
    keyActions();

    if (teamAI && teamAI->friendly && teamAI->health > 0) {
        if (input.getButtonDown("Command 1")) command(Bot::friendlyCommands::follow);
        if (input.getButtonDown("Command 2")) command(Bot::friendlyCommands::stay);
        if (input.getButtonDown("Command 3")) command(Bot::friendlyCommands::cover);
        if (input.getButtonDown("Command 4")) command(Bot::friendlyCommands::fall);
    }
}

// On foot `rotationX` is the camera's pitch and `rotationY` the body's yaw; while piloting the
// same two fields hold the drone gun's pitch and the drone's yaw. At sensitivity 10 and a 0.02 s
// frame, a mouse step of 1 turns 2 degrees.
void PlayerController::keyLook(float mouseX, float mouseY) {
    if (droneActive) return droneKeyLook(mouseX, mouseY);
    const float sensitivity = playerSettings ? playerSettings->lookSensitivity : 10;
    const float dt = world().time().deltaTime();
    rotationY += mouseX * dt * (sensitivity * 10);
    transform().setEulerAngles({0, rotationY, 0});
    rotationX = glm::clamp(rotationX + mouseY * dt * (sensitivity * 10), -60.0f, 60.0f);
    if (playerCamera) {
        auto& cam = playerCamera->transform;
        // Negated because `rotationX` grows with `mouseY` while the camera's x angle falls as it
        // looks up, the same sense in which lookStep subtracts its pitch.
        cam.setLocalEulerAngles({-rotationX, cam.localEulerAngles().y, 0});
    }
}

void PlayerController::keyActions() {
    auto& input = world().part<engine::Input>();
    // A click on a world button presses it and fires nothing until the button is let go.
    if (input.getButtonDown("Use")) pressWorldButtonAtCrosshair();
    // Must come before the fire test at the end: a click that hits a button sets the latch first,
    // and the latch holds until the mouse button is up, so keeping it pressed does not start
    // firing.
    if (input.getMouseButtonDown(0) && pressWorldButtonAtCrosshair()) clickTookButton_ = true;
    if (!input.getMouseButton(0)) clickTookButton_ = false;
    // Spectators can still press world buttons, but nothing below reaches them.
    if (spectatePlayer) return;
    if (input.getButtonDown("Reload") && hasWeapon() && currentWeapon().fireRate < now() - lastShot) ReloadWeapon();
    if (input.getButtonDown("Weapon 1") || input.getButtonDown("Weapon 2")) ChangeWeapon(0);
    // A key has no hold time, so the wind-up is normally 0 and ThrowGrenade puts in its full one:
    // 500 * (3 + 1) = 2000.
    if (input.getButtonDown("Grenade")) ThrowGrenade(1);
    if (input.getButtonDown("Stun")) ThrowGrenade(2);
    if (input.getButtonDown("Drone")) {
        if (drone == 2) DisableDrone();
        else if (drone == 1) CreateDrone();
    }
    if (input.getMouseButton(0) && !clickTookButton_) ShootingController();
    else StopMuzzle();
}

// Finds the button whose screen rectangle holds the screen centre, nearest canvas first, and
// presses it. The result tells keyActions whether the click was used up.
bool PlayerController::pressWorldButtonAtCrosshair() {
    const engine::Camera* camera = engine::Camera::main(world());
    if (!camera) return false;
    const engine::Vec2 aim{std::floor(static_cast<float>(world().app().screenWidth) / 2),
                                 std::floor(static_cast<float>(world().app().screenHeight) / 2)};
    const engine::Vec3 eye = camera->transform().position();
    engine::Button* nearest = nullptr;
    // Starting at the reach limit makes one comparison do both jobs: buttons farther than
    // `kUseReach` never qualify, and each hit tightens the limit for the rest.
    float nearestDistance = kUseReach;
    for (auto& o : world().objects()) {
        if (o->isDestroyed() || !o->activeInHierarchy()) continue;
        auto* button = o->getComponent<engine::Button>();
        // Buttons that belong to no world canvas, such as those of the flat screen interface, are
        // passed over.
        const engine::WorldCanvas* canvas = button ? engine::WorldCanvas::of(*o) : nullptr;
        if (!canvas || !button->enabled() || !button->interactable) continue;
        const engine::Vec4 r = button->screenRect();
        if (aim.x < r.x || aim.x >= r.x + r.z || aim.y < r.y || aim.y >= r.y + r.w) continue;
        // Measured to the canvas and not to the button, so buttons on one canvas tie; with `<=`
        // the later one in the object list wins.
        const float distance = glm::length(canvas->transform().position() - eye);
        if (distance <= nearestDistance) nearestDistance = distance, nearest = button;
    }
    if (!nearest) return false;
    std::string error;
    // A press that fails is logged but still counts as taken, so the click does not turn into a
    // shot.
    if (!nearest->press(error)) world().log().diagnostic(error);
    return true;
}

}  // namespace game
