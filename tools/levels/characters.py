#!/usr/bin/env python3
"""Writes the character templates, assets/templates/characters/{cop,robber}.json: a body, a head and a
weapon made of shapes, in the side's colours, so that a cop and a robber read apart at a glance
(navy and a white helmet band for SWAT, an orange jumpsuit and a black mask for the robbers).
Bots and the online avatars start from these. Run: python3 tools/levels/characters.py"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def shape(name, kind, position, scale, colour, material="cloth"):
    return {"name": name, "position": position, "scale": scale,
            "components": [{"type": "ShapeRenderer", "shape": kind, "color": colour, "material": material}]}


def character(name, tag, body, head, band, weapon):
    # 1.8 m tall, the feet at the object's origin, facing +z.
    return {"object": {
        "name": name, "tag": tag,
        "components": [{"type": "CapsuleCollider", "center": [0, 0.9, 0], "radius": 0.35, "height": 1.8}],
        "children": [
            shape("Body", "Capsule", [0, 0.8, 0], [0.7, 0.8, 0.45], body),
            shape("Head", "Sphere", [0, 1.62, 0], [0.32, 0.32, 0.32], head, "skin"),
            shape("Band", "Cylinder", [0, 1.7, 0], [0.34, 0.06, 0.34], band),
            {"name": "Weapon", "position": [0.25, 1.15, 0.35], "children": [
                shape("Barrel", "Cube", [0, 0, 0.2], [0.07, 0.09, 0.6], weapon, "steel"),
                shape("Stock", "Cube", [0, -0.08, -0.12], [0.06, 0.18, 0.12], weapon, "steel")]},
        ]}}


def main():
    out = os.path.join(ROOT, "assets", "templates", "characters")
    os.makedirs(out, exist_ok=True)
    for file, doc in [
        ("cop.json", character("Cop", "Enemy", [0.1, 0.14, 0.32, 1], [0.85, 0.7, 0.58, 1], [0.95, 0.95, 0.95, 1],
                               [0.12, 0.12, 0.13, 1])),
        ("robber.json", character("Robber", "Enemy", [0.95, 0.45, 0.08, 1], [0.06, 0.06, 0.07, 1],
                                  [0.95, 0.45, 0.08, 1], [0.2, 0.16, 0.12, 1])),
    ]:
        with open(os.path.join(out, file), "w", encoding="utf-8") as f:
            f.write(json.dumps(doc, indent=2, ensure_ascii=False) + "\n")
        print(os.path.join("assets", "templates", "characters", file))


if __name__ == "__main__":
    main()
