#!/usr/bin/env python3
"""Writes the six team-match scenes, assets/scenes/multiplayer/tdm_{bank,casino,city,museum,
bank2,bet}.json ("TDM Bank" ... "TDM Bet", build positions 16 to 21).

A team scene is the location's shared geometry and what a match needs around it:

    /Level           the location (template locations/NAME: walls, floors, furniture, the
                     main light tagged "Light" and the lamps, as in the mission scenes)
    /SetPieces       where a match starts a set piece in another state (the betting centre's
                     glass door broken), a StartSwitches that switches those objects
    /SpawnPoints     six spawn points a side: Cop0..Cop5 (tag TDMCopSpawn) where the SWAT
                     come in, Robber0..Robber5 (tag TDMRobberSpawn) where the robbers do,
                     each facing into the level. No spawn point sees one of the other side's:
                     tests/game/tdm_scenes_test.cpp casts the physics' rays between them.
    /SecurityCamera  the overview the match screen shows while the player has no avatar
    /TDMLevel        the match screen (template ui/tdm_screen, once it exists) with the scene's
                     avatar templates (avatars/swat, avatars/robber, written by avatars.py),
                     the spawn tags and the security camera

The spawn tags are the team scenes' own: the location's coop spawn points (CopSpawn,
RobberSpawn, four a side) stay for the co-operative scenes and take no part in a team match.
The navigation mesh is built from the level when the scene loads; every spawn point stands on
it. docs/levels/tdm.md has each scene's spawn areas and camera. Run from anywhere, and again
after the screen's template changes:

    python3 tools/levels/tdm_scenes.py
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

SPAWN_TAGS = ["TDMCopSpawn", "TDMRobberSpawn"]
AVATARS = {"copsPlayer": "avatars/swat", "robbersPlayer": "avatars/robber"}
SCREEN = "ui/tdm_screen"


def look_at(frm, to):
    """Euler angles (x pitch down, y yaw toward +x) of a view at `frm` looking at `to`."""
    dx, dy, dz = (t - f for f, t in zip(frm, to))
    yaw = math.degrees(math.atan2(dx, dz)) % 360
    pitch = math.degrees(math.atan2(-dy, math.hypot(dx, dz))) % 360
    return [round(pitch, 2), round(yaw, 2), 0]


def yaw_toward(frm, to):
    return round(math.degrees(math.atan2(to[0] - frm[0], to[2] - frm[2])) % 360, 1)


# Per scene: the location, each side's spawn points (x, y, z) and the point they face, and the
# security camera (where it hangs, what it looks at). Heights are the floors': docs/levels/.
SCENES = {
    "bank": {
        "location": "bank",
        # Across the street from the bank, behind the police barriers.
        "cops": [(-15, -0.6, 35), (-9, -0.6, 35), (-3, -0.6, 35), (3, -0.6, 35), (9, -0.6, 35), (15, -0.6, 35)],
        "cops_face": (0, 0, 10),
        # The four back offices and the vault's front corners, out of every line through a door.
        "robbers": [(-16, 0, -22), (-16, 0, -10), (1.5, 0, -27), (1.5, 0, -10), (7.5, 0, -9.5), (18, 0, -9.5)],
        "robbers_face": (0, 0, -7),
        "camera": ((-17, 4.2, 13.5), (5, 0, -2)),
    },
    "casino": {
        "location": "casino",
        "cops": [(-6, 0, 15), (0, 0, 15), (6, 0, 15), (12, 0, 15), (24, 0, 15), (30, 0, 15)],
        "cops_face": (6, 1, 30),
        "robbers": [(-11, 0, 76), (-11, 0, 86), (-4, 0, 86), (12.5, 0, 75), (29, 0, 75), (33.5, 0, 76)],
        "robbers_face": (10, 0, 66),
        "camera": ((-12.5, 6, 37.5), (20, 1, 55)),
    },
    "city": {
        "location": "city",
        "cops": [(150, 0, -61), (150, 0, -57), (150, 0, -53), (150, 0, -49), (155, 0, -59), (155, 0, -51)],
        "cops_face": (100, 0, -57),
        "robbers": [(6, 0, -100), (9, 0, -103), (12, 0, -100), (15, 0, -103), (6, 0, -96), (14.5, 0, -96)],
        "robbers_face": (10.5, 0, -72),
        "camera": ((128, 12, -56), (80, 0, -57)),
    },
    "museum": {
        "location": "museum",
        "cops": [(9, -0.6, -8), (9, -0.6, -4), (9, -0.6, 0), (9, -0.6, 4), (9, -0.6, 8), (17, -0.6, 0)],
        "cops_face": (-6, 0, 0),
        "robbers": [(-89, 0, -8), (-89, 0, 8), (-89, 0, 0), (-83, 0, -8), (-83, 0, 8), (-77, 0, -8)],
        "robbers_face": (-72, 0, 0),
        "camera": ((-7, 4.5, 9.5), (-28, 0, -3)),
    },
    "bank2": {
        "location": "bank2",
        "cops": [(-12, -0.45, -12), (-6, -0.45, -12), (0, -0.45, -12), (6, -0.45, -12), (12, -0.45, -12), (18, -0.45, -12)],
        "cops_face": (-1, 0, 1),
        "robbers": [(27, -1.5, 33), (27, -1.5, 19), (16, -1.5, 33), (27.5, -1.5, 36.5), (22, -1.5, 38), (8, -1.5, 19)],
        "robbers_face": (5.5, -1.5, 25.5),
        "camera": ((-16.5, 4.5, 1.5), (8, -1.5, 28)),
    },
    "bet": {
        "location": "bet",
        "cops": [(-24, -3.49, 8), (-18, -3.49, 8), (-12, -3.49, 11), (16, -3.49, 8), (22, -3.49, 8), (28, -3.49, 8)],
        "cops_face": (1, -2.1, -4),
        "robbers": [(-18, -2.1, -6.2), (-15, -2.1, -6.2), (-18.5, -2.1, -12), (-17, -2.1, -18.8), (-14, -2.1, -18.8),
                    (-14, -2.1, -14)],
        "robbers_face": (-12.75, -2.1, -11),
        "camera": ((11.4, 1.5, -4.9), (-12, -2.1, -24)),
        # The glass door is broken from the start: the entrance is open to both sides.
        "switches": {"hide": ["/Level/Doors/FirstDoor"], "show": ["/Level/Doors/FirstDoorBroken"]},
    },
}


def spawn(name, tag, position, face):
    return {"name": name, "tag": tag, "position": [float(c) for c in position],
            "rotation": [0, yaw_toward(position, face), 0]}


def spawn_points(s):
    children = [spawn(f"Cop{i}", SPAWN_TAGS[0], p, s["cops_face"]) for i, p in enumerate(s["cops"])]
    children += [spawn(f"Robber{i}", SPAWN_TAGS[1], p, s["robbers_face"]) for i, p in enumerate(s["robbers"])]
    return {"name": "SpawnPoints", "children": children}


def security_camera(s):
    frm, to = s["camera"]
    return {"name": "SecurityCamera", "position": [float(c) for c in frm], "rotation": look_at(frm, to),
            "components": [{"type": "Camera", "fieldOfView": 70, "nearClipPlane": 0.1, "farClipPlane": 400}]}


def screen_has_match_screen():
    """The screen's template carries TDMLevel on its root once it exists."""
    path = os.path.join(ROOT, "assets", "templates", SCREEN + ".json")
    if not os.path.exists(path):
        return False
    with open(path, encoding="utf-8") as f:
        root = json.load(f)["object"]
    return any(c.get("type") == "TDMLevel" for c in root.get("components", []))


def match_screen(with_screen):
    fields = {"type": "TDMLevel", "spawnTags": SPAWN_TAGS, **AVATARS}
    if with_screen:
        fields["securityCamera"] = "/SecurityCamera"
        return {"name": "TDMLevel", "template": SCREEN, "components": [fields]}
    return {"name": "TDMLevel", "components": [fields]}


def scene(s, with_screen):
    objects = [{"name": "Level", "template": "locations/" + s["location"]}]
    if "switches" in s:
        # Set pieces of the location in the state a match starts with.
        objects.append({"name": "SetPieces", "components": [{"type": "StartSwitches", **s["switches"]}]})
    return {"objects": objects + [spawn_points(s), security_camera(s), match_screen(with_screen)]}


def main():
    with_screen = screen_has_match_screen()
    for key, s in SCENES.items():
        path = os.path.join(ROOT, "assets", "scenes", "multiplayer", f"tdm_{key}.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(scene(s, with_screen), f, ensure_ascii=False, indent=1)
            f.write("\n")
        print("wrote", os.path.relpath(path, ROOT))
    if not with_screen:
        print("(no", SCREEN, "yet: the scenes carry a bare TDMLevel; run again once it exists)")


if __name__ == "__main__":
    main()
