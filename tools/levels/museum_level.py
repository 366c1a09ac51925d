#!/usr/bin/env python3
"""Writes the museum's geometry template, assets/templates/locations/museum.json.

"Museum Robbery", "MP Museum Robbery" and "TDM Museum" all start their "Level" root from this
template. Run from anywhere:

    python3 tools/levels/museum_level.py

One storey, floor at y = 0 (the height a fallen player is put back at in this mission), the
building west of x = -6 and the way out to the east: the portico, three steps and the street.
Inside, from the entrance westward: the lobby, a short corridor, the sculpture hall, and the
antechamber before the vault at the west end; two long galleries run the building's length
north and south of them and are the only way between the antechamber and the sculpture hall.
docs/levels/museum.md has the plan and the marks.
"""
import sys

from casino_level import (PROPS, STRUCTURE, box, group, lamps, mark, sun, wall_x, wall_z,  # noqa: F401
                          write_template)

CEIL_Y = 6.0
T = 0.4
VT = 0.6
STREET_Y = -0.6

# The vault's inside, which the robbers' mission tests: -90.5 <= x <= -72.5, -9.5 < z < 10.
VAULT = (-90.5, -72.5, -9.5, 10.0)
# Outer faces of the galleries' block: the east facade at x = -6, north and south walls.
X_EAST, Z_NORTH, Z_SOUTH = -6.0, 20.8, -20.8
X_WEST = -72.3   # the galleries' west wall
HALL_Z = 10.0    # the walls between the middle rooms and the galleries run at z = +-10 .. +-10.4
ANTE_X1 = -62.0  # the antechamber's east wall (x -62.4 .. -62), solid
HALL_X1 = -30.0  # the sculpture hall's east wall (x -30.4 .. -30), open onto the corridor
LOBBY_X0 = -25.6  # the corridor's east end, where the lobby begins
CORRIDOR_Z = 2.0  # the corridor runs z -2 .. 2
ENTRANCE_Z = 2.5  # the main doors, z -2.5 .. 2.5


def floors():
    return group("Floors", [
        box("MuseumFloor", (X_WEST, -0.5, Z_SOUTH), (X_EAST, 0, Z_NORTH), "marble"),
        box("VaultFloor", (VAULT[0] - VT, -0.5, VAULT[2] - VT), (X_WEST, 0, VAULT[3] + VT), "concrete"),
        box("Ceiling", (-91.1, CEIL_Y, Z_SOUTH), (X_EAST, CEIL_Y + 0.3, Z_NORTH), "plaster", collide=False),
    ])


def vault():
    vx0, vx1, vz0, vz1 = VAULT
    parts = [
        box("VaultWest", (vx0 - VT, 0, vz0 - VT), (vx0, CEIL_Y, vz1 + VT), "concrete"),
        box("VaultSouth", (vx0, 0, vz0 - VT), (vx1 + VT, CEIL_Y, vz0), "concrete"),
        box("VaultNorth", (vx0, 0, vz1), (vx1 + VT, CEIL_Y, vz1 + VT), "concrete"),
        # The east wall with the vault's opening (z -2 .. 2), its door swung open outside.
        *wall_z("VaultEast", vz0, vz1, vx1, vx1 + VT, 0, CEIL_Y, "concrete", gaps=[(-2.0, 2.0, 3.0)]),
        box("VaultDoor", (vx1 + VT, 0, 2.2), (vx1 + VT + 0.5, 3.0, 6.2), "steel", PROPS),
        # The diamonds in their cases, and the strongroom shelves.
        box("ShelvesNorth", (-89.5, 0, vz1 - 0.8), (-74.5, 2.2, vz1), "steel", PROPS),
        box("ShelvesSouth", (-89.5, 0, vz0), (-74.5, 2.2, vz0 + 0.8), "steel", PROPS),
    ]
    for i, (x, z) in enumerate([(-86, -4), (-86, 4), (-80, -4), (-80, 4)]):
        parts.append(box(f"DiamondPlinth{i}", (x - 0.6, 0, z - 0.6), (x + 0.6, 1.0, z + 0.6), "marble", PROPS))
        parts.append(box(f"DiamondCase{i}", (x - 0.5, 1.0, z - 0.5), (x + 0.5, 1.6, z + 0.5), "glass", PROPS,
                         tag="Finish"))
    return group("Vault", parts)


def middle_rooms():
    """The antechamber, the sculpture hall, the corridor and the lobby, between the galleries."""
    hz = HALL_Z
    parts = [
        # The north and south walls of the middle rooms, with the doors into the galleries:
        # the antechamber's (x -70 .. -66), the sculpture hall's (x -45 .. -41) and the lobby's
        # (x -20 .. -16).
        *wall_x("GalleryWallNorth", X_WEST, X_EAST, hz, hz + T, 0, CEIL_Y, "plaster",
                gaps=[(-70.0, -66.0, 3.2), (-45.0, -41.0, 3.2), (-20.0, -16.0, 3.2)]),
        *wall_x("GalleryWallSouth", X_WEST, X_EAST, -hz - T, -hz, 0, CEIL_Y, "plaster",
                gaps=[(-70.0, -66.0, 3.2), (-45.0, -41.0, 3.2), (-20.0, -16.0, 3.2)]),
        # Between the antechamber and the sculpture hall: solid.
        box("AnteEastWall", (ANTE_X1 - T, 0, -hz), (ANTE_X1, CEIL_Y, hz), "plaster"),
        # The corridor from the sculpture hall to the lobby between two store rooms.
        box("StoreNorth", (HALL_X1 - T, 0, CORRIDOR_Z), (LOBBY_X0, CEIL_Y, hz), "plaster"),
        box("StoreSouth", (HALL_X1 - T, 0, -hz), (LOBBY_X0, CEIL_Y, -CORRIDOR_Z), "plaster"),
        box("CorridorLintel", (HALL_X1 - T, 3.5, -CORRIDOR_Z), (LOBBY_X0, CEIL_Y, CORRIDOR_Z), "plaster"),
    ]
    # The sculpture hall: statues on pedestals and two benches.
    for i, (x, z) in enumerate([(-56, -5), (-56, 5), (-46, 0), (-37, -5), (-37, 5)]):
        parts.append(box(f"Pedestal{i}", (x - 0.8, 0, z - 0.8), (x + 0.8, 1.0, z + 0.8), "marble", PROPS))
        parts.append(box(f"Statue{i}", (x - 0.4, 1.0, z - 0.4), (x + 0.4, 2.6, z + 0.4), "stone", PROPS))
    parts += [
        box("HallBenchNorth", (-52, 0, 7.5), (-48, 0.45, 8.3), "leather", PROPS),
        box("HallBenchSouth", (-52, 0, -8.3), (-48, 0.45, -7.5), "leather", PROPS),
    ]
    # The antechamber: a guard's desk and a rope line.
    parts += [
        box("GuardDesk", (-66.0, 0, -8.5), (-63.5, 0.9, -7.0), "wood", PROPS),
        box("RopeLine", (-70.5, 0, 7.2), (-66.5, 0.9, 7.4), "leather", PROPS),
    ]
    # The lobby: the ticket desk, a cloakroom counter, a map board.
    parts += [
        box("TicketDesk", (-18.0, 0, -7.5), (-12.0, 1.1, -6.5), "wood", PROPS),
        box("Cloakroom", (-18.0, 0, 6.5), (-12.0, 1.1, 7.5), "wood", PROPS),
        box("MapBoard", (-23.0, 0, -0.6), (-22.0, 2.2, 0.6), "wood", PROPS),
    ]
    return group("MiddleRooms", parts)


def galleries():
    parts = [
        box("NorthWall", (X_WEST, 0, Z_NORTH - T), (X_EAST, CEIL_Y, Z_NORTH), "stone"),
        box("SouthWall", (X_WEST, 0, Z_SOUTH), (X_EAST, CEIL_Y, Z_SOUTH + T), "stone"),
        box("GalleriesWestNorth", (X_WEST, 0, HALL_Z), (X_WEST + T, CEIL_Y, Z_NORTH - T), "stone"),
        box("GalleriesWestSouth", (X_WEST, 0, Z_SOUTH + T), (X_WEST + T, CEIL_Y, -HALL_Z), "stone"),
    ]
    # Display cases down the middle of each gallery: plinths with glass tops, every 9 m.
    for side, zc in (("North", 15.4), ("South", -15.4)):
        for i, x in enumerate((-63, -54, -36, -27, -10)):
            parts.append(box(f"Case{side}{i}", (x - 1.5, 0, zc - 0.6), (x + 1.5, 0.9, zc + 0.6), "wood", PROPS))
            parts.append(box(f"CaseGlass{side}{i}", (x - 1.4, 0.9, zc - 0.5), (x + 1.4, 1.7, zc + 0.5), "glass",
                             PROPS, tag="Finish"))
        # A tall screen with paintings halfway along, the gallery's cover.
        parts.append(box(f"Screen{side}", (-46.0, 0, zc - 2.0), (-45.4, 3.0, zc + 2.0), "plaster", PROPS))
        parts.append(box(f"ArmourStand{side}", (-19.0, 0, zc + (3.6 if zc > 0 else -3.6) - 0.5),
                         (-18.0, 2.0, zc + (3.6 if zc > 0 else -3.6) + 0.5), "steel", PROPS))
    return group("Galleries", parts)


def facade_and_street():
    ez = ENTRANCE_Z
    parts = [
        # The east facade: the main doors and a window at each gallery's end.
        *wall_z("Facade", Z_SOUTH, Z_NORTH, X_EAST - T, X_EAST, 0, CEIL_Y, "stone",
                gaps=[(-18.5, -12.5, 3.6, 1.2), (-ez, ez, 4.0), (12.5, 18.5, 3.6, 1.2)]),
        box("FacadeWindowNorth", (X_EAST - 0.25, 1.2, 12.5), (X_EAST - 0.15, 3.6, 18.5), "glass", PROPS,
            tag="Finish"),
        box("FacadeWindowSouth", (X_EAST - 0.25, 1.2, -18.5), (X_EAST - 0.15, 3.6, -12.5), "glass", PROPS,
            tag="Finish"),
        # The doors stand open against the facade, inside.
        box("DoorNorth", (X_EAST - T - 1.3, 0, ez - 0.11), (X_EAST - T, 3.2, ez - 0.05), "glass", PROPS,
            tag="Finish"),
        box("DoorSouth", (X_EAST - T - 1.3, 0, -ez + 0.05), (X_EAST - T, 3.2, -ez + 0.11), "glass", PROPS,
            tag="Finish"),
        # The portico at floor height, its columns, and three steps down to the street.
        # Under the doorway too, so no seam opens between it and the lobby floor.
        box("Portico", (X_EAST - T, STREET_Y - 0.5, -8.0), (-1.0, 0, 8.0), "stone"),
    ]
    for i, z in enumerate((-7.0, -3.6, 3.6, 7.0)):
        parts.append(box(f"Column{i}", (-2.0, 0, z - 0.35), (-1.3, CEIL_Y, z + 0.35), "marble"))
    parts.append(box("PorticoRoof", (X_EAST, CEIL_Y, -8.0), (-1.0, CEIL_Y + 0.5, 8.0), "stone", collide=False))
    for i in range(3):
        x0 = -1.0 + 0.4 * i
        parts.append(box(f"Step{i}", (x0, STREET_Y - 0.5, -6.0), (x0 + 0.4, -0.15 * (i + 1), 6.0), "stone"))
    parts += [
        box("Road", (X_EAST, STREET_Y - 0.5, -28.0), (24.0, STREET_Y, 28.0), "asphalt"),
        box("FacadeOpposite", (24.0, STREET_Y, -28.0), (24.5, 10, 28.0), "brick"),
        box("FacadeNorth", (X_EAST - 14, STREET_Y, 28.0), (24.5, 10, 28.5), "brick"),
        box("FacadeSouth", (X_EAST - 14, STREET_Y, -28.5), (24.5, 10, -28.0), "brick"),
        box("NeighbourNorth", (X_EAST - 14, STREET_Y, Z_NORTH), (X_EAST, 10, 28.0), "brick"),
        box("NeighbourSouth", (X_EAST - 14, STREET_Y, -28.0), (X_EAST, 10, Z_SOUTH), "brick"),
        # The police line and two cars across the road.
        box("PoliceBarrier", (10.0, STREET_Y, -6.0), (10.4, 0.4, 6.0), "steel", PROPS),
        box("PoliceCarNorth", (12.0, STREET_Y, 8.0), (16.5, 0.9, 10.0), "steel", PROPS),
        box("PoliceCarSouth", (12.0, STREET_Y, -10.0), (16.5, 0.9, -8.0), "steel", PROPS),
    ]
    return group("Street", parts)


def build():
    vx0, vx1, vz0, vz1 = VAULT
    lights = [
        sun((55, -60, 0)),
        lamps([("LobbyLamp", (-15, 5, 0), 16, 0.9),
               ("HallLamp", (-46, 5, 0), 20, 1.0),
               ("AnteLamp", (-67, 5, 0), 12, 0.8),
               ("VaultLamp", (-81.5, 5, 0.25), 16, 0.9),
               ("NorthGalleryLampWest", (-58, 5, 15.4), 20, 0.8),
               ("NorthGalleryLampEast", (-22, 5, 15.4), 20, 0.8),
               ("SouthGalleryLampWest", (-58, 5, -15.4), 20, 0.8),
               ("SouthGalleryLampEast", (-22, 5, -15.4), 20, 0.8)]),
    ]
    marks = group("Marks", [
        # Both sides start on the portico, north of the doors, out of sight of the lobby.
        mark("PlayerStart", (-3.5, 0, 5), yaw=270),
        mark("AllyStart", (-3.5, 0, 6.5), yaw=270),
        mark("VaultMin", (vx0, 0, vz0)),
        mark("VaultMax", (vx1, 0, vz1)),
        mark("VaultDoor", (vx1 + 0.3, 0, 0)),
        # Past x = -3 (the portico's outer half) the robbers are out.
        mark("Exit", (-2.5, 0, 0)),
    ])
    spawns = group("SpawnPoints", [
        *[mark(f"Cop{i}", (6, STREET_Y, -6 + 4 * i), tag="CopSpawn", yaw=270) for i in range(4)],
        *[mark(f"Robber{i}", (-67, 0, -6 + 4 * i), tag="RobberSpawn", yaw=90) for i in range(4)],
    ])
    return {"object": group("Level", [*lights, floors(), vault(), middle_rooms(), galleries(),
                                      facade_and_street(), marks, spawns])}


def main():
    write_template("museum", build())
    return 0


if __name__ == "__main__":
    sys.exit(main())
