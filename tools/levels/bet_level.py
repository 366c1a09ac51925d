#!/usr/bin/env python3
"""Writes the betting centre's geometry template, assets/templates/locations/bet.json.

"Bet Robbery" (scenes/missions/bet.json), "MP Bet Robbery" (scenes/multiplayer/coop_bet.json)
and "TDM Bet" (scenes/multiplayer/tdm_bet.json) all start their "Level" root from it. Run from
anywhere:

    python3 tools/levels/bet_level.py

The betting centre stands on the south side of a street that runs along x. Its floor is 1.39 m
above the street (a landing and four steps in front of the glass door); the floor inside is at
y -2.1 and the street at y -3.49. Pieces are given by their world-space box corners; each
becomes an object at the box centre, scaled to the box, with a BoxCollider and a ShapeRenderer.
The doors are pivots at their hinges (unscaled, local yaw 0 when shut) with the leaf below them,
so that a controller swings them by turning the pivot. docs/levels/bet.md describes the plan
and every mark.

Every place a player can stand has nothing solid between y 0 and 1.9 above it and a floor
below y 0: a player who falls out of the world is put back at y 0 in this mission.
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bank_level import dump  # noqa: E402  (the same JSON layout)

# Layers: 0 walls, floors, ceilings and the street; 1 furniture and fittings (both make the
# navigation mesh); 2 set pieces that move or vanish (the doors, the trucks): not in the mesh.
STRUCTURE, PROPS, MOVING = 0, 1, 2

COLOURS = {
    "tile": [0.78, 0.77, 0.74, 1],
    "carpet": [0.16, 0.30, 0.22, 1],
    "plaster": [0.90, 0.88, 0.82, 1],
    "render": [0.74, 0.70, 0.62, 1],
    "concrete": [0.55, 0.55, 0.56, 1],
    "steel": [0.42, 0.45, 0.50, 1],
    "glass": [0.65, 0.80, 0.88, 0.35],
    "wood": [0.45, 0.30, 0.18, 1],
    "laminate": [0.80, 0.18, 0.14, 1],
    "screen": [0.05, 0.08, 0.12, 1],
    "leather": [0.15, 0.12, 0.10, 1],
    "asphalt": [0.20, 0.20, 0.22, 1],
    "pavement": [0.58, 0.57, 0.54, 1],
    "brick": [0.55, 0.30, 0.24, 1],
    "money": [0.35, 0.55, 0.30, 1],
    "sign": [0.95, 0.75, 0.15, 1],
    "police": [0.12, 0.16, 0.35, 1],
    "paint": [0.92, 0.92, 0.92, 1],
    "lamp": [0.9, 0.2, 0.2, 1],
}

STREET = -3.49    # the street's surface
FLOOR = -2.1      # the floor inside
CEILING = 2.0     # underside of the ceiling: a put-back player (y 0 .. 1.8) stands clear of it
ROOF = 2.3
PARAPET = 2.8
T = 0.3           # wall thickness
INSET = 0.02      # how far the floor slab and the ceiling stop inside the outer walls

# The building's outer faces, and the inner faces of its shell.
BX0, BX1, BZ0, BZ1 = -20.312, 12.3, -27.442, -4.0
IX0, IX1, IZ0, IZ1 = BX0 + T, BX1 - T, BZ0 + T, BZ1 - T    # -20.012, 12.0, -27.142, -4.3
# The safe room's inside, which the robbers' mission tests (bounds included).
SAFE = (-20.012, -15.612, -27.142, -21.657)
# The hall's west wall (x -12.9 .. -12.6) with the inner door and the staff room's doorway.
PX0, PX1 = -12.9, -12.6
INNER_DOOR = (-25.85, -23.45)   # z range of the inner door's opening, centred on z -24.65
SAFE_DOOR = (-26.3, -24.3)      # z range of the safe door's opening in the safe room's east wall
STAFF_DOOR = (-12.0, -10.0)
GLASS_DOOR = (0.0, 2.0)         # x range of the entrance, in the front wall
FIRE_EXIT = (-10.0, -8.5)       # z range of the fire exit, in the east wall
# The loading platform along the building's east side, at the floor's height.
DX0, DX1 = BX1, 15.3
# The street, and the two side streets the police trucks come down (from z 42 to z 5).
SX0, SX1, SZ0, SZ1 = -58.0, 34.0, BZ1, 14.0
SIDE_STREETS = [(-54.0, -45.0), (19.0, 28.0)]   # around x -49.6 and x 23.5
SIDE_END = 46.0
STEP_RISE = round((FLOOR - STREET) / 5, 4)       # 0.278: five rises from the street to the floor


def r(v):
    v = round(v, 4)
    return int(v) if v == int(v) else v


def box(name, lo, hi, material, layer=STRUCTURE, tag=None, collide=True):
    centre = [r((a + b) / 2) for a, b in zip(lo, hi)]
    size = [r(b - a) for a, b in zip(lo, hi)]
    assert all(s > 0 for s in size), (name, lo, hi)
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if layer:
        o["layer"] = layer
    o["position"] = centre
    o["scale"] = size
    comps = []
    if collide:
        comps.append({"type": "BoxCollider"})
    comps.append({"type": "ShapeRenderer", "shape": "Cube", "color": COLOURS[material], "material": material})
    o["components"] = comps
    return o


def local_box(name, lo, hi, material, layer=STRUCTURE, tag=None, collide=True):
    """A box given in its parent's space (the same as `box`, for pieces under a pivot)."""
    return box(name, lo, hi, material, layer, tag, collide)


def group(name, children, position=None, rotation=None, layer=None, tag=None, active=None, components=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if layer:
        o["layer"] = layer
    if active is not None:
        o["active"] = active
    if position is not None:
        o["position"] = [r(c) for c in position]
    if rotation is not None:
        o["rotation"] = [r(c) for c in rotation]
    if components:
        o["components"] = components
    o["children"] = children
    return o


def mark(name, position, tag=None, yaw=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    o["position"] = [r(c) for c in position]
    if yaw is not None:
        o["rotation"] = [0, r(yaw), 0]
    return o


def wall_x(name, x0, x1, z0, z1, gaps=(), y0=FLOOR, y1=CEILING, material="plaster"):
    """A wall along x between z0 and z1, with full-height openings (x0, x1)."""
    out, at, k = [], x0, 0
    for g0, g1 in sorted(gaps):
        if g0 > at:
            out.append(box(f"{name}{k}", (at, y0, z0), (g0, y1, z1), material)); k += 1
        at = g1
    if at < x1:
        out.append(box(f"{name}{k}", (at, y0, z0), (x1, y1, z1), material))
    return out


def wall_z(name, z0, z1, x0, x1, gaps=(), y0=FLOOR, y1=CEILING, material="plaster"):
    """A wall along z between x0 and x1, with full-height openings (z0, z1). Openings run up
    to the ceiling so that nothing hangs over a doorway at head height."""
    out, at, k = [], z0, 0
    for g0, g1 in sorted(gaps):
        if g0 > at:
            out.append(box(f"{name}{k}", (x0, y0, at), (x1, y1, g0), material)); k += 1
        at = g1
    if at < z1:
        out.append(box(f"{name}{k}", (x0, y0, at), (x1, y1, z1), material))
    return out


def hinged_door(name, hinge, leaf_lo, leaf_hi, material, tag=None):
    """A door that swings about its hinge: a pivot at the hinge (layer 2, local yaw 0 when shut)
    carrying the leaf, given in the pivot's space. Its collider keeps a player out until it
    has swung open; the navigation mesh, built from layers 0 and 1 only, runs through it."""
    leaf = local_box("Leaf", leaf_lo, leaf_hi, material, layer=MOVING, tag=tag)
    return group(name, [leaf], position=hinge, layer=MOVING, tag=tag)


def truck(name, position, yaw, active=None):
    """A police truck (a moving set piece, layer 2): its pivot on the road at the middle of its
    wheelbase, its nose toward the pivot's forward (+z). 2.5 m wide, 6.5 m long, 2.9 m high, so
    its roof stays below y 0 on the street."""
    body = [
        local_box("Body", (-1.25, 0.45, -3.25), (1.25, 2.6, 1.6), "police", layer=MOVING),
        local_box("Cab", (-1.2, 0.45, 1.6), (1.2, 2.1, 3.25), "paint", layer=MOVING),
        local_box("Windscreen", (-1.1, 1.3, 3.2), (1.1, 2.0, 3.3), "glass", layer=MOVING, tag="Finish",
                  collide=False),
        local_box("LightBar", (-0.8, 2.6, -0.2), (0.8, 2.85, 0.2), "lamp", layer=MOVING, collide=False),
        local_box("WheelsFront", (-1.3, 0, 1.9), (1.3, 0.7, 2.8), "leather", layer=MOVING, collide=False),
        local_box("WheelsBack", (-1.3, 0, -2.8), (1.3, 0.7, -1.9), "leather", layer=MOVING, collide=False),
    ]
    return group(name, body, position=position, rotation=(0, yaw, 0), layer=MOVING, active=active)


def look_euler(eye, at):
    """Euler angles (pitch, yaw, 0) of a camera at `eye` looking at `at` (a positive pitch
    looks down)."""
    dx, dy, dz = (a - e for a, e in zip(at, eye))
    yaw = math.degrees(math.atan2(dx, dz))
    pitch = math.degrees(math.atan2(-dy, math.hypot(dx, dz)))
    return (r(pitch), r(yaw), 0)


def build():
    sx0, sx1, sz0, sz1 = SAFE

    floors = group("Floors", [
        # The whole building on one slab: its top is the floor everywhere inside. The slab and
        # the ceiling stop a little inside the outer walls, so that their sides never lie in
        # the walls' outer faces (two faces in one plane flicker through each other).
        box("Floor", (BX0 + INSET, STREET - 0.5, BZ0 + INSET), (BX1 - INSET, FLOOR, BZ1 - INSET), "tile"),
        box("HallCarpet", (-10.5, FLOOR, -20.5), (10.5, FLOOR + 0.01, -6.0), "carpet", PROPS, collide=False),
        box("Ceiling", (BX0 + INSET, CEILING, BZ0 + INSET), (BX1 - INSET, ROOF, BZ1 - INSET), "plaster"),
    ])

    gx0, gx1 = GLASS_DOOR
    wz0, wz1 = BZ1 - T, BZ1
    glass_z0, glass_z1 = BZ1 - 0.2, BZ1 - 0.1
    low, high = -1.2, 1.0   # the shop windows' sill and head
    shell = group("Shell", [
        # The front: shop windows either side of the glass door, one pier between each.
        box("FrontWest", (BX0, STREET, wz0), (-11, PARAPET, wz1), "render"),
        box("WindowWestSill", (-11, STREET, wz0), (-1, low, wz1), "render"),
        box("WindowWestHead", (-11, high, wz0), (-1, PARAPET, wz1), "render"),
        box("WindowWest", (-11, low, glass_z0), (-1, high, glass_z1), "glass", tag="Finish"),
        box("PierWest", (-1, STREET, wz0), (gx0, PARAPET, wz1), "render"),
        box("DoorStep", (gx0, STREET, wz0), (gx1, FLOOR, wz1), "render"),
        box("DoorHead", (gx0, CEILING, wz0), (gx1, PARAPET, wz1), "render"),
        box("PierEast", (gx1, STREET, wz0), (3, PARAPET, wz1), "render"),
        box("WindowEastSill", (3, STREET, wz0), (11, low, wz1), "render"),
        box("WindowEastHead", (3, high, wz0), (11, PARAPET, wz1), "render"),
        box("WindowEast", (3, low, glass_z0), (11, high, glass_z1), "glass", tag="Finish"),
        box("FrontEast", (11, STREET, wz0), (BX1, PARAPET, wz1), "render"),
        # The sign over the shop front, flat on the wall above the ceiling's height.
        box("Sign", (-8, CEILING + 0.05, BZ1), (8, PARAPET - 0.05, BZ1 + 0.15), "sign", PROPS, collide=False),
        box("BackWall", (BX0, STREET, BZ0), (BX1, PARAPET, IZ0), "render"),
        box("WestWall", (BX0, STREET, IZ0), (IX0, PARAPET, wz0), "render"),
        *wall_z("EastWall", IZ0, wz0, IX1, BX1, gaps=[FIRE_EXIT], y0=STREET, y1=PARAPET, material="render"),
        box("FireExitStep", (IX1, STREET, FIRE_EXIT[0]), (BX1, FLOOR, FIRE_EXIT[1]), "render"),
        box("FireExitHead", (IX1, CEILING, FIRE_EXIT[0]), (BX1, PARAPET, FIRE_EXIT[1]), "render"),
    ])

    # West of the hall: the staff room (north) and, behind the inner door, a short corridor to
    # the safe room (south).
    inner = group("Rooms", [
        *wall_z("HallWestWall", IZ0, IZ1, PX0, PX1, gaps=[INNER_DOOR, STAFF_DOOR]),
        *wall_x("SafeNorthWall", IX0, PX0, sz1, sz1 + T),
        *wall_z("SafeEastWall", IZ0, sz1, sx1, sx1 + T, gaps=[SAFE_DOOR], material="concrete"),
        # The safe room: shelves of cash along its back and west walls.
        box("ShelvesBack", (sx0 + 0.9, FLOOR, sz0), (sx1 - 0.3, FLOOR + 1.8, sz0 + 0.5), "steel", PROPS),
        box("ShelvesWest", (sx0, FLOOR, sz0), (sx0 + 0.5, FLOOR + 1.8, sz1 - 0.6), "steel", PROPS),
        box("CashPallet", (-19.4, FLOOR, -26.5), (-18.3, FLOOR + 0.7, -25.4), "money", PROPS),
        # A rack of cash boxes out from the north wall: it screens the room's north-west corner
        # from the door, so a partner called in from the corridor comes right inside.
        box("CashRack", (-17.9, FLOOR, -24.0), (-17.5, FLOOR + 2.0, sz1), "steel", PROPS),
        # The staff room: a desk, lockers and a sofa.
        box("StaffDesk", (-18.5, FLOOR, -16.5), (-15.5, FLOOR + 0.75, -15.5), "wood", PROPS),
        box("Lockers", (IX0, FLOOR, -9.5), (IX0 + 0.6, FLOOR + 2.0, -5.5), "steel", PROPS),
        box("Sofa", (-18.0, FLOOR, -20.9), (-14.0, FLOOR + 0.5, -20.1), "leather", PROPS),
    ])

    # The hall: the betting counter across the back with its glass screen (a gap at its east end
    # for the staff), the screens of the races above it, two pillars, tables and chairs, and the
    # betting terminals along the east wall.
    cz0, cz1 = -22.5, -21.7
    chairs = []
    for i, (tx, tz) in enumerate([(-7.0, -16.0), (-1.5, -17.0), (4.0, -16.0), (-4.5, -9.5), (5.5, -9.0)]):
        chairs.append(box(f"Table{i}", (tx - 0.6, FLOOR, tz - 0.6), (tx + 0.6, FLOOR + 0.75, tz + 0.6), "wood", PROPS))
        chairs.append(box(f"Chair{i}a", (tx - 1.35, FLOOR, tz - 0.25), (tx - 0.85, FLOOR + 0.45, tz + 0.25),
                          "leather", PROPS))
        chairs.append(box(f"Chair{i}b", (tx + 0.85, FLOOR, tz - 0.25), (tx + 1.35, FLOOR + 0.45, tz + 0.25),
                          "leather", PROPS))
    hall = group("Hall", [
        box("Counter", (-10.5, FLOOR, cz0), (8.5, FLOOR + 1.1, cz1), "laminate", PROPS),
        box("CounterScreen", (-10.5, FLOOR + 1.1, -22.15), (8.5, FLOOR + 1.9, -22.05), "glass", PROPS, tag="Finish"),
        box("CounterEnd", (-12.6, FLOOR, cz0), (-10.5, FLOOR + 1.1, cz1), "laminate", PROPS),
        box("CounterEndScreen", (-12.6, FLOOR + 1.1, -22.15), (-10.5, FLOOR + 1.9, -22.05), "glass", PROPS,
            tag="Finish"),
        box("BackOffice", (-11.5, FLOOR, IZ0), (-6.0, FLOOR + 1.4, -26.3), "wood", PROPS),
        box("Safe", (4.5, FLOOR, IZ0), (6.5, FLOOR + 1.2, -26.2), "steel", PROPS),
        *[box(f"RaceScreen{i}", (x - 1.4, 0.0, IZ0), (x + 1.4, 1.6, IZ0 + 0.08), "screen", PROPS, collide=False)
          for i, x in enumerate([-8.0, -3.0, 2.0, 7.0])],
        *[box(f"WallScreen{i}", (IX1 - 0.08, -0.2, z - 1.0), (IX1, 1.0, z + 1.0), "screen", PROPS, collide=False)
          for i, z in enumerate([-24.0, -18.0, -14.0])],
        box("PillarWest", (-4.3, FLOOR, -13.3), (-3.7, CEILING, -12.7), "plaster"),
        box("PillarEast", (3.7, FLOOR, -13.3), (4.3, CEILING, -12.7), "plaster"),
        *chairs,
        *[box(f"Terminal{i}", (IX1 - 0.7, FLOOR, z - 0.35), (IX1 - 0.1, FLOOR + 1.5, z + 0.35), "steel", PROPS)
          for i, z in enumerate([-22.0, -19.0, -16.0, -13.0])],
        box("Bench", (-10.0, FLOOR, -5.6), (-6.0, FLOOR + 0.45, -4.9), "leather", PROPS),
        box("Planter", (6.5, FLOOR, -5.5), (7.5, FLOOR + 0.9, -4.6), "wood", PROPS),
    ])

    # The doors. The glass door is intact until the robbers break it (its collider shuts the
    # entrance; the broken one has none). The inner door and the safe door swing open about
    # their hinges by their pivot's local yaw: inner door to 66, safe door to 80.
    dz = BZ1 - 0.15
    door_h = CEILING - FLOOR
    iz0, iz1 = INNER_DOOR
    fz0, fz1 = SAFE_DOOR
    doors = group("Doors", [
        group("FirstDoor", [
            local_box("Glass", (-1.0, 0, -0.05), (1.0, door_h, 0.05), "glass", layer=MOVING, tag="Finish"),
            local_box("Handle", (-0.15, 1.0, -0.12), (0.15, 1.1, 0.12), "steel", layer=MOVING, collide=False),
        ], position=((gx0 + gx1) / 2, FLOOR, dz), layer=MOVING, tag="Finish"),
        group("FirstDoorBroken", [
            local_box("ShardsLow", (-1.0, 0, -0.04), (1.0, 0.25, 0.04), "glass", layer=MOVING, tag="Finish",
                      collide=False),
            local_box("ShardsHigh", (-1.0, door_h - 0.3, -0.04), (1.0, door_h, 0.04), "glass", layer=MOVING,
                      tag="Finish", collide=False),
            local_box("ShardsFloor", (-0.9, 0, 0.1), (0.9, 0.02, 1.1), "glass", layer=MOVING, tag="Finish",
                      collide=False),
        ], position=((gx0 + gx1) / 2, FLOOR, dz), layer=MOVING, tag="Finish", active=False, components=[
            {"type": "AudioSource", "playOnAwake": False, "spatialBlend": 1},
            {"type": "ParticleSystem", "playOnAwake": False, "looping": False, "duration": 0.5, "burstCount": 40,
             "emissionRate": 0, "startLifetime": 1.2, "startSpeed": 3, "startSize": 0.08,
             "startColor": [0.75, 0.88, 0.95, 0.8], "maxParticles": 60, "coneAngle": 60},
        ]),
        # Both leaves run from the floor to the ceiling, like the openings they shut: no edge of
        # a door is ever at the height a fallen player is put back at.
        # Hinged at the north end of its opening, the leaf running south; it swings west into
        # the corridor, against its north end, which nothing uses. The opening is wide enough
        # for a player and the partner to pass each other beside the open leaf.
        hinged_door("SecondDoor", (-12.75, FLOOR, iz1),
                    (-0.05, 0, -(iz1 - iz0)), (0.05, door_h, 0), "wood"),
        # Hinged at the south end of its opening; a steel leaf that swings east, against the
        # corridor's south end, leaving the safe room itself clear.
        hinged_door("SafeDoor", (sx1 + T / 2, FLOOR, fz0),
                    (-0.12, 0, 0), (0.12, door_h, fz1 - fz0), "steel"),
    ])

    # Outside: the landing and steps to the street, the loading platform and its steps, the
    # street with its two side streets, and the fronts of the buildings around.
    ld0, ld1 = gx0 - 1.0, gx1 + 1.0
    steps = [box("Landing", (ld0, STREET, BZ1), (ld1, FLOOR, BZ1 + 1.2), "pavement")]
    for i in range(4):
        top = FLOOR - STEP_RISE * (i + 1)
        steps.append(box(f"Step{i}", (ld0, STREET, BZ1 + 1.2 + 0.4 * i), (ld1, top, BZ1 + 1.2 + 0.4 * (i + 1)),
                         "pavement"))
    dock = [box("Platform", (DX0, STREET, IZ0), (DX1, FLOOR, BZ1), "concrete"),
            box("PlatformEnd", (DX0, STREET, BZ0), (DX1, PARAPET, IZ0), "brick")]
    for i in range(4):
        top = FLOOR - STEP_RISE * (i + 1)
        dock.append(box(f"PlatformStep{i}", (DX0, STREET, BZ1 + 0.4 * i), (DX1, top, BZ1 + 0.4 * (i + 1)),
                        "concrete"))
    (w0, w1), (e0, e1) = SIDE_STREETS
    fh = 9.0   # the height of the buildings' fronts
    street = group("Street", [
        *steps,
        *dock,
        box("Road", (SX0, STREET - 0.5, SZ0), (SX1, STREET, SZ1), "asphalt"),
        box("SideRoadWest", (w0, STREET - 0.5, SZ1), (w1, STREET, SIDE_END), "asphalt"),
        box("SideRoadEast", (e0, STREET - 0.5, SZ1), (e1, STREET, SIDE_END), "asphalt"),
        # The south side: the neighbours' fronts, flush with the betting centre's.
        box("NeighbourWest", (SX0, STREET, BZ1 - 0.5), (BX0, fh, BZ1), "brick"),
        box("NeighbourEast", (DX1, STREET, BZ1 - 0.5), (SX1, fh, BZ1), "brick"),
        box("NeighbourEastSide", (DX1, STREET, BZ0), (DX1 + 0.5, fh, BZ1 - 0.5), "brick"),
        # The north side, broken by the side streets.
        box("OppositeWest", (SX0, STREET, SZ1), (w0, fh, SZ1 + 0.5), "brick"),
        box("OppositeMiddle", (w1, STREET, SZ1), (e0, fh, SZ1 + 0.5), "brick"),
        box("OppositeEast", (e1, STREET, SZ1), (SX1, fh, SZ1 + 0.5), "brick"),
        box("SideWestWall0", (w0 - 0.5, STREET, SZ1), (w0, fh, SIDE_END), "brick"),
        box("SideWestWall1", (w1, STREET, SZ1 + 0.5), (w1 + 0.5, fh, SIDE_END), "brick"),
        box("SideEastWall0", (e0 - 0.5, STREET, SZ1 + 0.5), (e0, fh, SIDE_END), "brick"),
        box("SideEastWall1", (e1, STREET, SZ1), (e1 + 0.5, fh, SIDE_END), "brick"),
        box("SideWestEnd", (w0 - 0.5, STREET, SIDE_END), (w1 + 0.5, fh, SIDE_END + 0.5), "brick"),
        box("SideEastEnd", (e0 - 0.5, STREET, SIDE_END), (e1 + 0.5, fh, SIDE_END + 0.5), "brick"),
        box("StreetEndWest", (SX0 - 0.5, STREET, SZ0), (SX0, fh, SZ1 + 0.5), "brick"),
        box("StreetEndEast", (SX1, STREET, SZ0), (SX1 + 0.5, fh, SZ1 + 0.5), "brick"),
        # Street furniture to take cover behind.
        box("BinWest", (-14.0, STREET, -3.2), (-13.0, STREET + 1.1, -2.4), "steel", PROPS),
        box("PlanterStreet", (6.0, STREET, -3.6), (9.0, STREET + 0.8, -2.6), "concrete", PROPS),
        box("Kiosk", (-26.0, STREET, 10.0), (-22.0, STREET + 2.4, 13.5), "paint", PROPS),
        box("Bollards", (16.5, STREET, 1.0), (18.0, STREET + 0.9, 1.6), "steel", PROPS),
    ])

    lights = [
        {"name": "Light", "tag": "Light", "position": [0, 20, 0], "rotation": [50, -30, 0],
         "components": [{"type": "Light", "lightType": "Directional", "color": [1, 0.96, 0.9, 1], "intensity": 1}]},
        group("Lamps", [
            {"name": name, "position": pos,
             "components": [{"type": "Light", "lightType": "Point", "color": [1, 0.92, 0.8, 1], "intensity": 0.8,
                             "range": rng}]}
            for name, pos, rng in [("HallLampWest", [-6, 1.6, -15], 14), ("HallLampEast", [6, 1.6, -15], 14),
                                   ("StaffLamp", [-16.5, 1.6, -13], 10), ("SafeLamp", [-17.8, 1.6, -24.4], 6),
                                   ("CorridorLamp", [-14.1, 1.6, -24.4], 4)]
        ]),
    ]

    # The alarm bell on the front wall over the door; the robbers set it off with the glass.
    alarm = {"name": "Alarm", "position": [r((gx0 + gx1) / 2), 1.6, r(BZ1 + 0.2)], "components": [
        {"type": "AudioSource", "playOnAwake": False, "spatialBlend": 0.5},
        {"type": "ShapeRenderer", "shape": "Cylinder", "color": COLOURS["lamp"], "material": "lamp"}],
        "scale": [0.35, 0.1, 0.35], "rotation": [90, 0, 0]}

    # Marks the mission code and tests read by name; spawn points by tag.
    marks = group("Marks", [
        mark("PlayerStart", [10.0, STREET, 1.5], yaw=243),
        mark("SafeMin", [sx0, FLOOR, sz0]),
        mark("SafeMax", [sx1, FLOOR, sz1]),
        mark("SafeCracking", [-14.70338, -2.098885, -25.36485], yaw=-85.83601),
        mark("InnerDoor", [-12.70938, -1.70261, -24.64622]),
        mark("GlassDoor", [(gx0 + gx1) / 2, FLOOR, BZ1 + 0.9]),
        mark("CounterGap", [10.0, FLOOR, -22.1]),
        mark("SafeDoor", [-14.2, FLOOR, -25.3]),
        mark("SafeLoot", [-18.9, FLOOR, -22.6]),
        mark("Defence", [7.0, FLOOR, -24.5], yaw=0),
        mark("FireExit", [12.15, FLOOR, (FIRE_EXIT[0] + FIRE_EXIT[1]) / 2]),
        mark("Checkpoint1", [-1.0, FLOOR, -11.5]),
        mark("HallWest", [-7.0, FLOOR, -13.0]),
        mark("Checkpoint2", [-2.0, FLOOR, -14.0]),
        mark("Checkpoint3", [13.0, FLOOR, -6.0]),
        mark("Checkpoint4", [26.0, STREET, 9.0]),
        mark("Truck0Start", [-49.6, STREET, 42.0], yaw=180),
        mark("Truck1Start", [23.5, STREET, 42.0], yaw=180),
    ])
    spawns = group("SpawnPoints", [
        *[mark(f"Cop{i}", [-5 + 4.5 * i, STREET, 8.0], tag="CopSpawn", yaw=180) for i in range(4)],
        *[mark(f"Robber{i}", [-8 + 5 * i, FLOOR, -19.0], tag="RobberSpawn") for i in range(4)],
    ])

    return {"object": group("Level", [*lights, floors, shell, inner, hall, doors, street, alarm, marks, spawns])}


def count_boxes(o):
    n = 1 if any(c["type"] == "ShapeRenderer" for c in o.get("components", [])) else 0
    return n + sum(count_boxes(c) for c in o.get("children", []))


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = os.path.join(root, "assets", "templates", "locations", "bet.json")
    doc = build()
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        f.write(dump(doc))
    print(out, count_boxes(doc["object"]), "boxes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
