#!/usr/bin/env python3
"""Writes the online players' avatar templates, one per side, and the spectator:

    assets/templates/avatars/swat.json       the SWAT officer
    assets/templates/avatars/robber.json     the robber
    assets/templates/avatars/spectator.json  what a dead co-operative player watches through

An avatar is the local player (template `player`: the character controller, the controller with
its six weapons under the first-person camera, the health and the overlay, all three switched
off until the owner's peer switches them on) with what the other peers see of it: a network
identity streaming 15 times a second, `MPPlayerSettings`, and the body, the side's character
(assets/templates/characters/{cop,robber}.json, written by characters.py) under `Body/Model`
holding a model of each of the player's six weapons in the player's order, each with its muzzle
flash. The body plays the bots' clips (assets/animations/bot.json, written by bots.py: idle,
run, walk, fire, die) and carries the sound source of its footsteps and shots.

The spectator is the local player without weapons (its controller spectating, its health
switched off, the overlay a spectator's): the avatar of a co-operative player who died while
others still live makes one where it fell, on the owner's peer only.

The team scenes name these templates for the match screen (tools/levels/tdm_scenes.py). Run
after a change to the player, the characters or the clips:

    python3 tools/levels/characters.py; python3 tools/levels/bots.py
    python3 tools/levels/player_template.py; python3 tools/levels/avatars.py
"""
import copy
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bank_level import dump  # noqa: E402  (the same JSON layout)
from bots import FOOTSTEPS, muzzle_flash  # noqa: E402
from player_template import WEAPONS  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

DARK = [0.08, 0.08, 0.09, 1]
WOOD = [0.42, 0.26, 0.13, 1]
ALONG = [90, 0, 0]  # a cylinder turned to lie along the barrel
# Where each kind's muzzle is, ahead of the grip along +z.
MUZZLE = {"rifle": 0.68, "pistol": 0.2, "shotgun": 0.74}


def shape(name, kind, position, scale, colour, material, rotation=None):
    o = {"name": name, "position": position, "scale": scale,
         "components": [{"type": "ShapeRenderer", "shape": kind, "color": colour, "material": material}]}
    if rotation:
        o["rotation"] = rotation
    return o


def rifle_parts(character_rifle, colour):
    """The character's own rifle, in the weapon's colour where it is metal."""
    parts = copy.deepcopy(character_rifle)
    for p in parts:
        renderer = p["components"][0]
        if renderer["color"] != DARK:
            renderer["color"] = colour
    return parts


def pistol_parts(colour):
    return [
        shape("Slide", "Cube", [0, 0.03, 0.08], [0.04, 0.05, 0.2], colour, "steel"),
        shape("Frame", "Cube", [0, 0.0, 0.07], [0.038, 0.03, 0.16], DARK, "plastic"),
        shape("Grip", "Cube", [0, -0.06, 0.0], [0.04, 0.11, 0.05], DARK, "plastic", [15, 0, 0]),
    ]


def shotgun_parts(colour):
    return [
        shape("Receiver", "Cube", [0, 0, 0.1], [0.07, 0.09, 0.3], colour, "steel"),
        shape("Barrel", "Cylinder", [0, 0.025, 0.48], [0.035, 0.26, 0.035], colour, "steel", ALONG),
        shape("Pump", "Cube", [0, -0.02, 0.42], [0.06, 0.06, 0.18], WOOD, "wood"),
        shape("Stock", "Cube", [0, -0.03, -0.17], [0.06, 0.12, 0.22], WOOD, "wood"),
        shape("Grip", "Cube", [0, -0.09, 0.0], [0.045, 0.12, 0.05], DARK, "plastic", [18, 0, 0]),
    ]


def body_weapons(character_rifle):
    """One model per weapon of the player, in the player's order; only the first is shown to
    begin with (the avatar shows the one in hand)."""
    models = []
    for i, (name, kind, _, _, _, _, _, colour) in enumerate(WEAPONS):
        if kind == "rifle":
            parts = rifle_parts(character_rifle, colour)
        elif kind == "pistol":
            parts = pistol_parts(colour)
        else:
            parts = shotgun_parts(colour)
        flash = muzzle_flash()
        flash["position"] = [0, 0.02, MUZZLE[kind]]
        models.append({"name": name, "active": i == 0, "children": parts + [flash]})
    return models


def weapon_list():
    at = "./Body/Model/Weapon/"
    out = []
    for name, kind, fire_rate, _, _, _, shotgun, _ in WEAPONS:
        info = {"name": name, "fireRate": fire_rate, "weaponTransform": at + name,
                "muzzleFlash": at + name + "/MuzzleFlash",
                "audio_Fire": f"weapons/{kind}/fire", "audio_Ready": f"weapons/{kind}/ready",
                "audio_Reload": f"weapons/{kind}/reload", "audio_Reload2": f"weapons/{kind}/reload2"}
        if shotgun:
            info["isShotgun"] = True
        out.append(info)
    return out


def body(character):
    """The character's parts under Body/Model (the clips move Model's parts, never Body), the
    rifle's parts replaced by the six weapons under the same joint."""
    children = copy.deepcopy(character["object"]["children"])
    for c in children:
        if c["name"] == "Weapon":
            rifle = c["children"]
            c["children"] = body_weapons(rifle)
    return {"name": "Body", "active": False, "components": [
        {"type": "Animation", "clipFile": "bot", "defaultClip": "BOT_Idle", "playAutomatically": True},
        {"type": "AudioSource", "playOnAwake": False, "spatialBlend": 1},
    ], "children": [{"name": "Model", "children": children}]}


def avatar(name, team, character):
    return {"object": {
        "name": name,
        "template": "player",
        "components": [
            # The local player's behaviours wait for the owner's peer to switch them on; the
            # controller plays online (its seam to the match, no single-player end) and throws
            # the grenades that are created over the network.
            {"type": "PlayerController", "enabled": False, "multiplayerObject": True,
             "grenadePrefab": "weapons/grenade_online", "stunPrefab": "weapons/stun_online"},
            {"type": "PlayerStats", "enabled": False, "Team": team},
            {"type": "HUD", "enabled": False},
            {"type": "NetworkView", "sendRate": 15},
            {"type": "MPPlayerSettings", "Team": team, "mainCamera": "./PlayerCamera", "body": "./Body",
             "playerSkin": "./Body/Model/Body", "specPrefab": "avatars/spectator", "footstepSounds": FOOTSTEPS,
             "footstepRate": 0.35, "weaponList": weapon_list()},
        ],
        "children": [body(character)],
    }}


def spectator(player):
    """The player template's body and camera, with nothing to shoot."""
    o = copy.deepcopy(player["object"])
    o["name"] = "Spectator"
    for c in o["components"]:
        if c["type"] == "PlayerController":
            c.pop("weaponList", None)
            c.pop("weapsAnimationsParent", None)
            c["spectatePlayer"] = True
        elif c["type"] == "PlayerStats":
            c["enabled"] = False
        elif c["type"] == "HUD":
            c["specPlayer"] = True
    for child in o["children"]:
        for part in child.get("children", []):
            if part["name"] == "WeaponsParent":
                part["children"] = []
    return {"object": o}


def write(rel, doc):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(dump(doc))
    print(rel)


def main():
    for file, name, team, character in [("swat.json", "SWAT Player", "SWAT", "cop"),
                                        ("robber.json", "Robber Player", "ROBBER", "robber")]:
        with open(os.path.join(ROOT, "assets", "templates", "characters", character + ".json"), encoding="utf-8") as f:
            doc = json.load(f)
        write(os.path.join("assets", "templates", "avatars", file), avatar(name, team, doc))
    with open(os.path.join(ROOT, "assets", "templates", "player.json"), encoding="utf-8") as f:
        write(os.path.join("assets", "templates", "avatars", "spectator.json"), spectator(json.load(f)))


if __name__ == "__main__":
    main()
