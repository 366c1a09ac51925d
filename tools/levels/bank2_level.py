#!/usr/bin/env python3
"""Writes the second bank's geometry template, assets/templates/locations/bank2.json.

"Bank Robbery 2", "MP Bank Robbery 2" and "TDM Bank 2" start their "Level" root from this
template. Run from anywhere:

    python3 tools/levels/bank2_level.py

A bank on two levels: the banking hall at street height (y = 0) with the tellers, the staff
area and the manager's office; a grand staircase at the back of the hall down to the vault
hall (y = -1.5), where the vault opens on its west wall; a rear corridor behind the vault to
the back door and the loading alley. Every place a player can stand lies at or below y = 0,
so the fall recovery of this mission (back to y = 0) never puts anyone inside a solid.
docs/levels/bank2.md describes the plan and the marks.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bank_level import COLOURS, PROPS, STRUCTURE, box, door, dump, group, mark, r  # noqa: E402

COLOURS = dict(COLOURS, granite=[0.36, 0.36, 0.40, 1], brass=[0.78, 0.62, 0.30, 1], green=[0.20, 0.42, 0.26, 1],
               paint=[0.80, 0.82, 0.78, 1], police=[0.12, 0.16, 0.42, 1], van=[0.85, 0.85, 0.82, 1])

WALL_H = 5.0       # the ceiling over both levels
T = 0.4            # wall thickness
VT = 0.6           # vault wall thickness
LOW = -1.5         # the vault hall's floor
STREET = -0.45     # the front street, three steps below the hall
ALLEY = LOW        # the loading alley behind, level with the vault hall

# The vault's inside, which the robbers' mission tests: 5.8 <= x <= 29, 17.5 < z < 34.5.
VAULT = (5.8, 29.0, 17.5, 34.5)
# The building's outer faces.
X0, X1, Z0, Z1 = -18.0, 30.0, 0.0, 44.0
# The grand staircase: five steps of 0.25 m down, 0.5 m deep, from the hall to the vault hall.
STAIR_X0, STAIR_X1, STAIR_Z0, STEP = -14.0, -4.0, 14.4, 0.5
STAIR_Z1 = STAIR_Z0 + 5 * STEP  # 16.9: the vault hall starts here
# The vault door: 3 m wide in the vault's west wall, 3.5 m high; the back door as high. Both
# clear the body of a player put back at y = 0 in their openings.
DOOR_Z0, DOOR_Z1 = 24.0, 27.0
DOOR_H = 3.5


def b(name, lo, hi, material, layer=STRUCTURE, tag=None):
    """A box with our colours (the bank's own box() knows only its palette)."""
    o = box(name, lo, hi, "concrete", layer, tag)
    for c in o["components"]:
        if c["type"] == "ShapeRenderer":
            c["color"], c["material"] = COLOURS[material], material
    return o


def wall(name, axis, a0, a1, at, y0, y1, material="plaster", gaps=(), thick=T):
    """A wall running along `axis` ("x" or "z") from a0 to a1, its centre line at `at`, from
    y0 to y1, with openings (g0, g1, top) that leave a lintel above them."""
    def piece(n, s0, s1, lo_y, hi_y):
        if axis == "x":
            return b(n, (s0, lo_y, at - thick / 2), (s1, hi_y, at + thick / 2), material)
        return b(n, (at - thick / 2, lo_y, s0), (at + thick / 2, hi_y, s1), material)

    out, pos, k = [], a0, 0
    for g0, g1, top in sorted(gaps):
        if g0 > pos:
            out.append(piece(f"{name}{k}", pos, g0, y0, y1)); k += 1
        if top < y1:
            out.append(piece(f"{name}Lintel{k}", g0, g1, top, y1)); k += 1
        pos = g1
    if pos < a1:
        out.append(piece(f"{name}{k}", pos, a1, y0, y1))
    return out


def windows(name, axis, a0, a1, at, y0, openings, material="stone", sill=1.0, head=3.0):
    """An outer wall with glass windows (g0, g1) from sill to head above y0 (glass is "Finish")."""
    out, pos, k = [], a0, 0
    for g0, g1 in sorted(openings):
        out += wall(f"{name}{k}_", axis, pos, g0, at, y0, WALL_H, material)
        lo_sill, hi_head = y0 + sill, y0 + head
        if axis == "x":
            out.append(b(f"{name}Sill{k}", (g0, y0, at - T / 2), (g1, lo_sill, at + T / 2), material))
            out.append(b(f"{name}Head{k}", (g0, hi_head, at - T / 2), (g1, WALL_H, at + T / 2), material))
            out.append(b(f"{name}Glass{k}", (g0, lo_sill, at - 0.05), (g1, hi_head, at + 0.05), "glass", tag="Finish"))
        else:
            out.append(b(f"{name}Sill{k}", (at - T / 2, y0, g0), (at + T / 2, lo_sill, g1), material))
            out.append(b(f"{name}Head{k}", (at - T / 2, hi_head, g0), (at + T / 2, WALL_H, g1), material))
            out.append(b(f"{name}Glass{k}", (at - 0.05, lo_sill, g0), (at + 0.05, hi_head, g1), "glass", tag="Finish"))
        pos, k = g1, k + 1
    out += wall(f"{name}{k}_", axis, pos, a1, at, y0, WALL_H, material)
    return out


def car(name, x0, z0, length, width, along, material, layer=PROPS):
    """A parked car: a body 1 m high and a cabin above it, `along` "x" or "z"."""
    x1, z1 = (x0 + length, z0 + width) if along == "x" else (x0 + width, z0 + length)
    inset_a = length * 0.25
    body = b(f"{name}Body", (x0, STREET, z0), (x1, STREET + 1.0, z1), material, layer)
    if along == "x":
        cabin = b(f"{name}Cabin", (x0 + inset_a, STREET + 1.0, z0 + 0.1), (x1 - inset_a, STREET + 1.6, z1 - 0.1), "glass", layer, "Finish")
    else:
        cabin = b(f"{name}Cabin", (x0 + 0.1, STREET + 1.0, z0 + inset_a), (x1 - 0.1, STREET + 1.6, z1 - inset_a), "glass", layer, "Finish")
    return [body, cabin]


def build():
    vx0, vx1, vz0, vz1 = VAULT
    ix0, ix1, iz0, iz1 = X0 + T, X1 - T, Z0 + T, Z1 - T  # the inner faces of the outer walls

    # Floors: the banking hall is a solid block down to below the vault hall, so the step down
    # at its back edge is a wall of the block; the staircase cuts into it.
    floors = group("Floors", [
        b("HallFloor", (X0, LOW - 0.1, Z0), (X1, 0, STAIR_Z0), "marble"),
        b("HallFloorWest", (X0, LOW - 0.1, STAIR_Z0), (STAIR_X0 - 0.2, 0, STAIR_Z1), "marble"),
        b("HallFloorEast", (STAIR_X1 + 0.2, LOW - 0.1, STAIR_Z0), (X1, 0, STAIR_Z1), "marble"),
        b("VaultHallFloor", (X0, LOW - 0.6, STAIR_Z1), (vx0 - VT, LOW, Z1), "granite"),
        b("VaultFloor", (vx0 - VT, LOW - 0.6, STAIR_Z1), (X1, LOW, vz1 + VT), "concrete"),
        b("CorridorFloor", (vx0 - VT, LOW - 0.6, vz1 + VT), (X1, LOW, Z1), "stone"),
        b("Ceiling", (X0, WALL_H, Z0), (X1, WALL_H + 0.3, Z1), "plaster"),
    ])

    # Outer walls. The front (z = 0) has the entrance at x -3..1 and three windows; the back
    # (z = 44) the rear door at x 14..18 and two windows onto the alley.
    front = windows("Front", "x", X0, -3.0, Z0 + T / 2, 0, [(-14, -8)]) + [
        b("EntranceLintel", (-3, 2.6, Z0), (1, WALL_H, Z0 + T), "stone"),
    ] + windows("FrontEast", "x", 1.0, X1, Z0 + T / 2, 0, [(4, 10), (14, 20)])
    back = windows("Back", "x", X0, 14.0, Z1 - T / 2, LOW, [(-14, -8), (-4, 2)], "brick") + [
        b("RearDoorLintel", (14, LOW + DOOR_H, Z1 - T), (18, WALL_H, Z1), "brick"),
        b("Back", (18, LOW, Z1 - T), (X1, WALL_H, Z1), "brick"),
    ]
    outer = group("OuterWalls", front + back + [
        b("WestWall", (X0, LOW, Z0 + T), (X0 + T, WALL_H, Z1 - T), "stone"),
        b("EastWall", (X1 - T, LOW, Z0 + T), (X1, WALL_H, Z1 - T), "stone"),
    ])

    # The banking hall: tellers' counters with glass screens at z 8 (a gate at x 14..15.2),
    # four pillars, benches, an information desk and a row of cash machines on the west wall.
    hall = group("Hall", [
        b("CounterWest", (7.5, 0, 8.0), (14.0, 1.1, 8.8), "wood", PROPS),
        b("CounterEast", (15.2, 0, 8.0), (21.8, 1.1, 8.8), "wood", PROPS),
        b("ScreenWest", (7.5, 1.1, 8.35), (14.0, 1.9, 8.45), "glass", PROPS, "Finish"),
        b("ScreenEast", (15.2, 1.1, 8.35), (21.8, 1.9, 8.45), "glass", PROPS, "Finish"),
        door("CounterGate", 15.2, 8.4, 1.1, "+z", "wood", height=1.1),
        b("PillarA", (-10.4, 0, 5.6), (-9.6, WALL_H, 6.4), "marble"),
        b("PillarB", (-0.4, 0, 5.6), (0.4, WALL_H, 6.4), "marble"),
        b("PillarC", (-10.4, 0, 10.6), (-9.6, WALL_H, 11.4), "marble"),
        b("PillarD", (-0.4, 0, 10.6), (0.4, WALL_H, 11.4), "marble"),
        b("InfoDesk", (-6.5, 0, 8.0), (-3.5, 1.05, 9.0), "wood", PROPS),
        b("BenchA", (-16.6, 0, 4.0), (-15.8, 0.45, 7.0), "leather", PROPS),
        b("BenchB", (-16.6, 0, 9.0), (-15.8, 0.45, 12.0), "leather", PROPS),
        b("BenchC", (2.5, 0, 3.6), (5.5, 0.45, 4.4), "leather", PROPS),
        b("CashMachines", (ix0, 0, 1.2), (ix0 + 0.7, 1.9, 3.2), "steel", PROPS),
        b("PlanterA", (-2.6, 0, 1.0), (-1.8, 0.9, 1.8), "green", PROPS),
        b("PlanterB", (0.8, 0, 1.0), (1.6, 0.9, 1.8), "green", PROPS),
    ])

    # Staff area behind the counters (x 7.5..29.6, z 8.8..16.9): a partition on its west side
    # with a door, desks and a cash trolley. The manager's office sits in the east front corner.
    staff = group("Staff", [
        *wall("StaffPartition", "z", 8.8, vz0 - VT, 7.4, 0, WALL_H, gaps=[(11.0, 12.4, 2.3)], thick=0.2),
        b("StaffDeskA", (10, 0, 12.5), (12.5, 0.75, 13.5), "wood", PROPS),
        b("StaffDeskB", (17, 0, 12.5), (19.5, 0.75, 13.5), "wood", PROPS),
        b("CashTrolley", (24, 0, 13.5), (25.2, 1.0, 14.3), "steel", PROPS),
        b("FilingCabinets", (ix1 - 0.6, 0, 9.5), (ix1, 1.8, 12.5), "steel", PROPS),
        *wall("OfficeWest", "z", iz0, 8.0, 22.0, 0, WALL_H, gaps=[(5.0, 6.2, 2.3)], thick=0.2),
        b("OfficeNorth", (21.9, 0, 8.0), (ix1, WALL_H, 8.2), "plaster"),
        door("OfficeDoor", 22.2, 6.2, 1.1, "+z"),
        b("ManagerDesk", (25, 0, 3.5), (27.5, 0.78, 4.6), "wood", PROPS),
        b("Safe", (ix1 - 0.8, 0, 6.6), (ix1, 1.2, 7.6), "steel", PROPS),
    ])

    # The grand staircase down to the vault hall, its side walls, and the glass balustrade along
    # the hall's back edge where it overlooks the vault hall.
    steps = [b(f"Step{k}", (STAIR_X0, LOW - 0.1, STAIR_Z0 + STEP * k), (STAIR_X1, -0.25 * (k + 1), STAIR_Z0 + STEP * (k + 1)),
               "marble") for k in range(5)]
    stairs = group("Staircase", steps + [
        b("StairWallWest", (STAIR_X0 - 0.2, LOW, STAIR_Z0), (STAIR_X0, 1.0, STAIR_Z1), "marble"),
        b("StairWallEast", (STAIR_X1, LOW, STAIR_Z0), (STAIR_X1 + 0.2, 1.0, STAIR_Z1), "marble"),
        b("BalustradeWest", (ix0, 0, STAIR_Z1 - 0.1), (STAIR_X0 - 0.2, 1.0, STAIR_Z1), "glass", PROPS, "Finish"),
        b("BalustradeEast", (STAIR_X1 + 0.2, 0, STAIR_Z1 - 0.1), (vx0 - VT, 1.0, STAIR_Z1), "glass", PROPS, "Finish"),
    ])

    # The vault hall (x -17.6..5.2, z 16.9..43.6, floor -1.5): pillars, the deposit counter,
    # benches and display cases; the vault's door opens on its east side.
    vault_hall = group("VaultHall", [
        b("HallPillarA", (-12.4, LOW, 23.6), (-11.6, WALL_H, 24.4), "granite"),
        b("HallPillarB", (-2.4, LOW, 23.6), (-1.6, WALL_H, 24.4), "granite"),
        b("HallPillarC", (-12.4, LOW, 33.6), (-11.6, WALL_H, 34.4), "granite"),
        b("HallPillarD", (-2.4, LOW, 33.6), (-1.6, WALL_H, 34.4), "granite"),
        b("DepositCounter", (-16.8, LOW, 27.0), (-14.8, LOW + 1.1, 31.0), "wood", PROPS),
        b("DisplayCaseA", (-8.0, LOW, 20.0), (-5.0, LOW + 1.0, 21.0), "brass", PROPS),
        b("DisplayCaseB", (-8.0, LOW, 37.5), (-5.0, LOW + 1.0, 38.5), "brass", PROPS),
        b("HallBench", (-0.5, LOW, 29.0), (2.5, LOW + 0.45, 30.0), "leather", PROPS),
        b("HallPlanter", (2.8, LOW, 18.0), (4.4, LOW + 0.9, 19.2), "green", PROPS),
    ])

    # The vault: 0.6 m concrete walls round the box the mission tests, its door (x 5.2..5.8,
    # z 24..27, 3.5 m high) swung open against the hall side of the west wall; deposit boxes
    # along the long walls, gold on pallets and two crate stacks to hide behind.
    vault = group("Vault", [
        *wall("VaultWest", "z", vz0 - VT, vz1 + VT, vx0 - VT / 2, LOW, WALL_H, "concrete",
              gaps=[(DOOR_Z0, DOOR_Z1, LOW + DOOR_H)], thick=VT),
        b("VaultSouth", (vx0, LOW, vz0 - VT), (ix1, WALL_H, vz0), "concrete"),
        b("VaultNorth", (vx0, LOW, vz1), (ix1, WALL_H, vz1 + VT), "concrete"),
        b("VaultEast", (vx1, LOW, vz0), (ix1, WALL_H, vz1), "concrete"),
        b("VaultDoor", (vx0 - VT - 0.45, LOW, DOOR_Z1), (vx0 - VT, LOW + DOOR_H, DOOR_Z1 + 3.0), "steel", PROPS),
        b("DepositBoxesSouth", (9.0, LOW, vz0), (27.0, LOW + 2.4, vz0 + 0.6), "steel", PROPS),
        b("DepositBoxesNorth", (9.0, LOW, vz1 - 0.6), (27.0, LOW + 2.4, vz1), "steel", PROPS),
        *[b(f"GoldPallet{i}", (12 + 5 * (i % 3), LOW, 21 + 9 * (i // 3)), (14 + 5 * (i % 3), LOW + 0.6, 22.5 + 9 * (i // 3)),
            "gold", PROPS) for i in range(6)],
        b("CratesA", (9.0, LOW, 24.5), (10.2, LOW + 1.2, 25.7), "wood", PROPS),
        b("CratesB", (23.0, LOW, 27.5), (24.2, LOW + 1.2, 28.7), "wood", PROPS),
    ])

    # The rear corridor behind the vault (z 35.1..43.6) to the back door; a guard's booth.
    corridor = group("RearCorridor", [
        b("GuardBooth", (25.0, LOW, 38.0), (ix1, LOW + 1.2, 41.0), "wood", PROPS),
        b("Lockers", (8.0, LOW, iz1 - 0.5), (12.0, LOW + 2.0, iz1), "steel", PROPS),
        door("RearDoorLeaf", 18.0, iz1 - 0.03, 1.2, "-z", "steel"),
    ])

    # Outside: three steps (of 0.1125 m) down from the entrance to the front street; the street between the
    # facades with police cars parked across it; behind, the loading alley with a van.
    front_steps = [b(f"FrontStep{k}", (-5, STREET - 0.5, -0.4 * (k + 1)), (3, STREET / 4 * (k + 1), -0.4 * k), "stone")
                   for k in range(3)]
    sz0 = -18.0
    street = group("Street", front_steps + [
        b("Road", (-40, STREET - 0.5, sz0), (44, STREET, -1.2), "asphalt"),
        b("Pavement", (-40, STREET - 0.5, -1.2), (-5, STREET, Z0), "stone"),
        b("PavementEast", (3, STREET - 0.5, -1.2), (44, STREET, Z0), "stone"),
        b("FacadeOpposite", (-40, STREET, sz0 - 0.5), (44, 10, sz0), "brick"),
        b("FacadeWest", (-40.5, STREET, sz0), (-40, 10, Z0), "brick"),
        b("FacadeEast", (44, STREET, sz0), (44.5, 10, Z0), "brick"),
        b("NeighbourWest", (-40, STREET, Z0), (X0, 10, Z0 + 0.4), "brick"),
        b("NeighbourEast", (X1, STREET, Z0), (44, 10, Z0 + 0.4), "brick"),
        *car("PoliceCarA", -14.0, -9.0, 4.5, 2.0, "x", "police"),
        *car("PoliceCarB", 6.0, -9.5, 4.5, 2.0, "x", "police"),
        *car("PoliceCarC", 20.0, -6.0, 4.5, 2.0, "z", "police"),
        b("BarrierWest", (-26, STREET, -12.4), (-20, STREET + 1.0, -12.0), "steel", PROPS),
        b("BarrierEast", (14, STREET, -14.4), (20, STREET + 1.0, -14.0), "steel", PROPS),
    ])
    az0, az1 = Z1, 56.0
    alley = group("Alley", [
        b("AlleyGround", (-40, ALLEY - 0.5, az0), (44, ALLEY, az1), "asphalt"),
        b("AlleyWallNorth", (-40, ALLEY, az1), (44, 8, az1 + 0.5), "brick"),
        b("AlleyWallWest", (-40.5, ALLEY, az0), (-40, 8, az1), "brick"),
        b("AlleyWallEast", (44, ALLEY, az0), (44.5, 8, az1), "brick"),
        b("BackNeighbourWest", (-40, ALLEY, Z1 - 0.4), (X0, 8, Z1), "brick"),
        b("BackNeighbourEast", (X1, ALLEY, Z1 - 0.4), (44, 8, Z1), "brick"),
        b("LoadingDock", (10, ALLEY, az0), (22, ALLEY + 0.3, az0 + 2.0), "concrete"),
        b("VanBody", (4.0, ALLEY, 49.0), (10.5, ALLEY + 2.4, 51.2), "van", PROPS),
        b("Dumpster", (26.0, ALLEY, 52.0), (28.4, ALLEY + 1.3, 53.4), "green", PROPS),
        b("Crates", (-10.0, ALLEY, 50.0), (-8.6, ALLEY + 1.2, 51.4), "wood", PROPS),
    ])

    lights = [
        {"name": "Light", "tag": "Light", "position": [0, 12, 20], "rotation": [55, 30, 0],
         "components": [{"type": "Light", "lightType": "Directional", "color": [1, 0.95, 0.88, 1], "intensity": 1}]},
        group("Lamps", [
            {"name": name, "position": pos,
             "components": [{"type": "Light", "lightType": "Point", "color": [1, 0.92, 0.8, 1], "intensity": 0.8,
                             "range": rng}]}
            for name, pos, rng in [("HallLamp", [-6, 4.6, 7], 20), ("StaffLamp", [18, 4.6, 12], 14),
                                   ("VaultHallLamp", [-6, 4.6, 30], 20), ("VaultLamp", [17.4, 4.6, 26], 16),
                                   ("CorridorLamp", [17, 4.6, 39.5], 12)]
        ]),
    ]

    # Marks the missions and the pilot read by name; spawn points by tag.
    marks = group("Marks", [
        mark("PlayerStart", [-6, 0, 3]),
        mark("VaultMin", [vx0, LOW, vz0]),
        mark("VaultMax", [vx1, LOW, vz1]),
        mark("VaultDoor", [vx0 - VT / 2, LOW, (DOOR_Z0 + DOOR_Z1) / 2]),
        mark("VaultInside", [13.0, LOW, 26.5]),
        mark("Stairs", [(STAIR_X0 + STAIR_X1) / 2, -0.75, r(STAIR_Z0 + 2.5 * STEP)]),
        mark("StaffDoor", [7.4, 0, 11.7]),
        mark("Entrance", [-1, 0, 1.0]),
        mark("RearDoor", [16, ALLEY, Z1]),
    ])
    spawns = group("SpawnPoints", [
        *[mark(f"Cop{i}", [-9 + 6 * i, STREET, -5], tag="CopSpawn") for i in range(4)],
        *[mark(f"Robber{i}", [-14 + 4 * i, LOW, 40], tag="RobberSpawn", rotation=[0, 180, 0]) for i in range(4)],
    ])

    return {"object": group("Level", [*lights, floors, outer, hall, staff, stairs, vault_hall, vault, corridor,
                                      street, alley, marks, spawns])}


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = os.path.join(root, "assets", "templates", "locations", "bank2.json")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        f.write(dump(build()))
    print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
