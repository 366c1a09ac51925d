#!/usr/bin/env python3
"""Writes the bot templates and their clips:

    assets/templates/bots/{swat,robber}.json      the single-player bots
    assets/templates/bots/mp_{swat,robber}.json   the online bots of co-operative games
    assets/animations/bot.json                    BOT_Idle, BOT_Run, BOT_Walk, BOT_Hit, BOT_Die, BOT_Fire

A bot is the cop or robber body (assets/templates/characters/{cop,robber}.json, written by
characters.py) with what it needs to walk, fight and fall: a navigation agent, a sound source,
the clips, a muzzle flash at the weapon's muzzle and the AI behaviour.

The body's parts sit under a "Model" child so that the clips can tip the whole body over without
touching the bot's own pose (its position and facing belong to the scene and the agent).

A scene places a bot as

    {"name": "SWAT3", "template": "bots/swat", "position": [...], "rotation": [0, yaw, 0],
     "components": [{"type": "AI", "Enemy": "/Player", "shootingDistance": 100}]}

An online bot is the same body with a network identity streaming 15 times a second and the MPAI
behaviour in place of AI. The server creates one per bot place of the mission (a co-operative
scene names the template as its level settings' `mpEnemy`); each copy finds its place, its
shooting distance and its hunting itself, so the template sets only the side:

    {"type": "LevelSettings", "mpEnemy": "bots/mp_robber", ...}   (the cop side's enemies)

Run: python3 tools/levels/bots.py"""
import copy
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


def turned(rest, dx=0, dy=0, dz=0):
    return [round(rest[0] + dx, 3), round(rest[1] + dy, 3), round(rest[2] + dz, 3)]


def clips(parts, rests):
    """The six clips, as transform tracks on the parts under Model: the whole body (Model), its
    limbs' joints (LegL, LegR, ArmL, ArmR) and the weapon. `parts` gives each part's rest
    position and `rests` the joints' rest turns. Every clip that changes the stance sets the
    limbs it leaves alone back to rest, so no clip keeps another's pose."""
    weapon = parts["Weapon"]
    arm_l, arm_r = rests["ArmL"], rests["ArmR"]
    zero = [0, 0, 0]

    def along(p, dz):
        return [p[0], p[1], round(p[2] + dz, 4)]

    def still(name, rest):
        return track("Model/" + name, "localRotation", [(0, rest), (0.1, rest)])

    def stance():
        return [still("LegL", zero), still("LegR", zero), still("ArmL", arm_l), still("ArmR", arm_r)]

    return [
        # Breathing: the arms and the weapon rise and fall a little.
        {"name": "BOT_Idle", "length": 2, "wrap": "Loop", "tracks": [
            track("Model", "localRotation", [(0, zero), (2, zero)]),
            track("Model", "localPosition", [(0, zero), (2, zero)]),
            still("LegL", zero), still("LegR", zero),
            track("Model/ArmL", "localRotation", [(0, arm_l), (1, turned(arm_l, -2)), (2, arm_l)]),
            track("Model/ArmR", "localRotation", [(0, arm_r), (1, turned(arm_r, -2)), (2, arm_r)]),
            track("Model/Weapon", "localPosition", [(0, weapon), (1, [weapon[0], weapon[1] + 0.012, weapon[2]]), (2, weapon)])]},
        # A stride every 0.3 s: the legs swing against each other, the body bobs and leans in.
        {"name": "BOT_Run", "length": 0.6, "wrap": "Loop", "tracks": [
            track("Model", "localRotation", [(0, [8, 0, 0]), (0.6, [8, 0, 0])]),
            track("Model", "localPosition", [(0, zero), (0.15, [0, -0.05, 0]), (0.3, zero), (0.45, [0, -0.05, 0]), (0.6, zero)]),
            track("Model/LegL", "localRotation", [(0, [-38, 0, 0]), (0.3, [34, 0, 0]), (0.6, [-38, 0, 0])]),
            track("Model/LegR", "localRotation", [(0, [34, 0, 0]), (0.3, [-38, 0, 0]), (0.6, [34, 0, 0])]),
            track("Model/ArmL", "localRotation", [(0, turned(arm_l, 4)), (0.3, turned(arm_l, -4)), (0.6, turned(arm_l, 4))]),
            track("Model/ArmR", "localRotation", [(0, turned(arm_r, -4)), (0.3, turned(arm_r, 4)), (0.6, turned(arm_r, -4))]),
            track("Model/Weapon", "localPosition", [(0, weapon), (0.15, [weapon[0], weapon[1] - 0.02, weapon[2]]), (0.3, weapon),
                                                    (0.45, [weapon[0], weapon[1] - 0.02, weapon[2]]), (0.6, weapon)])]},
        # A stride every 0.5 s, upright: shorter swings than the run, a small bob, the weapon
        # held steady. The online avatars walk with it (a SWAT player below the run speed).
        {"name": "BOT_Walk", "length": 1, "wrap": "Loop", "tracks": [
            track("Model", "localRotation", [(0, [2, 0, 0]), (1, [2, 0, 0])]),
            track("Model", "localPosition", [(0, zero), (0.25, [0, -0.02, 0]), (0.5, zero), (0.75, [0, -0.02, 0]), (1, zero)]),
            track("Model/LegL", "localRotation", [(0, [-22, 0, 0]), (0.5, [20, 0, 0]), (1, [-22, 0, 0])]),
            track("Model/LegR", "localRotation", [(0, [20, 0, 0]), (0.5, [-22, 0, 0]), (1, [20, 0, 0])]),
            track("Model/ArmL", "localRotation", [(0, turned(arm_l, 2)), (0.5, turned(arm_l, -2)), (1, turned(arm_l, 2))]),
            track("Model/ArmR", "localRotation", [(0, turned(arm_r, -2)), (0.5, turned(arm_r, 2)), (1, turned(arm_r, -2))]),
            track("Model/Weapon", "localPosition", [(0, weapon), (0.25, [weapon[0], weapon[1] - 0.01, weapon[2]]), (0.5, weapon),
                                                    (0.75, [weapon[0], weapon[1] - 0.01, weapon[2]]), (1, weapon)])]},
        # Knocked back and up again, the arms thrown up.
        {"name": "BOT_Hit", "length": 0.4, "tracks": [
            track("Model", "localRotation", [(0, zero), (0.1, [-12, 0, 4]), (0.4, zero)]),
            track("Model", "localPosition", [(0, zero), (0.4, zero)]),
            track("Model/ArmL", "localRotation", [(0, arm_l), (0.1, turned(arm_l, -25)), (0.4, arm_l)]),
            track("Model/ArmR", "localRotation", [(0, arm_r), (0.1, turned(arm_r, -25)), (0.4, arm_r)]),
            still("LegL", zero), still("LegR", zero)]},
        # Falls on its back and stays down, the arms flung out and the legs apart.
        {"name": "BOT_Die", "length": 1, "wrap": "Clamp", "tracks": [
            track("Model", "localRotation", [(0, zero), (0.2, [-15, 0, 0]), (0.8, [-90, 0, 0]), (1, [-88, 0, 0])]),
            track("Model", "localPosition", [(0, zero), (0.8, [0, 0.2, 0]), (1, [0, 0.18, 0])]),
            track("Model/ArmL", "localRotation", [(0, arm_l), (0.8, [-160, 0, -30])]),
            track("Model/ArmR", "localRotation", [(0, arm_r), (0.8, [-160, 0, 30])]),
            track("Model/LegL", "localRotation", [(0, zero), (0.8, [-10, 0, -12])]),
            track("Model/LegR", "localRotation", [(0, zero), (0.8, [-18, 0, 12])]),
            track("Model/Weapon", "localRotation", [(0, zero), (0.8, [0, 0, 60])])]},
        # One shot: the weapon and the arms holding it kick back.
        {"name": "BOT_Fire", "length": 0.1, "tracks": [
            track("Model/Weapon", "localPosition", [(0, weapon), (0.03, along(weapon, -0.04)), (0.1, weapon)]),
            track("Model/Weapon", "localRotation", [(0, zero), (0.03, [-3, 0, 0]), (0.1, zero)]),
            track("Model/ArmR", "localRotation", [(0, arm_r), (0.03, turned(arm_r, -3)), (0.1, arm_r)])]},
    ]


def muzzle_flash():
    # The barrel ends 0.67 ahead of the weapon's grip; the flash sits just past its end.
    return {"name": "MuzzleFlash", "position": [0, 0.02, 0.68], "components": [
        {"type": "ParticleSystem", "playOnAwake": False, "looping": True, "startLifetime": 0.05, "startSpeed": 1,
         "startSize": 0.2, "startColor": [1, 0.85, 0.4, 1], "emissionRate": 60, "maxParticles": 8,
         "coneAngle": 15}]}


def parts_of(body):
    return {c["name"]: c["position"] for c in body["object"]["children"]}


def rests_of(body):
    return {c["name"]: c.get("rotation", [0, 0, 0]) for c in body["object"]["children"]}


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


def mp_bot(name, team, body):
    """The online bot: the single-player bot's body, agent, sound and clips, streamed."""
    doc = bot(name, team, body)
    o = doc["object"]
    o["components"] = [c for c in o["components"] if c["type"] != "AI"] + [
        {"type": "NetworkView", "sendRate": 15},
        {"type": "MPAI", "Team": team, "fireRate": 0.1, "shotSound": SHOT_SOUND, "footstepSounds": FOOTSTEPS,
         "footstepRate": 0.35, "muzzleFlash": "./Model/Weapon/MuzzleFlash"},
    ]
    return doc


def write(rel, doc):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(dump(doc))
    print(rel)


def main():
    bodies, rests = [], []
    for file, name, team, character in [("swat.json", "SWAT", "SWAT", "cop"),
                                        ("robber.json", "Robber", "ROBBER", "robber")]:
        with open(os.path.join(ROOT, "assets", "templates", "characters", character + ".json"), encoding="utf-8") as f:
            body = json.load(f)
        bodies.append(parts_of(body))
        rests.append(rests_of(body))
        write(os.path.join("assets", "templates", "bots", file), bot(name, team, copy.deepcopy(body)))
        write(os.path.join("assets", "templates", "bots", "mp_" + file), mp_bot(name, team, body))
    # Both bodies are built alike, so one set of clips serves both.
    assert all(p == bodies[0] for p in bodies) and all(r == rests[0] for r in rests)
    write(os.path.join("assets", "animations", "bot.json"), {"clips": clips(bodies[0], rests[0])})


if __name__ == "__main__":
    main()
