#!/usr/bin/env python3
"""Writes "Bet Robbery", the betting centre's single-player mission scene
(assets/scenes/missions/bet.json), and points the co-operative betting-centre scene at the
shared geometry (assets/scenes/multiplayer/coop_bet.json; tdm_scenes.py writes the team
scene). Run from anywhere:

    python3 tools/levels/bet_mission.py

Both halves of the mission are in the scene, switched off; the BetCenter behaviour on /Mission
switches on the side chosen in the profile. docs/levels/bet.md has the plan, the marks and
where each side's bots wait and go.

The robber side: the player and the partner (the ally) break the glass door, the partner cracks
the safe behind the inner door while police trucks bring SWAT 0 to 3, then the two loot the safe
room and escape east against SWAT 4 to 14. The cop side: the robbers hold the betting centre
(robbers 0 and 1 at the front, the others deeper in, shown in waves), SWAT 0 and 1 die in the
intro, the player and the ally clear the building.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mission_kit as kit  # noqa: E402
from bet_level import FLOOR, STREET, look_euler, truck  # noqa: E402

BUILD_INDEX = 8
PLAYER_START = (10.0, STREET, 1.5)
PLAYER_YAW = 243
ALLY_START = (11.5, STREET, 3.0)

# The label of the glass door's on-screen button (the pilot taps it by this text).
CRACK_LABEL = "Break"

STYLES = {
    "infoStyle": {"name": "infoStyle", "fontSize": 18, "alignment": "UpperCenter", "font": "wqy-microhei"},
    "skipStyle": {"name": "skipStyle", "fontSize": 40, "alignment": "MiddleCenter", "font": "wqy-microhei"},
}
PICTURES = {
    "secgui1": "mission/scanlines",
    "secgui2": "mission/camera_frame",
    "objectiveWindows": "mission/objective",
    "ingot": "mission/ingot",
}

# Where the marks of the level are (bet_level.py writes them).
MARKS = "/Level/Marks/"
DOORS = "/Level/Doors/"


# ---- the robber side -------------------------------------------------------------------------
# SWAT i: (where it waits, facing, its checkpoint or None when it is only shown, shootingDistance)
ROBBER_SIDE_SWAT = [
    # 0, 1 get out of truck 0 (west side street), 2, 3 out of truck 1 (east side street); all
    # four make for the counter's open east end, the way to the partner behind the inner door.
    ((-47.0, STREET, 3.0), 90, (10.5, FLOOR, -19.0), 110),
    ((-47.0, STREET, 6.8), 90, (9.8, FLOOR, -24.0), 70),
    ((21.0, STREET, 3.0), 270, (9.5, FLOOR, -12.5), 110),
    ((21.0, STREET, 6.8), 270, (-6.0, FLOOR, -24.6), 70),
    # 4, 5 by trucks 2 and 3 once the safe room is empty.
    ((-9.0, STREET, 4.5), 180, (-7.0, FLOOR, -10.0), 70),
    ((8.0, STREET, 5.0), 180, (4.0, FLOOR, -7.5), 110),
    # 6, 7 on the loading platform and 8 on the street, when the robbers cross checkpoint 2.
    ((13.8, FLOOR, -20.0), 270, (9.0, FLOOR, -15.0), 70),
    ((14.0, FLOOR, -24.0), 270, (7.5, FLOOR, -24.5), 70),
    ((1.0, STREET, 9.0), 180, (0.0, FLOOR, -10.0), 110),
    # 9, 10 wait on the street in front of the betting centre (shown at the sixth kill).
    ((5.0, STREET, 10.5), 180, None, 110),
    ((-3.0, STREET, 10.0), 180, None, 70),
    # 11, 12 come along the street from its east end, either side of truck 1 (never through it:
    # the trucks are not in the navigation mesh); 13 waits at the street's end, 14 up the east
    # side street (past checkpoint 3).
    ((31.0, STREET, -1.5), 270, (17.0, STREET, -1.0), 70),
    ((32.0, STREET, 12.0), 270, (15.0, STREET, 10.5), 110),
    ((33.0, STREET, 12.5), 250, None, 110),
    ((23.5, STREET, 30.0), 180, None, 70),
]

# ---- the cop side ----------------------------------------------------------------------------
# Robber i: (where it waits, facing, its checkpoint or None, shootingDistance)
COP_SIDE_ROBBERS = [
    # 0, 1 hold the front of the hall from the start and come to the door in the intro.
    ((-2.0, FLOOR, -9.5), 0, (-1.0, FLOOR, -6.3), 70),
    ((5.0, FLOOR, -10.0), 0, (3.5, FLOOR, -6.8), 110),
    # 2, 3 by the tables, 4 behind the counter (second kill).
    ((-7.0, FLOOR, -18.0), 20, None, 110),
    ((6.5, FLOOR, -18.5), 340, None, 70),
    ((-1.0, FLOOR, -24.0), 0, (1.5, FLOOR, -12.0), 70),
    # 5, 6, 7 in the staff room (the player past checkpoint 1).
    ((-17.0, FLOOR, -13.0), 90, (-8.5, FLOOR, -13.0), 110),
    ((-15.5, FLOOR, -7.5), 90, (-9.0, FLOOR, -7.0), 70),
    ((-18.5, FLOOR, -10.5), 90, (-10.5, FLOOR, -19.0), 110),
    # 8, 9 in the corridor to the safe (eighth kill), 10 and 12 in the safe room (tenth).
    ((-13.3, FLOOR, -24.95), 90, (-9.0, FLOOR, -24.5), 70),
    ((-14.3, FLOOR, -25.45), 90, (-4.0, FLOOR, -25.0), 110),
    ((-16.3, FLOOR, -26.1), 90, (-14.0, FLOOR, -24.0), 70),
    # 11 behind the counter's east end (second kill).
    ((10.0, FLOOR, -24.0), 0, (10.0, FLOOR, -8.0), 110),
    ((-17.6, FLOOR, -26.1), 90, (-11.5, FLOOR, -23.5), 110),
    # 13, 14 stay in the safe room (thirteenth kill).
    ((-18.9, FLOOR, -24.9), 90, None, 70),
    ((-17.4, FLOOR, -25.25), 90, None, 110),
]
# SWAT 0 and 1 of the intro: in front of the entrance, firing into the hall.
COP_SIDE_SWAT = [((-0.5, STREET, 0.8), 180), ((2.8, STREET, 1.3), 200)]


def hostile_bots(group, template, prefix, table, checkpoints_path, shown_from):
    """The bots of a wave table, under `group`; bots from index `shown_from` on start hidden."""
    bots, marks = [], []
    for i, (pos, yaw, cp, reach) in enumerate(table):
        fields = {"Enemy": "/Player", "shootingDistance": reach}
        if cp is not None:
            fields["navCheckpoint"] = f"{checkpoints_path}/{prefix}{i}"
            marks.append(kit.mark(f"{prefix}{i}", cp))
        bots.append(kit.bot(f"{prefix}{i}", template, pos, yaw, active=i < shown_from, **fields))
    return kit.obj(group, children=bots), marks


def style_fields():
    return dict({k: dict(v) for k, v in STYLES.items()}, **PICTURES)


def robber_mission():
    swats, swat_marks = hostile_bots("SWATS", "swat", "SWAT", ROBBER_SIDE_SWAT, "/RobberMission/Checkpoints", 0)
    partner = kit.bot("Ally", "robber", ALLY_START, PLAYER_YAW, tag="Friendly", Enemy="/Player", friendly=True,
                      enemiesParent="/RobberMission/SWATS", navCheckpoint="/RobberMission/Checkpoints/Partner",
                      shootingDistance=100)
    # The getaway van at the street's west end; the driver and the lookout stay by it.
    crew = kit.obj("Robbers", children=[
        kit.bot("Robber0", "robber", (-36.0, STREET, 12.4), 90, tag="Untagged", inactive=True),
        kit.bot("Robber1", "robber", (-33.5, STREET, 9.0), 90, tag="Untagged", inactive=True),
    ])
    van = kit.obj("Van", position=(-36.0, STREET, 9.5), rotation=(0, 90, 0), children=[
        {"name": "Body", "layer": 1, "position": [0, 1.2, 0], "scale": [2.2, 2.4, 5.5], "components": [
            {"type": "BoxCollider"},
            {"type": "ShapeRenderer", "shape": "Cube", "color": [0.85, 0.85, 0.8, 1], "material": "paint"}]}])
    trucks = kit.obj("Trucks", children=[
        truck("Truck0", (-49.6, STREET, 42.0), 180, active=False),
        truck("Truck1", (23.5, STREET, 42.0), 180, active=False),
        truck("Truck2", (-9.0, STREET, 7.5), 90, active=False),
        truck("Truck3", (8.0, STREET, 8.0), 270, active=False),
    ])
    cams = kit.obj("Cameras", children=[
        kit.camera("SecurityCamera1", (16.0, 0.5, 12.0), look_euler((16.0, 0.5, 12.0), (1.0, -2.0, -4.0))),
        kit.camera("SecurityCamera2", (11.2, 1.7, -4.9), look_euler((11.2, 1.7, -4.9), (-6.0, -2.1, -22.0))),
    ])
    checkpoints = kit.obj("Checkpoints", children=[kit.mark("Partner", ALLY_START, yaw=PLAYER_YAW), *swat_marks])
    return kit.side("RobberMission", [swats, crew, partner, van, trucks, cams, checkpoints])


def cop_mission():
    robbers, robber_marks = hostile_bots("Robbers", "robber", "Robber", COP_SIDE_ROBBERS,
                                         "/CopMission/Checkpoints", 2)
    swats = kit.obj("SWATS", children=[
        kit.bot(f"SWAT{i}", "swat", pos, yaw, tag="Untagged", inactive=True) for i, (pos, yaw) in enumerate(COP_SIDE_SWAT)])
    ally = kit.bot("Ally", "swat", ALLY_START, PLAYER_YAW, tag="Friendly", Enemy="/Player", friendly=True,
                   enemiesParent="/CopMission/Robbers", shootingDistance=100)
    trucks = kit.obj("Trucks", children=[
        truck("Truck0", (-10.0, STREET, 8.0), 90),
        truck("Truck1", (15.0, STREET, 9.5), 250),
    ])
    cams = kit.obj("Cameras", children=[
        kit.camera("SecurityCamera1", (-9.0, -1.0, 8.0), look_euler((-9.0, -1.0, 8.0), (1.5, -2.6, -1.0))),
        kit.camera("SecurityCamera2", (-11.8, 1.7, -5.2), look_euler((-11.8, 1.7, -5.2), (2.0, -2.1, -8.0))),
    ])
    gunfire = kit.obj("ShootingSounds", position=(1.0, FLOOR + 1.5, -8.0),
                      components=[{"type": "AudioSource", "playOnAwake": False, "spatialBlend": 0.5}])
    checkpoints = kit.obj("Checkpoints", children=robber_marks)
    return kit.side("CopMission", [swats, robbers, ally, trucks, cams, gunfire, checkpoints])


def crack_button():
    """The glass door's button, hung on the glass at eye height (hidden until the player stands
    at the door): tapped where it is seen, or pressed with the use key while aimed at."""
    rect = [-100, -55, 200, 110]
    return kit.obj("CrackButton", position=(1, STREET + 1.5, -3.9), active=False, components=[
        {"type": "WorldCanvas"},
        {"type": "TDLBA1", "theButton": "."},
        {"type": "Button", "rect": rect, "color": [0.85, 0.2, 0.15, 0.85]},
    ], children=[kit.obj("Label", components=[
        {"type": "Label", "rect": rect, "text": CRACK_LABEL, "fontSize": 36, "alignment": "center"}])])


def build():
    n_swat, n_robbers = len(ROBBER_SIDE_SWAT), len(COP_SIDE_ROBBERS)
    cop_fields = dict(style_fields(), **{
        "Player": "/Player",
        "SecurityCamera1": "/CopMission/Cameras/SecurityCamera1",
        "SecurityCamera2": "/CopMission/Cameras/SecurityCamera2",
        "shootingSounds": "/CopMission/ShootingSounds",
        "SWATS": [f"/CopMission/SWATS/SWAT{i}" for i in range(len(COP_SIDE_SWAT))],
        "Robbers": [f"/CopMission/Robbers/Robber{i}" for i in range(n_robbers)],
        "blood": "effects/blood",
        "checkpoint1": MARKS + "Checkpoint1",
        "firstDoor": DOORS + "FirstDoor",
        "firstDoorBroken": DOORS + "FirstDoorBroken",
        "secondDoor": DOORS + "SecondDoor",
        "safeDoor": DOORS + "SafeDoor",
    })
    robber_fields = dict(style_fields(), **{
        "Player": "/Player",
        "SecurityCamera1": "/RobberMission/Cameras/SecurityCamera1",
        "SecurityCamera2": "/RobberMission/Cameras/SecurityCamera2",
        "SWATS": [f"/RobberMission/SWATS/SWAT{i}" for i in range(n_swat)],
        "Robbers": ["/RobberMission/Robbers/Robber0", "/RobberMission/Robbers/Robber1"],
        "checkpoint1": MARKS + "Checkpoint1",
        "checkpoint2": MARKS + "Checkpoint2",
        "checkpoint3": MARKS + "Checkpoint3",
        "checkpoint4": MARKS + "Checkpoint4",
        "breakSound": "effects/glass_break",
        "alarmSound": "effects/alarm",
        "crackButton": "/RobbersUI/CrackButton",
        "firstDoor": DOORS + "FirstDoor",
        "firstDoorBroken": DOORS + "FirstDoorBroken",
        "secondDoor": DOORS + "SecondDoor",
        "safeDoor": DOORS + "SafeDoor",
        "alarm": "/Level/Alarm",
        "swatTrucks": [f"/RobberMission/Trucks/Truck{i}" for i in range(4)],
    })
    return kit.scene([
        kit.level("bet"),
        kit.player(PLAYER_START, PLAYER_YAW),
        kit.canvas(build_index=BUILD_INDEX),
        kit.mission("BetCenter", "BetRobberyCop", "betRobberyCopScript", "BetRobberyRobber", "betRobberyRobberScript",
                    cop_fields, robber_fields),
        cop_mission(),
        robber_mission(),
        kit.ui("CopsUI"),
        kit.ui("RobbersUI", [crack_button()]),
        kit.siren(),
    ])


def point_online_scene(file_name):
    """An online scene keeps what it holds and takes its Level from the shared template."""
    path = os.path.join(kit.ROOT, "assets", "scenes", "multiplayer", file_name)
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    objects = [o for o in doc.get("objects", []) if o.get("name") != "Level"]
    doc["objects"] = [kit.level("bet")] + objects
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=2)
        f.write("\n")
    print("wrote", os.path.relpath(path, kit.ROOT))


def main():
    kit.write("bet.json", build())
    for name in ("coop_bet.json",):
        point_online_scene(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
