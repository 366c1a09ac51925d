#!/usr/bin/env python3
"""Writes the jewellery street's geometry template, assets/templates/locations/city.json.

The single-player, co-operative and team scenes of the jewellery street start their "Level"
root from this template. Run from anywhere:

    python3 tools/levels/city_level.py

A street running along x, closed for road works at both ends, with the jewellery shop on its
south side (the shop's inside is 3.05 <= x <= 17.81, -105.96 < z < -71.534, its door on the
street). Every floor a player can stand on has its top at y = 0, so a player put back at
height 0 after a fall lands on it. Pieces are given by their world-space box corners; each
becomes an object at the box centre, scaled to the box, with a BoxCollider and a ShapeRenderer.
docs/levels/city.md describes the layout and the marks.
"""
import math
import sys

import level_kit
from level_kit import box, dump, group, r, template_path

STRUCTURE, PROPS = 0, 1  # walls, floors and the street; furniture, cars, barriers

COLOURS = {
    "asphalt": [0.18, 0.18, 0.20, 1],
    "paving": [0.58, 0.57, 0.54, 1],
    "kerb": [0.70, 0.70, 0.68, 1],
    "marble": [0.90, 0.88, 0.85, 1],
    "plaster": [0.93, 0.90, 0.86, 1],
    "stone": [0.64, 0.61, 0.56, 1],
    "brick": [0.55, 0.31, 0.25, 1],
    "brick_dark": [0.38, 0.24, 0.21, 1],
    "render_blue": [0.45, 0.55, 0.65, 1],
    "render_cream": [0.86, 0.80, 0.64, 1],
    "render_green": [0.48, 0.58, 0.48, 1],
    "glass": [0.65, 0.80, 0.88, 0.35],
    "wood": [0.36, 0.22, 0.13, 1],
    "velvet": [0.32, 0.06, 0.12, 1],
    "gold": [0.95, 0.75, 0.20, 1],
    "steel": [0.45, 0.47, 0.52, 1],
    "concrete": [0.66, 0.66, 0.64, 1],
    "barrier_red": [0.85, 0.15, 0.12, 1],
    "barrier_white": [0.95, 0.95, 0.95, 1],
    "hoarding": [0.95, 0.78, 0.10, 1],
    "sand": [0.76, 0.66, 0.45, 1],
    "car_red": [0.70, 0.10, 0.10, 1],
    "car_blue": [0.15, 0.25, 0.60, 1],
    "car_silver": [0.72, 0.73, 0.75, 1],
    "car_black": [0.10, 0.10, 0.11, 1],
    "car_green": [0.18, 0.40, 0.25, 1],
    "police": [0.96, 0.96, 0.98, 1],
    "police_blue": [0.10, 0.20, 0.55, 1],
}
level_kit.use_colours(COLOURS)

# The street along x; the shop on its south side.
X0, X1 = -12.0, 164.0          # the closed ends of the street
Z_FRONT = -71.534              # the shop's inside face of its front wall, and the row of facades
T = 0.4                        # wall thickness
Z_FACADE_S = Z_FRONT + T       # the south facades' street face
Z_ROAD_S, Z_ROAD_N = -66.0, -46.0
Z_FACADE_N = -42.0             # the north facades' street face
FACADE_H = 12.0

SHOP = (3.05, 17.81, -105.96, Z_FRONT)  # the shop's inside
SHOP_H = 7.5                            # floor to ceiling
DOOR = (9.0, 12.0, 2.8)                 # the door's x range and height

# The road works across the street, with one way through at Checkpoint1.
WORKS_X = 27.0
GAP = (-58.5, -55.5)


def mark(name, position, tag=None, yaw=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    o["position"] = [r(c) for c in position]
    if yaw is not None:
        o["rotation"] = [0, r(yaw), 0]
    return o


def yaw_towards(frm, to):
    """The yaw (degrees, 0..360) that turns +z toward `to` on the ground plane."""
    return math.degrees(math.atan2(to[0] - frm[0], to[2] - frm[2])) % 360


def car(name, x, z, colour, along_x=True, police=False):
    """A parked car: a body and a cabin, 4.4 m long and 1.8 m wide, standing on the road."""
    hl, hw = 2.2, 0.9
    dx, dz = (hl, hw) if along_x else (hw, hl)
    cx, cz = (1.2, 0.8) if along_x else (0.8, 1.2)
    parts = [box(name + "Body", (x - dx, 0, z - dz), (x + dx, 1.0, z + dz), colour, PROPS),
             box(name + "Cabin", (x - cx, 1.0, z - cz), (x + cx, 1.5, z + cz), "police_blue" if police else "glass",
                 PROPS, tag=None if police else "Finish")]
    return parts


def front_wall():
    """The shop front: two windows either side of the door, the door open, all glass "Finish"."""
    z0, z1 = Z_FRONT, Z_FRONT + T
    x0, x1 = SHOP[0] - T, SHOP[1] + T
    dx0, dx1, dh = DOOR
    sill, head = 0.8, 3.2
    parts = [
        box("FrontWest", (x0, 0, z0), (4.0, SHOP_H + 0.3, z1), "stone"),
        box("WindowWestSill", (4.0, 0, z0), (8.5, sill, z1), "stone"),
        box("WindowWest", (4.0, sill, z0 + 0.15), (8.5, head, z1 - 0.15), "glass", tag="Finish"),
        box("WindowWestHead", (4.0, head, z0), (8.5, SHOP_H + 0.3, z1), "stone"),
        box("DoorPierWest", (8.5, 0, z0), (dx0, SHOP_H + 0.3, z1), "stone"),
        box("DoorLintel", (dx0, dh, z0), (dx1, SHOP_H + 0.3, z1), "stone"),
        box("DoorPierEast", (dx1, 0, z0), (12.5, SHOP_H + 0.3, z1), "stone"),
        box("WindowEastSill", (12.5, 0, z0), (17.0, sill, z1), "stone"),
        box("WindowEast", (12.5, sill, z0 + 0.15), (17.0, head, z1 - 0.15), "glass", tag="Finish"),
        box("WindowEastHead", (12.5, head, z0), (17.0, SHOP_H + 0.3, z1), "stone"),
        box("FrontEast", (17.0, 0, z0), (x1, SHOP_H + 0.3, z1), "stone"),
        # The glass doors stand open inward against the piers.
        box("DoorLeafWest", (dx0 + 0.05, 0, z0 - 1.4), (dx0 + 0.11, dh - 0.05, z0 - 0.05), "glass", PROPS, tag="Finish"),
        box("DoorLeafEast", (dx1 - 0.11, 0, z0 - 1.4), (dx1 - 0.05, dh - 0.05, z0 - 0.05), "glass", PROPS, tag="Finish"),
        # The shop's sign over the door: drawn only.
        box("Sign", (6.0, 3.5, z1), (15.0, 4.6, z1 + 0.15), "gold", collide=False),
    ]
    return parts


def shop():
    x0, x1, z0, z1 = SHOP
    walls = [
        box("ShopFloor", (x0 - T, -0.5, z0 - T), (x1 + T, 0, Z_FACADE_S), "marble"),
        box("ShopCeiling", (x0 - T, SHOP_H, z0 - T), (x1 + T, SHOP_H + 0.3, z1 + T), "plaster"),
        box("ShopWestWall", (x0 - T, 0, z0 - T), (x0, SHOP_H + 0.3, z1), "plaster"),
        box("ShopEastWall", (x1, 0, z0 - T), (x1 + T, SHOP_H + 0.3, z1), "plaster"),
        box("ShopBackWall", (x0, 0, z0 - T), (x1, SHOP_H + 0.3, z0), "plaster"),
        *front_wall(),
    ]
    # Counters 1 m high: along both side walls and an island in the middle. Pieces 0 to 11 of
    # the robbery stand on their tops.
    counters = [
        box("CounterEast", (15.9, 0, -98.0), (17.2, 1.0, -80.0), "wood", PROPS),
        box("CounterEastTop", (15.9, 0.98, -98.0), (17.2, 1.0, -80.0), "velvet", PROPS, collide=False),
        box("CounterWest", (3.65, 0, -98.0), (4.95, 1.0, -80.0), "wood", PROPS),
        box("CounterWestTop", (3.65, 0.98, -98.0), (4.95, 1.0, -80.0), "velvet", PROPS, collide=False),
        box("Island", (8.5, 0, -93.0), (12.5, 1.0, -87.0), "wood", PROPS),
        box("IslandTop", (8.5, 0.98, -93.0), (12.5, 1.0, -87.0), "velvet", PROPS, collide=False),
        box("Till", (9.5, 1.0, -92.6), (10.1, 1.3, -92.1), "steel", PROPS, collide=False),
    ]
    # The high shelves along the back wall: boards at 1.5, 3 and 5 m, 0.6 deep, on six uprights.
    # Pieces 12 to 19 stand on the top board, 5 m up.
    shelves = []
    zb0, zb1 = z0, z0 + 0.6
    for i, y in enumerate((1.5, 3.0, 5.0)):
        shelves.append(box(f"ShelfBoard{i}", (x0, y - 0.1, zb0), (x1, y, zb1), "wood", PROPS))
    for i, x in enumerate((3.05, 6.0, 8.9, 11.9, 14.85, 17.71)):
        shelves.append(box(f"ShelfUpright{i}", (x, 0, zb0), (x + 0.1, 5.2, zb1), "wood", PROPS))
    # The rolling ladder that reaches them, leaning on the top board (drawn only).
    shelves.append(box("Ladder", (12.6, 0, zb1 + 0.5), (13.2, 5.2, zb1 + 0.6), "steel", collide=False))
    return group("Shop", walls + counters + shelves)


def street():
    ground = [
        box("PavementSouth", (X0, -0.5, Z_FACADE_S), (X1, 0, Z_ROAD_S), "paving"),
        box("Road", (X0, -0.5, Z_ROAD_S), (X1, 0, Z_ROAD_N), "asphalt"),
        box("PavementNorth", (X0, -0.5, Z_ROAD_N), (X1, 0, Z_FACADE_N), "paving"),
        # Kerb stones, drawn only: the pavements are level with the road, so nothing trips anyone.
        box("KerbSouth", (X0, 0, Z_ROAD_S - 0.15), (X1, 0.03, Z_ROAD_S), "kerb", collide=False),
        box("KerbNorth", (X0, 0, Z_ROAD_N), (X1, 0.03, Z_ROAD_N + 0.15), "kerb", collide=False),
    ]
    # Buildings on both sides, each its own colour; the shop's building stands between.
    south = [(X0, SHOP[0] - T, "brick"), (SHOP[1] + T, 40, "render_cream"), (40, 65, "brick_dark"),
             (65, 92, "render_blue"), (92, 118, "brick"), (118, 140, "render_green"), (140, X1, "brick_dark")]
    north = [(X0, 22, "render_green"), (22, 48, "brick"), (48, 75, "render_cream"), (75, 100, "brick_dark"),
             (100, 126, "render_blue"), (126, X1, "brick")]
    facades = []
    for i, (a, b, m) in enumerate(south):
        facades.append(box(f"FacadeSouth{i}", (a, 0, Z_FRONT), (b, FACADE_H, Z_FACADE_S), m))
    facades.append(box("FacadeOverShop", (SHOP[0] - T, SHOP_H + 0.3, Z_FRONT), (SHOP[1] + T, FACADE_H, Z_FACADE_S), "stone"))
    for i, (a, b, m) in enumerate(north):
        facades.append(box(f"FacadeNorth{i}", (a, 0, Z_FACADE_N), (b, FACADE_H, Z_FACADE_N + T), m))
        # A row of shop windows on each, drawn only.
        facades.append(box(f"ShopWindowsNorth{i}", (a + 2, 0.8, Z_FACADE_N - 0.05), (b - 2, 3.0, Z_FACADE_N), "glass",
                           collide=False))
    for i, (a, b, _) in enumerate(south[1:]):
        facades.append(box(f"ShopWindowsSouth{i}", (a + 2, 0.8, Z_FACADE_S), (b - 2, 3.0, Z_FACADE_S + 0.05), "glass",
                           collide=False))
    facades += [
        box("EndWest", (X0 - T, 0, Z_FRONT), (X0, FACADE_H, Z_FACADE_N + T), "brick"),
        box("EndEast", (X1, 0, Z_FRONT), (X1 + T, FACADE_H, Z_FACADE_N + T), "brick"),
    ]
    return ground, facades


def road_works():
    """The street is closed for maintenance: hoardings at both ends, a line of barriers across it
    at x = 27 with one way through, fenced works in the road, cones."""
    works = [
        box("HoardingWest", (X0 + 1.0, 0, Z_FACADE_S + 0.5), (X0 + 1.3, 2.5, Z_FACADE_N - 0.5), "hoarding", PROPS),
        box("HoardingEast", (X1 - 2.3, 0, Z_FACADE_S + 0.5), (X1 - 2.0, 2.5, Z_FACADE_N - 0.5), "hoarding", PROPS),
        # The barrier line: concrete blocks 1.1 m high, the way through at Checkpoint1.
        box("BarrierSouth", (WORKS_X - 0.3, 0, Z_FACADE_S), (WORKS_X + 0.3, 1.1, GAP[0]), "barrier_red", PROPS),
        box("BarrierNorth", (WORKS_X - 0.3, 0, GAP[1]), (WORKS_X + 0.3, 1.1, Z_FACADE_N), "barrier_red", PROPS),
        box("BarrierStripeSouth", (WORKS_X - 0.31, 0.5, Z_FACADE_S), (WORKS_X + 0.31, 0.7, GAP[0]), "barrier_white",
            collide=False),
        box("BarrierStripeNorth", (WORKS_X - 0.31, 0.5, GAP[1]), (WORKS_X + 0.31, 0.7, Z_FACADE_N), "barrier_white",
            collide=False),
    ]
    # Fenced works in the north lane (a trench and its spoil) and in the south lane (a generator).
    def fenced(name, x0, x1, z0, z1, inside):
        return [box(name + "FenceW", (x0, 0, z0), (x0 + 0.1, 1.2, z1), "barrier_white", PROPS),
                box(name + "FenceE", (x1 - 0.1, 0, z0), (x1, 1.2, z1), "barrier_white", PROPS),
                box(name + "FenceS", (x0, 0, z0), (x1, 1.2, z0 + 0.1), "barrier_white", PROPS),
                box(name + "FenceN", (x0, 0, z1 - 0.1), (x1, 1.2, z1), "barrier_white", PROPS)] + inside
    works += fenced("WorksNorth", 60, 72, -50.5, -46.5, [box("Spoil", (62, 0, -49.8), (68, 1.6, -47.2), "sand", PROPS)])
    works += fenced("WorksSouth", 112, 122, -65.5, -61.0,
                    [box("Generator", (115, 0, -64.5), (118, 1.8, -62.5), "hoarding", PROPS)])
    # A block of barriers in the middle of the road, the robbers' first cover on the cop side.
    works.append(box("RoadBlock", (86, 0, -58.0), (88.5, 1.1, -55.5), "concrete", PROPS))
    cones = [(24, -60.5), (24, -53.5), (58, -47), (74, -47), (110, -62), (124, -62), (90, -56.7)]
    for i, (x, z) in enumerate(cones):
        works.append(box(f"Cone{i}", (x - 0.15, 0, z - 0.15), (x + 0.15, 0.6, z + 0.15), "barrier_red", PROPS))
    return works


def vehicles():
    """Parked cars along both kerbs and two police vehicles at the east end. Nothing stands where
    the police trucks of the robbery drive (z -56 .. -52 east of x 45) or park."""
    parked = [("CarS0", 36, -64.9, "car_silver"), ("CarS1", 52, -64.9, "car_red"), ("CarS2", 64, -64.9, "car_black"),
              ("CarS3", 80, -64.9, "car_blue"), ("CarS4", 96, -64.9, "car_green"), ("CarS5", 131, -64.9, "car_red"),
              ("CarS6", 150, -64.9, "car_silver"), ("CarN0", 18, -47.1, "car_blue"), ("CarN1", 40, -47.1, "car_green"),
              ("CarN2", 52, -47.1, "car_silver"), ("CarN3", 80, -47.1, "car_red"), ("CarN4", 90, -47.1, "car_black"),
              ("CarN5", 112, -47.1, "car_silver"), ("CarN6", 136, -47.1, "car_blue")]
    parts = []
    for name, x, z, colour in parked:
        parts += car(name, x, z, colour)
    # The police at the east end: a car and a van across the south lane, the SWAT team's cover.
    parts += car("PoliceCar", 101.2, -60.5, "police", police=True)
    parts += [box("PoliceVan", (106, 0, -62.0), (108.2, 2.6, -56.5), "police", PROPS),
              box("PoliceVanStripe", (105.98, 1.2, -62.0), (108.22, 1.5, -56.5), "police_blue", collide=False)]
    return parts


def street_furniture():
    parts = []
    for i, x in enumerate(range(0, 161, 20)):
        parts.append(box(f"LampPostSouth{i}", (x - 0.1, 0, Z_ROAD_S - 0.6), (x + 0.1, 5.0, Z_ROAD_S - 0.4), "steel", PROPS))
    for i, x in enumerate(range(10, 161, 20)):
        parts.append(box(f"LampPostNorth{i}", (x - 0.1, 0, Z_ROAD_N + 0.4), (x + 0.1, 5.0, Z_ROAD_N + 0.6), "steel", PROPS))
    parts += [box("BinEast", (20.5, 0, -70.6), (21.1, 1.0, -70.0), "steel", PROPS),
              box("Bench", (30, 0, -70.7), (32, 0.45, -70.1), "wood", PROPS),
              box("PlanterWest", (0, 0, -70.9), (1.6, 0.8, -69.3), "stone", PROPS)]
    return parts


def lights():
    return [
        {"name": "Light", "tag": "Light", "position": [60, 30, -60], "rotation": [55, -35, 0],
         "components": [{"type": "Light", "lightType": "Directional", "color": [1, 0.97, 0.92, 1], "intensity": 1}]},
        group("Lamps", [
            {"name": name, "position": pos,
             "components": [{"type": "Light", "lightType": "Point", "color": color, "intensity": 1.2, "range": rng}]}
            for name, pos, rng, color in [
                ("ShopLampFront", [10.4, 7.0, -78], 18, [1, 0.93, 0.82, 1]),
                ("ShopLampMiddle", [10.4, 7.0, -90], 18, [1, 0.93, 0.82, 1]),
                ("ShopLampShelves", [10.4, 7.0, -102], 16, [1, 0.93, 0.82, 1]),
                ("StreetLampWest", [20, 5, -56], 30, [1, 0.9, 0.75, 1]),
                ("StreetLampEast", [100, 5, -56], 30, [1, 0.9, 0.75, 1]),
            ]
        ]),
    ]


def marks():
    x0, x1, z0, z1 = SHOP
    return group("Marks", [
        mark("ShopMin", (x0, 0, z0)),
        mark("ShopMax", (x1, 0, z1)),
        mark("ShopDoor", ((DOOR[0] + DOOR[1]) / 2, 0, Z_FRONT + T / 2)),
        mark("RobberStart", (18, 0, -63), yaw=yaw_towards((18, 0, -63), (10.5, 0, -71.5))),
        mark("CopStart", (110, 0, -58.5), yaw=270),
        mark("Checkpoint1", (WORKS_X, 0, (GAP[0] + GAP[1]) / 2)),
        mark("Checkpoint2", (55, 0, -57)),
        mark("Checkpoint3", (96, 0, -57)),
        mark("CrewInside0", (15.72, 0.212, -76.49), yaw=-45.92322),
        mark("CrewInside1", (7.7, 0.212, -77.44), yaw=-171.4241),
        mark("CrewOutside0", (10.55, 0.221, -68.43), yaw=-64.86636),
        mark("CrewOutside1", (9.35, 0.221, -70.21), yaw=-64.86639),
        mark("EscapeEast", (150, 0, -57)),
    ])


def spawn_points():
    return group("SpawnPoints", [
        *[mark(f"Cop{i}", (140, 0, -62 + 4 * i), tag="CopSpawn", yaw=270) for i in range(4)],
        *[mark(f"Robber{i}", (6 + 2.6 * i, 0, -80), tag="RobberSpawn", yaw=0) for i in range(4)],
    ])


def build():
    ground, facades = street()
    return {"object": group("Level", [
        *lights(),
        group("Street", ground),
        group("Buildings", facades),
        shop(),
        group("RoadWorks", road_works()),
        group("Vehicles", vehicles()),
        group("Furniture", street_furniture()),
        marks(),
        spawn_points(),
    ])}


def count_boxes(node):
    n = 1 if any(c.get("type") == "ShapeRenderer" for c in node.get("components", [])) else 0
    return n + sum(count_boxes(c) for c in node.get("children", []))


def main():
    out = template_path("city")
    doc = build()
    boxes = count_boxes(doc["object"])
    assert boxes <= 300, f"{boxes} boxes: keep the street light enough to load fast"
    with open(out, "w", encoding="utf-8") as f:
        f.write(dump(doc))
    print(out, boxes, "boxes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
