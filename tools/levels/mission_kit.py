"""The common pieces of a single-player mission scene, for the per-location scene scripts.

A mission scene is a list of root objects:
  /Level         the location's geometry (template locations/NAME, shared with the online scenes)
  /Player        the player (template player) at the start mark
  /Canvas        the pause, mission-passed and game-over panels
  /Mission       the location behaviour; /Mission/CopController and /Mission/RobberController
                 carry the two mission controllers (switched off)
  /CopMission    the cop side's bots, cameras, checkpoints and set pieces (inactive)
  /RobberMission the robber side's (inactive)
  /CopsUI, /RobbersUI  each side's user-interface objects (inactive)
  /Siren         the police siren

Usage from a location script:
    import mission_kit as kit
    scene = kit.scene([kit.level("bank"), kit.player((-6, 0, 2)), kit.canvas(build_index=3), ...])
    kit.write("bank.json", scene)
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


def xyz(v):
    return [round(float(c), 4) for c in v]


def obj(name, position=None, rotation=None, scale=None, components=None, children=None, tag=None,
        layer=None, active=None, template=None):
    o = {"name": name}
    if template is not None:
        o["template"] = template
    if tag is not None:
        o["tag"] = tag
    if layer is not None:
        o["layer"] = layer
    if active is not None:
        o["active"] = active
    if position is not None:
        o["position"] = xyz(position)
    if rotation is not None:
        o["rotation"] = xyz(rotation)
    if scale is not None:
        o["scale"] = xyz(scale)
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def level(location):
    return obj("Level", template="locations/" + location)


def player(position, yaw=0):
    return obj("Player", template="player", position=position, rotation=(0, yaw, 0))


def _button(name, caption, rect, method, argument=None):
    click = {"target": "/Canvas", "method": method}
    if argument is not None:
        click["argument"] = argument
    return obj(name, components=[{"type": "Button", "rect": rect, "onClick": click},
                                 {"type": "Label", "rect": rect, "text": caption, "fontSize": 24,
                                  "alignment": "center"}])


def _panel(name, title, buttons):
    return obj(name, active=False, components=[
        {"type": "Panel", "rect": [0, 0, 1280, 720]},
        {"type": "Picture", "rect": [384, 168, 512, 384], "picture": "hud/panel"},
        {"type": "Label", "rect": [384, 170, 512, 50], "text": title, "fontSize": 30, "alignment": "center"}],
        children=buttons)


def canvas(build_index):
    """The overlay's panels, titled and captioned in the game's language. Retry buttons name
    the mission by build position - 1."""
    level_arg = build_index - 1
    return obj("Canvas", components=[{
        "type": "UICanvas", "PauseGoBbj": "./Pause", "MissionPassedGoBbj": "./MissionPassed",
        "GameOverGoBbj": "./GameOver"}], children=[
        _panel("Pause", "游戏暂停", [_button("Resume", "继续游戏", [540, 300, 200, 60], "unPauseGame"),
                                  _button("Menu", "主菜单", [540, 380, 200, 60], "backToMainMenu")]),
        _panel("MissionPassed", "任务完成", [
            _button("Retry", "再玩一次", [540, 280, 200, 60], "RetryMission", level_arg),
            _button("RetryHD", "提高难度", [540, 350, 200, 60], "RetryMissionHD", level_arg),
            _button("Menu", "主菜单", [540, 420, 200, 60], "backToMainMenu")]),
        _panel("GameOver", "任务失败", [_button("Retry", "重新开始", [540, 300, 200, 60], "RetryMission", level_arg),
                                     _button("Menu", "主菜单", [540, 380, 200, 60], "backToMainMenu")]),
    ])


def mission(location_type, cop_type, cop_field, robber_type, robber_field, cop_fields, robber_fields):
    """/Mission: the location behaviour, with each controller on its own object below it,
    switched off until the location picks a side."""
    return obj("Mission", components=[
        {"type": location_type, "copMission": "/CopMission", "robberMission": "/RobberMission",
         "copsUI": "/CopsUI", "robbersUI": "/RobbersUI",
         cop_field: "./CopController", robber_field: "./RobberController"}], children=[
        obj("CopController", components=[dict({"type": cop_type, "enabled": False}, **cop_fields)]),
        obj("RobberController", components=[dict({"type": robber_type, "enabled": False}, **robber_fields)]),
    ])


def side(name, children):
    return obj(name, active=False, children=children)


def ui(name, children=None):
    return obj(name, active=False, children=children or [])


def siren():
    return obj("Siren", components=[
        {"type": "AudioSource", "clip": "effects/siren"},
        {"type": "PoliceSound"}])


def mark(name, position, yaw=0):
    """A checkpoint or other place: an empty object whose position (and facing) matters."""
    return obj(name, position=position, rotation=(0, yaw, 0))


def camera(name, position, euler, active=False):
    """An intro camera view (drawn over the player's camera while shown)."""
    return obj(name, position=position, rotation=euler, active=active,
               components=[{"type": "Camera", "depth": 10}])


def bot(name, side_template, position, yaw=0, active=True, tag=None, **ai_fields):
    """A bot from bots/swat or bots/robber; ai_fields override the AI's scene settings."""
    comps = [dict({"type": "AI"}, **ai_fields)] if ai_fields else None
    return obj(name, template="bots/" + side_template, position=position, rotation=(0, yaw, 0),
               active=None if active else False, tag=tag, components=comps)


def scene(objects):
    return {"objects": objects}


def write(file_name, scene_value):
    path = os.path.join(ROOT, "assets", "scenes", "missions", file_name)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scene_value, f, ensure_ascii=False, indent=1)
        f.write("\n")
    print("wrote", os.path.relpath(path, ROOT))
