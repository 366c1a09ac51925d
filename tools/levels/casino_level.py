#!/usr/bin/env python3
"""Writes the casino's geometry template, assets/templates/locations/casino.json.

"Casino Robbery", "MP Casino Robbery" and "TDM Casino" all start their "Level" root from this
template. Run from anywhere:

    python3 tools/levels/casino_level.py

The casino stands on a raised ground floor: the street is at y = 0, four steps (or the ramp
beside them) climb to the entrance landing and the gaming floor at y = 1.0; at the back a
staff stair goes down again to the back of house at y = 0, where the count room, the vault and
the security office open off one corridor. Every floor the player can reach lies below 1.5,
the height a fallen player is put back at in this mission. docs/levels/casino.md has the plan
and the marks.

The small helpers here (box, walls with door gaps, marks, lamps) are shared with the museum's
generator.
"""
import sys

import level_kit
from level_kit import Counter, box, dump, group, r, write_template  # noqa: F401 (the museum imports them from here)

# Layers: 0 walls, floors and the street; 1 furniture and fittings (both in the navigation
# mesh); 2 set pieces that move (not in it).
STRUCTURE, PROPS, SET_PIECES = 0, 1, 2

COLOURS = {
    "marble": [0.86, 0.84, 0.80, 1],
    "plaster": [0.92, 0.90, 0.85, 1],
    "concrete": [0.55, 0.55, 0.56, 1],
    "steel": [0.42, 0.45, 0.50, 1],
    "glass": [0.65, 0.80, 0.88, 0.35],
    "wood": [0.45, 0.30, 0.18, 1],
    "carpet": [0.48, 0.08, 0.12, 1],
    "felt": [0.05, 0.40, 0.18, 1],
    "asphalt": [0.20, 0.20, 0.22, 1],
    "stone": [0.62, 0.60, 0.56, 1],
    "brick": [0.55, 0.30, 0.24, 1],
    "gold": [0.95, 0.75, 0.20, 1],
    "leather": [0.15, 0.12, 0.10, 1],
    "neon": [0.95, 0.25, 0.70, 1],
    "chrome": [0.75, 0.76, 0.80, 1],
    "cash": [0.45, 0.65, 0.40, 1],
    "tile": [0.80, 0.80, 0.76, 1],
}
level_kit.use_colours(COLOURS)


def mark(name, position, tag=None, yaw=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    o["position"] = [r(c) for c in position]
    if yaw:
        o["rotation"] = [0, r(yaw), 0]
    return o


def wall_x(name, x0, x1, z0, z1, y0, y1, material, gaps=()):
    """A wall running along x between z0 and z1, with gaps (gx0, gx1, top) that leave a lintel
    above the gap when the top is below the wall's; a gap (gx0, gx1, top, sill) is a window
    with the wall kept below the sill."""
    out, at, k = [], x0, 0
    for g0, g1, top, *sill in sorted(gaps):
        if g0 > at:
            out.append(box(f"{name}{k}", (at, y0, z0), (g0, y1, z1), material)); k += 1
        if sill:
            out.append(box(f"{name}Sill{k}", (g0, y0, z0), (g1, sill[0], z1), material)); k += 1
        if top < y1:
            out.append(box(f"{name}Lintel{k}", (g0, top, z0), (g1, y1, z1), material)); k += 1
        at = g1
    if at < x1:
        out.append(box(f"{name}{k}", (at, y0, z0), (x1, y1, z1), material))
    return out


def wall_z(name, z0, z1, x0, x1, y0, y1, material, gaps=()):
    """A wall running along z between x0 and x1, with gaps (gz0, gz1, top[, sill]) as wall_x."""
    out, at, k = [], z0, 0
    for g0, g1, top, *sill in sorted(gaps):
        if g0 > at:
            out.append(box(f"{name}{k}", (x0, y0, at), (x1, y1, g0), material)); k += 1
        if sill:
            out.append(box(f"{name}Sill{k}", (x0, y0, g0), (x1, sill[0], g1), material)); k += 1
        if top < y1:
            out.append(box(f"{name}Lintel{k}", (x0, top, g0), (x1, y1, g1), material)); k += 1
        at = g1
    if at < z1:
        out.append(box(f"{name}{k}", (x0, y0, at), (x1, y1, z1), material))
    return out


def ramp(name, origin, triangles, surface_pos, surface_rot, surface_scale, material="stone"):
    """A walkable wedge: a MeshCollider (local triangles) with a thin slab drawn on its slope."""
    return {
        "name": name,
        "position": [r(c) for c in origin],
        "components": [{"type": "MeshCollider", "triangles": [[r(c) for c in t] for t in triangles]}],
        "children": [{"name": "Surface", "position": [r(c) for c in surface_pos],
                      "rotation": [r(c) for c in surface_rot], "scale": [r(c) for c in surface_scale],
                      "components": [{"type": "ShapeRenderer", "shape": "Cube", "color": COLOURS[material],
                                      "material": material}]}],
    }


def sun(rotation=(50, -30, 0)):
    return {"name": "Light", "tag": "Light", "position": [0, 12, 0], "rotation": list(rotation),
            "components": [{"type": "Light", "lightType": "Directional", "color": [1, 0.96, 0.9, 1],
                            "intensity": 1}]}


def lamps(entries, color=(1, 0.92, 0.8, 1)):
    return group("Lamps", [
        {"name": name, "position": [r(c) for c in pos],
         "components": [{"type": "Light", "lightType": "Point", "color": list(color), "intensity": intensity,
                         "range": rng}]}
        for name, pos, rng, intensity in entries])


# ---- the casino --------------------------------------------------------------------------------

FLOOR_Y = 1.0    # the gaming floor, the foyer and the entrance landing
BACK_Y = 0.0     # the back of house and the street
CEIL_Y = 7.0
T = 0.4          # wall thickness
VT = 0.6         # vault wall thickness

# The building's outer faces.
X0, X1, Z0, Z1 = -14.0, 36.0, 30.0, 89.1
# The vault's inside, which the robbers' mission tests: 10.5 <= x <= 31, 73 < z < 88.5.
VAULT = (10.5, 31.0, 73.0, 88.5)
# The wall between the gaming floor and the back of house, and the staff stair's opening in it.
BACK_WALL_Z = 60.0
STAIR_X = (0.0, 8.0)
STEP = 0.4       # tread depth of every stair
CORRIDOR_Z1 = 72.4  # the north side of the back corridor (the vault's front wall starts here)
# The entrance: doors in the front wall, a landing, four steps down to the street.
DOOR_X = (3.0, 9.0)
LANDING_Z0 = 27.6
STEPS_X = (0.0, 12.0)
# The foyer behind the doors; its inner wall hides the doors from the gaming floor, with an
# opening at each end.
FOYER_X = (-4.0, 16.0)
FOYER_Z1 = 36.0


def floors():
    vx0, vx1, vz0, vz1 = VAULT
    return group("Floors", [
        box("GamingFloor", (X0, -0.5, Z0), (X1, FLOOR_Y, BACK_WALL_Z + T), "carpet"),
        box("BackFloor", (X0, -0.5, BACK_WALL_Z + T), (X1, BACK_Y, Z1), "tile"),
        box("VaultFloor", (vx0, BACK_Y, vz0), (vx1, BACK_Y + 0.02, vz1), "concrete"),
        # Drawn only: nothing reaches it, and the navigation mesh stays on the floors.
        box("Ceiling", (X0, CEIL_Y, Z0), (X1, CEIL_Y + 0.3, Z1), "plaster", collide=False),
    ])


def outer_walls():
    fz0, fz1 = Z0, Z0 + T
    return group("OuterWalls", [
        # The front: two wide windows either side of the entrance.
        *wall_x("Front", X0, X1, fz0, fz1, 0, CEIL_Y, "stone",
                gaps=[(DOOR_X[0], DOOR_X[1], FLOOR_Y + 3.0), (-12.0, -6.0, FLOOR_Y + 3.6, FLOOR_Y + 1.2),
                      (20.0, 32.0, FLOOR_Y + 3.6, FLOOR_Y + 1.2)]),
        box("FrontWindowWest", (-12.0, FLOOR_Y + 1.2, fz0 + 0.15), (-6.0, FLOOR_Y + 3.6, fz0 + 0.25), "glass",
            PROPS, tag="Finish"),
        box("FrontWindowEast", (20.0, FLOOR_Y + 1.2, fz0 + 0.15), (32.0, FLOOR_Y + 3.6, fz0 + 0.25), "glass",
            PROPS, tag="Finish"),
        box("WestWall", (X0, 0, fz1), (X0 + T, CEIL_Y, Z1), "stone"),
        box("EastWall", (X1 - T, 0, fz1), (X1, CEIL_Y, Z1), "stone"),
        box("BackWall", (X0 + T, 0, Z1 - VT), (X1 - T, CEIL_Y, Z1), "concrete"),
        # A neon sign over the doors.
        box("Sign", (1.0, FLOOR_Y + 3.4, fz0 - 0.3), (11.0, FLOOR_Y + 4.6, fz0), "neon", PROPS),
    ])


def foyer():
    fx0, fx1 = FOYER_X
    zi = Z0 + T
    return group("Foyer", [
        box("FoyerWestWall", (fx0 - T, FLOOR_Y, zi), (fx0, CEIL_Y, FOYER_Z1 + T), "plaster"),
        box("FoyerEastWall", (fx1, FLOOR_Y, zi), (fx1 + T, CEIL_Y, FOYER_Z1 + T), "plaster"),
        # The inner wall, open at both ends (x -4..-1 and 13..16).
        box("FoyerInnerWall", (-1.0, FLOOR_Y, FOYER_Z1), (13.0, CEIL_Y, FOYER_Z1 + T), "plaster"),
        box("FoyerInnerLintelWest", (fx0, FLOOR_Y + 3.0, FOYER_Z1), (-1.0, CEIL_Y, FOYER_Z1 + T), "plaster"),
        box("FoyerInnerLintelEast", (13.0, FLOOR_Y + 3.0, FOYER_Z1), (fx1, CEIL_Y, FOYER_Z1 + T), "plaster"),
        box("Cloakroom", (11.5, FLOOR_Y, 32.6), (15.2, FLOOR_Y + 1.1, 33.6), "wood", PROPS),
        box("WelcomeBoard", (2.0, FLOOR_Y + 1.0, FOYER_Z1 - 0.1), (10.0, FLOOR_Y + 3.0, FOYER_Z1), "gold", PROPS),
        # The glass doors stand open against the front wall.
        box("DoorWest", (DOOR_X[0] + 0.05, FLOOR_Y, zi), (DOOR_X[0] + 0.11, FLOOR_Y + 2.8, zi + 1.4), "glass",
            PROPS, tag="Finish"),
        box("DoorEast", (DOOR_X[1] - 0.11, FLOOR_Y, zi), (DOOR_X[1] - 0.05, FLOOR_Y + 2.8, zi + 1.4), "glass",
            PROPS, tag="Finish"),
    ])


def gaming_floor():
    y = FLOOR_Y
    pieces = []
    # Slot machine banks along the west side: 1.9 m tall, the best cover in the room.
    for i, (x, z0, z1) in enumerate([(-12.0, 39, 47), (-8.0, 39, 47), (-12.0, 50, 57), (-8.0, 50, 57)]):
        pieces.append(box(f"Slots{i}", (x, y, z0), (x + 1.0, y + 1.9, z1), "chrome", PROPS))
        pieces.append(box(f"SlotsTop{i}", (x + 0.1, y + 1.9, z0), (x + 0.9, y + 2.1, z1), "neon", PROPS))
    # Four pillars up to the ceiling.
    for i, (x, z) in enumerate([(2, 44), (2, 52), (20, 44), (20, 52)]):
        pieces.append(box(f"Pillar{i}", (x - 0.5, y, z - 0.5), (x + 0.5, CEIL_Y, z + 0.5), "marble"))
    # Tables: roulette, blackjack and poker, waist high.
    for i, (x0, z0, x1, z1) in enumerate([(4.5, 47, 7.5, 48.6), (12, 47, 15, 48.6), (4, 53, 7, 54.4),
                                          (12, 53, 15, 54.4), (24, 40, 27, 42), (24, 47, 27, 49)]):
        pieces.append(box(f"Table{i}", (x0, y, z0), (x1, y + 0.9, z1), "felt", PROPS))
    # The bar along the east wall: a counter and the bottle shelves behind it.
    pieces += [
        box("BarCounter", (31.0, y, 38.0), (32.0, y + 1.2, 55.0), "wood", PROPS),
        box("BarShelves", (35.0, y, 38.0), (35.6, y + 2.4, 55.0), "wood", PROPS),
    ]
    # The cashier cage against the back wall: a counter with bars above it, closed at the sides.
    pieces += [
        box("CageCounter", (14.0, y, 56.0), (26.0, y + 1.2, 56.6), "wood", PROPS),
        box("CageBars", (14.0, y + 1.2, 56.2), (26.0, y + 3.2, 56.4), "glass", PROPS, tag="Finish"),
        box("CageWestSide", (14.0, y, 56.6), (14.3, y + 3.2, BACK_WALL_Z), "steel", PROPS),
        box("CageEastSide", (25.7, y, 56.6), (26.0, y + 3.2, BACK_WALL_Z), "steel", PROPS),
    ]
    # A low lounge rail by the foyer's west opening, and sofas.
    pieces += [
        box("SofaWest", (-12.0, y, 33.0), (-8.0, y + 0.8, 34.0), "leather", PROPS),
        box("SofaEast", (20.0, y, 33.0), (24.0, y + 0.8, 34.0), "leather", PROPS),
    ]
    return group("GamingFloor", pieces)


def back_of_house():
    vx0, vx1, vz0, vz1 = VAULT
    sx0, sx1 = STAIR_X
    parts = []
    # The back wall of the gaming floor with the staff stair's opening.
    parts += wall_x("GamingBackWall", X0 + T, X1 - T, BACK_WALL_Z, BACK_WALL_Z + T, 0, CEIL_Y, "plaster",
                    gaps=[(sx0, sx1, FLOOR_Y + 3.0)])
    # Four steps of 0.2 down from the gaming floor to the corridor.
    for i in range(4):
        z = BACK_WALL_Z + T + STEP * i
        parts.append(box(f"StaffStep{i}", (sx0, BACK_Y, z), (sx1, FLOOR_Y - 0.2 * (i + 1), z + STEP), "stone"))
    # The corridor's north side: the count room's door, the vault's opening, the office door.
    parts += wall_x("CorridorNorth", X0 + T, X1 - T, CORRIDOR_Z1, vz0, 0, CEIL_Y, "concrete",
                    gaps=[(2.0, 4.0, 2.4), (18.5, 22.5, 3.0), (32.5, 34.5, 2.4)])
    # The vault: walls 0.6 m of concrete, its round door swung open into the corridor.
    parts += [
        box("VaultWest", (vx0 - VT, 0, vz0), (vx0, CEIL_Y, vz1), "concrete"),
        box("VaultEast", (vx1, 0, vz0), (vx1 + VT, CEIL_Y, vz1), "concrete"),
        box("VaultDoor", (22.5, BACK_Y, 68.4), (23.1, 3.0, CORRIDOR_Z1), "steel", PROPS),
        box("VaultShelvesWest", (vx0, BACK_Y, 76.0), (vx0 + 0.8, 2.4, 87.5), "steel", PROPS),
        box("VaultShelvesEast", (vx1 - 0.8, BACK_Y, 76.0), (vx1, 2.4, 87.5), "steel", PROPS),
        box("VaultShelvesBack", (13.0, BACK_Y, vz1 - 0.8), (28.5, 2.4, vz1), "steel", PROPS),
    ]
    for i in range(6):
        x, z = 13.5 + 5.5 * (i % 3), 78.0 + 5.0 * (i // 3)
        parts.append(box(f"GoldPallet{i}", (x, BACK_Y, z), (x + 2.0, 0.7, z + 1.4), "gold", PROPS))
    # The count room, west of the vault: counting tables and a row of safes.
    parts += [
        box("CountTable0", (-10.0, BACK_Y, 78.0), (-4.0, 0.9, 79.5), "wood", PROPS),
        box("CountTable1", (-10.0, BACK_Y, 83.0), (-4.0, 0.9, 84.5), "wood", PROPS),
        box("CashStack", (-8.0, 0.9, 78.3), (-6.0, 1.3, 79.2), "cash", PROPS),
        box("Safes", (1.0, BACK_Y, 87.5), (8.0, 1.6, 88.5), "steel", PROPS),
        box("CountDesk", (3.0, BACK_Y, 78.0), (7.0, 0.8, 79.0), "wood", PROPS),
    ]
    # The security office, east of the vault.
    parts += [
        box("MonitorDesk", (32.4, BACK_Y, 80.0), (34.4, 0.8, 86.0), "wood", PROPS),
        box("Monitors", (35.0, 0.8, 80.5), (35.5, 1.7, 85.5), "steel", PROPS),
    ]
    # In the corridor: crates and a cash trolley to hide behind.
    parts += [
        box("CratesWest", (-12.5, BACK_Y, 64.0), (-10.5, 1.4, 66.5), "wood", PROPS),
        box("CratesEast", (29.0, BACK_Y, 63.5), (31.5, 1.4, 65.0), "wood", PROPS),
        box("CashTrolley", (12.0, BACK_Y, 66.0), (14.0, 1.1, 67.0), "steel", PROPS),
    ]
    return group("BackOfHouse", parts)


def outside():
    sx0, sx1 = STEPS_X
    # The landing runs on under the doorway, so no seam opens between it and the gaming floor.
    parts = [box("Landing", (sx0, -0.5, LANDING_Z0), (sx1, FLOOR_Y, Z0 + T), "stone")]
    for i in range(4):
        z0 = LANDING_Z0 - STEP * (i + 1)
        parts.append(box(f"Step{i}", (sx0, -0.5, z0), (sx1, FLOOR_Y - 0.2 * (i + 1), z0 + STEP), "stone"))
    # A ramp from the landing's east end down to the street (x 12..20), 2.4 m wide.
    rz = Z0 - LANDING_Z0
    parts.append(ramp("Ramp", (sx1, BACK_Y, LANDING_Z0), [
        [0, FLOOR_Y, 0], [0, FLOOR_Y, rz], [8, 0, rz], [0, FLOOR_Y, 0], [8, 0, rz], [8, 0, 0],
        [0, 0, 0], [0, FLOOR_Y, 0], [8, 0, 0],
    ], (4, FLOOR_Y / 2, rz / 2), (0, 0, -7.125), (8.06, 0.05, rz)))
    parts += [
        box("Road", (-24.0, -0.5, -2.0), (46.0, BACK_Y, Z0), "asphalt"),
        box("FacadeOpposite", (-24.0, 0, -2.5), (46.0, 10, -2.0), "brick"),
        box("FacadeWest", (-24.5, 0, -2.0), (-24.0, 10, Z0 + T), "brick"),
        box("FacadeEast", (46.0, 0, -2.0), (46.5, 10, Z0 + T), "brick"),
        box("NeighbourWest", (-24.0, 0, Z0), (X0, 10, Z0 + T), "brick"),
        box("NeighbourEast", (X1, 0, Z0), (46.0, 10, Z0 + T), "brick"),
        # The police line across the street, and a van to hide behind.
        box("PoliceBarrierWest", (-10.0, BACK_Y, 12.0), (-2.0, 1.0, 12.4), "steel", PROPS),
        box("PoliceBarrierEast", (14.0, BACK_Y, 12.0), (22.0, 1.0, 12.4), "steel", PROPS),
        box("PoliceVan", (28.0, BACK_Y, 8.0), (34.0, 2.4, 10.4), "steel", PROPS),
        box("Planter", (-6.0, BACK_Y, 26.0), (-2.0, 0.8, 28.0), "stone", PROPS),
    ]
    return group("Street", parts)


def build():
    vx0, vx1, vz0, vz1 = VAULT
    light_objects = [
        sun(),
        lamps([("FoyerLamp", (6, FLOOR_Y + 4, 33), 12, 0.8),
               ("ChandelierWest", (-4, CEIL_Y - 0.8, 48), 20, 1.0),
               ("ChandelierEast", (18, CEIL_Y - 0.8, 48), 20, 1.0),
               ("CorridorLamp", (10, 4.5, 66), 18, 0.8),
               ("VaultLamp", (20.75, 4.5, 81), 14, 0.9),
               ("CountRoomLamp", (-3, 4.5, 81), 12, 0.7),
               ("StreetLamp", (6, 6, 18), 25, 0.6)]),
    ]
    # Marks the mission scenes, their tests and the pilot read by name; spawn points by tag.
    marks = group("Marks", [
        mark("PlayerStart", (6, FLOOR_Y, 32.5)),
        mark("AllyStart", (4.5, FLOOR_Y, 32.5)),
        mark("VaultMin", (vx0, BACK_Y, vz0)),
        mark("VaultMax", (vx1, BACK_Y, vz1)),
        mark("VaultDoor", (20.5, BACK_Y, 72.7)),
        # The entrance steps, the way out to the street.
        mark("Stairs", (6, 0.5, LANDING_Z0 - 2 * STEP)),
        # The staff stair from the gaming floor down to the back corridor.
        mark("BackStairs", (4, 0.5, BACK_WALL_Z + T + 2 * STEP)),
        mark("Exit", (6, BACK_Y, 20)),
    ])
    spawns = group("SpawnPoints", [
        *[mark(f"Cop{i}", (-6 + 8 * i, BACK_Y, 18), tag="CopSpawn") for i in range(4)],
        *[mark(f"Robber{i}", (x, BACK_Y, 66), tag="RobberSpawn", yaw=180) for i, x in enumerate((-8, -2, 16, 26))],
    ])
    return {"object": group("Level", [*light_objects, floors(), outer_walls(), foyer(), gaming_floor(),
                                      back_of_house(), outside(), marks, spawns])}


def main():
    write_template("casino", build())
    return 0


if __name__ == "__main__":
    sys.exit(main())
