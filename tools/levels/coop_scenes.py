#!/usr/bin/env python3
"""Writes the six co-operative scenes, assets/scenes/multiplayer/coop_{bank,casino,city,museum,
bank2,bet}.json ("MP Bank Robbery" ... "MP Bet Robbery", build positions 10 to 15).

A co-operative scene is the location's shared geometry with both sides of its online mission,
taken from the location's single-player mission scene (assets/scenes/missions/NAME.json, written
by NAME_mission.py) so that the bots stand where they stand there:

    /Level           the location (template locations/NAME); its CopSpawn and RobberSpawn
                     points (four a side) are where the players come in
    /Mission         the co-operative location behaviour: switches on the side the manager plays
    /CopMission      the cop side (inactive): the intro's camera views, the gunfire's sources,
                     the two officers of the opening (SWATS), the robber bots' places (Robbers,
                     each an MPAISPAWN with the checkpoint its bot walks to) and the marks
    /RobberMission   the robber side (inactive): the same with the crew (Robbers, where the
                     side has one), the SWAT bots' places (SWATS) and the set pieces
    /CopSettings     the cop side's online mission controller and its level set-up (inactive)
    /RobberSettings  the robber side's
    /CopsUI, /RobbersUI  each side's buttons (inactive)
    /Chat            the in-match chat (tag "Chat"): its lines and its input with its send button

Every bot place has a checkpoint: the single-player one where the bot walks somewhere there,
else a mark on the place itself (a hunting bot moves it to the players). The online bots'
template is the level set-up's mpEnemy. tests/game/coop_scenes_test.cpp loads each scene and
checks the places, the spawn points and the ways between them. Run from anywhere, and again
after a single-player mission scene changes:

    python3 tools/levels/coop_scenes.py
"""
import copy
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

AVATARS = {"cop": "avatars/swat", "robber": "avatars/robber"}
# The online bots each side fights (the cops fight robber bots, the robbers SWAT bots).
ENEMIES = {"cop": "bots/mp_robber", "robber": "bots/mp_swat"}
SPAWN_TAGS = {"cop": "CopSpawn", "robber": "RobberSpawn"}
SIDES = {"cop": ("CopMission", "CopSettings", "CopsUI"), "robber": ("RobberMission", "RobberSettings", "RobbersUI")}

# Per scene: the location behaviour, the two controllers' types, and the single-player
# controller fields that the online controller takes over (paths and assets alike).
FRAME_FIELDS = ["secgui1", "secgui2", "objectiveWindows", "infoStyle", "skipStyle", "blood", "ingot",
                "SecurityCamera1", "SecurityCamera2", "shootingSounds"]
SCENES = {
    "bank": {"location": "CoopBank", "cop": "MPBankRobberyCOP", "robber": "MPBankRobberyROBBER",
             "cop_fields": ["stairs"], "robber_fields": ["stairs", "Civilians"]},
    "casino": {"location": "CoopCasino", "cop": "MPCasinoRobberyCOP", "robber": "MPCasinoRobberyROBBER",
               "cop_fields": ["stairs"], "robber_fields": ["stairs", "Civilians"],
               "renamed": {"SecurityCamera": "SecurityCamera1"}},
    "city": {"location": "CoopCity", "cop": "MPCityRobberyCOP", "robber": "MPCityRobberyROBBER",
             "cop_fields": [], "robber_fields": ["checkpoint1", "checkpoint2", "checkpoint3", "Civilians", "jewelry",
                                                 "stealButton", "swatTrucks"], "no_crew": True},
    "museum": {"location": "CoopMuseum", "cop": "MPMuseumRobberyCOP", "robber": "MPMuseumRobberyROBBER",
               "cop_fields": ["checkpoints", "shootingSounds2"], "robber_fields": ["checkpoints"],
               "renamed": {"shootingSounds1": "shootingSounds"}},
    "bank2": {"location": "CoopBank", "cop": "MPBankRobbery2COP", "robber": "MPBankRobbery2ROBBER",
              "cop_fields": ["stairs"], "robber_fields": ["stairs", "Civilians"]},
    "bet": {"location": "CoopBet", "cop": "MPBetRobberyCOP", "robber": "MPBetRobberyROBBER",
            "cop_fields": ["checkpoint1", "firstDoor", "firstDoorBroken", "secondDoor", "safeDoor"],
            "robber_fields": ["checkpoint1", "checkpoint2", "checkpoint3", "checkpoint4", "breakSound", "alarmSound",
                              "firstDoor", "firstDoorBroken", "secondDoor", "safeDoor", "alarm", "swatTrucks"],
            "no_crew": True},
}
# The betting centre's robbers break the glass door and start the unlocking with these buttons
# (world buttons over the door and the safe, shown by the controller when a player is near).
BET_BUTTONS = [("CrackButton", (1.0, -1.99, -3.9), "Break", "CrackGlass"),
               ("HackButton", (-14.2, -1.0, -25.3), "Unlock", "StartUnlocking")]


def load_single_player(key):
    with open(os.path.join(ROOT, "assets", "scenes", "missions", key + ".json"), encoding="utf-8") as f:
        return json.load(f)


def root(scene, name):
    return next(o for o in scene["objects"] if o["name"] == name)


def child(o, name):
    return next((c for c in o.get("children", []) if c["name"] == name), None)


def controller_fields(scene, side):
    mission = root(scene, "Mission")
    name = "CopController" if side == "cop" else "RobberController"
    return child(mission, name)["components"][0]


def place(bot, checkpoint):
    """A bot's place: where the online bot of this index waits, facing as the bot faced, with
    the mark it walks to when sent (written relative to the place, which is turned as its bot
    was)."""
    rotation = bot.get("rotation", [0, 0, 0])
    mark = {"name": "Checkpoint", "position": [0, 0, 0]}
    if checkpoint is not None:
        mark["position"] = local_offset(bot, checkpoint["position"])
        mark["rotation"] = [0, round((checkpoint.get("rotation", [0, 0, 0])[1] - rotation[1]) % 360, 4), 0]
    return {"name": bot["name"], "position": bot["position"], "rotation": rotation,
            "components": [{"type": "MPAISPAWN", "checkpoint": "./Checkpoint"}], "children": [mark]}


def local_offset(bot, world):
    yaw = math.radians(bot.get("rotation", [0, 0, 0])[1])
    dx, dy, dz = (w - p for w, p in zip(world, bot["position"]))
    # Undo the place's turn about y (a positive yaw turns +z toward +x).
    lx = dx * math.cos(yaw) - dz * math.sin(yaw)
    lz = dx * math.sin(yaw) + dz * math.cos(yaw)
    return [round(lx, 4), round(dy, 4), round(lz, 4)]


def places(group, checkpoints):
    by_name = {c["name"]: c for c in (checkpoints or {}).get("children", [])}
    out = []
    for bot in group["children"]:
        ai = next((c for c in bot.get("components", []) if c.get("type") == "AI"), {})
        mark = None
        if "navCheckpoint" in ai:
            mark = by_name.get(ai["navCheckpoint"].rsplit("/", 1)[-1])
        out.append(place(bot, mark))
    return {"name": group["name"], "children": out}


def standing(group):
    """The side's own scripted bots (the officers of the opening, the crew): they stand where
    the single-player scene has them, with nothing to aim at but where they face."""
    out = []
    for bot in group["children"]:
        b = {k: v for k, v in bot.items() if k != "components"}
        b["components"] = [{"type": "AI", "inactive": True}]
        out.append(b)
    return {"name": group["name"], "children": out}


def side_objects(sp, side, bot_group, own_group, no_crew):
    """The side's objects from the single-player side: the hostile group's bots become places,
    the own group stands, the ally goes (the other players are the allies)."""
    name = SIDES[side][0]
    sp_side = copy.deepcopy(root(sp, name))
    checkpoints = child(sp_side, "Checkpoints")
    children = []
    for c in sp_side.get("children", []):
        if c["name"] in ("Ally", "Checkpoints"):
            continue
        if c["name"] == bot_group:
            children.append(places(c, checkpoints))
        elif c["name"] == own_group:
            if not no_crew:
                children.append(standing(c))
        else:
            children.append(c)
    # Marks other than the bots' checkpoints (the museum's escape marks) stay.
    if checkpoints:
        bot_names = {b["name"] for b in child(sp_side, bot_group)["children"]}
        rest = [c for c in checkpoints["children"] if c["name"] not in bot_names]
        if rest:
            children.append({"name": "Marks", "children": rest})
    return {"name": name, "active": False, "children": children}


def remap(value, sp_side_name, marks_moved):
    """Paths into the single-player side's Checkpoints that now live under Marks."""
    if isinstance(value, list):
        return [remap(v, sp_side_name, marks_moved) for v in value]
    if isinstance(value, str) and value.startswith(f"/{sp_side_name}/Checkpoints/") and marks_moved:
        return value.replace("/Checkpoints/", "/Marks/")
    return value


def paths(side_obj, group_name):
    g = child(side_obj, group_name)
    return [f"/{side_obj['name']}/{group_name}/{b['name']}" for b in g["children"]] if g else []


def controller(sp, key, s, side, side_obj):
    sp_fields = controller_fields(sp, side)
    renamed = s.get("renamed", {})
    fields = {"type": s[side]}
    for k, v in sp_fields.items():
        k2 = renamed.get(k, k)
        if k2 in FRAME_FIELDS or k2 in s[side + "_fields"]:
            fields[k2] = remap(v, side_obj["name"], True)
    fields["SWATS"] = paths(side_obj, "SWATS")
    fields["Robbers"] = paths(side_obj, "Robbers")
    return fields


def level_settings(side):
    return {"type": "LevelSettings", "mpPlayer": AVATARS[side], "mpEnemy": ENEMIES[side], "spawnTag": SPAWN_TAGS[side]}


def settings(sp, key, s, side, side_obj, enemy_exists):
    ls = level_settings(side)
    if not enemy_exists:
        ls.pop("mpEnemy")
    return {"name": SIDES[side][1], "active": False,
            "components": [controller(sp, key, s, side, side_obj), ls]}


def chat():
    """The in-match chat: eleven lines, the newest lowest, and the input (shown by the overlay's
    chat button or T, hidden again once a line is sent)."""
    top, step = 96, 22
    lines = [{"name": f"Line{i}", "components": [{"type": "Label", "rect": [12, top + (10 - i) * step, 640, step],
                                                  "text": "", "fontSize": 16}]} for i in range(11)]
    # The send button is part of the input, shown and hidden with it: left on the screen it sat
    # under the crosshair, where a shot's click sent the chat instead. The location hands the
    # click to the side being played.
    field = {"name": "Input", "active": False, "components": [{"type": "Panel", "rect": [10, 350, 660, 60]}],
             "children": [{"name": "Field", "components": [
                 {"type": "InputField", "rect": [20, 360, 500, 40], "characterLimit": 100, "color": [0.9, 0.92, 0.96, 1]}]},
                 button("Send", [530, 360, 130, 40], "发送", "/Mission", "SendChatMessageToServer")]}
    return {"name": "Chat", "tag": "Chat", "components": [
        {"type": "Chat", "chatMaxLines": 11, "chatLines": [f"./Lines/Line{i}" for i in range(11)], "ChatInput": "./Input",
         "inputField": "./Input/Field"}], "children": [{"name": "Lines", "children": lines}, field]}


def button(name, rect, caption, target, method):
    return {"name": name, "components": [
        {"type": "Button", "rect": rect, "onClick": {"target": target, "method": method}},
        {"type": "Label", "rect": rect, "text": caption, "fontSize": 18, "alignment": "center"}]}


def world_button(name, position, caption, target, method):
    return {"name": name, "active": False, "position": list(position), "components": [
        {"type": "WorldCanvas"},
        {"type": "Button", "rect": [-100, -55, 200, 110], "color": [0.85, 0.2, 0.15, 0.85],
         "onClick": {"target": target, "method": method}}],
        "children": [{"name": "Label", "components": [
            {"type": "Label", "rect": [-100, -55, 200, 110], "text": caption, "fontSize": 36, "alignment": "center"}]}]}


def ui(key, side):
    # The chat opens as in a team match, with the overlay's chat button or T: a button of its
    # own here covered the health.
    name = SIDES[side][2]
    children = []
    if key == "bet" and side == "robber":
        children += [world_button(n, p, c, "/RobberSettings", m) for n, p, c, m in BET_BUTTONS]
    return {"name": name, "active": False, "children": children}


def scene(key, s, enemy_exists):
    sp = load_single_player(key)
    cop = side_objects(sp, "cop", "Robbers", "SWATS", False)
    robber = side_objects(sp, "robber", "SWATS", "Robbers", s.get("no_crew", False))
    cop_settings = settings(sp, key, s, "cop", cop, enemy_exists)
    robber_settings = settings(sp, key, s, "robber", robber, enemy_exists)
    if key == "bet":
        robber_settings["components"][0]["crackButton"] = "/RobbersUI/CrackButton"
        robber_settings["components"][0]["hackButton"] = "/RobbersUI/HackButton"
    location = {"type": s["location"], "copMission": "/CopMission", "robberMission": "/RobberMission",
                "copsUI": "/CopsUI", "robbersUI": "/RobbersUI", "copSettings": "/CopSettings",
                "robberSettings": "/RobberSettings"}
    return {"objects": [root(sp, "Level"), {"name": "Mission", "components": [location]}, cop, robber,
                        cop_settings, robber_settings, ui(key, "cop"), ui(key, "robber"), chat()]}


def main():
    enemy_exists = all(os.path.exists(os.path.join(ROOT, "assets", "templates", t + ".json")) for t in ENEMIES.values())
    for key, s in SCENES.items():
        path = os.path.join(ROOT, "assets", "scenes", "multiplayer", f"coop_{key}.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(scene(key, s, enemy_exists), f, ensure_ascii=False, indent=1)
            f.write("\n")
        print("wrote", os.path.relpath(path, ROOT))
    if not enemy_exists:
        print("(no online bot templates yet: the level set-ups name no mpEnemy; run again once they exist)")


if __name__ == "__main__":
    main()
