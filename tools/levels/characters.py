#!/usr/bin/env python3
"""Writes the character templates, assets/templates/characters/{cop,robber}.json: low-poly bodies
of boxes and balls, jointed so that clips can move them, in the side's colours, so that a cop
and a robber read apart at a glance (navy with a white helmet band and a vest for SWAT, an
orange jumpsuit and a black mask for the robbers). Bots and the online avatars start from these.

1.8 m tall, the feet at the object's origin, facing +z. The joints are empty objects at the
hips and shoulders (LegL, LegR, ArmL, ArmR); each limb's boxes hang below its joint, so turning
the joint about x swings the limb. The arms rest raised, holding the weapon in front.
Run: python3 tools/levels/characters.py, then python3 tools/levels/bots.py"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

HIP_Y = 0.92
SHOULDER_Y = 1.42
# The arms' resting turn at the shoulder: forward, the left one across the body to the fore-end.
ARM_R_REST = [-62, 0, 0]
ARM_L_REST = [-70, 40, 0]
DARK = [0.08, 0.08, 0.09, 1]


def shape(name, kind, position, scale, colour, material="cloth", rotation=None):
    o = {"name": name, "position": position, "scale": scale,
         "components": [{"type": "ShapeRenderer", "shape": kind, "color": colour, "material": material}]}
    if rotation:
        o["rotation"] = rotation
    return o


def joint(name, position, children, rotation=None):
    o = {"name": name, "position": position, "children": children}
    if rotation:
        o["rotation"] = rotation
    return o


def leg(name, x, trousers, boots):
    return joint(name, [x, HIP_Y, 0], [
        shape("Thigh", "Cube", [0, -0.23, 0], [0.17, 0.46, 0.19], trousers),
        shape("Shin", "Cube", [0, -0.64, 0], [0.15, 0.4, 0.16], trousers),
        shape("Boot", "Cube", [0, -0.87, 0.04], [0.16, 0.1, 0.27], boots, "leather"),
    ])


def arm(name, x, sleeve, hand, rest):
    return joint(name, [x, SHOULDER_Y, 0], [
        shape("Upper", "Cube", [0, -0.15, 0], [0.13, 0.32, 0.13], sleeve),
        shape("Fore", "Cube", [0, -0.42, 0], [0.12, 0.27, 0.12], sleeve),
        shape("Hand", "Sphere", [0, -0.6, 0], [0.11, 0.11, 0.11], hand, "skin"),
    ], rest)


def weapon(colour):
    # A rifle of several parts, held at the right hip: the barrel toward +z.
    metal = colour
    return joint("Weapon", [0.2, 1.16, 0.3], [
        shape("Receiver", "Cube", [0, 0, 0.1], [0.07, 0.1, 0.34], metal, "steel"),
        shape("Barrel", "Cylinder", [0, 0.02, 0.45], [0.035, 0.2, 0.035], metal, "steel", [90, 0, 0]),
        shape("Stock", "Cube", [0, -0.03, -0.16], [0.06, 0.12, 0.2], metal, "steel"),
        shape("Magazine", "Cube", [0, -0.11, 0.15], [0.05, 0.15, 0.08], DARK, "steel", [12, 0, 0]),
        shape("Grip", "Cube", [0, -0.09, 0.0], [0.045, 0.12, 0.05], DARK, "plastic", [18, 0, 0]),
        shape("Sight", "Cube", [0, 0.07, 0.12], [0.03, 0.04, 0.09], DARK, "steel"),
    ])


def character(name, tag, body, trousers, head, band, weapon_colour, skin, vest):
    children = [
        shape("Body", "Cube", [0, 1.2, 0], [0.44, 0.56, 0.26], body),
        shape("Hips", "Cube", [0, HIP_Y, 0], [0.4, 0.16, 0.24], trousers),
        shape("Head", "Sphere", [0, 1.65, 0], [0.26, 0.29, 0.27], head, "skin"),
        shape("Band", "Cylinder", [0, 1.73, 0], [0.28, 0.05, 0.28], band),
        leg("LegL", -0.11, trousers, DARK),
        leg("LegR", 0.11, trousers, DARK),
        arm("ArmL", -0.29, body, skin, ARM_L_REST),
        arm("ArmR", 0.29, body, skin, ARM_R_REST),
        weapon(weapon_colour),
    ]
    # SWAT's armour vest, the robber's harness.
    children.insert(1, shape("Vest", "Cube", [0, 1.24, 0], [0.47, 0.36, 0.29], vest))
    return {"object": {
        "name": name, "tag": tag,
        "components": [{"type": "CapsuleCollider", "center": [0, 0.9, 0], "radius": 0.35, "height": 1.8}],
        "children": children}}


def main():
    out = os.path.join(ROOT, "assets", "templates", "characters")
    os.makedirs(out, exist_ok=True)
    skin = [0.85, 0.7, 0.58, 1]
    for file, doc in [
        ("cop.json", character("Cop", "Enemy", [0.1, 0.14, 0.32, 1], [0.08, 0.1, 0.22, 1], skin,
                               [0.95, 0.95, 0.95, 1], [0.12, 0.12, 0.13, 1], [0.1, 0.1, 0.1, 1],
                               vest=[0.16, 0.18, 0.2, 1])),
        ("robber.json", character("Robber", "Enemy", [0.95, 0.45, 0.08, 1], [0.85, 0.4, 0.07, 1],
                                  [0.06, 0.06, 0.07, 1], [0.95, 0.45, 0.08, 1], [0.2, 0.16, 0.12, 1],
                                  [0.06, 0.06, 0.07, 1], vest=[0.24, 0.21, 0.18, 1])),
    ]:
        with open(os.path.join(out, file), "w", encoding="utf-8") as f:
            f.write(json.dumps(doc, indent=2, ensure_ascii=False) + "\n")
        print(os.path.join("assets", "templates", "characters", file))


if __name__ == "__main__":
    main()
