#!/usr/bin/env python3
"""Writes "Museum Robbery", assets/scenes/missions/museum.json (build position 6).

Both halves of the mission on the museum's geometry (locations/museum, museum_level.py):

  /CopMission     SWAT 0 and 1 (shot in the lobby in the intro), robbers 0-14, the ally, the
                  camera, the two gunfire sources, the six checkpoints of the waves and the
                  robbers' own checkpoints
  /RobberMission  the crew (robbers 0-4, robber 3 is shot at the alarm), SWAT 0-32, the ally,
                  two cameras, the gunfire, the eight checkpoints of the escape and the SWAT's
                  own checkpoints

Run from anywhere: python3 tools/levels/museum_mission.py. docs/levels/museum.md explains where
every bot waits and goes, and the ways out.
"""
import sys

import mission_kit as kit
from casino_mission import INFO_STYLE, PICTURES, SKIP_STYLE, bot_paths, gunfire, hostile_group

BUILD_INDEX = 6
# The portico, north of the doors: out of sight of the lobby (both sides start here).
START = (-3.5, 0, 5.0)
ALLY_START = (-3.5, 0, 6.5)

# The cop side's wave checkpoints: z of the galleries (0 south, 1 north), x of the corridor (2),
# the galleries' doors into the sculpture hall (3 north, 4 south), x of the antechamber (5).
COP_CHECKPOINTS = [(-16, 0, -11), (-16, 0, 11), (-27, 0, 0), (-43, 0, 15), (-43, 0, -15), (-62, 0, 0)]
# The robber side's escape checkpoints: the galleries' z (0 south, 1 north), the sculpture
# hall's south-west and north-east corners (2, 3), the galleries' east ends (4 north, 5 south),
# the corridor band into the lobby (6 north edge, 7 south edge).
ESCAPE_CHECKPOINTS = [(-66, 0, -11), (-66, 0, 11), (-62, 0, -10), (-30, 0, 10), (-26, 0, 11), (-26, 0, -11),
                      (-30, 0, 2), (-30, 0, -2)]

# (position, yaw, shootingDistance, checkpoint or None); the index is the bot's number.
COP_SIDE_ROBBERS = [
    ((-22, 0, -5), 90, 100, (-13, 0, -4)),      # 0, 1 hold the lobby in the intro, then advance
    ((-22, 0, 5), 90, 100, (-13, 0, 4)),
    ((-30, 0, 18.5), 90, 110, None),            # 2-7 when the player leaves the lobby: galleries
    ((-50, 0, 12.5), 90, 70, None),
    ((-30, 0, -18.5), 90, 110, None),
    ((-50, 0, -12.5), 90, 70, None),
    ((-40, 0, 2), 90, 100, None),               # and the sculpture hall
    ((-52, 0, -2), 90, 100, None),
    ((-58, 0, 8.5), 90, 70, None),              # 8-12 at the hall doors, from the fourth kill
    ((-58, 0, -8.5), 90, 70, None),
    ((-33, 0, -8), 90, 110, None),
    ((-68, 0, 17), 90, 110, None),
    ((-68, 0, -17), 90, 110, None),
    ((-80, 0, 0), 90, 100, (-67, 0, 2)),        # 13, 14 in the vault: 13 comes out
    ((-86, 0, 7.5), 90, 110, None),
]
COP_SIDE_SWAT = [((-10, 0, -1.5), 270), ((-10, 0, 1.5), 270)]

ROBBER_SIDE_SWAT = [
    ((-10, 0, 4), 270, 100, (-62, 0, 17.5)),    # 0, 1 come in when the diamonds are taken
    ((-10, 0, -4), 270, 100, (-62, 0, -17.5)),
    ((-9, 0, 7), 270, 110, None),               # 2, 3 hold the lobby
    ((-9, 0, -7), 270, 110, None),
    ((-24, 0, 18), 270, 100, (-58, 0, 12.5)),   # 4-7 the north gallery's group
    ((-40, 0, 18.5), 270, 70, None),
    ((-50, 0, 12.5), 270, 110, None),
    ((-33, 0, 12.5), 270, 70, None),
    ((-14, 0, 9), 270, 100, (-22, 0, 15)),      # 8, 9 at the north gallery's east end
    ((-9, 0, 18), 270, 110, None),
    ((-12, 0, 18), 270, 100, (-40, 0, 13)),     # 10 follows up in the north gallery
    ((-9, 0, 12.5), 270, 70, None),             # 11-14 on the north way out
    ((-12, 0, 19.5), 270, 110, None),
    ((-8, 0, 9), 270, 70, None),
    ((-4, 0, 7.5), 270, 110, None),
    ((-40, 0, -18.5), 270, 70, None),           # 15-18 the south gallery's group
    ((-24, 0, -18), 270, 100, (-58, 0, -12.5)),
    ((-50, 0, -12.5), 270, 110, None),
    ((-33, 0, -12.5), 270, 70, (-52, 0, -18)),
    ((-12, 0, -18), 270, 100, (-40, 0, -13)),   # 19 follows up in the south gallery
    ((-9, 0, -18), 270, 110, None),             # 20, 21 at the south gallery's east end
    ((-14, 0, -9), 270, 100, (-22, 0, -15)),
    ((-9, 0, -12.5), 270, 70, None),            # 22-25 on the south way out
    ((-12, 0, -19.5), 270, 110, None),
    ((-8, 0, -9), 270, 70, None),
    ((-4, 0, -7.5), 270, 110, None),
    ((-33, 0, 8), 270, 70, None),               # 26-30 in the sculpture hall
    ((-33, 0, -8), 270, 70, None),
    ((-31.5, 0, 0), 270, 110, None),
    ((-40, 0, 9), 270, 70, None),
    ((-40, 0, -9), 270, 110, None),
    ((-10, 0, 2), 270, 100, (-20, 0, 1.5)),     # 31, 32 into the corridor from the lobby
    ((-10, 0, -2), 270, 110, (-20, 0, -1.5)),
]
CREW = [((-15, 0, -5), 90), ((-44, 0, 6), 90), ((-58, 0, 18), 90),
        ((-65, 0, -5), 270),                    # 3 waits in the antechamber and is shot at the alarm
        ((-30, 0, -18), 90)]


def ally(template, enemies):
    return kit.bot("Ally", template, ALLY_START, 270, tag="Friendly", Enemy="/Player", friendly=True,
                   enemiesParent=enemies, shootingDistance=100)


def marks(prefix, points):
    return [kit.mark(f"{prefix}{i}", p) for i, p in enumerate(points)]


def build():
    robbers, robber_marks = hostile_group("Robber", "robber", "CopMission", COP_SIDE_ROBBERS, "Robbers")
    cop_mission = kit.side("CopMission", [
        kit.camera("SecurityCamera1", (-8, 4.5, -8.5), (16.7, 316.7, 0)),
        kit.obj("Gunfire1", position=(-22, 1.5, -5), components=[{"type": "AudioSource", "spatialBlend": 0}]),
        kit.obj("Gunfire2", position=(-22, 1.5, 5), components=[{"type": "AudioSource", "spatialBlend": 0}]),
        kit.obj("SWATS", children=[
            kit.bot(f"SWAT{i}", "swat", pos, yaw, tag="Untagged", inactive=True)
            for i, (pos, yaw) in enumerate(COP_SIDE_SWAT)]),
        robbers,
        ally("swat", "/CopMission/Robbers"),
        kit.obj("Checkpoints", children=robber_marks + marks("Wave", COP_CHECKPOINTS)),
    ])

    swats, swat_marks = hostile_group("SWAT", "swat", "RobberMission", ROBBER_SIDE_SWAT, "SWATS")
    robber_mission = kit.side("RobberMission", [
        kit.camera("SecurityCamera1", (-7.5, 4.5, 8.5), (11.6, 227.4, 0)),
        kit.camera("SecurityCamera2", (-63.5, 4.5, 8.5), (16.3, 225, 0)),
        gunfire((-8, 1.5, 0)),
        kit.obj("Robbers", children=[
            kit.bot(f"Robber{i}", "robber", pos, yaw, tag="Untagged", inactive=True)
            for i, (pos, yaw) in enumerate(CREW)]),
        swats,
        ally("robber", "/RobberMission/SWATS"),
        kit.obj("Checkpoints", children=swat_marks + marks("Escape", ESCAPE_CHECKPOINTS)),
    ])

    common = dict(PICTURES, Player="/Player", blood="effects/blood", infoStyle=INFO_STYLE, skipStyle=SKIP_STYLE)
    cop_fields = dict(common, SecurityCamera1="/CopMission/SecurityCamera1",
                      shootingSounds1="/CopMission/Gunfire1", shootingSounds2="/CopMission/Gunfire2",
                      SWATS=bot_paths("CopMission", "SWATS", len(COP_SIDE_SWAT), "SWAT"),
                      Robbers=bot_paths("CopMission", "Robbers", len(COP_SIDE_ROBBERS), "Robber"),
                      checkpoints=[f"/CopMission/Checkpoints/Wave{i}" for i in range(len(COP_CHECKPOINTS))])
    robber_fields = dict(common, SecurityCamera1="/RobberMission/SecurityCamera1",
                         SecurityCamera2="/RobberMission/SecurityCamera2", shootingSounds="/RobberMission/Gunfire",
                         SWATS=bot_paths("RobberMission", "SWATS", len(ROBBER_SIDE_SWAT), "SWAT"),
                         Robbers=bot_paths("RobberMission", "Robbers", len(CREW), "Robber"),
                         ingot="mission/ingot",
                         checkpoints=[f"/RobberMission/Checkpoints/Escape{i}" for i in range(len(ESCAPE_CHECKPOINTS))])

    return kit.scene([
        kit.level("museum"),
        kit.player(START, 270),
        kit.canvas(build_index=BUILD_INDEX),
        kit.mission("Museum", "MuseumRobberyCop", "museumRobberyCopScript", "MuseumRobberyRobber",
                    "museumRobberyRobberScript", cop_fields, robber_fields),
        cop_mission,
        robber_mission,
        kit.ui("CopsUI"),
        kit.ui("RobbersUI"),
        kit.siren(),
    ])


def main():
    kit.write("museum.json", build())
    return 0


if __name__ == "__main__":
    sys.exit(main())
