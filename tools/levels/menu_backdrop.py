#!/usr/bin/env python3
"""Gives the main menu (assets/scenes/main_menu.json) the game's title and, behind its screens,
the bank's lobby seen by a camera that pans slowly across it:

    Backdrop      MenuBackdrop: the bank's location template (its rooms and its lights), put
                  in when the game has a window
    MenuCamera    tag "MainCamera": a camera high in the lobby's corner, turning to and fro
    /Canvas/Main/Title   the title over the main screen's buttons

and lightens the menu screens' veils so that the lobby shows through them. Everything else in
the scene stays as it is; running it again changes nothing. Run: python3 tools/levels/menu_backdrop.py"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCENE = os.path.join(ROOT, "assets", "scenes", "main_menu.json")

TITLE = "KORVANE"
LOCATION = "locations/bank"
# High in the lobby's front corner, looking across it toward the counters and the vault door.
CAMERA_AT = [-18.5, 4.0, 14.8]
PITCH = 12
YAW_FROM, YAW_TO = 100, 150
PAN_SECONDS = 40  # one sweep there and back
VEIL = [1, 1, 1, 0.4]  # times the look's panel colour


def camera():
    def turn(yaw):
        return [PITCH, yaw, 0]
    half = PAN_SECONDS / 2
    return {"name": "MenuCamera", "tag": "MainCamera", "position": CAMERA_AT, "rotation": turn(YAW_FROM),
            "components": [
                {"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.1, "farClipPlane": 200},
                {"type": "Animation", "playAutomatically": True, "defaultClip": "Pan", "clips": [
                    {"name": "Pan", "length": PAN_SECONDS, "wrap": "Loop", "tracks": [
                        {"target": "", "property": "localRotation", "keys": [
                            {"time": 0, "value": turn(YAW_FROM)}, {"time": half, "value": turn(YAW_TO)},
                            {"time": PAN_SECONDS, "value": turn(YAW_FROM)}]}]}]},
            ]}


def title():
    return {"name": "Title", "components": [
        {"type": "Label", "rect": [240, 120, 800, 120], "text": TITLE, "fontSize": 84, "alignment": "center",
         "color": [1, 0.86, 0.45, 1]}]}


def put(children, obj, index=None):
    for i, c in enumerate(children):
        if c.get("name") == obj["name"]:
            children[i] = obj
            return
    if index is None:
        children.append(obj)
    else:
        children.insert(index, obj)


def main():
    with open(SCENE, encoding="utf-8") as f:
        doc = json.load(f)
    objects = doc["objects"]
    # First, so the location's rooms hang from the scene's first object.
    put(objects, {"name": "Backdrop", "components": [{"type": "MenuBackdrop", "location": LOCATION}]}, 0)
    put(objects, camera(), 1)
    canvas = next(o for o in objects if o["name"] == "Canvas")
    for screen in canvas["children"]:
        for component in screen.get("components", []):
            if component["type"] == "Panel":
                component["color"] = VEIL
        if screen["name"] == "Main":
            put(screen.setdefault("children", []), title())
    with open(SCENE, "w", encoding="utf-8") as f:
        f.write(json.dumps(doc, indent=2, ensure_ascii=False) + "\n")
    print("assets/scenes/main_menu.json")


if __name__ == "__main__":
    main()
