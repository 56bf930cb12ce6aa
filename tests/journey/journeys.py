#!/usr/bin/env python3
"""Journeys: the real program driven as a user drives it, under a virtual X server with a window
manager (openbox) and, where the journey wants one, a tray host (trayer), against the demo's
servers on loopback. Only X input reaches the program (xdotool's pointer and keys, xclip's
clipboard); what is checked is what a user would see: screen grabs, windows and their places, the
other copy's screen, the servers' state and the program's CPU.

    journeys.py --build BUILD_DIR [--list] [JOURNEY ...]

Each journey saves a screen grab per step in BUILD_DIR/screenshots/journey/<journey>-NN-<step>.png
and keeps its logs in a temporary folder that is named when the journey fails.
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_servers import (PEER_USER, ROOT, Operator, Processes, Timeout, count_in_file,  # noqa: E402
                          ensure_packages, file_has, private_home, read_text, wait_until)
from quillo_copy import APP_TITLE, QuilloCopy, find_login_window, type_login  # noqa: E402
from xsession import TRAY_HEIGHT, TRAY_WIDTH, Screenshots, XSession  # noqa: E402

# --- places in the main window (client coordinates) ---------------------------------------------
# mainwnd/MainFrameDlg.cpp, the button table: minimise QRect(226, 4, 25, 20), close
# QRect(250, 4, 35, 20), portrait QRect(14, 34, 56, 56), the tabs dial QRect(12, 98, 64, 52),
# phone book QRect(78, 98, 64, 52), IM QRect(144, 98, 64, 52); the header's account label
# QRect(80, 40, 150, 18) and signature QRect(100, 72, 130, 16); the pages sit in
# pageRect QRect(10, 150, 270, 380); the page tab strip QRect(10, 532, 270, 26).
MAIN_CLOSE = (267, 14)
MAIN_MINIMISE = (238, 14)
MAIN_TITLE_BAND = (150, 14)  # between the title text QRect(80, 8, 140, 16) and the minimise button
# mainwnd/LogonDlg.cpp: the login dialog's minimise button QRect(225, 6, 25, 20); left of it the title band.
LOGIN_MINIMISE = (237, 16)
LOGIN_TITLE_BAND = (150, 16)
TAB_DIAL = (44, 124)
MAIN_PORTRAIT = (42, 62)
TAB_PHONE_BOOK = (110, 124)
TAB_IM = (176, 124)
# The header as the user sees it: the portrait's top, the name and the level line.
HEADER = (14, 34, 216, 34)
PAGE_ORIGIN = (10, 150)
# The page tab strip's tabs, as the screen shows them: 聊天, 短信, 工具, 社区, about 61 px apart.
SMS_TAB = (124, 547)
TOOLS_TAB = (186, 547)
# The help button "?" QRect(152, 626, 40, 40) at the main window's foot.
HELP_BUTTON = (152, 626, 40, 40)
# mainwnd/dial/DialPanel.cpp: the hang-up button QRect(142, 272, 64, 34) in the dial page.
HANG_UP = (PAGE_ORIGIN[0] + 142 + 32, PAGE_ORIGIN[1] + 272 + 17)
# ... and the number box QRect(14, 10, 206, 32).
DIAL_NUMBER = (PAGE_ORIGIN[0] + 14 + 103, PAGE_ORIGIN[1] + 10 + 16)
# ... and the call-mode button QRect(216, 277, 24, 24) (SIP or call-back).
CALL_MODE = (PAGE_ORIGIN[0] + 216 + 12, PAGE_ORIGIN[1] + 277 + 12)
# ... and the call button QRect(22, 272, 112, 34).
DIAL_BUTTON = (PAGE_ORIGIN[0] + 22 + 56, PAGE_ORIGIN[1] + 272 + 17)
# ... the dialed-number list drops at (14, 42) over the status line QRect(15, 46, 227, 18): a
# stretch of it that nothing else changes while the user types.
DIALED_LIST = (PAGE_ORIGIN[0] + 20, PAGE_ORIGIN[1] + 48, 150, 24)
# ... the status line QRect(15, 46, 227, 18).
DIAL_STATUS = (PAGE_ORIGIN[0] + 15, PAGE_ORIGIN[1] + 46, 227, 18)
# ... a place of the page with no control (a click there closes the dialed-number list).
DIAL_PAGE_BLANK = (PAGE_ORIGIN[0] + 5, PAGE_ORIGIN[1] + 5)
# im/panel/CIMpanel.cpp: the contact tree at QRect(6, 36, 258, 298) of the IM page;
# core/im/IMTreeModel.h: a group header is 27 px, a friend row 25 px. The first group
# ("我的好友") is open after the login; its first friend is the row under its header.
IM_TREE = (PAGE_ORIGIN[0] + 6, PAGE_ORIGIN[1] + 36)
IM_FIRST_GROUP = (IM_TREE[0] + 80, IM_TREE[1] + 13)
IM_FIRST_FRIEND = (IM_TREE[0] + 80, IM_TREE[1] + 27 + 12)
# phonebook/model/ContactGroupModel.h: headers 27 px, rows 22 px; phonebook/ContactPanel.cpp places
# the tree at dialog units QRect(4, 6, 163, 225) of the page (6 x 12 base units: 6, 9 px). The
# groups are folded at the start: 好友 (two contacts), 家人, 同事, ...
PB_TREE = (PAGE_ORIGIN[0] + 6, PAGE_ORIGIN[1] + 9)
PB_HEADER, PB_ROW = 27, 22
# phonebook/NewContactDlg.cpp: the contact dialog's group box at dialog units QRect(56, 80, 116, 14).
CONTACT_GROUP_BOX = (171, 130)

# --- the chat window (im/chat/CIMChatDLG.cpp, dialog units at 6 x 12 base units: x1.5 each way) ---
# face button QRect(3, 191, 17, 12) -> (4, 286, 25, 18); input QRect(0, 206, 383, 75) -> (0, 309, 574, 112);
# history QRect(1, 21, 381, 160) -> (1, 31, 571, 240); send QRect(330, 282, 47, 20) -> (495, 423, 70, 30).
CHAT_FACE_BUTTON = (16, 295)
CHAT_INPUT = (287, 365)
CHAT_HISTORY = (287, 150)
CHAT_SEND = (530, 438)
# im/chat/EmoticonGrid.h: 25-pixel cells, faces 21 px inside; the first face at the picker's top left.
FACE_CELL = (13, 13)

# The background between the history and the face button, where a drag moves the chat window: dialog
# units (200, 185) -> (300, 277).
CHAT_DRAG_BAND = (300, 277)

# --- the community page (webpages/CIndexDlg.cpp): its close button at dialog units QRect(374, 1, 23, 13)
# -> (561, 1, 35, 20).
COMMUNITY_CLOSE = (578, 11)

# --- the profile window (im/profile/CIMUserInfo.cpp) ---------------------------------------------
# nickname QRect(170, 112, 140, 22), 确定 (370, 250, 80, 26), 取消 (460, 250, 80, 26).
PROFILE_NICKNAME = (240, 123)
PROFILE_OK = (410, 263)
PROFILE_CANCEL = (500, 263)

# --- friend dialogs (im/panel/FriendDialogs.cpp) -------------------------------------------------
# 好友请求 330 x 200 with OK and Cancel: OK at (width - 150, height - 34, 64, 24);
# 添加好友 (accept into a group) 300 x 190 with OK alone: at (width - 80, height - 34, 64, 24).
# 添加好友 (add by IM number) 330 x 220: the IM number box QRect(80, 72, 176, 22), the request text
# QRect(80, 102, 230, 56), OK and Cancel.
REQUEST_OK = (330 - 150 + 32, 200 - 34 + 12)
DEAL_SIZE = (300, 190)
DEAL_OK = (300 - 80 + 32, 190 - 34 + 12)
ADD_SIZE = (330, 220)
ADD_NUMBER = (80 + 88, 72 + 11)
ADD_TEXT = (80 + 115, 102 + 28)
ADD_OK = (330 - 150 + 32, 220 - 34 + 12)
# im/panel/CIMpanel.cpp: the IM page's 添加好友 button QRect(10, 6, 70, 24).
IM_ADD_FRIEND = (PAGE_ORIGIN[0] + 10 + 35, PAGE_ORIGIN[1] + 6 + 12)
# The tree's context menu (res/menus/245.menu): 发送即时消息, 查看资料, 修改备注名, a separator, 加为好友
# (greyed for a friend, so the keys pass over it), 删除好友; the keys that reach an item of a friend's
# menu from the menu's top.
MENU_PROFILE = ("Down", "Down", "Return")
MENU_FIRST_ITEM_Y = 11  # the middle of its first item, as the screen shows it
MENU_DELETE = ("Down", "Down", "Down", "Down", "Return")

# A friend's profile 好友详细资料 (im/profile/CIMUserInfo.cpp): the IM number QRect(380, 52, 150, 22).
PROFILE_IM_NUMBER = (455, 63)

# --- the update prompt 自动更新 (mainwnd/CVersionDlg.cpp): 立即升级 at dialog units QRect(171, 159, 50, 14),
# 6 x 12 base units -> (257, 239, 75, 21).
UPDATE_NOW = (294, 249)

NEWCOMER, NEWCOMER_PASSWORD = "10000003", "quillo3"  # an XMPP-only account that asks 10000001 for friendship


class JourneyFailed(AssertionError):
    pass


class JourneySkipped(Exception):
    """A journey that cannot run here; ctest reports it skipped (SKIP_EXIT_CODE), never passed."""


# The exit code of a run whose every journey was skipped (ctest's SKIP_RETURN_CODE).
SKIP_EXIT_CODE = 77


def check(condition, message):
    if not condition:
        raise JourneyFailed(message)


def eventually(predicate, timeout_s, message):
    try:
        return wait_until(predicate, timeout_s, message, interval_s=0.2)
    except Timeout as e:
        raise JourneyFailed(str(e)) from None


class Journey:
    """What every journey has: the servers, a folder, its screenshots, and cleanup."""

    def __init__(self, name, args, work):
        self.name, self.args, self.work = name, args, work
        self.procs = Processes()
        self.copies = []
        self.sessions = []
        self.shots_dir = args.shots or os.path.join(args.build, "screenshots", "journey")
        self.op = None

    def servers(self, **kw):
        self.op = Operator(self.work, self.args.opsim, self.procs, **kw)
        return self.op

    def desktop(self, label, tray=True):
        folder = os.path.join(self.work, f"x-{label}")
        os.makedirs(folder)
        session = XSession(folder, self.procs, tray=tray, shots=Screenshots(self.shots_dir, f"{self.name}-{label}"))
        self.sessions.append(session)
        return session

    def grab_all(self, step):
        for session in self.sessions:
            session.shot(step)

    def copy(self, session, name, program=None, home=None):
        c = QuilloCopy(session, self.op, self.work, name, program or self.args.quillo, home=home)
        self.copies.append(c)
        return c

    def close(self):
        for c in reversed(self.copies):
            c.stop()
        end_descendants(self.work)
        self.procs.stop_all()


def processes_with_env(mark):
    """The pids of the processes (other than this one) with a variable in their environment that
    begins with `mark` ("NAME=value"), with their command lines."""
    found = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if not any(v.startswith(mark.encode()) for v in f.read().split(b"\0")):
                    continue
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                found[int(pid)] = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
    return found


def end_descendants(work):
    """Ends, by pid, the processes our programs started themselves (the updater, the program it
    started again): they carry a data folder inside this journey's folder in their environment."""
    for pid in processes_with_env(f"QUILLO_DATA_DIR={work}/"):
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            continue


# --- the journeys --------------------------------------------------------------------------------
def journey_login_and_call(j):
    """Log in with 10000001 and call the answering phone 10099: the call connects, then hang up.
    The dialed-number list opens while typing only once there is a dialed number; "showweather"
    is dialed by Enter as by the call button. Then in call-back mode: letters are refused, the
    number is called back. Last, 10000002 calls: the number box shows the caller; hang up."""
    op = j.servers()
    phone, phone_log = op.start_phone(os.path.join(j.work, "phone"))
    s = j.desktop("desk")
    q = j.copy(s, "a")
    q.start()
    s.shot("login window")
    q.login("10000001", "quillo1")
    s.shot("logged in")
    q.click_main(*TAB_DIAL)
    q.click_main(*DIAL_NUMBER)
    # Nothing dialed yet: typing opens no (empty) list of dialed numbers.
    under_list = dialed_list_pixels(s, q)
    s.type("1")
    time.sleep(0.5)
    s.shot("typed without history")
    check(dialed_list_pixels(s, q) == under_list, "an empty dialed-number list opened while typing")
    s.key("BackSpace")
    s.type(PEER_USER)
    s.key("Return")
    eventually(lambda: file_has(phone_log, r"(?i)call established"), 30, "the phone did not answer the call")
    time.sleep(1)
    s.shot("in call")
    q.click_main(*HANG_UP)
    eventually(lambda: file_has(phone_log, r"(?i)terminated|closed"), 15,
               "the call did not end at the hang-up button")
    s.shot("hung up")
    check(q.proc.poll() is None, "the program ended during the call")
    # Now the list has the number: typing opens it; a click beside it closes it.
    q.click_main(*DIAL_NUMBER)
    s.type("1")
    eventually(lambda: dialed_list_pixels(s, q) != under_list, 5, "the dialed-number list did not open")
    s.shot("dialed-number list")
    s.key("BackSpace")
    q.click_main(*DIAL_PAGE_BLANK)
    eventually(lambda: dialed_list_pixels(s, q) == under_list, 5, "the dialed-number list did not close")
    # A word that only shows something stays in the box, and Enter dials it as the call button does.
    for how in ("Enter", "the call button"):
        invites = sip_invites(op, "showweather")
        q.click_main(*DIAL_NUMBER)
        s.key("ctrl+a", "BackSpace")
        s.type("showweather")
        if how == "Enter":
            s.key("Return")
        else:
            q.click_main(*DIAL_BUTTON)
        eventually(lambda: sip_invites(op, "showweather") > invites, 10, f"{how} did not dial \"showweather\"")
        s.shot(f"showweather by {how}")
        time.sleep(1)  # the operator answers 404: the call fails and the panel is idle again
    # Call-back mode: a text with letters is no telephone and is refused; a number is called back.
    q.click_main(*CALL_MODE)
    q.click_main(*DIAL_NUMBER)
    s.type("abc#12")
    s.key("Return")
    time.sleep(2)
    s.shot("call-back refused")
    check(not callbacks(op, "10000001"), f"a call-back was asked for a text of letters: {callbacks(op, '10000001')}")
    s.key(*["BackSpace"] * 6)
    s.type(PEER_USER)
    s.key("Return")
    eventually(lambda: any(c.endswith("|" + PEER_USER) for c in callbacks(op, "10000001")), 10,
               f"no call-back asked for {PEER_USER}")
    s.shot("called back")
    # An incoming call shows the caller's number in the box, not what was typed or dialed before.
    q.click_main(*DIAL_NUMBER)
    s.key("ctrl+a", "BackSpace")
    s.type("80000")
    call_in_rejected(j, s, q, "incoming call", "the number box does not show the caller")


def call_in_rejected(j, s, q, shot, failure):
    """10000002 calls 10000001: the number box shows the caller; the hang-up button rejects the call."""
    _, caller_log = j.op.start_phone(os.path.join(j.work, "caller"), "10000002", "quillo2", dial="10000001")
    eventually(lambda: number_box_text(s, q) == "10000002", 20, f"{failure}: {number_box_text(s, q)!r}")
    s.shot(shot)
    q.click_main(*HANG_UP)
    eventually(lambda: file_has(caller_log, r"(?i)603|decline|terminated|closed"), 15,
               "the incoming call was not rejected at the hang-up button")


def main_window_pixels(s, q, place):
    """The pixels of a place (x, y, width, height) of the main window, as the screen shows them."""
    wx, wy, _, _ = s.geometry(q.main_window)
    x, y, w, h = place
    return s.pixels(wx + x, wy + y, w, h)


def dialed_list_pixels(s, q):
    return main_window_pixels(s, q, DIALED_LIST)


def number_box_text(s, q):
    """What the number box holds, as the user copies it out."""
    q.click_main(*DIAL_NUMBER)
    s.key("ctrl+a", "ctrl+c")
    return s.clipboard().strip()


def sip_invites(op, user):
    """The INVITEs the registrar was sent for a user (a challenged one counts twice)."""
    return count_in_file(op.kamailio_log, rf"REQ INVITE from .* user={user} ")


def callbacks(op, account):
    """The call-backs the operator was asked for: "caller|callee" each."""
    return json.loads(op.control(f"/_sim/account?id={account}")).get("callbacks", [])


def two_friends_logged_in(j):
    """10000001 and 10000002, friends, each logged in on a desktop of his own, both online on the IM
    server: (servers, desktop a, desktop b, copy a, copy b)."""
    op = j.servers(friends=True)
    sa, sb = j.desktop("a"), j.desktop("b")
    a, b = j.copy(sa, "a"), j.copy(sb, "b")
    a.start()
    b.start()
    a.login("10000001", "quillo1")
    b.login("10000002", "quillo2")
    eventually(lambda: a.im_online("10000001") and b.im_online("10000002"), 30, "the IM logins did not reach the server")
    return op, sa, sb, a, b


def journey_chat_faces_and_paste(j):
    """Two copies on two desktops chat (10000001 and 10000002 are friends): a face from the picker, typed
    text, text pasted plain and rich, in one message, arrive as composed on the other copy."""
    _, sa, sb, a, b = two_friends_logged_in(j)
    chat_a = open_chat_with_first_friend(a)
    sa.shot("chat open")
    # One message: a face, plain text pasted right after it, typed text, rich text pasted, typed text.
    sa.click(chat_a, *CHAT_FACE_BUTTON)
    picker = eventually(lambda: [w for w in a.windows() if w not in (a.main_window, chat_a)
                                 and sa.geometry(w)[2] > 300], 10, "the face picker did not open")[0]
    sa.shot("face picker")
    sa.click(picker, *FACE_CELL)
    eventually(lambda: sa.map_state(picker) != "IsViewable", 5, "the face picker stayed open")
    sa.click(chat_a, *CHAT_INPUT)
    sa.key("ctrl+End")
    sa.set_clipboard("abc")
    sa.key("ctrl+v")
    sa.type(" hi ")
    owner = sa.set_rich_clipboard(j.args.clipboard_owner, "bold rich", "<b>bold</b> <i>rich</i>")
    sa.key("ctrl+v")
    Processes.stop_one(owner)
    sa.type(" end")
    sa.shot("composed")
    sa.key("Return")
    time.sleep(0.5)
    sa.shot("sent")
    sent = "abc hi bold rich end"
    problems = []
    own, own_faces = history_copy(sa, chat_a)
    if sent not in own or own_faces != 1:
        problems.append(f"the sender's history shows {own!r} with {own_faces} faces, not one face and {sent!r}")
    # The other copy: its chat with 10000001 shows the same message.
    chat_b = eventually(lambda: chat_window(b) or open_chat_with_first_friend(b), 20, "no chat on the other copy")
    try:
        got, got_faces = eventually(lambda: (lambda c: c if "end" in c[0] else None)(history_copy(sb, chat_b)), 20, "")
    except JourneyFailed:
        got, got_faces = history_copy(sb, chat_b)
    sb.shot("received")
    if sent not in got or got_faces != 1:
        problems.append(f"the other copy shows {got!r} with {got_faces} faces, not one face and {sent!r}")
    check(not problems, "; ".join(problems))


# What a piece copied out of a chat box offers besides its plain text: the message body, its
# faces with their places (plain text has a placeholder for a face).
CHAT_MIME = "application/x-quillo-chat"


def chat_window(q):
    names = [w for w in q.windows() if w != q.main_window and q.session.name_of(w) not in (APP_TITLE,)
             and q.session.geometry(w)[2] >= 500]
    return names[0] if names else None


def dismiss_suggestions(q, wait_s=0):
    """Closes 可能认识的人 by its × as a user does; it opens by itself ten seconds after the IM
    login (core/im/IMPanelModel.h, kSuggestionsDelayMs) and would cover the main window."""
    found = []
    try:
        found = wait_until(lambda: q.windows("可能认识的人"), wait_s, "") if wait_s else q.windows("可能认识的人")
    except Timeout:
        pass
    for w in found:
        width = q.session.geometry(w)[2]
        q.session.click(w, width - 28, 13)  # its × at the top right corner, as the screen shows it
        wait_until(lambda: q.session.map_state(w) != "IsViewable", 5, "可能认识的人 did not close")


def open_chat_with_first_friend(q):
    dismiss_suggestions(q, wait_s=15)
    q.click_main(*TAB_IM)
    time.sleep(0.5)
    # The friend row under the first group's header; when the group is folded, open it first.
    for attempt in range(2):
        q.click_main(*IM_FIRST_FRIEND, double=True)
        try:
            return wait_until(lambda: chat_window(q), 3, "")
        except Timeout:
            q.session.shot(f"no chat after a double click ({attempt + 1})")
            q.click_main(*IM_FIRST_GROUP)
            time.sleep(0.5)
    raise JourneyFailed(f"{q.name}: no chat window after a double click on the friend")


def history_copy(s, chat):
    """The whole history copied out as a user does: its plain text and how many faces it holds."""
    s.click(chat, *CHAT_HISTORY)
    s.key("ctrl+a", "ctrl+c")
    time.sleep(0.3)
    body = s.clipboard(CHAT_MIME)
    try:
        faces = len(json.loads(body).get("picGroups") or []) if body.strip() else 0
    except ValueError:
        faces = 0
    return s.clipboard(), faces


def tray_icon(s, q):
    """The program's icon in trayer: a window of the program inside the tray's strip."""
    tray_top = s.height - TRAY_HEIGHT
    for w in q.session.windows(q.pid):
        x, y, width, height = s.geometry(w)
        if y >= tray_top - 2 and x >= s.width - TRAY_WIDTH - 2 and width <= 64:
            return w
    return None


def journey_chat_flood_from_a_peer(j):
    """A friend floods the open chat with long messages while the user types in it: the program
    stays up and answers, every typed character stays in the input box, the newest message shows,
    and the data files are whole."""
    op = j.servers(friends=True)
    s = j.desktop("desk")
    q = j.copy(s, "a")
    q.start()
    q.login("10000001", "quillo1")
    eventually(lambda: q.im_online("10000001"), 30, "the IM login did not reach the server")
    chat = open_chat_with_first_friend(q)
    s.click(chat, *CHAT_INPUT)
    files_before = data_files(q)
    # A standard client as 10000002 sends one message per line: 30,000 characters each, the last one
    # marked (go-sendxmpp reads lines of up to 64 KiB).
    count = FLOOD_MESSAGES
    lines = "".join(f"flood {i} " + "x" * 30000 + "\n" for i in range(count - 1)) + "flood last\n"
    sender = subprocess.Popen(["go-sendxmpp", "-i", "-n", "-u", "10000002@127.0.0.1", "-p", "quillo2", "-j",
                               f"127.0.0.1:{op.xmpp_port}", "10000001@127.0.0.1"],
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    feeder = threading.Thread(target=lambda: (sender.stdin.write(lines), sender.stdin.close()), daemon=True)
    feeder.start()
    typed = ""
    deadline = time.monotonic() + 120
    while feeder.is_alive() and time.monotonic() < deadline:
        s.type("typed ")
        typed += "typed "
    for _ in range(3):
        s.type("typed ")
        typed += "typed "
    feeder.join(10)
    s.shot("flooded")
    check(q.proc.poll() is None, "the program ended during the flood")
    got, _ = eventually(lambda: (lambda c: c if "flood last" in c[0] else None)(history_copy(s, chat)), 60,
                        "the newest message of the flood is not shown")
    s.click(chat, *CHAT_INPUT)
    s.key("ctrl+a", "ctrl+c")
    time.sleep(0.3)
    check(s.clipboard().strip() == typed.strip(),
          f"the input box lost typing during the flood: {len(s.clipboard())} characters of {len(typed)}")
    sender.terminate()
    files_after = data_files(q)
    lost = [name for name, size in files_before.items() if size > 0 and not files_after.get(name)]
    check(not lost, f"data files lost or emptied by the flood: {lost}")
    s.shot("after the flood")


def data_files(q):
    """{name: size} of the files in the copy's data folder."""
    return {e.name: e.stat().st_size for e in os.scandir(q.data) if e.is_file()}


# How many messages the flooding friend sends.
FLOOD_MESSAGES = 300


# account/SmsDlg.cpp: the SMS window's × QRect(width - 36, 0, 35, 20) at its top right corner.
SMS_CLOSE_FROM_RIGHT = (18, 10)
# im/panel/IMContGrpWnd.cpp: a group header's caption from x 28 to the row's right, 22 px high.
GROUP_CAPTION = (IM_TREE[0] + 28, IM_TREE[1], 200, 22)


def open_and_close_sms(q):
    """The bottom tab 短信 shows the SMS window beside the main window; its own × closes it, and
    the tab stays on 短信. Returns the SMS window."""
    s = q.session
    before = set(q.windows())
    q.click_main(*SMS_TAB)
    sms = eventually(lambda: [w for w in q.windows() if w not in before and s.geometry(w)[2] >= 500], 10,
                     "the 短信 tab showed no SMS window")[0]
    time.sleep(0.5)
    s.shot("sms shown")
    s.click(sms, s.geometry(sms)[2] - SMS_CLOSE_FROM_RIGHT[0], SMS_CLOSE_FROM_RIGHT[1])
    eventually(lambda: s.map_state(sms) != "IsViewable", 5, "the SMS window's × did not close it")
    s.shot("sms closed")
    return sms


def shown_chat(q, sms):
    """The chat window when it is on the screen (the SMS window is as wide: it is told apart)."""
    names = [w for w in q.windows() if w not in (q.main_window, sms) and q.session.geometry(w)[2] >= 500]
    return names[0] if names else None


def caption_frames(s, q, seconds):
    """How many different pictures the first group's caption showed over some seconds."""
    mx, my, _, _ = s.geometry(q.main_window)
    x, y, w, h = GROUP_CAPTION
    frames = set()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        frames.add(s.pixels(mx + x, my + y, w, h))
        time.sleep(0.15)
    return len(frames)


def journey_chat_opens_from_any_tab(j):
    """With the bottom tab on 短信 and the SMS window closed by its ×, a double click on the friend
    and the menu's 发送即时消息 open the chat all the same; a message that comes while the chat window
    is away makes the friend's group blink, and opening the chat shows it."""
    _, sa, sb, a, b = two_friends_logged_in(j)
    dismiss_suggestions(a, wait_s=15)
    a.click_main(*TAB_IM)
    time.sleep(0.5)
    sms = open_and_close_sms(a)

    # A double click on the friend (the group opened first when it is folded).
    chat = None
    for attempt in range(2):
        a.click_main(*IM_FIRST_FRIEND, double=True)
        try:
            chat = wait_until(lambda: shown_chat(a, sms), 3, "")
            break
        except Timeout:
            sa.shot(f"no chat after a double click ({attempt + 1})")
            a.click_main(*IM_FIRST_GROUP)
            time.sleep(0.5)
    check(chat, "with the bottom tab on 短信 a double click on the friend opened no chat window")
    time.sleep(0.5)
    sa.shot("chat opened from the 短信 tab")
    check(sa.map_state(sms) != "IsViewable", "the SMS window came back with the chat")

    # Away again: 短信 takes the chat's place, and the SMS window is closed by its ×.
    open_and_close_sms(a)
    check(sa.map_state(chat) != "IsViewable", "the chat window stayed beside the SMS window")

    # The friend writes meanwhile: the group blinks where the user looks (the IM page).
    chat_b = open_chat_with_first_friend(b)
    sb.click(chat_b, *CHAT_INPUT)
    sb.type("while you were away")
    sb.key("Return")
    sb.shot("sent")
    eventually(lambda: caption_frames(sa, a, 1.5) >= 2, 20,
               "a message from the friend whose chat was away made nothing blink")
    sa.shot("group blinking")
    check(sa.map_state(chat) != "IsViewable", "the chat window came back by itself")

    # The menu's 发送即时消息 (its first item) opens the chat with the message.
    menu = first_friend_menu(a)
    time.sleep(0.3)
    sa.click(menu, 40, MENU_FIRST_ITEM_Y)
    eventually(lambda: sa.map_state(chat) == "IsViewable", 5,
               "with the bottom tab on 短信 the menu's 发送即时消息 opened no chat window")
    time.sleep(0.5)
    sa.shot("chat opened from the menu")
    got, _ = history_copy(sa, chat)
    check("while you were away" in got, f"the opened chat does not show the friend's message: {got!r}")
    check(caption_frames(sa, a, 1.5) == 1, "the group still blinks after its chat was opened")


def journey_friend_request_from_tray(j):
    """Someone asks 10000001 for friendship: the tray envelope flashes, clicking it opens the request,
    accepting it makes both friends on the server."""
    op = j.servers(extra_xmpp_accounts=((NEWCOMER, NEWCOMER_PASSWORD),))
    s = j.desktop("desk")
    q = j.copy(s, "a")
    q.start()
    q.login("10000001", "quillo1")
    eventually(lambda: q.im_online("10000001"), 30, "the IM login did not reach the server")
    dismiss_suggestions(q, wait_s=15)
    icon = eventually(lambda: tray_icon(s, q), 15, "no tray icon in the tray host")
    send_subscription(op, NEWCOMER, NEWCOMER_PASSWORD, "10000001")
    accept_request_from_tray(s, q, icon)
    # The newcomer's roster on the server: its item for 10000001 subscribed ("to" or "both") once accepted.
    eventually(lambda: subscribed_to(op, NEWCOMER, "10000001"), 15, "the server does not hold the accepted friendship")
    s.shot("accepted")


def accept_request_from_tray(s, q, icon):
    """The tray icon flashes for a friend request; a click on it opens the request, which the user
    accepts into the first group offered."""
    x, y, w, h = s.geometry(icon)
    frames = set()
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline and len(frames) < 2:
        frames.add(s.pixels(x, y, w, h))
        time.sleep(0.2)
    s.shot("envelope flashing")
    check(len(frames) >= 2, f"{q.name}: the tray icon did not flash after the friend request")
    s.click_screen(x + w // 2, y + h // 2)
    dialog = eventually(lambda: q.windows("好友请求"), 10, "clicking the flashing tray icon opened no request")[0]
    s.shot("request")
    s.click(dialog, *REQUEST_OK)
    deal = eventually(lambda: [d for d in q.windows("添加好友") if s.geometry(d)[2:] == DEAL_SIZE], 10,
                      "accepting opened no group choice")[0]
    s.shot("choose group")
    s.click(deal, *DEAL_OK)


def tray_flashes(s, icon, seconds):
    """Whether the tray icon changes (a notice flashing) within the seconds."""
    x, y, w, h = s.geometry(icon)
    first = s.pixels(x, y, w, h)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if s.pixels(x, y, w, h) != first:
            return True
        time.sleep(0.2)
    return False


def subscribed_to(op, user, friend):
    """The user's roster on the XMPP server holds the friend, subscribed ("to" or "both")."""
    roster = op.prosody_file("roster", user)
    # Each item is a line "\t["jid"] = {" and what follows up to the next item.
    for item in re.split(r"\n\t(?=\[)", roster):
        if item.startswith(f'["{friend}@') and re.search(r'subscription"?\]? = "(to|both)"', item):
            return True
    return False


def journey_friend_removed_and_added_again(j):
    """10000001 removes his friend 10000002 (the tree's 删除好友), then adds him again by typing his
    number into 添加好友; 10000002 accepts from the tray, and both are friends again: 10000001's
    tree holds 10000002 at once, and 10000001, who asked, is not asked back."""
    op, sa, sb, a, b = two_friends_logged_in(j)
    dismiss_suggestions(a, wait_s=15)
    dismiss_suggestions(b, wait_s=15)
    a.click_main(*TAB_IM)
    time.sleep(0.5)
    shown = first_friend_number(a)
    check(shown == "10000002", f"the first friend in the tree is {shown!r}, not 10000002")

    # Remove him: the row's menu, 删除好友, and 是 to "确定删除？".
    first_friend_menu(a)
    sa.shot("menu")
    sa.key(*MENU_DELETE)
    ask = eventually(lambda: a.windows("^IM提示$"), 10, "删除好友 asked nothing")[0]
    sa.shot("delete asked")
    sa.focus(ask)
    sa.key("Return")
    eventually(lambda: "10000002@" not in op.prosody_file("roster", "10000001"), 15,
               "the server still holds the removed friend")
    time.sleep(0.5)
    sa.shot("removed")

    # Add him again by his number, as a user types it.
    a.click_main(*IM_ADD_FRIEND)
    add = eventually(lambda: [d for d in a.windows("^添加好友$") if sa.geometry(d)[2:] == ADD_SIZE], 10,
                     "添加好友 opened no dialog")[0]
    sa.click(add, *ADD_NUMBER)
    sa.type("10000002")
    sa.click(add, *ADD_TEXT)
    sa.type("again")
    sa.shot("number typed")
    sa.click(add, *ADD_OK)
    told = eventually(lambda: a.windows("^IM提示$"), 10, "添加好友's OK said nothing")[0]
    sa.shot("request sent")
    check(sa.map_state(add) != "IsViewable", "添加好友 refused the number 10000002 (the dialog stayed open)")
    sa.focus(told)
    sa.key("Return")

    # The other copy accepts from its tray and asks back; this copy asked first, so it approves that
    # by itself: both hold the friendship again, and nothing asks 10000001 a second time.
    icon_a = eventually(lambda: tray_icon(sa, a), 15, "no tray icon")
    accept_request_from_tray(sb, b, eventually(lambda: tray_icon(sb, b), 15, "no tray icon on the other copy"))
    eventually(lambda: subscribed_to(op, "10000001", "10000002"), 15, "the server does not hold the accepted request")
    eventually(lambda: subscribed_to(op, "10000002", "10000001"), 15,
               "10000001's program did not approve the request back of the friend it asked: the friendship is one-sided")
    asked_back = tray_flashes(sa, icon_a, 5) or a.windows("好友请求")
    sa.shot("friend again")
    sb.shot("friend again")
    check(not asked_back, "10000001 asked for the friendship, yet a friend request from 10000002 came back to him")
    shown = first_friend_number(a)
    check(shown == "10000002", f"after adding him again the first friend in the tree is {shown!r}, not 10000002")


def first_friend_menu(q):
    """Opens the menu of the tree's first friend (the row under the first group's header); when the
    group is folded, opens the group first."""
    for attempt in range(2):
        before = set(q.windows())
        q.click_main(*IM_FIRST_FRIEND)
        q.click_main(*IM_FIRST_FRIEND, button=3)
        try:
            return wait_until(lambda: [w for w in q.windows() if w not in before], 3, "")[0]
        except Timeout:
            q.session.shot(f"no menu on the first friend ({attempt + 1})")
            q.click_main(*IM_FIRST_GROUP)
            time.sleep(0.5)
    raise JourneyFailed(f"{q.name}: no menu on the tree's first friend")


def first_friend_number(q):
    """The IM number of the tree's first friend, as 查看资料 of its menu shows it."""
    s = q.session
    first_friend_menu(q)
    s.key(*MENU_PROFILE)
    try:
        profile = q.window_named("^好友详细资料$", 10)
    except Timeout:
        s.shot("no profile")
        return None
    time.sleep(0.5)
    s.shot("friend's profile")
    s.click(profile, *PROFILE_IM_NUMBER)
    s.key("ctrl+a", "ctrl+c")
    time.sleep(0.3)
    number = s.clipboard().strip()
    s.click(profile, *PROFILE_CANCEL)
    eventually(lambda: s.map_state(profile) != "IsViewable", 5, "好友详细资料 did not close")
    return number


def send_subscription(op, user, password, to):
    """A standard XMPP client asks `to` for a presence subscription (go-sendxmpp sending raw XML)."""
    stanza = f"<presence to='{to}@127.0.0.1' type='subscribe'/>"
    r = subprocess.run(["go-sendxmpp", "--raw", "-n", "-u", f"{user}@127.0.0.1", "-p", password, "-j",
                        f"127.0.0.1:{op.xmpp_port}", "--timeout", "10"], input=stanza, text=True,
                       capture_output=True, timeout=30)
    if r.returncode != 0:
        raise RuntimeError(f"go-sendxmpp failed: {r.stderr.strip()}")


def quit_from_tray(s, q):
    icon = eventually(lambda: tray_icon(s, q), 15, "no tray icon to quit from")
    x, y, w, h = s.geometry(icon)
    s.click_screen(x + w // 2, y + h // 2, button=3)
    time.sleep(0.5)
    s.shot("tray menu")
    s.key("Up", "Return")  # the menu's last item is 退出程序 (res/menus/137.menu)
    # The program asks "您将退出Quillo应用程序，是否继续？" with 是 as its default button.
    box = eventually(lambda: [w for w in q.windows() if w != q.main_window and "退出" not in s.name_of(w)
                              and s.geometry(w)[2] < 400 and s.geometry(w)[3] < 200], 10,
                     "退出程序 asked nothing")[0]
    s.shot("quit asked")
    s.focus(box)
    s.key("Return")
    check(q.wait_exit(20), "the program did not end from the tray menu's 退出程序")


def journey_profile_kept(j):
    """Set a nickname in 我的个人资料, quit, log in again: the header and the profile keep it, also
    after the registration has been refreshed."""
    op = j.servers()
    s = j.desktop("desk")
    q = j.copy(s, "a")
    q.start()
    q.login("10000001", "quillo1")
    eventually(lambda: q.im_online("10000001"), 30, "the IM login did not reach the server")
    dismiss_suggestions(q, wait_s=15)
    q.click_main(*MAIN_PORTRAIT)
    profile = eventually(lambda: q.windows("我的个人资料"), 10, "the portrait opened no 我的个人资料")[0]
    s.shot("profile")
    s.click(profile, *PROFILE_NICKNAME)
    s.key("ctrl+a", "BackSpace")
    s.type("Wanderer")
    s.shot("nickname typed")
    s.click(profile, *PROFILE_OK)
    eventually(lambda: "Wanderer" in op.prosody_file("vcard", "10000001"), 15, "the server did not get the nickname")
    header_shown = eventually(lambda: header_pixels(s, q), 5, "no header")
    time.sleep(2)
    header_shown = header_pixels(s, q)
    s.shot("nickname set")
    quit_from_tray(s, q)
    q.start()
    q.login("10000001", "quillo1", shot_prefix="login-again")
    eventually(lambda: q.im_online("10000001"), 30, "the IM login did not reach the server")
    try:
        eventually(lambda: header_pixels(s, q) == header_shown, 20, "")
    except JourneyFailed:
        s.shot("header after the re-login")
        raise JourneyFailed("after the re-login the header does not show what it showed before") from None
    s.shot("header after the re-login")
    dismiss_suggestions(q, wait_s=15)  # it would cover the header
    # The registration is refreshed about every 50 s (the keep-alive): the header keeps the nickname
    # through it, as through everything else the running program does.
    registered = op.registrations("10000001")
    eventually(lambda: op.registrations("10000001") >= registered + 2, 75, "no registration refresh")
    time.sleep(2)
    s.shot("header after a registration refresh")
    check(header_pixels(s, q) == header_shown, "after a registration refresh the header lost the nickname")
    q.click_main(*MAIN_PORTRAIT)
    profile = eventually(lambda: q.windows("我的个人资料"), 10, "the portrait opened no 我的个人资料")[0]
    time.sleep(1)
    s.shot("profile again")
    s.click(profile, *PROFILE_NICKNAME)
    s.key("ctrl+a", "ctrl+c")
    time.sleep(0.3)
    shown = s.clipboard()
    s.click(profile, *PROFILE_CANCEL)
    check(shown == "Wanderer", f"我的个人资料 shows the nickname {shown!r} after the re-login")
    check("Wanderer" in op.prosody_file("vcard", "10000001"), "the server lost the nickname")


def header_pixels(s, q):
    wx, wy, _, _ = s.geometry(q.main_window)
    x, y, w, h = HEADER
    return s.pixels(wx + x, wy + y, w, h)


def journey_phone_book_drag_then_idle(j):
    """Drag a phone-book contact into another group, then one idle minute without a busy loop. The
    operator's advert stands still here: with nothing changing on the screen, nothing repaints.
    Last, a right click on a contact that is not selected opens that contact from the menu."""
    op = j.servers(still_adverts=True)
    s = j.desktop("desk")
    q = j.copy(s, "a")
    q.start()
    q.login("10000001", "quillo1")
    q.click_main(*TAB_PHONE_BOOK)
    time.sleep(2)
    s.shot("phone book")
    wx, wy, _, _ = s.geometry(q.main_window)
    tx, ty = wx + PB_TREE[0] + 60, wy + PB_TREE[1]
    s.click_screen(tx, ty + PB_HEADER // 2)  # unfold 好友
    time.sleep(0.5)
    s.shot("friends unfolded")
    # 好友's first contact onto the header of 家人, which now sits below 好友's two rows.
    s.drag_screen(tx, ty + PB_HEADER + PB_ROW // 2, tx, ty + PB_HEADER + 2 * PB_ROW + PB_HEADER // 2, hold_s=0.9)
    time.sleep(1)
    s.shot("dragged")
    problems = []
    # The operator's phone book: the contact now in the group of 家人's one contact, 妈妈.
    try:
        eventually(lambda: same_group(op, "10000001", "李四", "妈妈"), 10, "")
    except JourneyFailed:
        problems.append("the dragged contact 李四 did not land in 家人, the group under the pointer "
                        f"(the operator's groups: {group_names(op, '10000001')})")
    time.sleep(3)
    per_second, threads = q.idle_cpu(60)
    s.shot("after an idle minute")
    if per_second >= IDLE_CPU_LIMIT_S:
        busy = ", ".join(f"{t} {cpu * 1000:.1f} ms, ran {runs} times"
                         for t, (cpu, runs) in sorted(threads.items(), key=lambda i: -i[1][0])[:5])
        problems.append(f"idle after the drag the program took {per_second * 1000:.1f} ms of CPU a second "
                        f"(busiest threads over the minute: {busy})")
    # A right click on a row that is not selected acts on that row: 家人's first contact, 妈妈 (好友
    # folded above it), is opened by 修改联系人资料, the fourth command of the menu.
    dismiss_suggestions(q)  # opened by itself during the idle minute, over the main window
    s.click_screen(tx, ty + 2 * PB_HEADER + PB_ROW // 2, button=3)
    time.sleep(0.8)
    s.shot("row menu")
    s.key("Down", "Down", "Down", "Down", "Return")
    try:
        editor = q.window_named("^修改联系人$", timeout_s=5)
        s.shot("row opened")
        s.key("Escape")
        eventually(lambda: s.map_state(editor) != "IsViewable", 5, "the contact dialog did not close")
    except Timeout:
        s.shot("no row opened")
        problems.append("a right click on a contact that was not selected gave a menu without its commands "
                        "(修改联系人资料 did not open it)")
    # 新建联系人 from a group's menu: the group list drops down under its box, not at the screen's
    # top-left corner (where the screen is otherwise empty), also on its first use.
    s.click_screen(tx, ty + PB_HEADER // 2, button=3)  # 好友's header: 新建联系人 is its first command
    time.sleep(0.8)
    s.key("Down", "Return")
    try:
        editor = q.window_named("^添加联系人$", timeout_s=5)
        time.sleep(0.5)
        corner_before = s.pixels(0, 0, 300, 200)
        s.click(editor, *CONTACT_GROUP_BOX)
        time.sleep(0.8)
        s.shot("group list")
        if s.pixels(0, 0, 300, 200) != corner_before:
            problems.append("the new contact's group list dropped down at the screen's top-left corner, not under "
                            "its box")
        s.key("Escape")
        time.sleep(0.3)
        s.key("Escape")
        eventually(lambda: s.map_state(editor) != "IsViewable", 5, "the contact dialog did not close")
    except Timeout:
        s.shot("no new contact dialog")
        problems.append("新建联系人 from a group's menu opened no contact dialog")
    check(not problems, "; ".join(problems))


# The most CPU an idle minute may take, in seconds a second, with nothing on the screen changing
# (the operator's advert stands still). The engine threads sleep until they have work (the IM
# session on its socket, the SIP timer until a retransmission is due), carets rest after 10 s and
# nothing repaints on a timer: 0.3 to 0.5 ms a second here, nearly all of it the UI thread waking
# about once a second. Before, a drag left the UI thread at 570 ms a second and the periodic repaints
# cost 7 to 9. An animated advert costs each of its frames (bench/idle measures that).
IDLE_CPU_LIMIT_S = 0.001


def account_groups(op, account):
    return json.loads(op.control(f"/_sim/account?id={account}")).get("groups", {})


def same_group(op, account, a, b):
    for members in account_groups(op, account).values():
        names = [m.get("name") for m in members]
        if a in names and b in names:
            return True
    return False


def group_names(op, account):
    return {g: [m.get("name") for m in members] for g, members in account_groups(op, account).items()}


def journey_docked_windows_on_screen(j):
    """On a 1280x800 screen the chat, SMS and tools windows dock inside the screen, each closeable."""
    j.servers(friends=True)
    s = j.desktop("desk")
    q = j.copy(s, "a")
    q.start()
    problems = []
    drag_title(s, q.login_window, "the login dialog", LOGIN_TITLE_BAND, problems)
    q.login("10000001", "quillo1")
    eventually(lambda: q.im_online("10000001"), 30, "the IM login did not reach the server")

    def inside(what, w):
        x, y, width, height = s.geometry(w)
        if x < 0 or y < 0 or x + width > s.width or y + height > s.height:
            problems.append(f"{what} at {width}x{height}+{x}+{y} leaves the {s.width}x{s.height} screen")

    inside("the main window", q.main_window)
    drag_title(s, q.main_window, "the main window", MAIN_TITLE_BAND, problems)
    beside = windows_opened_beside(s, q, inside, problems)
    chat = open_chat_with_first_friend(q)
    s.shot("chat docked")
    inside("the chat window", chat)
    # The chat window stands on its own: a drag on its background moves it (the SMS page, opened
    # next, takes its place).
    drag_title(s, chat, "the chat window", CHAT_DRAG_BAND, problems)
    before = set(q.windows())
    q.click_main(*SMS_TAB)
    sms = eventually(lambda: [w for w in q.windows() if w not in before], 10, "the SMS button opened nothing")[0]
    time.sleep(0.5)
    s.shot("sms docked")
    inside("the SMS window", sms)
    before = set(q.windows())
    q.click_main(*TOOLS_TAB)
    tools = eventually(lambda: q.windows("^工具$"), 20, "the 工具 tab opened no tools window")[0]
    time.sleep(1)
    s.shot("tools docked")
    inside("the tools window", tools)
    for what, w in (("the chat window", chat), ("the SMS window", sms), ("the tools window", tools)):
        mx, my, mw, mh = s.geometry(q.main_window)
        x, y, width, height = s.geometry(w)
        if x < mx + mw and mx < x + width and y < my + mh and my < y + height and s.map_state(w) == "IsViewable":
            problems.append(f"{what} at {width}x{height}+{x}+{y} covers the main window at {mw}x{mh}+{mx}+{my}")
    # Minimising the main window takes its docked windows along.
    shown = [(what, w) for what, w in (("the chat window", chat), ("the SMS window", sms), ("the tools window", tools),
                                       *beside) if s.map_state(w) == "IsViewable"]
    q.click_main(*MAIN_MINIMISE)
    try:
        eventually(lambda: s.map_state(q.main_window) != "IsViewable", 10, "")
    except JourneyFailed:
        problems.append("the minimise button left the main window on the screen")
    time.sleep(1)
    s.shot("main window minimised")
    for what, w in shown:
        if s.map_state(w) == "IsViewable":
            problems.append(f"{what} stayed on the screen when the main window was minimised")
    check(not problems, "; ".join(problems))


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def show_community_page(s, q, what):
    """Types "show" in the dial box; returns the community page that came up on the screen."""
    q.click_main(*TAB_DIAL)
    q.click_main(*DIAL_NUMBER)
    s.key("ctrl+a", "BackSpace")
    before = set(q.windows())
    s.type("show")
    s.key("Return")
    return eventually(lambda: [w for w in q.windows() if w not in before and s.geometry(w)[2] > 500], 15,
                      f"the dial box's \"show\" {what} brought no community page onto the screen")[0]


def community_beside_a_centred_main_window(s, q, inside, problems):
    """The main window centred on the 1280-pixel screen leaves no room beside it for the community
    page: "show" brings it up centred on the screen, not minimised, clear of the main window's title
    buttons, and the main window stays where it is; closed and asked for again, it comes up again."""
    main = s.geometry(q.main_window)
    for attempt in ("at first", "after it was closed"):
        community = show_community_page(s, q, attempt)
        time.sleep(0.5)
        s.shot(f"community page {attempt}")
        state = s.wm_state(community)
        if state != "Normal":
            problems.append(f"the community page {attempt} came up {state}, not shown")
        inside("the community page", community)
        if s.geometry(q.main_window) != main:
            problems.append(f"the community page {attempt} moved the main window from {main} to "
                            f"{s.geometry(q.main_window)}")
        cx, cy, cw, ch = s.geometry(community)
        centre = (cx + cw // 2, cy + ch // 2)
        if abs(centre[0] - s.width // 2) > 40 or abs(centre[1] - s.height // 2) > 60:
            problems.append(f"the community page {attempt} at {cw}x{ch}+{cx}+{cy} is not centred on the "
                            f"{s.width}x{s.height} screen")
        for button, (bx, by) in (("close", MAIN_CLOSE), ("minimise", MAIN_MINIMISE)):
            if overlap((cx, cy, cw, ch), (main[0] + bx, main[1] + by, 1, 1)):
                problems.append(f"the community page {attempt} covers the main window's {button} button")
        s.click(community, *COMMUNITY_CLOSE)
        eventually(lambda: s.map_state(community) != "IsViewable", 5, "the community page did not close at ×")


def windows_opened_beside(s, q, inside, problems):
    """After the main window was moved: 可能认识的人, opening by itself while the own profile (a modal
    dialog) is open, covers neither; the help menu opens beside its "?" button; the community page
    (the dial box's "show") covers no window. Returns the windows left open: [(what, window)]."""
    main = s.geometry(q.main_window)
    q.click_main(*MAIN_PORTRAIT)
    profile = q.window_named("^我的个人资料$", 10)
    suggestions = q.window_named("^可能认识的人$", 25)
    time.sleep(0.5)
    s.shot("suggestions beside the profile")
    inside("可能认识的人", suggestions)
    for what, w in (("the main window", q.main_window), ("the profile 我的个人资料", profile)):
        if overlap(s.geometry(suggestions), s.geometry(w)):
            problems.append(f"可能认识的人 at {s.geometry(suggestions)} opened over {what} at {s.geometry(w)}")
    s.click(profile, *PROFILE_CANCEL)
    eventually(lambda: s.map_state(profile) != "IsViewable", 5, "the profile did not close at 取消")
    dismiss_suggestions(q)

    # Dragged back to the middle of the screen, where it came up after the login.
    x, y, _, _ = s.geometry(q.main_window)
    band = MAIN_TITLE_BAND
    s.drag_screen(x + band[0], y + band[1], x + band[0] + 150, y + band[1] - 20)
    time.sleep(0.5)
    community_beside_a_centred_main_window(s, q, inside, problems)
    drag_title(s, q.main_window, "the main window", MAIN_TITLE_BAND, problems)
    main = s.geometry(q.main_window)

    before = set(q.windows())
    x, y, width, height = HELP_BUTTON
    q.click_main(x + width // 2, y + height // 2)
    menus = eventually(lambda: [w for w in q.windows() if w not in before], 5, "the help button opened no menu")
    time.sleep(0.3)
    s.shot("help menu")
    button = (main[0] + x, main[1] + y, width, height)
    mx, my, mw, mh = s.geometry(menus[0])
    beside_right, beside_left = abs(mx - (button[0] + width)) <= 4, abs(mx + mw - button[0]) <= 4
    if not (beside_right or beside_left) or not overlap((mx, my, mw, mh), (button[0] - 8, button[1], width + 16, height)):
        problems.append(f"the help menu at {mw}x{mh}+{mx}+{my} is not beside its button at {width}x{height}"
                        f"+{button[0]}+{button[1]}")
    s.key("Escape")
    eventually(lambda: s.map_state(menus[0]) != "IsViewable", 5, "the help menu stayed open at Escape")

    community = show_community_page(s, q, "beside the moved main window")
    time.sleep(0.5)
    s.shot("community page")
    inside("the community page", community)
    if overlap(s.geometry(community), s.geometry(q.main_window)):
        problems.append(f"the community page at {s.geometry(community)} covers the main window at "
                        f"{s.geometry(q.main_window)}")
    return [("the community page", community)]


def drag_title(s, window, what, band, problems):
    """Drags a window by its title band 150 px left and 20 down: it must follow the pointer."""
    x, y, _, _ = s.geometry(window)
    s.drag_screen(x + band[0], y + band[1], x + band[0] - 150, y + band[1] + 20)
    time.sleep(0.5)
    s.shot(f"{what} dragged")
    if s.geometry(window)[:2] == (x, y):
        problems.append(f"dragging {what}'s title band did not move it from +{x}+{y}")


def journey_close_without_tray(j):
    """No tray host: the close button minimises to the task bar, and a second start raises the window."""
    j.servers()
    s = j.desktop("desk", tray=False)
    q = j.copy(s, "a")
    q.start()
    q.login("10000001", "quillo1")
    s.shot("logged in")
    q.click_main(*MAIN_CLOSE)
    time.sleep(1)
    s.shot("closed")
    check(q.proc.poll() is None, "the close button ended the program")
    eventually(lambda: s.wm_state(q.main_window) == "Iconic", 10,
               f"without a tray the closed main window is {s.wm_state(q.main_window)}, not minimised to the task bar")
    second = QuilloCopy(s, j.op, j.work, "a-again", j.args.quillo, home=(q.home, q.home_env))
    j.copies.append(second)
    second.start(wait_login=False)
    ended = second.wait_exit(20)
    s.shot("second start")
    check(ended, "the second start kept running beside the first")
    eventually(lambda: s.wm_state(q.main_window) == "Normal" and s.map_state(q.main_window) == "IsViewable", 10,
               "the second start did not bring the main window back")


def low_balance_notice(s, q):
    """The low-balance notice: a small window of the program over the main window's advert."""
    mx, my, mw, mh = s.geometry(q.main_window)
    for w in q.windows():
        x, y, width, height = s.geometry(w)
        if w != q.main_window and width <= 300 and height <= 80 and mx <= x < mx + mw and my <= y < my + mh:
            return w
    return None


def journey_close_to_tray_with_low_balance(j):
    """10000002's balance is low: the notice stands over the main window's advert. With a tray host the
    close button takes the main window and the notice into the tray; a double click on the tray icon
    brings the main window back."""
    j.servers()
    s = j.desktop("desk")
    q = j.copy(s, "a")
    q.start()
    q.login("10000002", "quillo2")
    notice = eventually(lambda: low_balance_notice(s, q), 20, "no low-balance notice after the login")
    icon = eventually(lambda: tray_icon(s, q), 15, "no tray icon in the tray host")
    s.shot("low balance notice")
    q.click_main(*MAIN_CLOSE)
    eventually(lambda: s.map_state(q.main_window) != "IsViewable", 10, "the close button left the main window shown")
    s.shot("closed to the tray")
    check(q.proc.poll() is None, "the close button ended the program")
    check(s.map_state(notice) != "IsViewable", "the low-balance notice stayed on the screen without its main window")
    x, y, w, h = s.geometry(icon)
    s.click_screen(x + w // 2, y + h // 2, double=True)
    eventually(lambda: s.map_state(q.main_window) == "IsViewable", 10, "the tray icon did not bring the main window back")
    s.shot("back from the tray")


def journey_fall_back_to_login_and_back(j):
    """The registrar goes silent: the program falls back to its login dialog, and comes back when the
    registrar answers again. The community page shown before closes with the session, and while the
    login dialog shows, the tray menu offers only what it offers before the login. The tray icon
    stays whole: after × its menu's 打开主界面 brings the main window back. The community page ("show")
    then draws its page again, in a new page host; closed, it leaves the program idle. The main window
    comes back as the user had it when the registrar fell silent: shown (also after the user had
    minimised it and the window manager restored it), minimised, or hidden in the tray; so does the
    login dialog, minimised and restored before the login."""
    op = j.servers(max_expires=15, still_adverts=True)  # refreshed every ten seconds
    s = j.desktop("desk")
    q = j.copy(s, "a")
    q.start()
    # Minimised with their buttons and given back by the window manager (as its window list does):
    # the login dialog now, the main window before the fall back.
    s.click(q.login_window, *LOGIN_MINIMISE)
    eventually(lambda: s.wm_state(q.login_window) == "Iconic", 10, "the minimise button left the login dialog shown")
    s.xdo("windowactivate", q.login_window)
    eventually(lambda: s.map_state(q.login_window) == "IsViewable", 10,
               "the window manager did not restore the login dialog")
    q.login("10000001", "quillo1")
    dismiss_suggestions(q, wait_s=15)
    time.sleep(3)
    # What the program takes while nothing changes on the screen, the registration refreshed every
    # ten seconds: after the round it is back to this.
    idle_before, _ = q.idle_cpu(15)
    icon = eventually(lambda: tray_icon(s, q), 15, "no tray icon after the login")
    check(s.geometry(icon)[2] >= 16, f"the tray icon is {s.geometry(icon)[2:]} after the login")
    s.shot("logged in")
    q.click_main(*MAIN_MINIMISE)
    eventually(lambda: s.wm_state(q.main_window) == "Iconic", 10, "the minimise button left the main window shown")
    s.xdo("windowactivate", q.main_window)
    eventually(lambda: s.map_state(q.main_window) == "IsViewable", 10, "the window manager did not restore the window")
    community = show_community_page(s, q, "before the fall back")
    eventually(lambda: page_drawn(s, community), 30, "the community page stays blank")
    s.shot("community page before the fall back")
    op.pause_registrar(True)
    try:
        eventually(lambda: s.map_state(q.login_window) == "IsViewable", 60,
                   "the login dialog did not come back while the registrar was silent")
        s.shot("fell back to the login dialog")
        offered_fallen_back = tray_menu_ink(s, q, icon, "tray menu over the login dialog")
    finally:
        op.pause_registrar(False)
    eventually(lambda: s.map_state(q.main_window) == "IsViewable" and s.map_state(q.login_window) != "IsViewable",
               60, "the main window did not come back when the registrar answered again")
    time.sleep(1)
    s.shot("back")
    check(s.map_state(community) != "IsViewable", "the community page came back with the main window")
    icon = eventually(lambda: tray_icon(s, q), 15, "no tray icon after the fall back")
    x, y, w, h = s.geometry(icon)
    check(w >= 16 and h >= 16, f"the tray icon shrank to {w}x{h} in the fall back")
    # Four of its eleven items against all of them: the greyed ones are drawn light.
    offered_back = tray_menu_ink(s, q, icon, "tray menu with the session back")
    check(offered_fallen_back < 0.6 * offered_back,
          f"the tray menu offered the session's items over the login dialog ({offered_fallen_back} dark "
          f"pixels of text against {offered_back} with the session back)")

    q.click_main(*MAIN_CLOSE)
    eventually(lambda: s.map_state(q.main_window) != "IsViewable", 10, "× left the main window shown")
    s.click_screen(x + w // 2, y + h // 2, button=3)
    time.sleep(0.5)
    s.shot("tray menu")
    s.key("Down", "Return")  # the menu's first item is 打开主界面 (res/menus/137.menu)
    eventually(lambda: s.map_state(q.main_window) == "IsViewable", 10,
               "the tray icon's 打开主界面 did not bring the main window back")
    s.shot("back from the tray")

    community = show_community_page(s, q, "after the fall back")
    eventually(lambda: page_drawn(s, community), 30, "the community page stays blank after the fall back")
    s.shot("community page")
    # Closed, the page lets its host go, and the program sleeps again (but for the refreshes).
    s.click(community, *COMMUNITY_CLOSE)
    eventually(lambda: s.map_state(community) != "IsViewable", 5, "the community page did not close at ×")
    # Enter dialled "show" as well, which the operator refuses: the failed call's tones play out first.
    eventually(lambda: not any(t.startswith("appsrc") for t in q.thread_cpu()), 30, "the failed call's tones go on")
    time.sleep(3)
    per_second, threads = q.idle_cpu(15)
    busy = ", ".join(f"{t} {cpu * 1000:.1f} ms, ran {runs} times"
                     for t, (cpu, runs) in sorted(threads.items(), key=lambda i: -i[1][0])[:5])
    check(per_second < max(IDLE_CPU_LIMIT_S, 2 * idle_before),
          f"idle after the fall back the program took {per_second * 1000:.1f} ms of CPU a second, "
          f"{idle_before * 1000:.1f} before it (busiest threads: {busy})")

    # Minimised, or hidden in the tray, when the registrar falls silent: so it stays when it answers.
    for what, put, state in (("minimised", MAIN_MINIMISE, "Iconic"), ("in the tray", MAIN_CLOSE, "Withdrawn")):
        q.click_main(*put)
        eventually(lambda: s.wm_state(q.main_window) == state, 10, f"the main window is not {what}")
        fall_back_and_return(s, q, op, what)
        time.sleep(2)  # a window that comes up by itself has had its time to
        s.shot(f"back {what}")
        check(s.wm_state(q.main_window) == state,
              f"the main window {what} at the fall back came back {s.wm_state(q.main_window)}")
        check(tray_icon(s, q), f"no tray icon after the fall back {what}")
        if state == "Iconic":
            s.focus(q.main_window)  # the user brings it back through the window manager
            eventually(lambda: s.map_state(q.main_window) == "IsViewable", 10,
                       "the window manager did not restore the window after the fall back")


def fall_back_and_return(s, q, op, what):
    """The registrar falls silent until the login dialog stands in, then answers again until the
    session is back (the login dialog gone)."""
    op.pause_registrar(True)
    try:
        eventually(lambda: s.map_state(q.login_window) == "IsViewable", 60,
                   f"the login dialog did not come back while the registrar was silent ({what})")
        s.shot(f"fell back {what}")
    finally:
        op.pause_registrar(False)
    eventually(lambda: s.map_state(q.login_window) != "IsViewable", 60,
               f"the session did not come back when the registrar answered again ({what})")


# The presence button QRect(76, 70, 20, 20) of the main window's header (mainwnd/MainFrameDlg.cpp):
# online and offline look different; its menu (res/menus/246.menu) opens with 在线 first.
PRESENCE_BUTTON = (76, 70, 20, 20)
# The three tabs of the pages: dial, phone book and IM (their selected look says which page shows).
PAGE_TABS = (12, 98, 196, 52)


def window_pixels(s, q, rect):
    wx, wy, _, _ = s.geometry(q.main_window)
    x, y, w, h = rect
    return s.pixels(wx + x, wy + y, w, h)


def im_notice(q):
    """The "IM提示" box of a copy, or None."""
    boxes = q.windows("^IM提示$")
    return boxes[0] if boxes else None


def journey_one_account_on_two_copies(j):
    """10000001 on a call from copy a: the XMPP server restarts, and the IM logs in again by itself
    without leaving the dial page (nor opening 可能认识的人 again). Then copy b, on another desktop,
    logs in as 10000001 too: b keeps the IM; a, thrown off during its call, says so in an "IM提示" box
    and logs in no more. The box blocks nothing: a's hang-up button ends the call while it shows, and
    it stays until answered. a's presence menu logs a in again, and then b is the one told."""
    op = j.servers()
    _, phone_log = op.start_phone(os.path.join(j.work, "phone"))
    sa, sb = j.desktop("a"), j.desktop("b")
    a = j.copy(sa, "a")
    a.start()
    a.login("10000001", "quillo1")
    dismiss_suggestions(a, wait_s=15)
    a.click_main(*TAB_DIAL)
    a.click_main(*DIAL_NUMBER)
    sa.type(PEER_USER)
    sa.key("Return")
    eventually(lambda: file_has(phone_log, r"(?i)call established"), 30, "the phone did not answer the call")
    sa.xdo("mousemove", 1000, 700)  # nothing of the main window hovered
    time.sleep(1)
    on_dial = window_pixels(sa, a, PAGE_TABS)
    online = window_pixels(sa, a, PRESENCE_BUTTON)
    sa.shot("in a call")

    # A dropped connection comes back by itself and leaves the user on his call.
    logins = a.im_logins("10000001")
    op.restart_xmpp()
    eventually(lambda: window_pixels(sa, a, PRESENCE_BUTTON) != online, 30, "the IM did not go offline")
    eventually(lambda: a.im_logins("10000001") > logins, 90, "the IM did not log in again by itself")
    eventually(lambda: window_pixels(sa, a, PRESENCE_BUTTON) == online, 30, "the IM is not shown online again")
    time.sleep(1)
    sa.shot("logged in again during the call")
    check(window_pixels(sa, a, PAGE_TABS) == on_dial, "the IM's relogin turned from the call to the IM page")

    # The same account on a second copy: the newer login keeps the IM.
    b = j.copy(sb, "b")
    b.start()
    b.login("10000001", "quillo1")
    box = eventually(lambda: im_notice(a), 30, "copy a said nothing when another login took its IM over")
    sa.shot("told of the login elsewhere")
    check(not file_has(phone_log, r"(?i)terminated|closed"), "the call ended with the IM")
    logins = a.im_logins("10000001")
    time.sleep(12)  # more than two relogin periods
    check(a.im_logins("10000001") == logins,
          f"the copies throw each other off: {a.im_logins('10000001') - logins} more IM logins")
    check(not im_notice(b), "the newer copy was thrown off")
    check(not a.windows("可能认识的人"), "可能认识的人 opened again after the relogin")
    check(window_pixels(sa, a, PRESENCE_BUTTON) != online, "the IM is shown online under the notice")

    # The notice blocks nothing: the hang-up button ends the call under it, and it stays.
    a.click_main(*HANG_UP)
    eventually(lambda: file_has(phone_log, r"(?i)terminated|closed"), 15,
               "the hang-up button took no click while the notice showed")
    time.sleep(1)
    sa.shot("hung up with the notice shown")
    check(im_notice(a) == box and sa.map_state(box) == "IsViewable", "the notice went with the call")

    # a's user takes the IM back through the presence menu; b is told and stays off.
    sa.focus(box)
    sa.key("Return")
    eventually(lambda: not im_notice(a), 10, "the box did not close")
    x, y, w, h = PRESENCE_BUTTON
    a.click_main(x + w // 2, y + h // 2)
    time.sleep(0.5)
    sa.key("Down", "Return")  # 在线
    eventually(lambda: a.im_logins("10000001") > logins, 30, "the presence menu did not log in again")
    eventually(lambda: im_notice(b), 30, "copy b said nothing when copy a took the IM back")
    sb.shot("told of the login elsewhere")
    logins = a.im_logins("10000001")
    time.sleep(12)
    check(a.im_logins("10000001") == logins, "a copy logged in again by itself")
    check(window_pixels(sa, a, PAGE_TABS) == on_dial, "the login from the presence menu turned to the IM page")


def journey_registrar_silent_during_a_call(j):
    """The registrar goes silent during a call to the answering phone, and the call's registration
    refresh goes unanswered: the call goes on in the main window. At the hang-up the program falls
    back to its login dialog; when the registrar answers again the main window comes back idle, a
    call out connects and a call in rings. The stack's timer base T1 of the settings file is a
    quarter of its default, so that an unanswered REGISTER gives up in about four seconds."""
    op = j.servers(max_expires=15)  # refreshed every ten seconds
    _, phone_log = op.start_phone(os.path.join(j.work, "phone"))
    s = j.desktop("desk")
    q = j.copy(s, "a")
    fd = os.open(os.path.join(q.data, "PRESET.DAT"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write("[SETTINGS]\nT1=250\n")
    q.start()
    q.login("10000001", "quillo1")
    q.click_main(*TAB_DIAL)
    idle_status = dial_status_pixels(s, q)
    q.click_main(*DIAL_NUMBER)
    s.type(PEER_USER)
    s.key("Return")
    eventually(lambda: file_has(phone_log, r"(?i)call established"), 30, "the phone did not answer the call")
    talk_log = os.path.join(q.data, "talk.dat")
    op.pause_registrar(True)
    try:
        eventually(lambda: file_has(talk_log, r"the recovery waits for the call's end"), 60,
                   "the registration refresh during the call was not given up")
        s.shot("registrar silent during the call")
        check(s.map_state(q.main_window) == "IsViewable", "the main window went away under the call")
        check(dial_status_pixels(s, q) != idle_status, "the call's status line shows idle during the call")
        q.click_main(*HANG_UP)
        eventually(lambda: s.map_state(q.login_window) == "IsViewable", 15,
                   "the login dialog did not come back after the hang-up while the registrar was silent")
        s.shot("fell back at the hang-up")
    finally:
        op.pause_registrar(False)
    eventually(lambda: s.map_state(q.main_window) == "IsViewable" and s.map_state(q.login_window) != "IsViewable",
               60, "the main window did not come back when the registrar answered again")
    # The BYE of the hang-up reaches the phone once the proxy runs again.
    eventually(lambda: file_has(phone_log, r"(?i)terminated|closed"), 40, "the phone's call did not end")
    q.click_main(*TAB_DIAL)
    eventually(lambda: dial_status_pixels(s, q) == idle_status, 10, "the status line kept the call's text")
    s.shot("back and idle")

    calls = count_in_file(phone_log, r"(?i)call established")
    q.click_main(*DIAL_NUMBER)
    s.key("ctrl+a", "BackSpace")
    s.type(PEER_USER)
    s.key("Return")
    eventually(lambda: count_in_file(phone_log, r"(?i)call established") > calls, 30,
               "a call out did not connect after the registrar came back")
    s.shot("call out after the return")
    q.click_main(*HANG_UP)
    eventually(lambda: dial_status_pixels(s, q) == idle_status, 10, "the status line did not go idle at the hang-up")
    call_in_rejected(j, s, q, "call in after the return", "a call in did not ring after the registrar came back")


def dial_status_pixels(s, q):
    return main_window_pixels(s, q, DIAL_STATUS)


def tray_menu_ink(s, q, icon, shot):
    """Opens the tray icon's menu and returns how many of its pixels are dark: the text of the items
    it offers (a greyed item's text is light). The menu is closed again."""
    before = set(q.windows())
    x, y, w, h = s.geometry(icon)
    s.click_screen(x + w // 2, y + h // 2, button=3)
    menu = eventually(lambda: [m for m in q.windows() if m not in before], 10, "the tray icon opened no menu")[0]
    time.sleep(0.5)
    s.shot(shot)
    mx, my, mw, mh = s.geometry(menu)
    rgb = s.pixels(mx, my, mw, mh)
    s.key("Escape")
    eventually(lambda: s.map_state(menu) != "IsViewable", 5, "Escape left the tray menu open")
    return sum(1 for i in range(0, len(rgb) - 2, 3) if max(rgb[i], rgb[i + 1], rgb[i + 2]) < 100)


def page_drawn(s, window):
    """Whether a page window shows something besides white (the page's text) under its title band."""
    x, y, w, h = s.geometry(window)
    margin, band = 8, 40
    rgb = s.pixels(x + margin, y + band, w - 2 * margin, h - band - margin)
    dark = sum(1 for i in range(0, len(rgb) - 2, 3) if max(rgb[i], rgb[i + 1], rgb[i + 2]) < 160)
    return dark >= 50


# --- the demo as a user starts it (scripts/run.sh, then a second copy beside it) ------------------
# The first friend's portrait on the IM page: the tree's rows start at x 1 + 18 (indent) and, under
# the first group's 27-pixel header, at y 1 + 27; the portrait is 20 x 20 two pixels inside
# (core/im/IMTreeModel.cpp Layout, im/panel/IMContGrpWnd.cpp paintEvent).
FIRST_FRIEND_PORTRAIT = (IM_TREE[0] + 1 + 18 + 2, IM_TREE[1] + 1 + 27 + 2, 20, 20)


class ScriptedCopy:
    """A copy of the program that a script started, known by its pid and its windows; enough of
    QuilloCopy for the tray helpers."""

    def __init__(self, session, name, pid, login_window):
        self.session, self.name, self.pid, self.login_window = session, name, pid, login_window
        self.main_window = None

    def alive(self):
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except (OSError, IndexError):
            return False

    def windows(self, name=None):
        return self.session.windows(self.pid, name)

    def click_main(self, x, y, **kw):
        self.session.click(self.main_window, x, y, **kw)

    def wait_exit(self, timeout_s):
        try:
            wait_until(lambda: not self.alive(), timeout_s, "")
            return True
        except Timeout:
            return False

    def login(self, account, password, demo_folder):
        """Types the account and password and waits for the main window and the IM login."""
        s = self.session
        type_login(s, self.login_window, account, password)
        s.key("Return")

        def main_window():
            check(self.alive(), f"{self.name} ended at the login")
            return [w for w in self.windows(f"^{APP_TITLE}$") if w != self.login_window]

        self.main_window = eventually(main_window, 40, f"{self.name}: no main window after the login")[0]
        prosody_log = os.path.join(demo_folder, "prosody.log")
        eventually(lambda: count_in_file(prosody_log, f"Authenticated as {account}@"), 30,
                   f"{self.name}: no IM login as {account}")
        time.sleep(1.5)  # the IM login ends by showing the IM page


def login_window_of(s, pid=None, starter=None, log=None):
    """The login dialog on the screen (of the process `pid` when given); fails when the script that
    starts it ended."""
    if starter is not None and starter.poll() is not None:
        raise JourneyFailed(f"{starter.args[-1]} ended with {starter.returncode}: {read_text(log)[-1500:]}")
    return find_login_window(s, pid)


def friend_portrait(s, q):
    """The first friend's portrait as the screen shows it: (pixels drawn on the white, pixels in colour)."""
    wx, wy, _, _ = s.geometry(q.main_window)
    x, y, w, h = FIRST_FRIEND_PORTRAIT
    rgb = s.pixels(wx + x, wy + y, w, h)
    drawn = coloured = 0
    for i in range(0, len(rgb) - 2, 3):
        low, high = min(rgb[i:i + 3]), max(rgb[i:i + 3])
        drawn += low < 235
        coloured += high - low > 40
    return drawn, coloured


def show_first_friend(s, q):
    """Opens the first group of the IM page when it is folded; returns friend_portrait once the
    first friend's row shows (a portrait fills most of its square, a group header's text does not)."""
    shown = lambda: (lambda p: p if p[0] > 200 else None)(friend_portrait(s, q))  # noqa: E731
    try:
        return wait_until(shown, 5, "")
    except Timeout:
        q.click_main(*IM_FIRST_GROUP)
    return eventually(shown, 10, f"{q.name}: the IM page shows no friend in its first group")


def journey_demo_second_copy(j):
    """The demo as a user runs it: scripts/run.sh on the desktop, logged in as 10000001; the friend
    10000002 is grey. From another terminal, without a display of its own, the second-copy command
    that the demo's banner prints, logged in as 10000002: the first copy shows him in colour. Quitting
    the first copy ends the demo, the second copy with it, and removes the demo's folder; the command
    then says that no demo runs."""
    if os.path.realpath(j.args.build) != os.path.realpath(os.path.join(ROOT, "build")):
        raise JourneySkipped(f"scripts/run.sh builds into {ROOT}/build, not {j.args.build}")
    s = j.desktop("desk")
    home, home_env = private_home(j.work, "user")
    tmp = os.path.join(j.work, "tmp")
    os.makedirs(tmp)
    # The user's shell: a home of his own, no display, sound server or operator given.
    shell = {k: v for k, v in os.environ.items() if not k.startswith(("QUILLO_", "QT_", "PULSE_", "DBUS_"))
             and k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
    shell.update(home_env, TMPDIR=tmp, QUILLO_BUILD_JOBS="3")
    run_log = os.path.join(j.work, "run.log")
    # run.sh stops its servers one by one, each within four seconds.
    demo = j.procs.start("run.sh", ["bash", os.path.join(ROOT, "scripts", "run.sh")], run_log, grace_s=60,
                         env=dict(shell, DISPLAY=s.name), cwd=home)
    login = eventually(lambda: login_window_of(s, starter=demo, log=run_log), 180,
                       "scripts/run.sh showed no login dialog")
    folders = [os.path.join(tmp, d) for d in os.listdir(tmp) if d.startswith("quillo-demo.")]
    check(len(folders) == 1, f"scripts/run.sh made {len(folders)} demo folders in TMPDIR: {folders}")
    folder = folders[0]
    first = ScriptedCopy(s, "the demo's copy", int(s.xdo("getwindowpid", login).strip()), login)
    s.shot("demo login")
    first.login("10000001", "quillo1", folder)
    # Room for the second copy, which comes up in the middle of the screen as this one did.
    x, y, _, _ = s.geometry(first.main_window)
    s.drag_screen(x + MAIN_TITLE_BAND[0], y + MAIN_TITLE_BAND[1], x + MAIN_TITLE_BAND[0] - 400,
                  y + MAIN_TITLE_BAND[1])
    _, coloured = show_first_friend(s, first)
    s.shot("friend offline")
    check(coloured == 0, f"10000002 is shown in colour ({coloured} pixels) while no copy is logged in as him")
    dismiss_suggestions(first, wait_s=15)  # it comes up where the second copy's login dialog will

    banner = re.search(r"^\s*Second copy\s+(\S+)", read_text(run_log), re.M)
    check(banner, "the demo's banner names no command for a second copy:\n" + read_text(run_log))
    command = banner.group(1)
    second_log = os.path.join(j.work, "second-copy.log")
    starter = j.procs.start("second-copy", [command], second_log, env=shell, cwd=home)
    # The script becomes the program (exec): its windows carry the script's pid.
    login = eventually(lambda: login_window_of(s, starter.pid, starter, second_log), 40,
                       "the second copy showed no login dialog")
    second = ScriptedCopy(s, "the second copy", starter.pid, login)
    s.shot("second copy's login")
    second.login("10000002", "quillo2", folder)
    check(first.alive(), "the demo's copy ended when the second copy logged in")
    s.click(first.main_window, *MAIN_TITLE_BAND)  # brought to the front, as a user looks at it
    eventually(lambda: friend_portrait(s, first)[1] > 100, 20,
               "the demo's copy does not show 10000002 in colour while the second copy is logged in as him")
    s.shot("friend online")

    # Whatever the demo started has the user's TMPDIR in its environment, as the second copy has.
    demo_mark = f"TMPDIR={tmp}"
    started = processes_with_env(demo_mark)
    check(any("kamailio" in c for c in started.values()), f"the demo's servers are not found by {demo_mark!r}")
    quit_from_tray(s, first)
    eventually(lambda: demo.poll() is not None, 30, "scripts/run.sh did not end with its copy")
    check(second.wait_exit(15), "the second copy still runs after the demo ended")
    try:
        wait_until(lambda: not processes_with_env(demo_mark), 10, "")
    except Timeout:
        raise JourneyFailed(f"processes of the demo outlived it: {processes_with_env(demo_mark)}")
    left = os.listdir(folder) if os.path.exists(folder) else None
    check(left is None, f"the demo's folder is left after the demo, holding {left}")
    again = subprocess.run([command], env=shell, cwd=home, capture_output=True, text=True, timeout=30)
    check(again.returncode != 0 and "no demo runs" in again.stderr,
          f"with no demo running, the command answered {again.returncode}: {again.stdout}{again.stderr}")


def journey_update_installs_and_restarts(j):
    """A newer release on the operator: 立即升级 installs it into the program's folder and starts the
    program again."""
    release = make_release(j)
    op = j.servers(release_dir=release["out"])
    s = j.desktop("desk")
    folder = install_program(j)
    q = j.copy(s, "a", program=os.path.join(folder, "quillo"))
    q.env["QUILLO_UPDATE_PUBKEY"] = release["pubkey"]
    q.start()
    s.shot("login window")
    # The version check runs with the login: log in and answer the update prompt with 立即升级.
    type_login(s, q.login_window, "10000001", "quillo1")
    s.key("Return")
    prompt = eventually(lambda: q.windows("自动更新"), 40, "no update prompt 自动更新 after the login")[0]
    time.sleep(0.5)
    s.shot("update prompt")
    s.click(prompt, *UPDATE_NOW)
    first_pid = q.pid
    marker = os.path.join(folder, release["marker"])
    strays = []
    try:
        eventually(lambda: os.path.exists(marker) or strays.extend(stray_release_files(j, release)) or strays,
                   60, "")
    except JourneyFailed:
        pass
    finally:
        strays += stray_release_files(j, release)
    if not os.path.exists(marker):
        s.shot("after update now")
        where = f"they went to {', '.join(os.path.dirname(p) for p in strays)}" if strays else "nowhere"
        raise JourneyFailed(f"the release's files did not land in the program's folder ({folder}); {where}")
    s.shot("installed")
    # The updater says it is done ("程序升级完毕，单击确定退出程序。"); the user confirms.
    done = eventually(lambda: s.windows(name="^在线升级$"), 60, "the updater did not say that it finished")[0]
    time.sleep(0.5)
    s.shot("updater done")
    s.focus(done)
    s.key("Return")
    restarted = eventually(lambda: restarted_program(folder, first_pid), 60,
                           "the program was not started again after the update")
    s.shot("restarted")
    check(restarted != first_pid, "the same program still runs")
    eventually(lambda: [w for w in s.windows(restarted, f"^{APP_TITLE}$")], 30, "the restarted program shows no window")
    s.shot("restarted window")


def restarted_program(folder, old_pid):
    target = os.path.realpath(os.path.join(folder, "quillo"))
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == old_pid:
            continue
        try:
            if os.path.realpath(f"/proc/{pid}/exe") == target:
                return int(pid)
        except OSError:
            continue
    return None


def install_program(j):
    """A copy of the program's folder as the build lays it out (build/app), so that the update
    replaces files of the copy, never of the build."""
    folder = os.path.join(j.work, "program")
    shutil.copytree(os.path.join(j.args.build, "app"), folder,
                    ignore=shutil.ignore_patterns("CMakeFiles", "*.a", "*_autogen", "*.cmake", "CTestTestfile.cmake"))
    return folder


def stray_release_files(j, release):
    """Release files an updater outside the program's folder installed beside itself: reported and
    removed, so that the build stays as it was."""
    strays = []
    for folder in (os.path.join(j.args.build, "updater"), os.path.join(j.args.build, "app")):
        path = os.path.join(folder, release["marker"])
        if os.path.exists(path):
            strays.append(path)
            os.remove(path)
    return strays


def make_release(j):
    tool = os.path.join(j.args.build, "tools", "release", "quillo-release")
    key = os.path.join(j.work, "release.pem")
    pub = subprocess.run([tool, "keygen", key], capture_output=True, text=True, check=True).stdout.split()[-1]
    src = os.path.join(j.work, "release-src")
    os.makedirs(src)
    marker = "journey-release-notes.txt"
    with open(os.path.join(src, marker), "w") as f:
        f.write("new release\n")
    out = os.path.join(j.work, "release")
    subprocess.run([tool, "make", "--key", key, "--from", src, "--out", out, "--version", "99.0.0.1",
                    "--link", "r99", "--description", "旅程测试版本"], check=True, capture_output=True)
    return {"out": out, "pubkey": pub, "marker": marker}


JOURNEYS = {
    "login_and_call": journey_login_and_call,
    "chat_faces_and_paste": journey_chat_faces_and_paste,
    "chat_flood_from_a_peer": journey_chat_flood_from_a_peer,
    "chat_opens_from_any_tab": journey_chat_opens_from_any_tab,
    "friend_request_from_tray": journey_friend_request_from_tray,
    "friend_removed_and_added_again": journey_friend_removed_and_added_again,
    "profile_kept_across_login": journey_profile_kept,
    "phone_book_drag_then_idle": journey_phone_book_drag_then_idle,
    "docked_windows_on_screen": journey_docked_windows_on_screen,
    "update_installs_and_restarts": journey_update_installs_and_restarts,
    "demo_second_copy": journey_demo_second_copy,
    "close_without_tray": journey_close_without_tray,
    "close_to_tray_with_low_balance": journey_close_to_tray_with_low_balance,
    "fall_back_to_login_and_back": journey_fall_back_to_login_and_back,
    "one_account_on_two_copies": journey_one_account_on_two_copies,
    "registrar_silent_during_a_call": journey_registrar_silent_during_a_call,
}


def run(name, args):
    work = tempfile.mkdtemp(prefix=f"journey-{name}-")
    j = Journey(name, args, work)
    started = time.monotonic()
    try:
        JOURNEYS[name](j)
    except JourneySkipped as e:
        j.close()
        shutil.rmtree(work, ignore_errors=True)
        print(f"journey {name}: skipped: {e}")
        return None
    except Exception as e:  # noqa: BLE001 - every failure is reported with the logs' folder
        print(f"journey {name}: FAILED after {time.monotonic() - started:.0f} s: {e}")
        if not isinstance(e, JourneyFailed):
            traceback.print_exc()
        j.grab_all("failed")
        print(f"journey {name}: logs kept in {work}; screen grabs in {j.shots_dir}")
        j.close()
        return False
    j.close()
    shutil.rmtree(work, ignore_errors=True)
    print(f"journey {name}: passed in {time.monotonic() - started:.0f} s")
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--shots", help="where the screen grabs go (default: BUILD/screenshots/journey)")
    parser.add_argument("--clipboard-owner", help="journey_clipboard_owner (default: BUILD/tests/journey/)")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("journeys", nargs="*")
    args = parser.parse_args()
    if args.list:
        print("\n".join(JOURNEYS))
        return 0
    args.build = os.path.abspath(args.build)
    args.quillo = os.path.join(args.build, "app", "quillo")
    args.opsim = os.path.join(args.build, "tools", "opsim", "opsim")
    args.clipboard_owner = args.clipboard_owner or os.path.join(args.build, "tests", "journey",
                                                                "journey_clipboard_owner")
    ensure_packages([("xdotool", "xdotool"), ("xclip", "xclip"), ("openbox", "openbox"), ("import", "imagemagick"),
                     ("xwininfo", "x11-utils"), ("Xvfb", "xvfb"), ("trayer", "trayer")])
    unknown = [n for n in args.journeys if n not in JOURNEYS]
    if unknown:
        print(f"unknown journeys: {', '.join(unknown)}; known: {', '.join(JOURNEYS)}")
        return 2
    results = [run(n, args) for n in (args.journeys or JOURNEYS)]
    if False in results:
        return 1
    return SKIP_EXIT_CODE if all(r is None for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
