#!/usr/bin/env python3
"""Writes the jewellery street's single-player mission, "City Robbery":

    assets/scenes/missions/city.json        both halves of the mission (build position 5)
    assets/templates/city/steal_button.json the steal button the robbers tap over each piece

Run from anywhere (after city_level.py when the geometry changes):

    python3 tools/levels/city_mission.py

Cop side: the player comes in at the east end (CopStart, x 110) behind the police van and walks
west to the shop; robbers 0-3 hold the street at x 84-92, the rest wait further west and come
after the player as the player passes x 94, 76, 72, 68, 58, 36 and finally steps into the shop.

Robber side: the player starts in front of the shop (RobberStart) with the ally and the two crew
robbers, walks in and taps "Steal" over each piece; then the police trucks drive in from the
east, the crew walk out and are shot, and the player escapes east through the gap in the road
works (Checkpoint1, x 27) past the SWAT waves.
docs/levels/city.md lists every mark and bot.
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mission_kit as kit  # noqa: E402
from city_level import dump, yaw_towards  # noqa: E402

BUILD_INDEX = 5
STEAL_LABEL = "Steal"
PLAYER = "/Player"

# Marks of the level template (tools/levels/city_level.py).
MARKS = "/Level/Marks/"
COP_START = (110, 0, -58.5)
ROBBER_START = (18, 0, -63)

# Pictures of the intro and the objective window; text styles.
PICTURES = {"secgui1": "mission/scanlines", "secgui2": "mission/camera_frame", "objectiveWindows": "mission/objective"}
INFO_STYLE = {"name": "info", "fontSize": 18, "alignment": "MiddleCenter", "textColor": [1, 1, 1, 1]}
SKIP_STYLE = {"name": "skip", "fontSize": 40, "alignment": "MiddleCenter", "textColor": [1, 1, 1, 1]}


def look(frm, to):
    """Euler angles (pitch down positive, yaw) that point a camera at `frm` toward `to`."""
    dx, dy, dz = (to[i] - frm[i] for i in range(3))
    pitch = math.degrees(math.atan2(-dy, math.hypot(dx, dz)))
    return (round(pitch, 2), round(yaw_towards(frm, to), 2), 0)


def cameras(views):
    return kit.obj("Cameras", children=[
        kit.camera(f"Camera{i + 1}", frm, look(frm, to), active=False) for i, (frm, to) in enumerate(views)])


def shooting_sounds():
    return kit.obj("ShootingSounds", position=(60, 2, -56), components=[{"type": "AudioSource"}])


def hostile(name, template, position, yaw, distance, checkpoint=None):
    fields = {"Enemy": PLAYER, "shootingDistance": distance}
    if checkpoint:
        fields["navCheckpoint"] = checkpoint
    return kit.bot(name, template, position, yaw=yaw, **fields)


# ---- cop side ----

# Robbers: (position, yaw, shootingDistance); robber 5 is sent to its checkpoint, the others
# follow the player when their wave comes.
COP_ROBBERS = [
    ((86.0, 0, -63.0), 90, 100),   # 0-3 hold the street from the start
    ((87.2, 0, -59.2), 90, 100),
    ((89.5, 0, -49.5), 90, 110),
    ((92.0, 0, -45.0), 90, 120),
    ((64.0, 0, -62.0), 90, 70),    # 4, 5: x <= 76 or 4 kills
    ((62.0, 0, -53.0), 90, 100),
    ((50.0, 0, -62.5), 90, 110),   # 6, 7: x < 68
    ((48.0, 0, -51.0), 90, 100),
    ((40.0, 0, -60.0), 90, 70),    # 8, 9: x < 58
    ((38.0, 0, -51.5), 90, 110),
    ((20.0, 0, -66.5), 90, 100),   # 10-12: x < 36
    ((16.0, 0, -61.0), 90, 70),
    ((12.0, 0, -52.0), 90, 110),
    ((7.0, 0, -98.5), 20, 70),     # 13, 14: inside the shop, at the back
    ((14.0, 0, -96.0), 340, 100),
]
COP_ROBBER5_CHECKPOINT = (74.0, 0, -50.0)


def cop_mission():
    robbers = []
    for i, (pos, yaw, dist) in enumerate(COP_ROBBERS):
        cp = "/CopMission/Checkpoints/Robber5" if i == 5 else None
        robbers.append(hostile(f"Robber{i}", "robber", pos, yaw, dist, cp))
    # The two officers of the intro: the player's team, firing down the street at the robbers.
    swats = [kit.bot("SWAT0", "swat", (104.0, 0, -59.0), yaw=270, tag="Untagged", shootingDistance=100),
             kit.bot("SWAT1", "swat", (104.5, 0, -52.5), yaw=270, tag="Untagged", shootingDistance=100)]
    ally = kit.bot("Ally", "swat", (110.5, 0, -60.8), yaw=270, tag="Friendly", Enemy=PLAYER, friendly=True,
                   enemiesParent="/CopMission/Robbers", shootingDistance=100)
    return kit.side("CopMission", [
        cameras([((97, 4.5, -43.5), (104, 1, -56)),     # the officers behind their cars
                 ((96, 3.0, -68.5), (86, 1.2, -58))]),  # the robbers at the road block
        shooting_sounds(),
        kit.obj("SWATS", children=swats),
        kit.obj("Robbers", children=robbers),
        ally,
        kit.obj("Checkpoints", children=[kit.mark("Robber5", COP_ROBBER5_CHECKPOINT, 90)]),
    ])


def cop_controller():
    return {
        "Player": PLAYER,
        "playerStart": MARKS + "CopStart",
        "SecurityCamera1": "/CopMission/Cameras/Camera1",
        "SecurityCamera2": "/CopMission/Cameras/Camera2",
        "shootingSounds": "/CopMission/ShootingSounds",
        "SWATS": ["/CopMission/SWATS/SWAT0", "/CopMission/SWATS/SWAT1"],
        "Robbers": [f"/CopMission/Robbers/Robber{i}" for i in range(len(COP_ROBBERS))],
        "blood": "effects/blood",
        **PICTURES,
        "infoStyle": INFO_STYLE,
        "skipStyle": SKIP_STYLE,
        "checkpoint1": MARKS + "Checkpoint3",
        "checkpoint2": MARKS + "Checkpoint2",
        "checkpoint3": MARKS + "ShopDoor",
    }


# ---- robber side ----

# SWAT: (position, yaw, shootingDistance, checkpoint or None). 0, 1 come with the trucks, 2, 3
# at the first kill, 4, 5 at Checkpoint1, then waves by the player's x (35, kills 7, 55, 80, 96).
ROBBER_SWATS = [
    ((40.0, 0, -60.5), 270, 100, (23.5, 0, -62.0)),
    ((41.0, 0, -51.5), 270, 110, (21.0, 0, -54.0)),
    ((47.0, 0, -60.0), 270, 100, (34.0, 0, -63.0)),
    ((48.0, 0, -50.0), 270, 120, (33.0, 0, -49.5)),
    ((58.0, 0, -62.0), 270, 110, (44.0, 0, -62.5)),
    ((59.0, 0, -50.5), 270, 100, (45.0, 0, -49.0)),
    ((68.0, 0, -62.0), 270, 100, (56.0, 0, -62.5)),
    ((72.0, 0, -57.5), 270, 70, None),
    ((80.0, 0, -51.0), 270, 70, None),
    ((92.0, 0, -60.0), 270, 110, None),
    ((96.0, 0, -49.0), 270, 120, None),
    ((112.0, 0, -58.0), 270, 100, None),
    ((115.0, 0, -48.5), 270, 70, None),
    ((130.0, 0, -59.5), 270, 110, None),
    ((135.0, 0, -50.0), 270, 100, None),
]

# The twenty pieces in pick-up order: 0-11 on the counters (top at 1 m), 12-19 on the high
# shelves (top board at 5 m), east to west.
PIECES = ([(16.55, z) for z in (-82.0, -86.5, -91.0, -95.5)] +
          [(9.5, -88.2), (11.5, -88.2), (11.5, -91.8), (9.5, -91.8)] +
          [(4.3, z) for z in (-95.5, -91.0, -86.5, -82.0)])
HIGH_PIECES = [(x, -105.66) for x in (16.3, 14.4, 12.6, 10.4, 8.3, 6.5, 4.9, 3.6)]
PIECE_SHAPES = [("Sphere", "gold", [0.95, 0.75, 0.20, 1]), ("Cube", "diamond", [0.80, 0.95, 1.0, 1]),
                ("Cylinder", "gold", [0.95, 0.80, 0.30, 1]), ("Sphere", "ruby", [0.85, 0.10, 0.20, 1])]

TRUCK_STARTS = [(129.98, -53.65), (143.65, -53.65), (156.59, -53.65)]


def piece(i, x, y, z):
    shape, material, colour = PIECE_SHAPES[i % len(PIECE_SHAPES)]
    size = 0.22 if shape != "Cylinder" else 0.16
    height = size if shape != "Cylinder" else 0.12  # a cylinder stands 2 high at scale 1
    return kit.obj(f"Piece{i}", position=(x, y + (0.11 if shape != "Cylinder" else 0.12), z),
                   scale=(size, height, size),
                   components=[{"type": "ShapeRenderer", "shape": shape, "color": colour, "material": material}])


def jewellery():
    pieces = [piece(i, x, 1.0, z) for i, (x, z) in enumerate(PIECES)]
    pieces += [piece(12 + i, x, 5.0, z) for i, (x, z) in enumerate(HIGH_PIECES)]
    assert len(pieces) == 20
    return kit.obj("Jewelry", children=pieces)


def civilian(name, position, yaw, colour):
    """A shop assistant or customer: a body, a head and two arms that go up in "handsup 1"."""
    def part(pname, pos, scale, shape, col):
        return kit.obj(pname, position=pos, scale=scale,
                       components=[{"type": "ShapeRenderer", "shape": shape, "color": col, "material": "cloth"}])

    def arm(side, x):
        return kit.obj("Arm" + side, position=(x, 1.42, 0), children=[
            part("Sleeve", (0, -0.3, 0), (0.12, 0.6, 0.12), "Cube", colour)])

    return kit.obj(name, tag="Civilian", layer=9, position=position, rotation=(0, yaw, 0), components=[
        {"type": "CapsuleCollider", "center": [0, 0.9, 0], "radius": 0.3, "height": 1.8}], children=[
        part("Body", (0, 0.85, 0), (0.55, 0.7, 0.35), "Capsule", colour),
        part("Head", (0, 1.65, 0), (0.28, 0.28, 0.28), "Sphere", [0.85, 0.68, 0.55, 1]),
        arm("Left", -0.34), arm("Right", 0.34)])


CIVILIANS = [("Civilian0", (10.5, 0, -95.0), 0, [0.15, 0.15, 0.18, 1]),   # behind the island
             ("Civilian1", (6.6, 0, -89.0), 90, [0.55, 0.20, 0.35, 1]),   # a customer at the west counter
             ("Civilian2", (14.3, 0, -84.0), 250, [0.20, 0.35, 0.55, 1])]  # at the east counter


def civilians():
    keys = lambda a: [{"time": 0, "value": [0, 0, 0]}, {"time": 0.4, "value": [a, 0, 0]}]  # noqa: E731
    tracks = []
    for name, *_ in CIVILIANS:
        for side in ("Left", "Right"):
            tracks.append({"target": f"{name}/Arm{side}", "property": "localRotation", "keys": keys(-170)})
    return kit.obj("Civilians", components=[{
        "type": "Animation", "playAutomatically": False,
        "clips": [{"name": "handsup 1", "length": 0.4, "wrap": "Clamp", "tracks": tracks}]}],
        children=[civilian(*c) for c in CIVILIANS])


def truck(i, x, z):
    """A police truck: layer 2, a set piece that moves, so not in the navigation mesh."""
    def part(name, lo, hi, colour, collide=True):
        centre = [round((a + b) / 2, 4) for a, b in zip(lo, hi)]
        size = [round(b - a, 4) for a, b in zip(lo, hi)]
        comps = [{"type": "BoxCollider"}] if collide else []
        comps.append({"type": "ShapeRenderer", "shape": "Cube", "color": colour, "material": "paint"})
        return kit.obj(name, layer=2, position=centre, scale=size, components=comps)
    navy, white = [0.08, 0.12, 0.30, 1], [0.92, 0.93, 0.95, 1]
    return kit.obj(f"Truck{i}", layer=2, position=(x, -0.03999989, z), rotation=(0, -90, 0), active=False,
                   children=[part("Box", (-1.25, 0.5, -3.5), (1.25, 3.1, 1.6), navy),
                             part("Cab", (-1.2, 0.5, 1.6), (1.2, 2.4, 3.5), white),
                             part("Windscreen", (-1.0, 1.6, 3.5), (1.0, 2.3, 3.52), [0.2, 0.3, 0.4, 1], collide=False),
                             part("Lights", (-0.8, 2.4, 2.2), (0.8, 2.6, 2.8), [0.2, 0.4, 1.0, 1], collide=False)])


def robber_mission():
    swats, checkpoints = [], []
    for i, (pos, yaw, dist, cp) in enumerate(ROBBER_SWATS):
        path = None
        if cp:
            path = f"/RobberMission/Checkpoints/SWAT{i}"
            checkpoints.append(kit.mark(f"SWAT{i}", cp, 270))
        swats.append(hostile(f"SWAT{i}", "swat", pos, yaw, dist, path))
    # The crew: on the player's side, tagging along behind the player until the shop.
    crew = []
    for i, pos in enumerate([(16.3, 0, -61.2), (17.8, 0, -60.0)]):
        crew.append(kit.bot(f"Robber{i}", "robber", pos, yaw=221, tag="Untagged", Enemy=PLAYER, follow=True,
                            efollow=False, shootingDistance=100, navCheckpoint=f"/RobberMission/Checkpoints/Crew{i}"))
        checkpoints.append(kit.mark(f"Crew{i}", pos, 221))
    ally = kit.bot("Ally", "robber", (19.6, 0, -62.2), yaw=221, tag="Friendly", Enemy=PLAYER, friendly=True,
                   enemiesParent="/RobberMission/SWATS", shootingDistance=100)
    return kit.side("RobberMission", [
        cameras([((32, 7, -47), (10.5, 1.5, -71.5)),      # the street and the shop front
                 ((16.5, 5.5, -73.0), (9, 1.0, -95))]),   # inside the shop
        shooting_sounds(),
        kit.obj("SWATS", children=swats),
        kit.obj("Robbers", children=crew),
        ally,
        kit.obj("Checkpoints", children=checkpoints),
        civilians(),
        jewellery(),
        kit.obj("Trucks", children=[truck(i, x, z) for i, (x, z) in enumerate(TRUCK_STARTS)]),
    ])


def robber_controller():
    return {
        "Player": PLAYER,
        "playerStart": MARKS + "RobberStart",
        "SecurityCamera1": "/RobberMission/Cameras/Camera1",
        "SecurityCamera2": "/RobberMission/Cameras/Camera2",
        "shootingSounds": "/RobberMission/ShootingSounds",
        "SWATS": [f"/RobberMission/SWATS/SWAT{i}" for i in range(len(ROBBER_SWATS))],
        "Robbers": ["/RobberMission/Robbers/Robber0", "/RobberMission/Robbers/Robber1"],
        "Civilians": "/RobberMission/Civilians",
        "blood": "effects/blood",
        **PICTURES,
        "infoStyle": INFO_STYLE,
        "skipStyle": SKIP_STYLE,
        "checkpoint1": MARKS + "Checkpoint1",
        "checkpoint2": MARKS + "Checkpoint2",
        "checkpoint3": MARKS + "Checkpoint3",
        "jewelry": [f"/RobberMission/Jewelry/Piece{i}" for i in range(20)],
        "stealButton": "city/steal_button",
        "swatTrucks": [f"/RobberMission/Trucks/Truck{i}" for i in range(3)],
    }


def steal_button():
    """A world button that faces the player, hung over a piece: tapped, it takes the piece."""
    rect = [-60, -30, 120, 60]
    return {"object": kit.obj("StealButton", components=[
        {"type": "WorldCanvas"},
        {"type": "TDLBA", "theButton": "./Button"}], children=[
        kit.obj("Button", components=[
            {"type": "Button", "rect": rect, "color": [0.95, 0.75, 0.2, 0.9]},
            {"type": "Label", "rect": rect, "text": STEAL_LABEL, "fontSize": 28, "alignment": "center"}])])}


def main():
    scene = kit.scene([
        kit.level("city"),
        kit.player(COP_START, yaw=270),
        kit.canvas(build_index=BUILD_INDEX),
        kit.mission("City", "CityRobberyCop", "cityRobberyCopScript", "CityRobberyRobber", "cityRobberyRobberScript",
                    cop_controller(), robber_controller()),
        cop_mission(),
        robber_mission(),
        kit.ui("CopsUI"),
        kit.ui("RobbersUI"),
        kit.siren(),
    ])
    kit.write("city.json", scene)
    path = os.path.join(kit.ROOT, "assets", "templates", "city", "steal_button.json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(dump(steal_button()))
    print("wrote", os.path.relpath(path, kit.ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
