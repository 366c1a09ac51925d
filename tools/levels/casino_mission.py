#!/usr/bin/env python3
"""Writes "Casino Robbery", assets/scenes/missions/casino.json (build position 4).

Both halves of the mission on the casino's geometry (locations/casino, casino_level.py):

  /CopMission     SWAT 0 and 1 (shot in the intro), robbers 0-14, the ally, the security
                  camera, the intro gunfire's source, the robbers' checkpoints
  /RobberMission  the crew (robbers 0-5, robber 4 is shot at the alarm), the hostages, SWAT
                  0-14, the ally, the security camera, the gunfire at the door, checkpoints

Run from anywhere: python3 tools/levels/casino_mission.py. docs/levels/casino.md explains where
every bot waits and goes.
"""
import sys

import mission_kit as kit

BUILD_INDEX = 4
START = (6, 1.0, 32.5)       # the foyer, behind the doors (both sides)
ALLY_START = (4.5, 1.0, 32.5)

# Pictures of the intro, the objective window and the loot row; text styles.
PICTURES = {"secgui1": "mission/scanlines", "secgui2": "mission/camera_frame",
            "objectiveWindows": "mission/objective"}
INFO_STYLE = {"name": "info", "fontSize": 18, "alignment": "UpperCenter", "textColor": [1, 1, 1, 1]}
SKIP_STYLE = {"name": "skip", "fontSize": 40, "alignment": "MiddleCenter", "textColor": [1, 1, 1, 1]}

# (position, yaw, shootingDistance, checkpoint or None). The index is the bot's number.
COP_SIDE_ROBBERS = [
    ((-4, 1, 52), 180, 100, (0, 1, 42)),        # 0, 1 hold the floor in the intro, then advance
    ((16.5, 1, 51), 180, 100, (12, 1, 42)),
    ((2, 1, 58.5), 180, 70, (-2, 1, 44)),       # 2, 3 from the staff stair (second kill)
    ((10, 1, 58.5), 180, 70, (14, 1, 44)),
    ((20, 1, 55), 180, 110, (18, 1, 40)),       # 4, 5 from the cage and the bar
    ((33.5, 1, 50), 180, 110, (28, 1, 38)),
    ((-10, 1, 56), 180, 70, (-9, 1, 38)),       # 6, 7 from between the slot machines
    ((-5, 1, 58), 180, 70, (-3, 1, 39)),
    ((20, 0, 66), 270, 100, (3, 1, 55)),        # 8, 9 up the staff stair from the corridor
    ((-6, 0, 67), 90, 100, (8, 1, 56)),
    ((-4, 0, 80), 180, 110, (2, 0, 66)),        # 10 the count room, 11 the security office
    ((33.5, 0, 78), 180, 110, (28, 0, 66)),
    ((20.5, 0, 75.5), 180, 110, None),          # 12 holds the vault door
    ((15, 0, 85), 180, 100, (20, 0, 70)),       # 13 comes out of the vault, 14 stays inside
    ((27, 0, 82), 180, 70, None),
]
COP_SIDE_SWAT = [((3, 1, 40), 0), ((9, 1, 41), 0)]

ROBBER_SIDE_SWAT = [
    ((3, 0, 24), 0, 70, (4, 1, 50)),            # 0, 1, 2 at the steps when the gold is in
    ((9, 0, 24), 0, 110, (-3, 1, 55)),
    ((6, 0, 21), 0, 70, (12, 1, 51)),
    ((33.5, 1, 46), 270, 110, None),            # 3 behind the bar, 4 between the slots
    ((-10, 1, 48.5), 90, 70, None),
    ((0, 1, 33), 0, 70, (-2, 1, 46)),           # 5 from the foyer (with 9)
    ((-2, 1, 38), 0, 70, None),                 # 6, 7, 8 hold the front of the floor
    ((14.5, 1, 38), 0, 110, None),
    ((28, 1, 35), 0, 70, None),
    ((12, 1, 35), 0, 110, (16, 1, 46)),
    ((6, 1, 28.8), 0, 70, (6, 1, 42)),          # 10 from the landing
    ((-4, 0, 20), 0, 110, (2, 0, 24.5)),        # 11, 12 to the foot of the steps
    ((16, 0, 20), 0, 100, (10, 0, 24.5)),
    ((-6, 0, 11), 0, 70, None),                 # 13, 14 behind the police line
    ((18, 0, 11), 0, 70, None),
]
CREW = [((20, 1, 55), 180), ((-7, 1, 34.5), 180), ((29.5, 1, 45), 270), ((4, 1, 58.5), 180),
        ((6, 1, 29.2), 180),                    # 4 guards the doors and is shot at the alarm
        ((16.5, 0, 69), 0)]
HOSTAGES = [(-11, 31.2), (-9.5, 31.2), (-8, 31.2), (-6.5, 31.2), (22, 31.2), (24, 31.2)]


def hostage(name, x, z):
    """A hostage kneeling against the front wall: a body that shots mark but that nobody walks
    around (it goes at the alarm, so it stays out of the navigation mesh, layer 2)."""
    return kit.obj(name, position=(x, 1.0, z), tag="Civilian", layer=2, components=[
        {"type": "BoxCollider", "center": [0, 0.5, 0], "size": [0.6, 1.0, 0.6]}], children=[
        kit.obj("Body", position=(0, 0.5, 0), scale=(0.6, 0.5, 0.5), components=[
            {"type": "ShapeRenderer", "shape": "Capsule", "color": [0.7, 0.6, 0.45, 1], "material": "cloth"}]),
        kit.obj("Head", position=(0, 1.1, 0), scale=(0.3, 0.3, 0.3), components=[
            {"type": "ShapeRenderer", "shape": "Sphere", "color": [0.85, 0.7, 0.58, 1], "material": "skin"}]),
    ])


def gunfire(position):
    return kit.obj("Gunfire", position=position, components=[{"type": "AudioSource", "spatialBlend": 0}])


def hostile_group(name, template, side, entries, group_name):
    """Bots that fight the player, each with its checkpoint under <side>/Checkpoints."""
    bots, marks = [], []
    for i, (pos, yaw, reach, cp) in enumerate(entries):
        fields = {"Enemy": "/Player", "shootingDistance": reach}
        if cp is not None:
            marks.append(kit.mark(f"{name}{i}", cp, yaw))
            fields["navCheckpoint"] = f"/{side}/Checkpoints/{name}{i}"
        bots.append(kit.bot(f"{name}{i}", template, pos, yaw, **fields))
    return kit.obj(group_name, children=bots), marks


def ally(template, enemies):
    return kit.bot("Ally", template, ALLY_START, 0, tag="Friendly", Enemy="/Player", friendly=True,
                   enemiesParent=enemies, shootingDistance=100)


def bot_paths(side, group, count, name):
    return [f"/{side}/{group}/{name}{i}" for i in range(count)]


def build():
    robbers, robber_marks = hostile_group("Robber", "robber", "CopMission", COP_SIDE_ROBBERS, "Robbers")
    cop_mission = kit.side("CopMission", [
        kit.camera("SecurityCamera", (26, 5.5, 36), (11.4, 296.6, 0)),
        gunfire((6, 2, 50)),
        kit.obj("SWATS", children=[
            kit.bot(f"SWAT{i}", "swat", pos, yaw, tag="Untagged", inactive=True)
            for i, (pos, yaw) in enumerate(COP_SIDE_SWAT)]),
        robbers,
        ally("swat", "/CopMission/Robbers"),
        kit.obj("Checkpoints", children=robber_marks),
    ])

    swats, swat_marks = hostile_group("SWAT", "swat", "RobberMission", ROBBER_SIDE_SWAT, "SWATS")
    robber_mission = kit.side("RobberMission", [
        kit.camera("SecurityCamera", (-12, 5.5, 58), (10, 135, 0)),
        gunfire((6, 1.5, 26)),
        kit.obj("Robbers", children=[
            kit.bot(f"Robber{i}", "robber", pos, yaw, tag="Untagged", inactive=True)
            for i, (pos, yaw) in enumerate(CREW)]),
        kit.obj("Civilians", children=[hostage(f"Hostage{i}", x, z) for i, (x, z) in enumerate(HOSTAGES)]),
        swats,
        ally("robber", "/RobberMission/SWATS"),
        kit.obj("Checkpoints", children=swat_marks),
    ])

    common = dict(PICTURES, Player="/Player", blood="effects/blood", infoStyle=INFO_STYLE, skipStyle=SKIP_STYLE)
    cop_fields = dict(common, SecurityCamera="/CopMission/SecurityCamera", shootingSounds="/CopMission/Gunfire",
                      SWATS=bot_paths("CopMission", "SWATS", len(COP_SIDE_SWAT), "SWAT"),
                      Robbers=bot_paths("CopMission", "Robbers", len(COP_SIDE_ROBBERS), "Robber"),
                      stairs="/Level/Marks/BackStairs")
    robber_fields = dict(common, SecurityCamera="/RobberMission/SecurityCamera",
                         shootingSounds="/RobberMission/Gunfire",
                         SWATS=bot_paths("RobberMission", "SWATS", len(ROBBER_SIDE_SWAT), "SWAT"),
                         Robbers=bot_paths("RobberMission", "Robbers", len(CREW), "Robber"),
                         Civilians="/RobberMission/Civilians", ingot="mission/ingot",
                         stairs="/Level/Marks/Stairs")

    return kit.scene([
        kit.level("casino"),
        kit.player(START),
        kit.canvas(build_index=BUILD_INDEX),
        kit.mission("Casino", "CasinoRobberyCop", "casinoRobberyCopScript", "CasinoRobberyRobber",
                    "casinoRobberyRobberScript", cop_fields, robber_fields),
        cop_mission,
        robber_mission,
        kit.ui("CopsUI"),
        kit.ui("RobbersUI"),
        kit.siren(),
    ])


def main():
    kit.write("casino.json", build())
    return 0


if __name__ == "__main__":
    sys.exit(main())
