#!/usr/bin/env python3
"""Writes the reward drone of the team matches:

    assets/templates/drones/drone.json

and merges its two sounds (the rotor loop, the crash) into assets/sounds.json.

The drone is a quadcopter about 0.9 m across: a hull with a canopy, four arms with a motor and
a spinning rotor each, two skids, and the turret (`Gun`) under the nose with its barrel and
muzzle flash. Its front is the root's -z (the pilot's stick pushes along -z), so the body model
and everything on it face -z. One box collider over hull and arms makes its body; the root
carries the tag "Drone" that the players' shots look for.

    Drone                  tag "Drone": NetworkView (15 a second), Rigidbody (1 kg, no gravity,
                           kinematic until its pilot launches it), BoxCollider, AudioSource
                           (drone/rotor, looping, muted until sound effects are on), Animation
                           (the rotors), DroneController
      Model                Hull, Canopy, ArmN/MotorN/RotorN (N = 0..3), SkidL, SkidR
      Gun                  the turret, pitched by the pilot (local x 75 to 150)
        Mount, Barrel      the barrel along the gun's +y, where its camera looks
        MuzzleFlash        particles and a small flare
      FCamera              CameraFollow: 2.4 m behind and 0.5 m above, in the drone's axes
        RCamera            tag "MainCamera": Camera, SelfDestroy

Run from anywhere:

    python3 tools/levels/drone_template.py
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bank_level import dump  # noqa: E402  (the same JSON layout)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

BODY = [0.16, 0.18, 0.2, 1]
ARM = [0.08, 0.08, 0.09, 1]
ROTOR = [0.55, 0.58, 0.6, 1]
LIGHT = [0.9, 0.15, 0.1, 1]
GLASS = [0.2, 0.35, 0.45, 1]
FLARE = [1, 0.8, 0.35, 1]

ROTOR_SPIN = 0.12  # seconds a turn
ARM_REACH = 0.32   # from the centre to each motor

SOUNDS = {"drone/rotor": 1.0, "drone/down": 1.2}


def shape(name, kind, position, scale, colour, material, rotation=None):
    o = {"name": name, "position": position, "scale": scale,
         "components": [{"type": "ShapeRenderer", "shape": kind, "color": colour, "material": material}]}
    if rotation:
        o["rotation"] = rotation
    return o


def corners():
    for i, (x, z) in enumerate([(1, 1), (-1, 1), (-1, -1), (1, -1)]):
        yield i, x * ARM_REACH * 0.7071, z * ARM_REACH * 0.7071


def model():
    parts = [
        shape("Hull", "Cube", [0, 0, 0], [0.22, 0.1, 0.34], BODY, "plastic"),
        shape("Canopy", "Sphere", [0, 0.05, -0.1], [0.14, 0.08, 0.16], GLASS, "glass"),
        shape("Light", "Sphere", [0, 0.02, -0.18], [0.03, 0.03, 0.03], LIGHT, "plastic"),
        shape("SkidL", "Cube", [-0.09, -0.1, 0], [0.02, 0.02, 0.3], ARM, "steel"),
        shape("SkidR", "Cube", [0.09, -0.1, 0], [0.02, 0.02, 0.3], ARM, "steel"),
    ]
    for i, x, z in corners():
        yaw = 45 if x * z > 0 else -45
        parts.append(shape(f"Arm{i}", "Cube", [x / 2, 0.02, z / 2], [0.03, 0.02, ARM_REACH], ARM, "plastic", [0, yaw, 0]))
        parts.append(shape(f"Motor{i}", "Cylinder", [x, 0.03, z], [0.05, 0.03, 0.05], ARM, "steel"))
        # A flat disc that the rotor clip turns: a blade pair in a blurred ring.
        parts.append({"name": f"Rotor{i}", "position": [x, 0.065, z], "children": [
            shape("Blur", "Cylinder", [0, 0, 0], [0.26, 0.004, 0.26], ROTOR, "plastic"),
            shape("Blade", "Cube", [0, 0.004, 0], [0.26, 0.006, 0.025], ARM, "plastic"),
        ]})
    return {"name": "Model", "rotation": [0, 180, 0], "children": parts}


def rotor_clip():
    tracks = []
    for i, _, _ in corners():
        turn = -1 if i % 2 else 1  # neighbours turn the other way
        keys = [{"time": round(ROTOR_SPIN * k / 4, 4), "value": [0, turn * 90 * k, 0]} for k in range(5)]
        tracks.append({"target": f"Model/Rotor{i}", "property": "localRotation", "keys": keys})
    return {"name": "Rotors", "length": ROTOR_SPIN, "wrap": "Loop", "tracks": tracks}


def gun():
    flash = {"name": "MuzzleFlash", "position": [0, 0.24, 0], "scale": [0.06, 0.06, 0.06], "components": [
        {"type": "ParticleSystem", "playOnAwake": False, "looping": True, "duration": 0.1, "startLifetime": 0.05,
         "startSpeed": 0.5, "startSize": 0.12, "startColor": FLARE, "emissionRate": 60, "maxParticles": 8,
         "coneAngle": 20},
        {"type": "ShapeRenderer", "shape": "Sphere", "color": FLARE, "material": "plastic"},
    ]}
    return {"name": "Gun", "position": [0, -0.09, -0.12], "rotation": [90, 0, -180], "children": [
        shape("Mount", "Sphere", [0, 0, 0], [0.07, 0.07, 0.07], ARM, "steel"),
        shape("Barrel", "Cylinder", [0, 0.11, 0], [0.02, 0.1, 0.02], ARM, "steel"),
        flash,
    ]}


def follow_camera():
    # Low behind the drone, so the view (and its shots) run nearly level past it; inside the
    # 2.5 m the drone's ray looks for walls along.
    return {"name": "FCamera", "position": [0, 0.5, 2.4], "components": [
        {"type": "CameraFollow", "objectToFollow": "..", "offset": [0, 0.5, 2.4], "followSpeed": 10, "lookSpeed": 10},
    ], "children": [{"name": "RCamera", "tag": "MainCamera", "components": [
        {"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.05, "farClipPlane": 500},
        {"type": "SelfDestroy"},
    ]}]}


def drone():
    return {"object": {
        "name": "Drone",
        "tag": "Drone",
        "components": [
            {"type": "NetworkView", "sendRate": 15},
            # Piloted, it hovers: no gravity, and enough drag that it stops soon after the stick.
            {"type": "Rigidbody", "mass": 1, "drag": 1.5, "angularDrag": 5, "useGravity": False, "isKinematic": True},
            {"type": "BoxCollider", "size": [0.86, 0.24, 0.86]},
            {"type": "AudioSource", "clip": "drone/rotor", "loop": True, "playOnAwake": False, "mute": True,
             "spatialBlend": 1},
            {"type": "Animation", "clips": [rotor_clip()], "defaultClip": "Rotors", "playAutomatically": True},
            {"type": "DroneController", "gun": "./Gun", "model": "./Model", "muzzleflash": "./Gun/MuzzleFlash",
             "fcamera": "./FCamera", "rcamera": "./FCamera/RCamera", "audio": ".", "body": ".", "animation": ".",
             "gunSound": "drone/gun", "droneNoAmmo": "drone/no_ammo", "droneDown": "drone/down",
             "bloodTex": "hud/blood"},
        ],
        "children": [model(), gun(), follow_camera()],
    }}


def write(rel, doc):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(dump(doc))
    print(rel)


def merge_sounds():
    path = os.path.join(ROOT, "assets", "sounds.json")
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    added = [n for n in SOUNDS if n not in doc["sounds"]]
    for n in added:
        doc["sounds"][n] = {"length": SOUNDS[n]}
    if added:
        with open(path, "w", encoding="utf-8") as f:
            f.write(json.dumps(doc, indent=2, ensure_ascii=False) + "\n")
        print(f"assets/sounds.json: {len(added)} added")


def main():
    write("assets/templates/drones/drone.json", drone())
    merge_sounds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
