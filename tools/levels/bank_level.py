#!/usr/bin/env python3
"""Writes the bank's geometry template, assets/templates/locations/bank.json.

The single-player, co-operative and team bank scenes all start their "Level" root from this
template, so the geometry is written once. Run from anywhere:

    python3 tools/levels/bank_level.py

Pieces are given by their world-space box corners (metres, y up, z toward the street); the
tool turns each into an object at the box centre, scaled to the box, with a BoxCollider and a
ShapeRenderer of the same size. docs/levels.md describes the layout and the marks.
"""
import sys

import level_kit
from level_kit import box, dump, group, r, template_path

# Layers: 0 walls, floors and ceilings; 1 furniture and fittings (a bot's sight or a navigation
# build may leave these out).
STRUCTURE, PROPS = 0, 1

COLOURS = {
    "marble": [0.86, 0.84, 0.80, 1],
    "plaster": [0.92, 0.90, 0.85, 1],
    "concrete": [0.55, 0.55, 0.56, 1],
    "steel": [0.42, 0.45, 0.50, 1],
    "glass": [0.65, 0.80, 0.88, 0.35],
    "wood": [0.45, 0.30, 0.18, 1],
    "carpet": [0.30, 0.22, 0.35, 1],
    "asphalt": [0.20, 0.20, 0.22, 1],
    "stone": [0.62, 0.60, 0.56, 1],
    "brick": [0.55, 0.30, 0.24, 1],
    "gold": [0.95, 0.75, 0.20, 1],
    "leather": [0.15, 0.12, 0.10, 1],
}
level_kit.use_colours(COLOURS)

WALL_H = 5.0      # floor to ceiling
T = 0.4           # wall thickness
VT = 0.6          # vault wall thickness
STREET_Y = -0.6   # the street is three steps below the bank floor

# The vault's inside, which the robbers' mission tests: 5 <= x <= 20, -27.4 < z < -7.4.
VAULT = (5.0, 20.0, -27.4, -7.4)
# The building's outer faces.
X0, X1, Z0, Z1 = -20.2, 24.2, -30.2, 16.2


def mark(name, position, tag=None, rotation=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    o["position"] = position
    if rotation:
        o["rotation"] = rotation
    return o


def wall_x(name, x0, x1, z, material="plaster", gaps=(), thick=T, y0=0.0, y1=WALL_H, face=None):
    """A wall along x at z (centre line, or its inner face at `face` side), with door gaps
    (x0, x1, height) that leave a lintel above."""
    z0, z1 = z - thick / 2, z + thick / 2
    if face == "+":  # z is the face on the +z side
        z0, z1 = z - thick, z
    elif face == "-":
        z0, z1 = z, z + thick
    out, at, k = [], x0, 0
    for g0, g1, gh in sorted(gaps):
        if g0 > at:
            out.append(box(f"{name}{k}", (at, y0, z0), (g0, y1, z1), material)); k += 1
        if gh < y1:
            out.append(box(f"{name}Lintel{k}", (g0, gh, z0), (g1, y1, z1), material)); k += 1
        at = g1
    if at < x1:
        out.append(box(f"{name}{k}", (at, y0, z0), (x1, y1, z1), material))
    return out


def wall_z(name, z0, z1, x, material="plaster", gaps=(), thick=T, face=None):
    x0, x1 = x - thick / 2, x + thick / 2
    if face == "+":
        x0, x1 = x - thick, x
    elif face == "-":
        x0, x1 = x, x + thick
    out, at, k = [], z0, 0
    for g0, g1, gh in sorted(gaps):
        if g0 > at:
            out.append(box(f"{name}{k}", (x0, 0, at), (x1, WALL_H, g0), material)); k += 1
        if gh < WALL_H:
            out.append(box(f"{name}Lintel{k}", (x0, gh, g0), (x1, WALL_H, g1), material)); k += 1
        at = g1
    if at < z1:
        out.append(box(f"{name}{k}", (x0, 0, at), (x1, WALL_H, z1), material))
    return out


def door(name, hinge_x, hinge_z, width, along, material="wood", tag=None, height=2.2, thick=0.06):
    """A door leaf standing open against a wall: from the hinge it runs `width` along the axis
    `along` ("+x", "-x", "+z", "-z")."""
    ax, sign = along[1], 1 if along[0] == "+" else -1
    if ax == "x":
        a, b = sorted((hinge_x, hinge_x + sign * width))
        lo, hi = (a, 0, hinge_z - thick / 2), (b, height, hinge_z + thick / 2)
    else:
        a, b = sorted((hinge_z, hinge_z + sign * width))
        lo, hi = (hinge_x - thick / 2, 0, a), (hinge_x + thick / 2, height, b)
    return box(name, lo, hi, material, layer=PROPS, tag=tag)


def car(name, lo, hi, material="steel", cabin=True):
    """A car on the street: a body 1 m high with a glass cabin on top (a van has none)."""
    (x0, z0), (x1, z1) = lo, hi
    out = [box(name + "Body", (x0, STREET_Y, z0), (x1, STREET_Y + 1.0, z1), material, PROPS)]
    if cabin:
        ix, iz = (x1 - x0) * 0.25 if x1 - x0 > z1 - z0 else 0.1, (z1 - z0) * 0.25 if z1 - z0 > x1 - x0 else 0.1
        out.append(box(name + "Cabin", (x0 + ix, STREET_Y + 1.0, z0 + iz), (x1 - ix, STREET_Y + 1.6, z1 - iz), "glass",
                       PROPS, tag="Finish"))
    return out


def build():
    vx0, vx1, vz0, vz1 = VAULT
    floors = group("Floors", [
        # One slab per room so that each can carry its own finish.
        box("LobbyFloor", (X0, -0.7, -2.0), (X1, 0, Z1), "marble"),
        box("StaffFloor", (X0, -0.7, vz1), (X1, 0, -2.0), "stone"),
        box("OfficesFloor", (X0, -0.7, Z0), (vx0 - VT, 0, vz1), "carpet"),
        box("VaultFloor", (vx0 - VT, -0.7, Z0), (vx1 + VT, 0, vz1), "concrete"),
        box("SecurityFloor", (vx1 + VT, -0.7, Z0), (X1, 0, vz1), "stone"),
        box("Ceiling", (X0, WALL_H, Z0), (X1, WALL_H + 0.3, Z1), "plaster"),
    ])

    # Front wall: two windows and the entrance (4 m wide).
    front = []
    fz0, fz1 = Z1 - T, Z1
    front += [box("FrontWest", (X0, 0, fz0), (-14, WALL_H, fz1), "stone"),
              box("FrontWindowWestSill", (-14, 0, fz0), (-8, 1.0, fz1), "stone"),
              box("FrontWindowWestHead", (-14, 3.0, fz0), (-8, WALL_H, fz1), "stone"),
              box("FrontWindowWest", (-14, 1.0, Z1 - 0.25), (-8, 3.0, Z1 - 0.15), "glass", tag="Finish"),
              box("FrontMidWest", (-8, 0, fz0), (-2, WALL_H, fz1), "stone"),
              box("EntranceLintel", (-2, 2.6, fz0), (2, WALL_H, fz1), "stone"),
              box("FrontMidEast", (2, 0, fz0), (8, WALL_H, fz1), "stone"),
              box("FrontWindowEastSill", (8, 0, fz0), (14, 1.0, fz1), "stone"),
              box("FrontWindowEastHead", (8, 3.0, fz0), (14, WALL_H, fz1), "stone"),
              box("FrontWindowEast", (8, 1.0, Z1 - 0.25), (14, 3.0, Z1 - 0.15), "glass", tag="Finish"),
              box("FrontEast", (14, 0, fz0), (X1, WALL_H, fz1), "stone")]
    outer = group("OuterWalls", front + [
        box("BackWall", (X0, 0, Z0), (X1, WALL_H, Z0 + T), "stone"),
        box("WestWall", (X0, 0, Z0 + T), (X0 + T, WALL_H, fz0), "stone"),
        box("EastWall", (X1 - T, 0, Z0 + T), (X1, WALL_H, fz0), "stone"),
    ])

    # Lobby: teller counters with glass screens across z = -2 (a staff gate at 0..1.5), four
    # pillars, benches and a reception desk by the door.
    lobby = group("Lobby", [
        box("CounterWest", (-16, 0, -2.4), (0, 1.1, -1.6), "wood", PROPS),
        box("CounterEast", (1.5, 0, -2.4), (18, 1.1, -1.6), "wood", PROPS),
        box("ScreenWest", (-16, 1.1, -2.05), (0, 1.9, -1.95), "glass", PROPS, tag="Finish"),
        box("ScreenEast", (1.5, 1.1, -2.05), (18, 1.9, -1.95), "glass", PROPS, tag="Finish"),
        box("PillarNW", (-10.4, 0, 5.6), (-9.6, WALL_H, 6.4), "marble"),
        box("PillarNE", (9.6, 0, 5.6), (10.4, WALL_H, 6.4), "marble"),
        box("PillarSW", (-10.4, 0, 11.6), (-9.6, WALL_H, 12.4), "marble"),
        box("PillarSE", (9.6, 0, 11.6), (10.4, WALL_H, 12.4), "marble"),
        box("BenchWest", (-15, 0, 8.6), (-12, 0.45, 9.4), "leather", PROPS),
        box("BenchEast", (12, 0, 8.6), (15, 0.45, 9.4), "leather", PROPS),
        box("ReceptionDesk", (4, 0, 11), (7, 1.0, 12), "wood", PROPS),
        door("EntranceDoorWest", -1.95, Z1 - T, 1.0, "-z", "glass", tag="Finish"),
        door("EntranceDoorEast", 1.95, Z1 - T, 1.0, "-z", "glass", tag="Finish"),
    ])

    # The wall behind the staff area, z = -7.4: offices (door to their corridor) and the vault
    # (its door, 3 m wide at x 11..14). The security room east of the vault stays open.
    cx0, cx1 = -5.8, -3.2  # the offices' corridor
    back = group("StaffWall", wall_x("OfficesFront", X0 + T, vx0 - VT, vz1, gaps=[(cx0, cx1, 2.4)], face="+"))

    vault = group("Vault", [
        *wall_x("VaultNorth", vx0 - VT, vx1 + VT, vz1, "concrete", gaps=[(11, 14, 2.6)], thick=VT, face="-"),
        box("VaultWest", (vx0 - VT, 0, Z0 + T), (vx0, WALL_H, vz1), "concrete"),
        box("VaultEast", (vx1, 0, Z0 + T), (vx1 + VT, WALL_H, vz1), "concrete"),
        box("VaultSouth", (vx0, 0, Z0 + T), (vx1, WALL_H, vz0), "concrete"),
        # The round door, swung open against the wall on the staff side.
        box("VaultDoor", (10.55, 0, vz1 + VT), (11.0, 2.6, vz1 + VT + 3.0), "steel", PROPS),
        # Deposit boxes along the side walls, gold on pallets in the middle.
        box("DepositBoxesWest", (vx0, 0, -26.5), (vx0 + 0.6, 2.4, -9.0), "steel", PROPS),
        box("DepositBoxesEast", (vx1 - 0.6, 0, -26.5), (vx1, 2.4, -9.0), "steel", PROPS),
        *[box(f"GoldPallet{i}", (8 + 4 * (i % 3), 0, -24 + 6 * (i // 3)), (10 + 4 * (i % 3), 0.6, -22.5 + 6 * (i // 3)),
              "gold", PROPS) for i in range(6)],
    ])

    # Offices: a corridor south from the staff area, two offices either side.
    offices = group("Offices", [
        *wall_z("CorridorWestWall", Z0 + T, vz1, cx0 - T / 2, gaps=[(-26, -24.8, 2.2), (-13, -11.8, 2.2)]),
        *wall_z("CorridorEastWall", Z0 + T, vz1, cx1 + T / 2, gaps=[(-26, -24.8, 2.2), (-13, -11.8, 2.2)]),
        box("OfficesWestDivider", (X0 + T, 0, -18.7), (cx0 - T, WALL_H, -18.3), "plaster"),
        box("OfficesEastDivider", (cx1 + T, 0, -18.7), (vx0 - VT, WALL_H, -18.3), "plaster"),
        # Doors stand open, square to their walls, beside their openings.
        door("CorridorDoor", cx0 + 0.05, vz1 - T, 1.2, "-z"),
        door("OfficeDoorA", cx0 - T, -24.75, 1.0, "-x"),
        door("OfficeDoorB", cx0 - T, -11.75, 1.0, "-x"),
        door("OfficeDoorC", cx1 + T, -24.75, 1.0, "+x"),
        door("OfficeDoorD", cx1 + T, -11.75, 1.0, "+x"),
        box("DeskA", (-15, 0, -25), (-12.5, 0.75, -24), "wood", PROPS),
        box("DeskB", (-15, 0, -12), (-12.5, 0.75, -11), "wood", PROPS),
        box("DeskC", (-0.5, 0, -25), (2, 0.75, -24), "wood", PROPS),
        box("DeskD", (-0.5, 0, -12), (2, 0.75, -11), "wood", PROPS),
        box("CabinetA", (-19.4, 0, -29.2), (-17.4, 1.8, -28.6), "steel", PROPS),
        box("CabinetD", (2.2, 0, -9), (3.8, 1.8, -8.2), "steel", PROPS),
    ])

    # Desks at both ends of the staff area: cover between the counters and the vault wall.
    staff = group("StaffArea", [
        box("StaffDeskWest", (-15, 0, -5.6), (-12.5, 0.75, -4.6), "wood", PROPS),
        box("StaffDeskEast", (16, 0, -5.6), (18.5, 0.75, -4.6), "wood", PROPS),
        box("CashTrolley", (7, 0, -6.6), (8.2, 1.0, -5.8), "steel", PROPS),
    ])

    security = group("SecurityRoom", [
        box("MonitorDesk", (21.2, 0, -27), (23.2, 0.75, -22), "wood", PROPS),
        box("Monitors", (23.0, 0.75, -26.5), (23.4, 1.6, -22.5), "steel", PROPS),
    ])

    # Outside: a landing and three steps down to the street, a ramp beside them, the street
    # and the buildings around it.
    ramp_x0, ramp_x1, lz0, lz1 = 8.0, 13.0, Z1, Z1 + 1.2
    ramp = {
        "name": "Ramp",
        "position": [ramp_x0, STREET_Y, lz0],
        "components": [
            # A wedge falling from the landing's height at its west end to the street at its east end.
            {"type": "MeshCollider", "triangles": [
                [0, 0.6, 0], [0, 0.6, 1.2], [5, 0, 1.2], [0, 0.6, 0], [5, 0, 1.2], [5, 0, 0],
                [0, 0, 1.2], [5, 0, 1.2], [0, 0.6, 1.2],
            ]},
        ],
        "children": [{"name": "Surface", "position": [2.5, 0.3, 0.6], "rotation": [0, 0, r(-6.843)],
                      "scale": [5.04, 0.05, 1.2],
                      "components": [{"type": "ShapeRenderer", "shape": "Cube", "color": COLOURS["stone"],
                                      "material": "stone"}]}],
    }
    steps = [box("Landing", (-8, STREET_Y, lz0), (ramp_x0, 0, lz1), "stone")]
    for i in range(3):
        top = -0.15 * (i + 1)
        steps.append(box(f"Step{i}", (-4, STREET_Y, lz1 + 0.4 * i), (4, top, lz1 + 0.4 * (i + 1)), "stone"))
    sz1 = 40.0
    street = group("Street", [
        *steps,
        ramp,
        box("Road", (-40, STREET_Y - 0.5, Z1), (44, STREET_Y, sz1), "asphalt"),
        box("FacadeOpposite", (-40, STREET_Y, sz1), (44, 10, sz1 + 0.5), "brick"),
        box("FacadeWest", (-40.5, STREET_Y, Z1), (-40, 10, sz1), "brick"),
        box("FacadeEast", (44, STREET_Y, Z1), (44.5, 10, sz1), "brick"),
        box("NeighbourWest", (-40, STREET_Y, Z1 - 0.4), (X0, 10, Z1), "brick"),
        box("NeighbourEast", (X1, STREET_Y, Z1 - 0.4), (44, 10, Z1), "brick"),
        box("PoliceBarrierWest", (-18, STREET_Y, 30), (-12, 0.5, 30.4), "steel", PROPS),
        box("PoliceBarrierEast", (12, STREET_Y, 30), (18, 0.5, 30.4), "steel", PROPS),
        # Cars parked across the street, cover for whoever holds it; the lane at x = 0 and the
        # cops' spawn points at z = 27 stay clear.
        *car("PoliceCarWest", (-16, 22), (-11.5, 24)),
        *car("PoliceCarEast", (11.5, 22.5), (16, 24.5)),
        *car("PoliceCarSide", (24, 26), (26, 30.5)),
        *car("GetawayVan", (-28, 24), (-22, 26.4), "brick", cabin=False),
    ])

    lights = [
        {"name": "Light", "tag": "Light", "position": [0, 10, 0], "rotation": [50, -30, 0],
         "components": [{"type": "Light", "lightType": "Directional", "color": [1, 0.96, 0.9, 1], "intensity": 1}]},
        group("Lamps", [
            {"name": name, "position": pos,
             "components": [{"type": "Light", "lightType": "Point", "color": [1, 0.92, 0.8, 1], "intensity": 0.8,
                             "range": rng}]}
            for name, pos, rng in [("LobbyLamp", [0, 4.6, 7], 18), ("StaffLamp", [0, 4.6, -4.7], 12),
                                   ("VaultLamp", [12.5, 4.6, -17.4], 14), ("CorridorLamp", [-4.5, 4.6, -18], 10),
                                   ("SecurityLamp", [22.2, 4.6, -18], 8)]
        ]),
    ]

    # Marks the mission code and the tests read by name; spawn points by tag.
    marks = group("Marks", [
        mark("PlayerStart", [-6, 0, 2]),
        mark("VaultMin", [vx0, 0, vz0]),
        mark("VaultMax", [vx1, 0, vz1]),
        mark("Stairs", [0, -0.3, lz1 + 0.6]),
        mark("Exit", [0, STREET_Y, 26]),
        mark("VaultInside", [12.5, 0, -15]),
        mark("StaffGate", [0.75, 0, -2]),
        mark("Entrance", [0, 0, 15.2]),
    ])
    spawns = group("SpawnPoints", [
        *[mark(f"Cop{i}", [-9 + 6 * i, STREET_Y, 27], tag="CopSpawn", rotation=[0, 180, 0]) for i in range(4)],
        *[mark(f"Robber{i}", [-6 + 4 * i, 0, -4.7], tag="RobberSpawn") for i in range(4)],
    ])

    return {"object": group("Level", [*lights, floors, outer, lobby, back, vault, offices, staff, security, street,
                                      marks, spawns])}


def main():
    out = template_path("bank")
    with open(out, "w", encoding="utf-8") as f:
        f.write(dump(build()))
    print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
