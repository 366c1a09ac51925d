#!/usr/bin/env python3
"""Writes the co-operative lobby (assets/scenes/multiplayer/lobby.json, build position 9): the
`Lobby` behaviour and its screen on a 1280 x 720 canvas, laid out from the top-left:

    Mission      the preview picture and title of the shared mission, "<" and ">" to change it
    Side         SWAT or robbers, the chosen one red
    Mode         normal or hardcore, coloured the same way
    Players      the players in the lobby, the ready ones green
    Chat         the lobby chat's eleven lines (left, `Chat`) and its input with a send button
    Ready        "I'm ready" / "I'm not ready"
    Leave        back to the main menu

Every button is a Button over its label, bound to the Lobby method it names (UpdateGameInfo
takes 1 to 6). Run: python3 tools/levels/lobby_scene.py"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCENE = os.path.join(ROOT, "assets", "scenes", "multiplayer", "lobby.json")

LOBBY = "/LobbyScreen"
SCREEN = "/Canvas/Lobby"
MISSION_PICTURES = ["missions/bank", "missions/casino", "missions/city", "missions/museum", "missions/bank2",
                    "missions/bet"]
VEIL = [0.1, 0.12, 0.16, 0.92]
CHAT_LINES = 11


def label(name, rect, text, size=18, align="center", children=None):
    o = {"name": name, "components": [{"type": "Label", "rect": rect, "text": text, "fontSize": size,
                                        "alignment": align}]}
    if children:
        o["children"] = children
    return o


def button(name, rect, text, method, argument=None, size=18):
    """A label with a button over it that calls a Lobby method."""
    click = {"target": LOBBY, "method": method}
    if argument is not None:
        click["argument"] = argument
    o = label(name, rect, text, size)
    o["components"].append({"type": "Button", "rect": rect, "onClick": click})
    return o


def chat():
    """The lobby's chat box: eleven lines in the chat area, the newest (line 0) lowest, and the
    input below it."""
    lines = [label("Line%d" % i, [40, 116 + (CHAT_LINES - 1 - i) * 31, 240, 31], "", 14, "left")
             for i in range(CHAT_LINES)]
    return {"name": "Chat", "components": [{"type": "Chat", "chatMaxLines": CHAT_LINES,
                                            "chatLines": ["./Line%d" % i for i in range(CHAT_LINES)],
                                            "ChatInput": SCREEN + "/ChatInput",
                                            "inputField": SCREEN + "/ChatInput"}],
            "children": lines}


def screen():
    return {"name": "Lobby", "components": [{"type": "Panel", "rect": [0, 0, 1280, 720], "color": VEIL}],
            "children": [
                label("Title", [384, 20, 512, 40], "Lobby", 28),
                {"name": "MissionPreview", "components": [
                    {"type": "Picture", "rect": [384, 110, 512, 256], "picture": MISSION_PICTURES[0]}]},
                label("MissionName", [384, 70, 512, 32], "Bank Robbery", 22),
                button("Previous", [310, 208, 56, 60], "<", "UpdateGameInfo", 1, 24),
                button("Next", [914, 208, 56, 60], ">", "UpdateGameInfo", 2, 24),
                button("Cops", [440, 384, 190, 40], "特警", "UpdateGameInfo", 3),
                button("Robbers", [650, 384, 190, 40], "劫匪", "UpdateGameInfo", 4),
                button("Normal", [440, 432, 190, 40], "普通", "UpdateGameInfo", 5),
                button("Hardcore", [650, 432, 190, 40], "硬核", "UpdateGameInfo", 6),
                label("Players", [240, 486, 800, 30], "", 18),
                # The lobby chat's lines stand at the left, above its input.
                {"name": "ChatArea", "components": [{"type": "Panel", "rect": [30, 110, 260, 360],
                                                     "color": [0, 0, 0, 0.35]}]},
                chat(),
                {"name": "ChatInput", "components": [
                    {"type": "InputField", "rect": [30, 560, 560, 40], "characterLimit": 100}]},
                button("Send", [600, 560, 120, 40], "发送", "SendChatMessageToServer"),
                button("Ready", [900, 540, 300, 70], "I'm ready", "IamReady", size=24),
                button("Leave", [30, 650, 140, 46], "离开", "SendDisconnectRequest"),
            ]}


def lobby():
    return {"name": "LobbyScreen", "components": [{
        "type": "Lobby",
        "playersText": SCREEN + "/Players",
        "missions": MISSION_PICTURES,
        "mpMissionPreview": SCREEN + "/MissionPreview",
        "mpMissionName": SCREEN + "/MissionName",
        "copsTeam": SCREEN + "/Cops",
        "robbersTeam": SCREEN + "/Robbers",
        "normalMode": SCREEN + "/Normal",
        "hardcoreMode": SCREEN + "/Hardcore",
        "chatInput": SCREEN + "/ChatInput",
        "mapArrow": [SCREEN + "/Previous", SCREEN + "/Next"],
        "readyButton": SCREEN + "/Ready",
        "readyButtonText": SCREEN + "/Ready",
    }]}


def main():
    scene = {"objects": [lobby(), {"name": "Canvas", "children": [screen()]}]}
    with open(SCENE, "w", encoding="utf-8") as f:
        json.dump(scene, f, indent=2, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
