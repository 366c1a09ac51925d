#!/usr/bin/env python3
"""Writes the bank's single-player mission scene, assets/scenes/missions/bank.json.

Both halves of "Bank Robbery" (build position 3): the cop side, where the player helps the SWAT
team clear the robbers out of the bank, and the robber side, where the player and the ally rob
the vault and fight their way out past the SWAT waves. docs/levels/bank.md gives the plan, the
bots' places and the route through each objective. Run from anywhere:

    python3 tools/levels/bank_mission.py

The helpers here (intro cameras aimed at a point, the frame's pictures and styles, bots with
their checkpoints, civilians) serve the second bank's script too.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mission_kit as kit  # noqa: E402

BUILD_POSITION = 3
STREET = -0.6

# The frame's pictures and text styles, the same in both banks.
PICTURES = {"secgui1": "mission/scanlines", "secgui2": "mission/camera_frame", "objectiveWindows": "mission/objective"}
INGOT = "mission/ingot"
INFO_STYLE = {"name": "info", "fontSize": 18, "alignment": "UpperCenter", "textColor": [1, 1, 1, 1]}
SKIP_STYLE = {"name": "skip", "fontSize": 32, "alignment": "MiddleCenter", "textColor": [1, 1, 1, 1]}


def look_at(frm, to):
    """Euler angles (x pitch down, y yaw toward +x) of a view at `frm` looking at `to`."""
    dx, dy, dz = (t - f for f, t in zip(frm, to))
    yaw = math.degrees(math.atan2(dx, dz)) % 360
    pitch = math.degrees(math.atan2(-dy, math.hypot(dx, dz))) % 360
    return (round(pitch, 2), round(yaw, 2), 0)


def camera(name, frm, to):
    return kit.camera(name, frm, look_at(frm, to))


def frame_fields(side, robber):
    """The frame's scene settings shared by both controllers of a bank."""
    f = {"Player": "/Player", "blood": "effects/blood", "infoStyle": INFO_STYLE, "skipStyle": SKIP_STYLE,
         "shootingSounds": f"/{side}/Gunfire", "SecurityCamera1": f"/{side}/SecurityCamera1",
         "SecurityCamera2": f"/{side}/SecurityCamera2", "stairs": "/Level/Marks/Stairs"}
    f.update(PICTURES)
    if robber:
        f["ingot"] = INGOT
        f["Civilians"] = f"/{side}/Civilians"
    return f


class Group:
    """One side's bots of one kind: the bots in index order and the checkpoints they go to."""

    def __init__(self, side, name, prefix, template):
        self.side, self.name, self.prefix, self.template = side, name, prefix, template
        self.bots, self.checkpoints = [], []

    def hostile(self, pos, yaw, distance, checkpoint=None, cp_yaw=None):
        """A bot that fights the player; with a checkpoint, a place it walks to when sent."""
        name = f"{self.prefix}{len(self.bots)}"
        fields = {"Enemy": "/Player", "shootingDistance": distance}
        if checkpoint is not None:
            fields["navCheckpoint"] = "../../Checkpoints/" + name
            self.checkpoints.append(kit.mark(name, checkpoint, yaw if cp_yaw is None else cp_yaw))
        self.bots.append(kit.bot(name, self.template, pos, yaw, **fields))

    def standing(self, pos, yaw):
        """A bot of the player's own side that only stands, or fires where it faces when told."""
        self.bots.append(kit.bot(f"{self.prefix}{len(self.bots)}", self.template, pos, yaw, inactive=True))

    def paths(self):
        return [f"/{self.side}/{self.name}/{self.prefix}{i}" for i in range(len(self.bots))]

    def obj(self):
        return kit.obj(self.name, children=self.bots)


def ally(side, template, pos, yaw, enemies):
    """The player's partner: follows the player and fights the hostile group `enemies`."""
    return kit.bot("Ally", template, pos, yaw, tag="Friendly", Enemy="/Player", friendly=True,
                   enemiesParent=f"/{side}/{enemies}", shootingDistance=100)


SKIN = [0.86, 0.68, 0.55, 1]


def civilian(name, pos, yaw, colour, kneeling=True):
    """A hostage: a body and a head to look at, no collider (shots and bots pass)."""
    h = 0.55 if kneeling else 0.85
    return kit.obj(name, position=pos, rotation=(0, yaw, 0), children=[
        kit.obj("Body", position=(0, h, 0), scale=(0.5, h, 0.35),
                components=[{"type": "ShapeRenderer", "shape": "Capsule", "color": colour, "material": "cloth"}]),
        kit.obj("Head", position=(0, 2 * h + 0.13, 0), scale=(0.25, 0.25, 0.25),
                components=[{"type": "ShapeRenderer", "shape": "Sphere", "color": SKIN, "material": "skin"}]),
    ])


def civilians(people):
    colours = [[0.25, 0.35, 0.6, 1], [0.6, 0.25, 0.2, 1], [0.3, 0.5, 0.3, 1], [0.55, 0.5, 0.35, 1],
               [0.4, 0.4, 0.45, 1], [0.7, 0.7, 0.72, 1]]
    return kit.obj("Civilians", children=[civilian(f"Civilian{i}", pos, yaw, colours[i % len(colours)], kneel)
                                          for i, (pos, yaw, kneel) in enumerate(people)])


def gunfire(pos):
    """The source of the background gunfire."""
    return kit.obj("Gunfire", position=pos, components=[{"type": "AudioSource", "spatialBlend": 0}])


def cop_side():
    side = "CopMission"
    swat = Group(side, "SWATS", "SWAT", "swat")
    # The two officers the intro shows under fire, by the entrance, facing the counters.
    swat.standing((-2.5, 0, 13), 180)
    swat.standing((3, 0, 13.5), 190)

    robbers = Group(side, "Robbers", "Robber", "robber")
    # 0..4 hold the bank from the start: two behind the counters come out after the intro.
    robbers.hostile((-8, 0, -4.5), 0, 100, (-12, 0, 3), 60)
    robbers.hostile((8, 0, -4.5), 0, 100, (6, 0, 4), 300)
    robbers.hostile((12.5, 0, -9), 0, 70)        # just inside the vault door
    robbers.hostile((22, 0, -10), 0, 110)        # the security room
    robbers.hostile((-4.5, 0, -10), 0, 100)      # the offices' corridor
    # At the fifth kill: 5 from office A and 6 from the vault come to the staff area; 8 waits
    # at the back of the vault.
    robbers.hostile((-16, 0, -25), 90, 100, (-4.5, 0, -5), 0)
    robbers.hostile((12.5, 0, -20), 0, 100, (14, 0, -4), 0)
    # 7: the getaway driver, comes for the stairs once the player is there with seven kills.
    robbers.hostile((-25, STREET, 27.5), 90, 100, (-5, STREET, 20), 180)
    robbers.hostile((9, 0, -25), 45, 110)
    # 9 (eighth kill) from the east end of the street to the steps.
    robbers.hostile((30, STREET, 33), 225, 100, (6, STREET, 21), 200)
    # 10, 11, 12, 14 (tenth kill): two across the street, two in the lobby by the door.
    robbers.hostile((-20, STREET, 33), 150, 110)
    robbers.hostile((20, STREET, 33), 210, 110)
    robbers.hostile((5.5, 0, 12.9), 180, 70)     # behind the reception desk
    # 13 (thirteenth kill): by the getaway van.
    robbers.hostile((-25, STREET, 22.5), 60, 120)
    robbers.hostile((-10, 0, 13.2), 180, 100)    # behind the south-west pillar

    children = [
        camera("SecurityCamera1", (-15, 4.3, -1.2), (-2.5, 1.0, 13)),
        camera("SecurityCamera2", (18, 4.3, -1.2), (3, 1.0, 13.5)),
        gunfire((0, 2, -4.5)),
        swat.obj(), robbers.obj(),
        kit.obj("Checkpoints", children=robbers.checkpoints),
        ally(side, "swat", (-4.6, 0, 2), 0, "Robbers"),
    ]
    fields = dict(frame_fields(side, robber=False), SWATS=swat.paths(), Robbers=robbers.paths())
    return kit.side(side, children), fields


def robber_side():
    side = "RobberMission"
    crew = Group(side, "Robbers", "Robber", "robber")
    # The crew holds the bank: they only stand guard (4 by the door is shot when the SWAT come).
    crew.standing((0.75, 0, -4.2), 0)
    crew.standing((-12, 0, 3), 90)
    crew.standing((21.5, 0, -9.5), 0)
    crew.standing((-4.5, 0, -8.5), 0)
    crew.standing((0, 0, 13), 0)

    swat = Group(side, "SWATS", "SWAT", "swat")
    # 0, 1, 5 arrive on the street when the loot is complete; 0 comes in after the alarm, 1 and 5
    # at the first kill.
    swat.hostile((-4, STREET, 24), 180, 100, (-3, 0, 11), 180)
    swat.hostile((4, STREET, 24), 180, 100, (3.5, 0, 9.5), 180)
    # 2, 3, 4, 10 (second kill) wait on the landing and behind the cars.
    swat.hostile((-6, 0, 16.9), 180, 70)
    swat.hostile((6, 0, 16.9), 180, 70)
    swat.hostile((13.5, STREET, 25.5), 180, 110)
    swat.hostile((10, STREET, 20.5), 200, 100, (8, 0, 4), 200)
    # 6, 7, 8 from both ends of the street once the player is at the stairs with six kills.
    swat.hostile((-36, STREET, 28), 90, 100, (-8, STREET, 21), 160)
    swat.hostile((38, STREET, 28), 270, 100, (8, STREET, 21), 200)
    swat.hostile((-20, STREET, 37), 135, 100, (-3.5, STREET, 23), 180)
    swat.hostile((30, STREET, 37), 225, 120, (4.5, STREET, 24), 180)   # 9 at the ninth kill
    swat.hostile((-13.5, STREET, 25.5), 180, 110)
    swat.hostile((-36, STREET, 19.5), 90, 100, (-11, STREET, 19.5), 90)  # 11, 12 at the eleventh
    swat.hostile((40, STREET, 19.5), 270, 100, (11, STREET, 19.5), 270)
    # 13, 14 (twelfth kill) behind the police barriers.
    swat.hostile((-15, STREET, 31.6), 180, 70)
    swat.hostile((15, STREET, 31.6), 180, 70)

    hostages = civilians([((-14, 0, 10.5), 180, True), ((-13, 0, 10.8), 170, True), ((-12, 0, 10.4), 190, True),
                          ((13, 0, 10.5), 180, True), ((14.2, 0, 10.6), 200, True), ((-8, 0, -3.6), 0, False)])
    children = [
        camera("SecurityCamera1", (-19.2, 4.3, 15.4), (-2, 0.8, 4)),
        camera("SecurityCamera2", (23.2, 4.3, -2.8), (12.5, 1.0, -7.4)),
        gunfire((0, 2, 21)),
        crew.obj(), swat.obj(), hostages,
        kit.obj("Checkpoints", children=swat.checkpoints),
        ally(side, "robber", (-4.6, 0, 2), 0, "SWATS"),
    ]
    fields = dict(frame_fields(side, robber=True), SWATS=swat.paths(), Robbers=crew.paths())
    return kit.side(side, children), fields


def build():
    cop, cop_fields = cop_side()
    robber, robber_fields = robber_side()
    return kit.scene([
        kit.level("bank"),
        kit.player((-6, 0, 2)),
        kit.canvas(build_index=BUILD_POSITION),
        kit.mission("Bank", "BankRobberyCop", "bankRobberyCopScript", "BankRobberyRobber", "bankRobberyRobberScript",
                    cop_fields, robber_fields),
        cop, robber,
        kit.ui("CopsUI"), kit.ui("RobbersUI"),
        kit.siren(),
    ])


if __name__ == "__main__":
    kit.write("bank.json", build())
