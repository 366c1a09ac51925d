#!/usr/bin/env python3
"""Writes the team-match screen and the small templates it makes rows and badges from:

    assets/templates/ui/tdm_screen.json       the screen: TDMLevel on its root, the in-match
                                              chat, the main panel (the two sides' lists, the
                                              side buttons, the waiting messages, the reward
                                              button), the start message, the pause, kick and
                                              vote panels and the three result panels
    assets/templates/ui/tdm_kick_row.json     one row of the kick list (a name to press)
    assets/templates/ui/tdm_badge_cop.json    the rank and flag badge beside a SWAT name
    assets/templates/ui/tdm_badge_robber.json the same beside a robber's name

A team scene includes the screen once, as its TDMLevel object, and gives it what belongs to the
scene (the avatar templates, the spawn tags and the security camera):

    {"name": "TDMLevel", "template": "ui/tdm_screen", "components": [{"type": "TDMLevel",
        "spawnTags": ["TDMCopSpawn", "TDMRobberSpawn"], "copsPlayer": "avatars/swat", "robbersPlayer": "avatars/robber",
        "securityCamera": "/SecurityCamera"}]}

Widgets are laid out on the 1280 x 720 canvas from the top-left. Running the script again
writes the same files. Run: python3 tools/levels/tdm_screen.py"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "assets", "templates", "ui")

W, H = 1280, 720
VEIL = [0.03, 0.05, 0.09, 0.72]
PLATE = [0.08, 0.11, 0.17, 0.92]
BUTTON = [0.16, 0.22, 0.34, 0.95]
WHITE = [1, 1, 1, 1]
CHAT_LINES = 11
LIST_TOP, LIST_FONT = 244, 15
KICK_ROW_HEIGHT = 20


def obj(name, components=None, children=None, active=None, tag=None, position=None):
    o = {"name": name}
    if tag is not None:
        o["tag"] = tag
    if active is not None:
        o["active"] = active
    if position is not None:
        o["position"] = position
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def label(rect, text="", size=18, align="left", color=None):
    c = {"type": "Label", "rect": rect, "text": text, "fontSize": size, "alignment": align}
    if color is not None:
        c["color"] = color
    return c


def button(name, rect, caption, method=None, argument=None, target="/", size=20, active=None):
    """A button with its caption on the same object. `target` is the path of the object holding
    the screen's TDMLevel, relative to this button ("../.." two levels up). A button with no
    method is wired by the screen at run time."""
    b = {"type": "Button", "rect": rect, "color": BUTTON}
    if method:
        click = {"target": target, "method": method}
        if argument is not None:
            click["argument"] = argument
        b["onClick"] = click
    return obj(name, [b, label(rect, caption, size, "center")], active=active)


def panel(name, rect, children, color=PLATE, active=False, title=None, title_size=30):
    comps = [{"type": "Panel", "rect": rect, "color": color}]
    if title is not None:
        comps.append(label([rect[0], rect[1] + 12, rect[2], 44], title, title_size, "center"))
    return obj(name, comps, children, active=active)


def up(levels):
    return "/".join([".."] * levels)


# ---- the in-match chat -------------------------------------------------------------------------

def chat():
    # Line 0, the newest, is the lowest; older lines climb above it.
    top, step = 96, 22
    lines = [obj("Line%d" % i, [label([12, top + (CHAT_LINES - 1 - i) * step, 640, step], "", 16)])
             for i in range(CHAT_LINES)]
    t = up(3)  # a chat-input button -> Input -> Chat -> the screen's root
    inp = panel("Input", [10, 350, 660, 176], [
        obj("Field", [{"type": "InputField", "rect": [20, 362, 500, 40], "characterLimit": 100,
                       "color": [0.9, 0.92, 0.96, 1]}]),
        button("Send", [530, 362, 130, 40], "发送", "SendChatMessageToServer", target=t),
        button("Global", [20, 412, 150, 36], "全体", "SetChatType", 1, target=t, size=18),
        button("Team", [180, 412, 150, 36], "队伍", "SetChatType", 2, target=t, size=18),
        button("Fast1", [20, 458, 210, 56], "No message", "SendFastMessageToServer", 1, target=t, size=15),
        button("Fast2", [235, 458, 210, 56], "No message", "SendFastMessageToServer", 2, target=t, size=15),
        button("Fast3", [450, 458, 210, 56], "No message", "SendFastMessageToServer", 3, target=t, size=15),
    ])
    return obj("Chat", [{"type": "Chat", "chatMaxLines": CHAT_LINES,
                         "chatLines": ["./Lines/Line%d" % i for i in range(CHAT_LINES)],
                         "ChatInput": "./Input", "inputField": "./Input/Field"}],
               [obj("Lines", children=lines), inp], tag="Chat")


# ---- the main panel ----------------------------------------------------------------------------

def main_panel():
    t = up(2)
    side_w = 340
    swat_x, robber_x = 230, W - 230 - side_w
    return obj("MainPanel", [{"type": "Panel", "rect": [0, 0, W, H], "color": VEIL}], [
        obj("Title", [label([0, 92, W, 50], "团队死斗", 34, "center")]),
        obj("SelectTeam", [label([0, 146, W, 34], "Please select your team", 22, "center")]),
        obj("CopsHeading", [{"type": "Panel", "rect": [swat_x, 196, side_w, 330], "color": [0.05, 0.1, 0.22, 0.85]},
                            label([swat_x, 200, side_w, 36], "SWAT", 24, "center", [0.55, 0.7, 1, 1])]),
        obj("RobbersHeading", [{"type": "Panel", "rect": [robber_x, 196, side_w, 330], "color": [0.22, 0.06, 0.05, 0.85]},
                               label([robber_x, 200, side_w, 36], "ROBBER", 24, "center", [1, 0.6, 0.5, 1])]),
        # One name a line, 18 pixels apart from the top (the badges step as far).
        obj("CopsList", [label([swat_x + 60, LIST_TOP, side_w - 70, 270], "", LIST_FONT, "upperLeft")]),
        obj("RobbersList", [label([robber_x + 80, LIST_TOP, side_w - 90, 270], "", LIST_FONT, "upperLeft")]),
        button("CopsTeam", [swat_x, 540, side_w, 60], "加入 SWAT", "SelectTeam", 1, target=t, size=24),
        button("RobbersTeam", [robber_x, 540, side_w, 60], "加入劫匪", "SelectTeam", 2, target=t, size=24),
        obj("Info1", [label([0, 614, W, 30], "双方都有玩家后 5 秒比赛开始", 20, "center")]),
        obj("Info2", [label([0, 614, W, 60], "", 20, "center")], active=False),
        button("Reward", [W - 250, H - 70, 230, 50], "观看视频，获得无人机", "ShowRewardVideo", target=t,
               size=17, active=False),
    ], active=False)


# ---- the panels over it ------------------------------------------------------------------------

def pause_panel():
    t = up(2)
    x, w = 490, 300
    return panel("PausePanel", [440, 200, 400, 330], [
        button("Resume", [x, 270, w, 56], "继续游戏"),
        button("VoteKick", [x, 340, w, 56], "投票踢人", "ShowVoteKick", target=t),
        button("Disconnect", [x, 410, w, 56], "断开连接"),
    ], title="游戏暂停")


def kick_panel():
    t = up(2)
    return panel("KickPanel", [390, 130, 500, 470], [
        # Rows hang from here, each 20 lower than the one before.
        obj("List"),
        button("Kick", [420, 530, 210, 50], "发起投票", "ProcceedKick", target=t),
        button("Cancel", [650, 530, 210, 50], "取消", "CancelVoteKick", target=t),
    ], title="选择要踢出的玩家", title_size=26)


def vote_panel():
    t = up(2)
    return panel("VotePanel", [390, 40, 500, 150], [
        obj("Question", [label([400, 56, 480, 40], "", 20, "center")]),
        button("Yes", [440, 112, 180, 50], "是", "SendVote", 1, target=t),
        button("No", [660, 112, 180, 50], "否", "SendVote", 0, target=t),
    ])


def result_panel(name, title, colour, with_best):
    children = [obj("BestName", [label([340, 330, 600, 80], "", 24, "center")])] if with_best else []
    return obj(name, [{"type": "Panel", "rect": [0, 0, W, H], "color": VEIL},
                      {"type": "Picture", "rect": [340, 200, 600, 240], "picture": "hud/panel"},
                      label([340, 240, 600, 70], title, 46, "center", colour)], children, active=False)


def screen():
    level = {
        "type": "TDMLevel",
        "pausePanel": "./PausePanel", "copsWonPanel": "./CopsWonPanel", "robbersWonPanel": "./RobbersWonPanel",
        "timeOutPanel": "./TimeOutPanel", "mainPanel": "./MainPanel", "startMessage": "./StartMessage",
        "copBestName": "./CopsWonPanel/BestName", "robberBestName": "./RobbersWonPanel/BestName",
        "selectTeamText": "./MainPanel/SelectTeam",
        "copsPlayers": "./MainPanel/CopsList", "robbersPlayers": "./MainPanel/RobbersList",
        "resumeButton": "./PausePanel/Resume", "disconnectButton": "./PausePanel/Disconnect",
        "copsTeamButton": "./MainPanel/CopsTeam", "robbersTeamButton": "./MainPanel/RobbersTeam",
        "copsTeamButtonText": "./MainPanel/CopsTeam", "robbersTeamButtonText": "./MainPanel/RobbersTeam",
        "infoMessages": ["./MainPanel/Info1", "./MainPanel/Info2"],
        "mainKickBText": "./PausePanel/VoteKick", "kickPanel": "./KickPanel", "kickButton": "./KickPanel/Kick",
        "cancelButton": "./KickPanel/Cancel", "kickPanelList": "./KickPanel/List", "playerToKick": "ui/tdm_kick_row",
        "votePanel": "./VotePanel", "voteText": "./VotePanel/Question",
        "pauseTex": "hud/pause", "chatTex": "hud/chat",
        "CBadge": "ui/tdm_badge_cop", "RBadge": "ui/tdm_badge_robber",
        "rewardButton": "./MainPanel/Reward",
        "fastMessage1": "./Chat/Input/Fast1", "fastMessage2": "./Chat/Input/Fast2", "fastMessage3": "./Chat/Input/Fast3",
        "globalText": "./Chat/Input/Global", "teamText": "./Chat/Input/Team",
    }
    return obj("TDMLevel", [level], [
        main_panel(),
        obj("StartMessage", [label([0, 150, W, 50], "比赛开始！消灭对方队伍！", 32, "center", [1, 0.76, 0, 1])],
            active=False),
        chat(),
        result_panel("CopsWonPanel", "SWAT 获胜！", [0.55, 0.7, 1, 1], True),
        result_panel("RobbersWonPanel", "劫匪获胜！", [1, 0.55, 0.45, 1], True),
        result_panel("TimeOutPanel", "时间到！", WHITE, False),
        pause_panel(),
        kick_panel(),
        vote_panel(),
    ])


def kick_row():
    rect = [420, 196, 440, KICK_ROW_HEIGHT]
    return obj("PlayerRow", [{"type": "Button", "rect": rect, "color": [0.12, 0.16, 0.24, 0.9]},
                             label(rect, "", 15, "center")])


def badge(team):
    # The flag left of the list's first line and the rank star left of the flag: SetFlag moves
    # the star by team x -20 from where it was made, SetPosition the badge 18 a line down. A
    # player without a flag keeps the star where it was made, next to the name.
    list_x = 230 + 60 if team == 1 else W - 230 - 340 + 80
    flag_x = list_x - 26 - (team - 1) * 20
    flag_rect = [flag_x, LIST_TOP + 3, 21, 13]
    star_rect = [flag_x - 22 + team * 20, LIST_TOP, 19, 19]
    return obj("Badge", [
        {"type": "Picture", "rect": flag_rect, "picture": "flags/01", "color": [1, 1, 1, 0]},
        {"type": "Flags", "flags": ["flags/%02d" % i for i in range(1, 36)]},
        {"type": "Badge", "star": "./Star", "rank": "./Star", "team": team},
    ], [obj("Star", [{"type": "Picture", "rect": star_rect, "picture": "ui/star"},
                     label([star_rect[0], star_rect[1] + 2, star_rect[2], star_rect[3]], "", 10, "center",
                           [0.15, 0.08, 0, 1])])])


def write(name, root):
    path = os.path.join(OUT, name + ".json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"object": root}, f, ensure_ascii=False, indent=1)
        f.write("\n")
    print("wrote", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    write("tdm_screen", screen())
    write("tdm_kick_row", kick_row())
    write("tdm_badge_cop", badge(1))
    write("tdm_badge_robber", badge(2))
