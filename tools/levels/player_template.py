#!/usr/bin/env python3
"""Writes the local player's template and what it names:

    assets/templates/player.json            the player object (tag "Player")
    assets/templates/effects/{blood,dust,flame}.json
    assets/animations/{camera,weapon_hands,rifle,pistol,shotgun}.json

and prints the picture and sound names the player uses, for the catalogues. Run from anywhere:

    python3 tools/levels/player_template.py

The six weapons: rifle, pistol, pump shotgun, then the three reward weapons (usable once every
achievement is completed). Magazines follow the weapon type: 30 rifles, 12 pistols, 7 shotguns.
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bank_level import dump  # noqa: E402  (the same JSON layout)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# name, clip file, fireRate, weaponDamage, maxAmmo, recoil, isShotgun, model colour
WEAPONS = [
    ("M4", "rifle", 0.1, 25, 30, 0.6, False, [0.18, 0.18, 0.2, 1]),
    ("Glock", "pistol", 0.25, 30, 12, 1.2, False, [0.12, 0.12, 0.12, 1]),
    ("Shotgun", "shotgun", 0.8, 18, 7, 3.0, True, [0.35, 0.22, 0.12, 1]),
    ("GoldAK", "rifle", 0.11, 35, 30, 0.8, False, [0.95, 0.75, 0.2, 1]),
    # 0.3 exactly: the muzzle flash restarts with every shot.
    ("Deagle", "pistol", 0.3, 55, 12, 2.0, False, [0.75, 0.75, 0.78, 1]),
    ("AutoShotgun", "shotgun", 0.3, 22, 7, 2.5, True, [0.2, 0.25, 0.2, 1]),
]

PICTURES = {
    "player/joystick": (256, 256), "player/drone_joystick": (128, 256), "player/shooting": (256, 256),
    "player/crosshair": (64, 64), "player/crosshair_hit": (64, 64),
    **{f"weapons/{w[0].lower()}": (300, 120) for w in WEAPONS},
}
SOUNDS = {
    **{f"player/footstep_{i}": 0.3 for i in range(1, 6)},
    "player/grenade_throw": 0.5,
    "drone/gun": 0.2, "drone/no_ammo": 0.4,
    **{f"weapons/{kind}/{s}": length for kind, times in
       [("rifle", {"fire": 0.3, "ready": 0.6, "reload": 2.0, "reload2": 0.5}),
        ("pistol", {"fire": 0.3, "ready": 0.5, "reload": 1.5, "reload2": 0.4}),
        ("shotgun", {"fire": 0.6, "ready": 0.7, "reload": 0.4, "reload2": 0.6})]
       for s, length in times.items()},
}


def clip(name, length, wrap="Once", tracks=()):
    c = {"name": name, "length": length}
    if wrap != "Once":
        c["wrap"] = wrap
    c["tracks"] = list(tracks)
    return c


def track(target, prop, keys):
    return {"target": target, "property": prop, "keys": [{"time": t, "value": v} for t, v in keys]}


def clip_files():
    eye = [0, 1.6, 0]
    camera = [
        clip("CameraIdle", 4, "Loop", [track("", "localPosition", [(0, eye), (2, [0, 1.61, 0]), (4, eye)])]),
        clip("CameraWalking", 0.8, "Loop", [track("", "localPosition", [
            (0, eye), (0.2, [0.03, 1.56, 0]), (0.4, eye), (0.6, [-0.03, 1.56, 0]), (0.8, eye)])]),
        clip("PlayerDie", 1.2, "Clamp", [
            track("", "localPosition", [(0, eye), (1.2, [0, 0.3, 0])]),
            track("", "localRotation", [(0, [0, 0, 0]), (1.2, [-20, 0, 70])])]),
    ]
    rest = [0, 0, 0]
    hands = [
        clip("Idle", 3, "Loop", [track("", "localPosition", [(0, rest), (1.5, [0, -0.005, 0]), (3, rest)])]),
        clip("Walk", 0.8, "Loop", [track("", "localPosition", [
            (0, rest), (0.2, [0.015, -0.02, 0]), (0.4, rest), (0.6, [-0.015, -0.02, 0]), (0.8, rest)])]),
        clip("WeaponLoadOut", 0.35, "Once", [track("", "localPosition", [(0, rest), (0.35, [0, -0.45, 0])])]),
        clip("WeaponLoadIn", 0.35, "Once", [track("", "localPosition", [(0, [0, -0.45, 0]), (0.35, rest)])]),
    ]
    files = {"camera": camera, "weapon_hands": hands}
    # Fire kicks the model back; Reload dips it out of view and back. A shotgun's Reload is one shell.
    for kind, fire, reload, kick in [("rifle", 0.1, 2.0, 0.04), ("pistol", 0.2, 1.5, 0.06), ("shotgun", 0.5, 0.4, 0.1)]:
        m = [0, 0, 0]
        files[kind] = [
            clip("Fire", fire, "Once", [
                track("Model", "localPosition", [(0, m), (fire * 0.3, [0, 0.01, -kick]), (fire, m)]),
                track("Model", "localRotation", [(0, [0, 0, 0]), (fire * 0.3, [-4 * kick * 25, 0, 0]), (fire, [0, 0, 0])])]),
            clip("Reload", reload, "Once", [
                track("Model", "localPosition", [(0, m), (reload * 0.3, [0, -0.15, 0]), (reload * 0.7, [0, -0.15, 0]),
                                                 (reload, m)]),
                track("Model", "localRotation", [(0, [0, 0, 0]), (reload * 0.3, [10, 0, 30]), (reload * 0.7, [10, 0, 30]),
                                                 (reload, [0, 0, 0])])]),
        ]
    return files


def particles(name, position, colour, **fields):
    ps = {"type": "ParticleSystem", "playOnAwake": False, "startColor": colour, **fields}
    return {"name": name, "position": position, "components": [ps]}


def part(name, shape, position, scale, colour, material, rotation=None):
    o = {"name": name, "position": position, "scale": scale,
         "components": [{"type": "ShapeRenderer", "shape": shape, "color": colour, "material": material}]}
    if rotation:
        o["rotation"] = rotation
    return o


DARK = [0.1, 0.1, 0.1, 1]
WOOD = [0.42, 0.26, 0.13, 1]
ALONG = [90, 0, 0]  # a cylinder turned to lie along the barrel


def model_parts(kind, colour):
    """The view model's pieces, from the grip at the origin toward the muzzle along +z."""
    grip = part("Grip", "Cube", [0, -0.07, 0.02], [0.04, 0.11, 0.05], DARK, "plastic", [15, 0, 0])
    if kind == "pistol":
        return [
            part("Body", "Cube", [0, 0.03, 0.1], [0.04, 0.05, 0.22], colour, "steel"),  # the slide
            part("Frame", "Cube", [0, -0.005, 0.09], [0.038, 0.03, 0.18], DARK, "plastic"),
            part("Muzzle", "Cylinder", [0, 0.03, 0.22], [0.016, 0.012, 0.016], DARK, "steel", ALONG),
            part("TriggerGuard", "Cube", [0, -0.035, 0.06], [0.012, 0.02, 0.05], DARK, "plastic"),
            part("Sight", "Cube", [0, 0.06, 0.18], [0.01, 0.012, 0.02], DARK, "steel"),
            grip,
        ]
    if kind == "shotgun":
        return [
            part("Body", "Cube", [0, 0.02, 0.1], [0.06, 0.08, 0.26], colour, "steel"),  # the receiver
            part("Stock", "Cube", [0, -0.02, -0.17], [0.05, 0.11, 0.24], WOOD, "wood"),
            part("Barrel", "Cylinder", [0, 0.04, 0.5], [0.03, 0.28, 0.03], colour, "steel", ALONG),
            part("Tube", "Cylinder", [0, -0.005, 0.45], [0.028, 0.22, 0.028], DARK, "steel", ALONG),
            part("Pump", "Cube", [0, -0.005, 0.42], [0.05, 0.05, 0.16], WOOD, "wood"),
            grip,
        ]
    return [
        part("Body", "Cube", [0, 0.02, 0.12], [0.06, 0.09, 0.36], colour, "steel"),  # the receiver
        part("Stock", "Cube", [0, -0.01, -0.16], [0.05, 0.1, 0.22], DARK, "plastic"),
        part("Handguard", "Cube", [0, 0.02, 0.42], [0.065, 0.07, 0.26], DARK, "plastic"),
        part("Barrel", "Cylinder", [0, 0.03, 0.62], [0.025, 0.12, 0.025], colour, "steel", ALONG),
        part("Magazine", "Cube", [0, -0.08, 0.2], [0.04, 0.14, 0.07], DARK, "steel", [12, 0, 0]),
        part("Sight", "Cube", [0, 0.09, 0.12], [0.025, 0.04, 0.12], DARK, "steel"),
        grip,
    ]


def weapon(i, w):
    name, kind, _, _, _, _, _, colour = w
    barrel = {"rifle": 0.75, "pistol": 0.25, "shotgun": 0.8}[kind]  # where the muzzle is
    return {
        "name": name,
        "active": i == 0,
        "components": [{"type": "Animation", "clipFile": kind}],
        "children": [
            {"name": "Model", "components": [], "children": model_parts(kind, colour)},
            particles("MuzzleFlash", [0, 0.02, barrel], [1, 0.85, 0.4, 1], looping=True, startLifetime=0.05,
                      startSpeed=1, startSize=0.2, emissionRate=60, maxParticles=8, coneAngle=15),
            particles("Shells", [0.05, 0.03, 0.2], [0.85, 0.65, 0.2, 1], looping=True, startLifetime=0.8,
                      startSpeed=2, startSize=0.02, emissionRate=10, maxParticles=16, coneAngle=20) |
            {"rotation": [-30, 90, 0]},
            particles("Dust", [0, 0.02, barrel + 0.05], [0.7, 0.7, 0.7, 0.5], looping=True, startLifetime=0.6,
                      startSpeed=0.4, startSize=0.3, emissionRate=15, maxParticles=20, coneAngle=30),
        ],
    }


def weapon_info(w):
    name, kind, fire_rate, damage, ammo, recoil, shotgun, _ = w
    at = f"./PlayerCamera/WeaponsParent/WeaponAnimations/{name}"
    info = {
        "name": name, "fireRate": fire_rate, "weaponDamage": damage, "maxAmmo": ammo, "currentAmmo": ammo,
        "recoil": recoil,
        "weaponTransform": [at],
        "muzzleFlash": [at + "/MuzzleFlash"], "shells": [at + "/Shells"], "dust": [at + "/Dust"],
        "audio_Fire": f"weapons/{kind}/fire", "audio_Ready": f"weapons/{kind}/ready",
        "audio_Reload": f"weapons/{kind}/reload", "audio_Reload2": f"weapons/{kind}/reload2",
        "hudPreview": f"weapons/{name.lower()}",
    }
    if shotgun:
        info["isShotgun"] = True
    return info


def player():
    return {"object": {
        "name": "Player",
        "tag": "Player",
        "layer": 8,
        "components": [
            # A standing player 1.8 m tall with the eye at 1.6: steps up to 0.35 m (the bank's
            # are 0.15), ramps to 45 degrees.
            {"type": "CharacterController", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0],
             "stepOffset": 0.35, "slopeLimit": 45, "skinWidth": 0.02},
            {"type": "AudioSource", "playOnAwake": False},
            {"type": "PlayerController",
             "playerCamera": "./PlayerCamera",
             "WeaponsParent": "./PlayerCamera/WeaponsParent",
             "weapsAnimationsParent": "./PlayerCamera/WeaponsParent/WeaponAnimations",
             "mobileVersion": True,
             "joystickTexture": "player/joystick", "droneJoystick": "player/drone_joystick",
             "shootingTex": "player/shooting",
             "movementSpeed": 6, "gravity": 20,
             "footstepSounds": [f"player/footstep_{i}" for i in range(1, 6)],
             "weaponList": [weapon_info(w) for w in WEAPONS],
             "crosshair": "player/crosshair", "crosshairHit": "player/crosshair_hit",
             "blood": "effects/blood", "hitDust": "effects/dust", "flame": "effects/flame",
             "grenadePrefab": "weapons/grenade", "stunPrefab": "weapons/stun",
             "grenadeThrowSound": "player/grenade_throw",
             "droneGunSound": "drone/gun", "droneNoAmmo": "drone/no_ammo", "dronePrefab": "drones/drone",
             "playerStats": ".", "playerHud": "."},
            {"type": "PlayerStats", "playerController": ".", "Team": "SWAT",
             "bloodTex": "hud/blood", "flamesTex": "hud/flames"},
            # The overlay beside the controller: one picture per ammunition count of each magazine.
            {"type": "HUD", "playerController": ".", "playerStats": ".",
             "ammoT1": [f"hud/ammo30_{i}" for i in range(31)],
             "ammoT2": [f"hud/ammo12_{i}" for i in range(13)],
             "ammoS": [f"hud/ammo7_{i}" for i in range(8)],
             "grenadeT": [f"hud/grenade_{i}" for i in range(2)],
             "stunT": [f"hud/stun_{i}" for i in range(2)],
             "droneT": [f"hud/drone_{i}" for i in range(3)],
             "hpHeart": "hud/heart", "commandsT": "hud/commands", "pauseButton": "hud/pause",
             "chatButton": "hud/chat", "chatOffButton": "hud/chat_off",
             "hpFont": {"name": "hpFont", "alignment": "MiddleRight"},
             "specStyle": {"name": "specStyle", "font": "wqy-microhei", "alignment": "UpperCenter"}},
        ],
        "children": [{
            "name": "PlayerCamera",
            "tag": "MainCamera",
            "position": [0, 1.6, 0],
            "components": [
                {"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.05, "farClipPlane": 500},
                {"type": "Animation", "clipFile": "camera", "defaultClip": "CameraIdle", "playAutomatically": True},
            ],
            "children": [{
                "name": "WeaponsParent",
                "components": [{"type": "AudioSource", "playOnAwake": False}],
                "children": [{
                    "name": "WeaponAnimations",
                    "position": [0, 0, 0],
                    "components": [{"type": "Animation", "clipFile": "weapon_hands", "defaultClip": "Idle",
                                    "playAutomatically": True}],
                    # The view models sit right of and below the eye.
                    "children": [dict(weapon(i, w), position=[0.22, -0.22, 0.35]) for i, w in enumerate(WEAPONS)],
                }],
            }],
        }],
    }}


def effect(name, colour, lifetime, speed, size, count, destroy):
    return {"object": {
        "name": name,
        "components": [
            {"type": "ParticleSystem", "duration": 0.1, "looping": False, "playOnAwake": True,
             "startLifetime": lifetime, "startSpeed": speed, "startSize": size, "startColor": colour,
             "emissionRate": 0, "burstCount": count, "maxParticles": count, "coneAngle": 60},
            {"type": "destroyBlood", "destroyTime": destroy},
        ],
    }}


def write(rel, doc):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(dump(doc))
    print(rel)


def main():
    write("assets/templates/player.json", player())
    write("assets/templates/effects/blood.json", effect("Blood", [0.55, 0, 0, 1], 0.4, 2, 0.08, 12, 0.5))
    write("assets/templates/effects/dust.json", effect("Dust", [0.6, 0.58, 0.52, 0.8], 0.6, 1.2, 0.12, 10, 0.8))
    flame = effect("Flame", [1, 0.45, 0.1, 1], 0.5, 0.8, 0.2, 10, 3)
    flame["object"]["components"][0].update({"looping": True, "duration": 3, "emissionRate": 20, "burstCount": 0,
                                             "maxParticles": 20, "coneAngle": 15})
    write("assets/templates/effects/flame.json", flame)
    for name, clips in clip_files().items():
        write(f"assets/animations/{name}.json", {"clips": clips})
    # Catalogue entries the player names; merged into assets/pictures.json and assets/sounds.json.
    for rel, key, entries, shape in [("assets/pictures.json", "pictures", PICTURES,
                                      lambda v: {"width": v[0], "height": v[1]}),
                                     ("assets/sounds.json", "sounds", SOUNDS, lambda v: {"length": v})]:
        path = os.path.join(ROOT, rel)
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        added = [n for n in entries if n not in doc[key]]
        for n in added:
            doc[key][n] = shape(entries[n])
        if added:
            with open(path, "w", encoding="utf-8") as f:
                f.write(json.dumps(doc, indent=2, ensure_ascii=False) + "\n")
            print(f"{rel}: {len(added)} added")
    return 0


if __name__ == "__main__":
    sys.exit(main())
