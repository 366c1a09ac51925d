#!/usr/bin/env python3
"""Writes the second bank's single-player mission scene, assets/scenes/missions/bank2.json.

Both halves of "Bank Robbery 2" (build position 7) in the two-level bank of
tools/levels/bank2_level.py: on the cop side the robbers hold the banking hall and the vault
hall below it; on the robber side the player and the ally rob the vault down the grand
staircase, and the SWAT come in from the front street and from the loading alley behind.
docs/levels/bank2.md gives the plan, the bots' places and the route. Run from anywhere:

    python3 tools/levels/bank2_mission.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mission_kit as kit  # noqa: E402
from bank_mission import Group, ally, camera, civilians, frame_fields, gunfire  # noqa: E402

BUILD_POSITION = 7
STREET, LOW = -0.45, -1.5   # the front street; the vault hall, rear corridor and alley


def cop_side():
    side = "CopMission"
    swat = Group(side, "SWATS", "SWAT", "swat")
    # The two officers of the intro, in the hall facing the staircase and the counters.
    swat.standing((-4, 0, 6.8), 0)
    swat.standing((4, 0, 5.5), 20)

    robbers = Group(side, "Robbers", "Robber", "robber")
    # 0..4 hold the bank out of the hall's sight: 0 and 1 in the staff area come out after the
    # intro; 4 waits at the foot of the stairs and comes up at the third kill.
    robbers.hostile((11, 0, 10), 180, 100, (10, 0, 4.5), 270)
    robbers.hostile((9, 0, 14.8), 180, 100, (-2, 0, 9.5), 200)
    robbers.hostile((24, 0, 2), 300, 70)             # the manager's office
    robbers.hostile((18, 0, 14.8), 180, 110)         # the back of the staff area
    robbers.hostile((-9, LOW, 19.5), 180, 100, (-9, 0, 12.5), 180)
    # 5, 6, 7 once the player is down the stairs with four kills: 5 comes out of the vault.
    robbers.hostile((15, LOW, 26), 270, 100, (0, LOW, 22), 300)
    robbers.hostile((3.5, LOW, 22.5), 270, 70)       # by the vault wall
    robbers.hostile((-15.8, LOW, 32), 120, 110)      # behind the deposit counter
    # 8, 9, 10 (eighth kill) inside the vault and in the rear corridor.
    robbers.hostile((20, LOW, 25), 270, 100)
    robbers.hostile((20, LOW, 33), 270, 110)
    robbers.hostile((20, LOW, 40), 270, 100)
    # 11 (eleventh kill) in from the alley; 12 follows at the twelfth; 16 behind the guard booth.
    robbers.hostile((16, LOW, 50), 180, 100, (14, LOW, 40), 270)
    robbers.hostile((24, LOW, 49), 180, 100, (-6, LOW, 40.5), 180)
    # 13, 14 (thirteenth kill) from the front street back to the stairs; 15 in the office.
    robbers.hostile((-6, STREET, -8), 0, 100, (-11, 0, 12.8), 180)
    robbers.hostile((4, STREET, -8), 0, 100, (-2, 0, 15.5), 180)
    robbers.hostile((26.5, 0, 6.5), 270, 70)
    robbers.hostile((27.5, LOW, 42.3), 270, 110)

    children = [
        camera("SecurityCamera1", (-15, 4.3, 1.0), (-4, 1.0, 6.8)),
        camera("SecurityCamera2", (12, 4.3, 1.0), (4, 1.0, 5.5)),
        gunfire((-2, 1.5, 14)),
        swat.obj(), robbers.obj(),
        kit.obj("Checkpoints", children=robbers.checkpoints),
        ally(side, "swat", (-4.5, 0, 3), 0, "Robbers"),
    ]
    fields = dict(frame_fields(side, robber=False), SWATS=swat.paths(), Robbers=robbers.paths())
    return kit.side(side, children), fields


def robber_side():
    side = "RobberMission"
    crew = Group(side, "Robbers", "Robber", "robber")
    crew.standing((6.5, 0, 11.7), 90)     # at the staff door
    crew.standing((-9, 0, 13.6), 180)     # at the head of the stairs
    crew.standing((3.5, LOW, 25.5), 270)  # by the vault door
    crew.standing((20, 0, 12), 180)       # in the staff area
    crew.standing((-1, 0, 5), 180)        # by the entrance: shot when the SWAT come

    swat = Group(side, "SWATS", "SWAT", "swat")
    # The loot complete: 0 and 1 on the front street (they come in after the alarm, to the head
    # of the stairs and the balcony over the vault hall); 2 and 3 wait at the back.
    swat.hostile((-5, STREET, -6), 0, 100, (-11, 0, 12.8), 180)
    swat.hostile((3, STREET, -6), 0, 100, (-2, 0, 15.6), 180)
    swat.hostile((16, LOW, 42), 180, 110)
    swat.hostile((-8, LOW, 40.5), 180, 110)
    # 4, 5 (third kill) in through the back door.
    swat.hostile((10, LOW, 52), 180, 100, (11, LOW, 39.5), 180)
    swat.hostile((22, LOW, 52), 180, 100, (-4, LOW, 41), 200)
    # 6, 7, 8 (fifth kill) guard the hall upstairs.
    swat.hostile((-15.5, 0, 15.5), 150, 110)
    swat.hostile((-5, 0, 7.3), 0, 100)
    swat.hostile((2.5, 0, 13.5), 200, 70)
    # 9, 10 (eighth kill, with the player or the ally down in the vault hall).
    swat.hostile((16, LOW, 50), 180, 100, (0, LOW, 37), 200)
    swat.hostile((27.5, LOW, 36.5), 270, 110)
    # 11, 12, 13 (eleventh kill) wait in the alley; 14, 15, 16 come along it (fourteenth and
    # fifteenth); 17 last.
    swat.hostile((12, LOW, 47.5), 180, 100)
    swat.hostile((24, LOW, 50), 180, 110)
    swat.hostile((-8, LOW, 48.5), 150, 100)
    swat.hostile((-30, LOW, 50), 90, 100, (14, LOW, 47.5), 180)
    swat.hostile((27, LOW, 54.8), 225, 70, (20, LOW, 47.5), 180)   # behind the dumpster
    swat.hostile((7, LOW, 52.6), 135, 70, (6, LOW, 47.5), 180)     # behind the van
    swat.hostile((32, LOW, 46.5), 240, 110)

    hostages = civilians([((-15, 0, 6), 90, True), ((-15.2, 0, 8), 90, True), ((-14.8, 0, 10), 90, True),
                          ((12, 0, 9.6), 180, False), ((18, 0, 9.6), 180, False)])
    children = [
        camera("SecurityCamera1", (-17.2, 4.3, 0.8), (-4, 0.5, 9)),
        camera("SecurityCamera2", (-17.2, 4.2, 17.4), (5.5, -0.5, 25.5)),
        gunfire((-1, 2, -4)),
        crew.obj(), swat.obj(), hostages,
        kit.obj("Checkpoints", children=swat.checkpoints),
        ally(side, "robber", (-4.5, 0, 3), 0, "SWATS"),
    ]
    fields = dict(frame_fields(side, robber=True), SWATS=swat.paths(), Robbers=crew.paths())
    return kit.side(side, children), fields


def build():
    cop, cop_fields = cop_side()
    robber, robber_fields = robber_side()
    return kit.scene([
        kit.level("bank2"),
        kit.player((-6, 0, 3)),
        kit.canvas(build_index=BUILD_POSITION),
        kit.mission("Bank2", "BankRobberyCop2", "bankRobberyCop2Script", "BankRobberyRobber2",
                    "bankRobberyRobber2Script", cop_fields, robber_fields),
        cop, robber,
        kit.ui("CopsUI"), kit.ui("RobbersUI"),
        kit.siren(),
    ])


if __name__ == "__main__":
    kit.write("bank2.json", build())
