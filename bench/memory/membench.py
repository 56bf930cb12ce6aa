#!/usr/bin/env python3
"""Memory benchmark: the program's Rss and Pss at the login window, logged in, in a call and after
hang-up, beside twinkle's in the same states.

Everything runs on loopback, as the demo does (scripts/run.sh): the simulated operator (opsim),
kamailio as registrar, coturn for STUN, prosody for XMPP when installed, a silent PulseAudio, and
an answering phone at 10099 (baresip playing a tone). Each program runs in a private HOME under
its own virtual X server and is driven from outside with xdotool:

  login window  the first viewable window, after --settle seconds
  logged in     10000001 / quillo1 typed into the login window and Enter; the main window up and the
                registration seen by kamailio, then --settle seconds
  in call       10099 typed into the dial box and Enter; the phone reports the call established,
                then --call-seconds seconds of two-way audio
  after hang-up the phone hangs up (it is asked to end, which sends BYE), then --settle seconds
  community page        (quillo) the page the program opens by itself two minutes after login,
                        read --page-at seconds after login (default 180); with --page-at 0, "show"
                        typed into the dial box and Enter instead, read after --page-seconds
  community page in call  (quillo) the phone called again while the page shows, --call-seconds
  after page closed     (quillo) the call hung up and the page window's close button clicked, then
                        --settle seconds; compared with "after hang-up", the level before the page
  empty page floor      (bench_empty_page) the program's browser engine, set up as the program sets
                        it up, showing an empty page in a plain window: what any page costs at least

Every state is read for the program's process and for its process tree (the program, its page host
and the browser engine's helper processes under that: Rss summed, Pss summed, which is what the tree
costs).

twinkle (a Qt softphone from Debian) has no login window: its first window is its main window,
which registers 10000002 by itself; "logged in" is that registration, and it calls through
`twinkle --call`. Its sound devices are ALSA's null device.

Usage (twinkle and xdotool are bench-only; the script installs them when missing):
    bench/memory/membench.py --quillo build-bench/app/quillo --opsim build-bench/tools/opsim/opsim \
        [--runs 3] [--breakdown 12]
"""
import argparse
import os
import shutil
import statistics
import http.server
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "journey"))
from demo_servers import (PEER_USER, ROOT, Display, Operator, Processes, Timeout, ensure_packages,  # noqa: E402
                          file_has, private_home, rtp_port, sip_port,
                          wait_until)

# The build the README's Performance table names (`cmake --preset bench && cmake --build build-bench`):
# the programs measured unless others are named.
BENCH_BUILD = os.path.join(ROOT, "build-bench")


def require_programs(parser, *paths):
    """Stops at once, saying what to build, when a program to measure is missing."""
    missing = [p for p in paths if not os.path.exists(p)]
    if missing:
        parser.error(f"missing {', '.join(missing)}: `cmake --preset bench && cmake --build build-bench` "
                     "builds the programs measured by default; or name others (see --help)")


# The bound on the program's Rss in a call (MiB). It was 75 when the program measured 73.8 in a call;
# since then it holds 1.3 to 2.2 MiB more in every state, the login window included, so before any
# call: what it keeps from its start grew with the windows and services added since, while what a
# call adds (3.7 MiB over logged in) did not. The bound keeps the same room above that.
IN_CALL_RSS_MIB = 78

STATES = ["login window", "logged in", "in call", "after hang-up", "community page", "community page in call",
          "after page closed", "empty page floor"]


def descendants(pid):
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(name))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def tree_memory(pid):
    # Rss and Pss (KiB) summed over the process and every process under it, and their number.
    rss = pss = count = 0
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    parts = line.split()
                    if parts[0] == "Rss:":
                        rss += int(parts[1])
                    elif parts[0] == "Pss:":
                        pss += int(parts[1])
            count += 1
        except OSError:
            pass
    return rss, pss, count


def memory(pid):
    # Rss, Pss (KiB) from smaps_rollup; the number of shared libraries mapped; Pss per mapping.
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                fields[parts[0][:-1]] = int(parts[1])
    libraries = set()
    by_mapping = {}
    current = "[anon]"
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if "-" in parts[0] and not parts[0].endswith(":") and len(parts) >= 5:
                current = parts[5] if len(parts) >= 6 else "[anon]"
                if ".so" in os.path.basename(current):
                    libraries.add(current)
                if current.startswith("[") and current not in ("[heap]", "[stack]"):
                    current = "[anon]"
            elif parts[0] == "Pss:":
                by_mapping[current] = by_mapping.get(current, 0) + int(parts[1])
    tree_rss, tree_pss, procs = tree_memory(pid)
    return {"rss": fields.get("Rss", 0), "pss": fields.get("Pss", 0), "libs": len(libraries),
            "maps": by_mapping, "tree_rss": tree_rss, "tree_pss": tree_pss, "procs": procs}


def windows(pid, display):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "."],
                         capture_output=True, text=True, env=dict(os.environ, DISPLAY=display)).stdout
    return [w for w in out.split() if w]


def window_name(display, window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True,
                          env=dict(os.environ, DISPLAY=display.name)).stdout.strip()


def xdo(display, *args):
    subprocess.run(["xdotool", *args], check=True, env=dict(os.environ, DISPLAY=display),
                   capture_output=True)


def measure(pid, samples, state, maps, seconds, keep_dir=None, tag=""):
    time.sleep(seconds)
    m = memory(pid)
    if keep_dir:
        shutil.copyfile(f"/proc/{pid}/smaps", os.path.join(keep_dir, f"{tag}{state.replace(' ', '-')}.smaps"))
    samples.setdefault(state, []).append(m)
    maps[state] = m["maps"]
    print(f"    {state:14} Rss {m['rss'] / 1024:6.1f} MiB  Pss {m['pss'] / 1024:6.1f} MiB  "
          f"libraries {m['libs']}  tree of {m['procs']}: Rss {m['tree_rss'] / 1024:6.1f} MiB  "
          f"Pss {m['tree_pss'] / 1024:6.1f} MiB", flush=True)


def start_in_private_home(procs, work, name, display, argv, **extra_env):
    """A Qt program in a private home on the display, with no session bus; returns (process, home)."""
    home, env = private_home(work, name)
    env = dict(os.environ, **env, **extra_env, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return procs.start(name, argv, os.path.join(home, "out.log"), env=env, cwd=home), home


def start_quillo(args, op, display, work, procs):
    """The program in a private home on the display, pointed at the servers; returns (process, home)."""
    return start_in_private_home(procs, work, "quillo", display, [os.path.abspath(args.quillo)],
                                 **op.program_env(), QUILLO_DATA_DIR=os.path.join(work, "quillo", "data"))


def log_in(app, op, display, login):
    """Types 10000001 / quillo1 into the login window and Enter; returns the main window once the
    registrar has seen the registration."""
    # The account and password boxes, as the login window lays them out.
    for x, y, text in ((145, 226, "10000001"), (145, 282, "quillo1")):
        xdo(display.name, "mousemove", "--window", login, str(x), str(y), "click", "1")
        xdo(display.name, "type", "--delay", "20", text)
    registered = op.registrations("10000001")
    xdo(display.name, "key", "Return")
    main = wait_until(lambda: [w for w in windows(app.pid, display.name) if w != login], 30, "no main window")[0]
    wait_until(lambda: op.registrations("10000001") > registered, 30, "no registration")
    return main


def dial_phone(display, main):
    """Types the answering phone's number into the dial box and Enter. What the box held is cleared
    first: "show" stays in it after opening the page."""
    xdo(display.name, "windowfocus", "--sync", main)
    xdo(display.name, "key", "ctrl+a", "BackSpace")
    xdo(display.name, "type", "--delay", "20", PEER_USER)
    xdo(display.name, "key", "Return")


def open_community_page(app, display, main):
    """Types "show" into the dial box and Enter; returns the community page's window."""
    before = set(windows(app.pid, display.name))
    xdo(display.name, "windowfocus", "--sync", main)
    xdo(display.name, "type", "--delay", "20", "show")
    xdo(display.name, "key", "Return")
    return wait_until(lambda: [w for w in windows(app.pid, display.name) if is_community_page(display, w, before)],
                      30, "no community page")[0]


def is_community_page(display, window, known):
    """The page window is named as its title band, "QuilloBrindle" (the main window's is another);
    the friend suggestions, which open by themselves too, have a name of their own."""
    name = window_name(display, window)
    return window not in known and (name.startswith("QuilloBrindle") or name.endswith("社区"))


def wait_for_community_page(app, display, known, logged_in_at):
    """Waits for the community page the program opens by itself two minutes after login; returns it."""
    deadline = max(30.0, logged_in_at + 150 - time.monotonic())
    return wait_until(lambda: [w for w in windows(app.pid, display.name) if is_community_page(display, w, known)],
                      deadline, "the community page did not open by itself")[0]


def close_page(display, page):
    """Clicks the page window's close button, at the right end of its title band."""
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", page], capture_output=True, text=True,
                         env=dict(os.environ, DISPLAY=display.name)).stdout
    geometry = dict(line.split("=", 1) for line in out.split() if "=" in line)
    width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
    x, y = width * 385 // 398, height * 7 // 201
    xdo(display.name, "mousemove", "--window", page, str(x), str(y), "click", "1")


def run_quillo(args, op, display, work, samples, maps):
    tag = f"quillo-{os.path.basename(work)}-"
    procs = Processes()
    phone, phone_log = op.start_phone(os.path.join(work, "phone"))
    try:
        app, _ = start_quillo(args, op, display, work, procs)
        login = wait_until(lambda: windows(app.pid, display.name), 30, "no login window")[0]
        measure(app.pid, samples, "login window", maps, args.settle, args.smaps_dir, tag)
        main = log_in(app, op, display, login)
        logged_in_at = time.monotonic()
        measure(app.pid, samples, "logged in", maps, args.settle, args.smaps_dir, tag)
        dial_phone(display, main)
        wait_until(lambda: file_has(phone_log, r"(?i)call established"), 30, "the call was not established")
        measure(app.pid, samples, "in call", maps, args.call_seconds, args.smaps_dir, tag)
        Processes.stop_one(phone)  # baresip ends its calls with BYE as it stops
        measure(app.pid, samples, "after hang-up", maps, args.settle, args.smaps_dir, tag)
        if args.page_at > 0:
            page = wait_for_community_page(app, display, {login, main}, logged_in_at)
            wait = logged_in_at + args.page_at - time.monotonic()
            measure(app.pid, samples, "community page", maps, max(wait, args.settle), args.smaps_dir, tag)
        elif args.page_seconds > 0:
            page = open_community_page(app, display, main)
            measure(app.pid, samples, "community page", maps, args.page_seconds, args.smaps_dir, tag)
        if args.page_at > 0 or args.page_seconds > 0:
            phone, phone_log = op.start_phone(os.path.join(work, "phone-2"))
            dial_phone(display, main)
            try:
                wait_until(lambda: file_has(phone_log, r"(?i)call established"), 30, "the second call")
                measure(app.pid, samples, "community page in call", maps, args.call_seconds, args.smaps_dir, tag)
            except Timeout:
                print("    community page in call: the call was not established, not measured", flush=True)
            Processes.stop_one(phone)
            close_page(display, page)
            wait_until(lambda: page not in windows(app.pid, display.name), 10, "the page window did not close")
            measure(app.pid, samples, "after page closed", maps, args.settle, args.smaps_dir, tag)
        if app.poll() is not None:
            raise RuntimeError("membench: quillo ended during the run")
    except Exception:
        # What the screen showed when the run broke off, for the logs kept.
        subprocess.run(["import", "-display", display.name, "-window", "root", os.path.join(work, "screen.png")],
                       capture_output=True)
        raise
    finally:
        procs.stop_all()
        Processes.stop_one(phone)


EMPTY_PAGE = b"<!DOCTYPE html><html><head><title>empty</title></head><body></body></html>"


def run_empty_page(args, _op, display, work, samples, maps):
    """The browser engine's floor: bench_empty_page showing an empty page served on loopback."""
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(EMPTY_PAGE)))
            self.end_headers()
            self.wfile.write(EMPTY_PAGE)

        def log_message(self, *_):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    procs = Processes()
    try:
        page, _ = start_in_private_home(
            procs, work, "empty-page", display,
            [os.path.abspath(args.empty_page), f"http://127.0.0.1:{server.server_port}/"],
            QUILLO_TEST_PROGRAM_FOLDER=os.path.dirname(os.path.abspath(args.quillo)))
        wait_until(lambda: windows(page.pid, display.name), 30, "no empty page window")
        measure(page.pid, samples, "empty page floor", maps, args.page_seconds, args.smaps_dir, "empty-")
    finally:
        procs.stop_all()
        server.shutdown()


TWINKLE_PROFILE = """user_name=10000002
user_domain=127.0.0.1:{sip}
auth_realm=
auth_name=10000002
auth_pass=quillo2
outbound_proxy=127.0.0.1:{sip}
all_requests_to_proxy=yes
registrar=127.0.0.1:{sip}
register_at_startup=yes
registration_time=3600
codecs=g711u
"""
TWINKLE_SYSTEM = """dev_ringtone=alsa:null
dev_speaker=alsa:null
dev_mic=alsa:null
sip_port={sip}
rtp_port={rtp}
gui_use_systray=no
start_hidden=no
"""


def run_twinkle(args, op, display, work, samples, maps):
    tag = f"twinkle-{os.path.basename(work)}-"
    home, env = private_home(work, "twinkle")
    config = os.path.join(home, ".twinkle")
    os.makedirs(config)
    with open(os.path.join(config, "bench.cfg"), "w") as f:
        f.write(TWINKLE_PROFILE.format(sip=op.sip_port))
    # twinkle's lines take an RTP pair each from rtp_port on.
    sip, rtp = sip_port(), rtp_port(span=6)
    with open(os.path.join(config, "twinkle.sys"), "w") as f:
        f.write(TWINKLE_SYSTEM.format(sip=sip, rtp=rtp))
    env = dict(os.environ, **env, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("PULSE_SERVER", None)
    procs = Processes()
    phone, phone_log = op.start_phone(os.path.join(work, "phone"))
    try:
        registered = op.registrations("10000002")
        app = procs.start("twinkle", [args.twinkle, "-f", "bench"], os.path.join(home, "out.log"), env=env, cwd=home)
        wait_until(lambda: windows(app.pid, display.name), 30, "no twinkle window")
        measure(app.pid, samples, "login window", maps, args.settle, args.smaps_dir, tag)
        wait_until(lambda: op.registrations("10000002") > registered, 30, "twinkle did not register")
        measure(app.pid, samples, "logged in", maps, args.settle, args.smaps_dir, tag)
        with open(os.path.join(home, "call.log"), "w") as log:
            subprocess.run([args.twinkle, "--immediate", "--call", PEER_USER], env=env, cwd=home, stdout=log,
                           stderr=subprocess.STDOUT, timeout=30)
        wait_until(lambda: file_has(phone_log, r"(?i)call established"), 30, "twinkle's call was not established")
        measure(app.pid, samples, "in call", maps, args.call_seconds, args.smaps_dir, tag)
        Processes.stop_one(phone)
        measure(app.pid, samples, "after hang-up", maps, args.settle, args.smaps_dir, tag)
    finally:
        procs.stop_all()
        Processes.stop_one(phone)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quillo", default=os.path.join(BENCH_BUILD, "app", "quillo"))
    parser.add_argument("--opsim", default=os.path.join(BENCH_BUILD, "tools", "opsim", "opsim"))
    parser.add_argument("--twinkle", default="/usr/bin/twinkle")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--settle", type=float, default=5.0, help="seconds in a state before it is measured")
    parser.add_argument("--call-seconds", type=float, default=10.0, help="seconds of call before it is measured")
    parser.add_argument("--page-at", type=float, default=180.0,
                        help="seconds after login at which the page the program opened itself is measured "
                             "(0: open it at once with \"show\" instead)")
    parser.add_argument("--page-seconds", type=float, default=20.0,
                        help="seconds a page shows before it is measured when opened with \"show\", and the "
                             "empty page floor's (0 with --page-at 0: no page states)")
    parser.add_argument("--empty-page",
                        help="the floor program (default: bench/memory/bench_empty_page of the build that --quillo "
                             "is of, so that the floor's browser engine is the program's own page host's)")
    parser.add_argument("--breakdown", type=int, default=0, metavar="N",
                        help="print the N mappings with the most Pss in each state (last run)")
    parser.add_argument("--smaps-dir", help="keep a copy of /proc/PID/smaps in each state in this folder")
    parser.add_argument("--subjects", default="quillo,twinkle", help="which programs to measure, comma-separated")
    args = parser.parse_args()

    wanted = args.subjects.split(",")
    build = os.path.dirname(os.path.dirname(os.path.abspath(args.quillo)))
    args.empty_page = args.empty_page or os.path.join(build, "bench", "memory", "bench_empty_page")
    floor = "quillo" in wanted and (args.page_at > 0 or args.page_seconds > 0)
    require_programs(parser, args.opsim, *([args.quillo] if "quillo" in wanted else []),
                     *([args.empty_page] if floor else []))
    tools = [("xdotool", "xdotool"), ("Xvfb", "xvfb"), ("sox", "sox")]
    if "twinkle" in wanted:
        tools.append(("twinkle", "twinkle"))
    ensure_packages(tools)
    subjects = [(name, run) for name, run in (("quillo", run_quillo), ("twinkle", run_twinkle)) if name in wanted]
    if floor:
        subjects.append(("empty page", run_empty_page))
    work = tempfile.mkdtemp(prefix="membench-")
    procs = Processes()
    samples = {name: {} for name, _ in subjects}
    maps = {name: {} for name, _ in subjects}
    try:
        op = Operator(work, args.opsim, procs)
        for i in range(args.runs):
            for name, run in subjects:
                # A display of its own each run: nothing left from the other program's windows.
                display = Display(os.path.join(work), procs)
                run_dir = os.path.join(work, f"{name.replace(' ', '-')}-{i}")
                os.makedirs(run_dir)
                print(f"run {i + 1} {name}", flush=True)
                try:
                    run(args, op, display, run_dir, samples[name], maps[name])
                finally:
                    Processes.stop_one(display.proc)
    except Exception:
        print(f"membench: logs kept in {work}", file=sys.stderr)
        procs.stop_all()
        raise
    procs.stop_all()
    shutil.rmtree(work, ignore_errors=True)

    if args.breakdown:
        for name in maps:
            before = None
            for state in STATES:
                totals = maps[name].get(state)
                if totals is None:
                    continue
                print(f"\n{name}, {state}: largest Pss by mapping (last run)")
                for path, kb in sorted(totals.items(), key=lambda item: -item[1])[:args.breakdown]:
                    print(f"  {kb / 1024:7.1f} MiB  {path}")
                if before is not None:
                    added = sorted(set(totals) - set(before))
                    print(f"  mapped since the state before: {', '.join(os.path.basename(p) for p in added) or 'nothing'}")
                    grown = sorted(((totals[p] - before.get(p, 0), p) for p in totals), reverse=True)[:5]
                    print("  grown most: " + ", ".join(f"{os.path.basename(p)} {kb / 1024:+.1f}" for kb, p in grown))
                before = totals
    print(f"\nmin / median / max over {args.runs} runs (MiB; libraries = shared objects mapped)")
    for state in STATES:
        line = f"  {state:14}"
        for name in samples:
            got = samples[name].get(state, [])
            if not got:
                line += f"  {name}: not measured"
                continue
            rss = sorted(m["rss"] / 1024 for m in got)
            pss = sorted(m["pss"] / 1024 for m in got)
            libs = statistics.median(m["libs"] for m in got)
            tree_rss = sorted(m["tree_rss"] / 1024 for m in got)
            tree_pss = sorted(m["tree_pss"] / 1024 for m in got)
            line += (f"  {name}: Rss {rss[0]:.1f} / {statistics.median(rss):.1f} / {rss[-1]:.1f}"
                     f"  Pss {pss[0]:.1f} / {statistics.median(pss):.1f} / {pss[-1]:.1f}  libraries {libs:.0f}"
                     f"  tree Rss {statistics.median(tree_rss):.1f} Pss {statistics.median(tree_pss):.1f}"
                     f" ({statistics.median(m['procs'] for m in got):.0f} processes)")
        print(line)
    q = samples.get("quillo", {})
    missed = []

    def against(what, text, target, met):
        print(f"  quillo {what} {text} (target {target}){'' if met else ': MISSED'}")
        if not met:
            missed.append(what)

    if all(q.get(s) for s in ("logged in", "in call", "after hang-up")):
        in_call = statistics.median(m["rss"] for m in q["in call"]) / 1024
        growth = statistics.median(a["rss"] - b["rss"] for a, b in zip(q["after hang-up"], q["logged in"])) / 1024
        against("Rss in a call", f"{in_call:.1f} MiB", f"at most {IN_CALL_RSS_MIB} MiB",
                in_call <= IN_CALL_RSS_MIB)
        against("Rss after hang-up minus logged in", f"{growth:+.1f} MiB", "within 5 MiB", abs(growth) <= 5)
    if all(q.get(s) for s in ("after hang-up", "after page closed")):
        pairs = list(zip(q["after page closed"], q["after hang-up"]))
        # Rss: a process's Pss moves with what other processes on the machine map of the same
        # libraries (one run on a busy machine read 1.20 in Pss, 1.02 in Rss).
        ratio = statistics.median(a["tree_rss"] / b["tree_rss"] for a, b in pairs)
        pss = statistics.median(a["tree_pss"] / b["tree_pss"] for a, b in pairs)
        against("tree Rss after the page closed / before it opened", f"{ratio:.2f} (Pss {pss:.2f})",
                "at most 1.10", ratio <= 1.10)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
