#!/usr/bin/env python3
"""Idle benchmark: the program's CPU and wake-ups while nothing happens on its screen.

The demo's servers run on loopback (the memory benchmark's operator: opsim, kamailio, coturn,
prosody, a silent PulseAudio); the program runs under its own Xvfb with a window manager (openbox)
and a tray host (trayer), driven from outside with xdotool as a user would:

  login window   the first window, after --settle seconds
  logged in      10000001 / quillo1 typed into the login window and Enter; the main window up (it
                 shows the phone book) and the registration seen by kamailio, then --settle seconds
  after a drag   a phone-book group opened, its first contact held for a second and dragged onto
                 the next group's header, then --settle seconds
  minimised      the main window minimised, then --settle seconds
  chat closed    the main window restored; a chat with the first friend opened, a face picked and
                 sent (into the history), another picked and left in the input box, the chat
                 window closed by its close button, then --settle seconds
  chat closed, minimised   then the main window minimised again

In each state the CPU time of every thread (/proc/PID/task/TID/schedstat, nanoseconds) and its
context switches (a thread's wake-ups: voluntary + involuntary) are read over --seconds seconds;
the report gives CPU milliseconds and wake-ups per second for the process and its busiest threads.
With --twinkle the same is read for twinkle logged in (10000002), the reference of an idle softphone.

Usage:
    bench/idle/idlebench.py [--quillo build-bench/app/quillo] [--opsim build-bench/tools/opsim/opsim] [--runs 3]
        [--seconds 30] [--shots DIR] [--adverts animated|still]
"""
import argparse
import importlib.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_spec = importlib.util.spec_from_file_location("membench", os.path.join(ROOT, "bench", "memory", "membench.py"))
membench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(membench)

STATES = ["login window", "logged in", "after a drag", "minimised", "chat closed", "chat closed, minimised"]

# The IM page and its first friend in the main window (tests/journey/journeys.py: TAB_IM,
# IM_FIRST_GROUP, IM_FIRST_FRIEND); the chat window's face button, input box and close button
# (im/chat/CIMChatDLG.cpp, dialog units x1.5); the first face cells of the picker, 25 px apart.
TAB_IM = (176, 124)
IM_FIRST_GROUP = (96, 199)
IM_FIRST_FRIEND = (96, 225)
CHAT_FACE_BUTTON = (16, 295)
CHAT_INPUT = (287, 365)
CHAT_CLOSE = (456, 438)
FACE_CELLS = ((13, 13), (38, 13))


def threads(pid):
    """{tid: (name, cpu ns, context switches)} of the process's live threads; the UI thread (the
    process's first) is named "UI", the others by their thread name."""
    out = {}
    base = f"/proc/{pid}/task"
    for tid in os.listdir(base):
        try:
            with open(f"{base}/{tid}/schedstat") as f:
                cpu = int(f.read().split()[0])
            switches, name = 0, "?"
            with open(f"{base}/{tid}/status") as f:
                for line in f:
                    if line.startswith("Name:"):
                        name = line.split(None, 1)[1].strip()
                    elif line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
            if tid == str(pid):
                name = "UI"
            out[tid] = (name, cpu, switches)
        except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
            continue
    return out


def sample(pid, seconds):
    """CPU ms/s and wake-ups/s of the process over `seconds`, and per thread name."""
    before = threads(pid)
    time.sleep(seconds)
    after = threads(pid)
    per_name = {}
    cpu_total = wake_total = 0
    for tid, (name, cpu, switches) in after.items():
        _, cpu0, switches0 = before.get(tid, (name, 0, 0))
        d_cpu, d_wake = (cpu - cpu0) / 1e6 / seconds, (switches - switches0) / seconds
        cpu_total += d_cpu
        wake_total += d_wake
        got = per_name.setdefault(name, [0.0, 0.0])
        got[0] += d_cpu
        got[1] += d_wake
    return {"cpu": cpu_total, "wake": wake_total, "threads": per_name}


def report(state, m):
    busiest = sorted(m["threads"].items(), key=lambda item: -item[1][0])[:4]
    detail = ", ".join(f"{name} {cpu:.2f} ms/{wake:.1f}" for name, (cpu, wake) in busiest)
    print(f"    {state:22} {m['cpu']:7.3f} ms/s  {m['wake']:6.1f} wake-ups/s   ({detail})", flush=True)


def shot(args, display, name):
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(args.shots, name + ".png")],
                       env=dict(os.environ, DISPLAY=display), capture_output=True)


def desktop(work, procs):
    """Xvfb with openbox and trayer, as a user's desktop has a window manager and a tray."""
    display = membench.Display(work, procs)
    env = dict(os.environ, DISPLAY=display.name)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    procs.start("openbox", ["openbox", "--sm-disable"], os.path.join(work, "openbox.log"), env=env)
    procs.start("trayer", ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
                           "120", "--heighttype", "pixel", "--height", "28", "--transparent", "false"],
                os.path.join(work, "trayer.log"), env=env)
    time.sleep(1)
    return display


def _window_values(display, window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                         env=dict(os.environ, DISPLAY=display)).stdout
    return dict(line.split("=", 1) for line in out.split() if "=" in line)


def geometry(display, window):
    values = _window_values(display, window)
    return int(values["X"]), int(values["Y"])


def size(display, window):
    values = _window_values(display, window)
    return int(values["WIDTH"]), int(values["HEIGHT"])


def close_suggestions(app, dpy):
    """Closes the people-you-may-know window, when it came up, by its close button."""
    for window in membench.windows(app.pid, dpy):
        name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True,
                              env=dict(os.environ, DISPLAY=dpy)).stdout.strip()
        if name == "可能认识的人":
            wx, wy = geometry(dpy, window)
            membench.xdo(dpy, "mousemove", str(wx + size(dpy, window)[0] - 28), str(wy + 13), "click", "1")
            time.sleep(0.5)


def run_quillo(args, op, work, samples):
    procs = membench.Processes()
    display = desktop(work, procs)
    dpy = display.name
    home, env = membench.private_home(work, "quillo")
    env = dict(os.environ, **env, **op.env, DISPLAY=dpy, QUILLO_DATA_DIR=os.path.join(home, "data"),
               QUILLO_WEB_PRIMARY=f"127.0.0.1:{op.web_port}", QUILLO_WEB_BACKUP=f"127.0.0.2:{op.web_port}",
               QUILLO_LOCAL_IP="127.0.0.1", QUILLO_STUN_PORT=str(op.stun_port), QT_QPA_PLATFORM="xcb")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    try:
        app = procs.start("quillo", [os.path.abspath(args.quillo)], os.path.join(home, "out.log"), env=env,
                          cwd=home)
        login = membench.wait_until(lambda: membench.windows(app.pid, dpy), 30, "no login window")[0]

        def measure(state):
            time.sleep(args.settle)
            m = sample(app.pid, args.seconds)
            samples.setdefault(state, []).append(m)
            report(state, m)
            shot(args, dpy, f"{os.path.basename(work)}-{state.replace(' ', '-')}")

        measure("login window")
        for x, y, text in ((145, 226, "10000001"), (145, 282, "quillo1")):
            membench.xdo(dpy, "mousemove", "--window", login, str(x), str(y), "click", "1")
            membench.xdo(dpy, "type", "--delay", "20", text)
        registered = op.registrations("10000001")
        membench.xdo(dpy, "key", "Return")
        main = membench.wait_until(lambda: [w for w in membench.windows(app.pid, dpy) if w != login], 30,
                                   "no main window")[0]
        membench.wait_until(lambda: op.registrations("10000001") > registered, 30, "no registration")
        measure("logged in")

        # The people-you-may-know window, when it came up, is closed by its close button; then
        # the phone book tab (its button at (78, 98) of the main window, 64 x 52).
        close_suggestions(app, dpy)
        x0, y0 = geometry(dpy, main)
        membench.xdo(dpy, "mousemove", str(x0 + 110), str(y0 + 124), "click", "1")
        time.sleep(0.5)
        # The phone book: its list starts 6 dialog units inside the page at (10, 150) of the
        # main window; the first group's header is the list's first 27 pixels.
        list_x, list_y = x0 + 10 + 8, y0 + 150 + 10
        membench.xdo(dpy, "mousemove", str(list_x + 60), str(list_y + 12), "click", "1")
        time.sleep(0.5)
        row_y = list_y + 27 + 11
        membench.xdo(dpy, "mousemove", str(list_x + 60), str(row_y))
        time.sleep(0.3)
        membench.xdo(dpy, "mousedown", "1")
        time.sleep(1.0)
        for step in range(1, 11):
            membench.xdo(dpy, "mousemove", str(list_x + 60), str(row_y + step * 8))
            time.sleep(0.05)
        membench.xdo(dpy, "mouseup", "1")
        membench.xdo(dpy, "mousemove", str(x0 + 150), str(y0 + 20))
        measure("after a drag")

        membench.xdo(dpy, "windowminimize", "--sync", main)
        measure("minimised")

        membench.xdo(dpy, "windowactivate", "--sync", main)
        chat_with_faces(app, dpy, main, login, lambda name: shot(args, dpy, f"{os.path.basename(work)}-{name}"))
        measure("chat closed")
        membench.xdo(dpy, "windowminimize", "--sync", main)
        measure("chat closed, minimised")
        if app.poll() is not None:
            raise RuntimeError("idlebench: quillo ended during the run")
    finally:
        procs.stop_all()


def chat_with_faces(app, dpy, main, login, grab):
    """Opens a chat with the first friend, sends a face, picks another into the input box and closes
    the chat window by its close button, as a user does."""
    def click(window, x, y, double=False):
        wx, wy = geometry(dpy, window)
        membench.xdo(dpy, "mousemove", str(wx + x), str(wy + y), "click", *(["--repeat", "2"] if double else []), "1")

    def shown_windows():
        # By process alone: the chat window and the face picker have no title.
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.pid)],
                             capture_output=True, text=True, env=dict(os.environ, DISPLAY=dpy)).stdout
        return out.split()

    def new_window(known, wide):
        return [w for w in shown_windows() if w not in known and size(dpy, w)[0] >= wide]

    close_suggestions(app, dpy)
    click(main, *TAB_IM)
    time.sleep(0.5)
    chat = None
    for _ in range(2):
        click(main, *IM_FIRST_FRIEND, double=True)
        try:
            chat = membench.wait_until(lambda: new_window((main, login), 500), 3, "")[0]
            break
        except membench.Timeout:
            click(main, *IM_FIRST_GROUP)  # the group was folded
            time.sleep(0.5)
    if chat is None:
        grab("no-chat")
        raise RuntimeError("idlebench: no chat window after a double click on the first friend")
    for i, cell in enumerate(FACE_CELLS):
        click(chat, *CHAT_FACE_BUTTON)
        picker = membench.wait_until(lambda: new_window((main, login, chat), 300), 10, "no face picker")[0]
        click(picker, *cell)
        time.sleep(0.5)
        grab(f"face-{i + 1}")
        if i == 0:
            click(chat, *CHAT_INPUT)
            membench.xdo(dpy, "key", "Return")
            time.sleep(1.2)  # the next message waits a second after a sent one
    click(chat, *CHAT_CLOSE)
    membench.wait_until(lambda: chat not in shown_windows(), 10, "the chat window stayed open")


TWINKLE_STATES = ["logged in"]


def run_twinkle(args, op, work, samples):
    procs = membench.Processes()
    display = desktop(work, procs)
    home, env = membench.private_home(work, "twinkle")
    config = os.path.join(home, ".twinkle")
    os.makedirs(config)
    with open(os.path.join(config, "bench.cfg"), "w") as f:
        f.write(membench.TWINKLE_PROFILE.format(sip=op.sip_port))
    # twinkle's lines take an RTP pair each from rtp_port on.
    sip, rtp = membench.sip_port(), membench.rtp_port(span=6)
    with open(os.path.join(config, "twinkle.sys"), "w") as f:
        f.write(membench.TWINKLE_SYSTEM.format(sip=sip, rtp=rtp))
    env = dict(os.environ, **env, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("PULSE_SERVER", None)
    try:
        registered = op.registrations("10000002")
        app = procs.start("twinkle", [args.twinkle, "-f", "bench"], os.path.join(home, "out.log"), env=env, cwd=home)
        membench.wait_until(lambda: op.registrations("10000002") > registered, 30, "twinkle did not register")
        time.sleep(args.settle)
        m = sample(app.pid, args.seconds)
        samples.setdefault("logged in", []).append(m)
        report("logged in", m)
    finally:
        procs.stop_all()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quillo", default=os.path.join(membench.BENCH_BUILD, "app", "quillo"))
    parser.add_argument("--opsim", default=os.path.join(membench.BENCH_BUILD, "tools", "opsim", "opsim"))
    parser.add_argument("--twinkle", help="also measure twinkle (the path of its program) logged in")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--settle", type=float, default=5.0, help="seconds in a state before it is measured")
    parser.add_argument("--seconds", type=float, default=30.0, help="seconds each state is measured")
    parser.add_argument("--shots", help="a folder for a screen grab of each state")
    parser.add_argument("--adverts", choices=("animated", "still"), default="animated",
                        help="the operator's advert banners: the demo's animated ones, or one that stands still")
    args = parser.parse_args()
    membench.require_programs(parser, args.quillo, args.opsim)

    tools = [("xdotool", "xdotool"), ("Xvfb", "xvfb"), ("sox", "sox"), ("openbox", "openbox"),
             ("trayer", "trayer"), ("import", "imagemagick")]
    if args.twinkle:
        tools.append(("twinkle", "twinkle"))
    membench.ensure_packages(tools)
    work = tempfile.mkdtemp(prefix="idlebench-")
    procs = membench.Processes()
    samples = {"quillo": {}, "twinkle": {}}
    try:
        # 10000001 has 10000002 as a friend, for the chat of the "chat closed" states.
        op = membench.Operator(work, args.opsim, procs, friends=True, still_adverts=args.adverts == "still")
        for i in range(args.runs):
            subjects = [("quillo", run_quillo)] + ([("twinkle", run_twinkle)] if args.twinkle else [])
            for name, run in subjects:
                run_dir = os.path.join(work, f"{name}-{i}")
                os.makedirs(run_dir)
                print(f"run {i + 1} {name}", flush=True)
                run(args, op, run_dir, samples[name])
    except Exception:
        print(f"idlebench: logs kept in {work}", file=sys.stderr)
        procs.stop_all()
        raise
    procs.stop_all()
    shutil.rmtree(work, ignore_errors=True)

    print(f"\nmin / median / max over {args.runs} runs (CPU ms per second; wake-ups per second)")
    for name, states in (("quillo", STATES), ("twinkle", TWINKLE_STATES)):
        for state in states:
            got = samples[name].get(state, [])
            if not got:
                continue
            cpu = sorted(m["cpu"] for m in got)
            wake = sorted(m["wake"] for m in got)
            print(f"  {name:8} {state:22} CPU {cpu[0]:.3f} / {statistics.median(cpu):.3f} / {cpu[-1]:.3f}"
                  f"   wake-ups {wake[0]:.1f} / {statistics.median(wake):.1f} / {wake[-1]:.1f}")


if __name__ == "__main__":
    main()
