#!/usr/bin/env python3
"""Writes the single-player bot templates and their clips:

    assets/templates/bots/{swat,robber}.json   the bots
    assets/animations/bot.json                 BOT_Idle, BOT_Run, BOT_Hit, BOT_Die, BOT_Fire

A bot is the cop or robber body (assets/templates/characters/{cop,robber}.json, written by
characters.py) with what it needs to walk, fight and fall: a navigation agent, a sound source,
the clips, a muzzle flash at the weapon's muzzle and the AI behaviour.

The body's parts sit under a "Model" child so that the clips can tip the whole body over without
touching the bot's own pose (its position and facing belong to the scene and the agent).

A scene places a bot as

    {"name": "SWAT3", "template": "bots/swat", "position": [...], "rotation": [0, yaw, 0],
     "components": [{"type": "AI", "Enemy": "/Player", "shootingDistance": 100}]}

Run: python3 tools/levels/bots.py"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bank_level import dump  # noqa: E402  (the same JSON layout)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

SHOT_SOUND = "weapons/rifle/fire"
FOOTSTEPS = [f"player/footstep_{i}" for i in range(1, 6)]


def track(target, prop, keys):
    return {"target": target, "property": prop, "keys": [{"time": t, "value": v} for t, v in keys]}


def clips(parts):
    """The five clips, as transform tracks on the parts under Model. `parts` gives each part's
    rest position."""
    body, head, weapon = parts["Body"], parts["Head"], parts["Weapon"]

    def up(p, dy):
        return [p[0], round(p[1] + dy, 4), p[2]]

    def along(p, dz):
        return [p[0], p[1], round(p[2] + dz, 4)]

    return [
        {"name": "BOT_Idle", "length": 2, "wrap": "Loop", "tracks": [
            track("Model/Body", "localPosition", [(0, body), (1, up(body, 0.01)), (2, body)]),
            track("Model/Weapon", "localPosition", [(0, weapon), (1, up(weapon, 0.01)), (2, weapon)])]},
        # A stride every 0.3 s, leaning into the run.
        {"name": "BOT_Run", "length": 0.6, "wrap": "Loop", "tracks": [
            track("Model", "localRotation", [(0, [8, 0, 0]), (0.6, [8, 0, 0])]),
            track("Model/Body", "localPosition", [(0, body), (0.15, up(body, -0.04)), (0.3, body),
                                                  (0.45, up(body, -0.04)), (0.6, body)]),
            track("Model/Head", "localPosition", [(0, head), (0.15, up(head, -0.04)), (0.3, head),
                                                  (0.45, up(head, -0.04)), (0.6, head)]),
            track("Model/Weapon", "localPosition", [(0, weapon), (0.15, up(weapon, -0.05)), (0.3, weapon),
                                                    (0.45, up(weapon, -0.05)), (0.6, weapon)])]},
        # Knocked back and up again.
        {"name": "BOT_Hit", "length": 0.4, "tracks": [
            track("Model", "localRotation", [(0, [0, 0, 0]), (0.1, [-12, 0, 4]), (0.4, [0, 0, 0])])]},
        # Falls on its back and stays down.
        {"name": "BOT_Die", "length": 1, "wrap": "Clamp", "tracks": [
            track("Model", "localRotation", [(0, [0, 0, 0]), (0.2, [-15, 0, 0]), (0.8, [-90, 0, 0]), (1, [-88, 0, 0])]),
            track("Model", "localPosition", [(0, [0, 0, 0]), (0.8, [0, 0.2, 0]), (1, [0, 0.18, 0])]),
            track("Model/Weapon", "localRotation", [(0, [0, 0, 0]), (0.8, [0, 0, 60])])]},
        # One shot: the weapon kicks back.
        {"name": "BOT_Fire", "length": 0.1, "tracks": [
            track("Model/Weapon", "localPosition", [(0, weapon), (0.03, along(weapon, -0.04)), (0.1, weapon)]),
            track("Model/Weapon", "localRotation", [(0, [0, 0, 0]), (0.03, [-3, 0, 0]), (0.1, [0, 0, 0])])]},
    ]


def muzzle_flash():
    # The barrel spans -0.1 .. 0.5 along the weapon; the flash sits just past its end.
    return {"name": "MuzzleFlash", "position": [0, 0, 0.52], "components": [
        {"type": "ParticleSystem", "playOnAwake": False, "looping": True, "startLifetime": 0.05, "startSpeed": 1,
         "startSize": 0.2, "startColor": [1, 0.85, 0.4, 1], "emissionRate": 60, "maxParticles": 8,
         "coneAngle": 15}]}


def parts_of(body):
    return {c["name"]: c["position"] for c in body["object"]["children"]}


def bot(name, team, body):
    o = body["object"]
    for c in o["children"]:
        if c["name"] == "Weapon":
            c["children"].append(muzzle_flash())
    return {"object": {
        "name": name,
        "tag": "Enemy",
        "layer": 9,
        "components": o["components"] + [
            {"type": "NavMeshAgent", "speed": 3.75, "angularSpeed": 360, "acceleration": 8, "stoppingDistance": 0.5},
            {"type": "AudioSource", "playOnAwake": False, "spatialBlend": 1},
            {"type": "Animation", "clipFile": "bot", "defaultClip": "BOT_Idle", "playAutomatically": True},
            {"type": "AI", "Team": team, "shootingDistance": 100, "fireRate": 0.1,
             "shotSound": SHOT_SOUND, "footstepSounds": FOOTSTEPS, "footstepRate": 0.35,
             "muzzleFlash": "./Model/Weapon/MuzzleFlash"},
        ],
        "children": [{"name": "Model", "children": o["children"]}],
    }}


def write(rel, doc):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(dump(doc))
    print(rel)


def main():
    bodies = []
    for file, name, team, character in [("swat.json", "SWAT", "SWAT", "cop"),
                                        ("robber.json", "Robber", "ROBBER", "robber")]:
        with open(os.path.join(ROOT, "assets", "templates", "characters", character + ".json"), encoding="utf-8") as f:
            body = json.load(f)
        bodies.append(parts_of(body))
        write(os.path.join("assets", "templates", "bots", file), bot(name, team, body))
    # Both bodies are built alike, so one set of clips serves both.
    assert all(p == bodies[0] for p in bodies)
    write(os.path.join("assets", "animations", "bot.json"), {"clips": clips(bodies[0])})


if __name__ == "__main__":
    main()
