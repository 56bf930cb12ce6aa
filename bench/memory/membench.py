#!/usr/bin/env python3
"""Memory benchmark: the program's Rss and Pss at the login window, logged in, in a call and after
hang-up, beside twinkle's in the same states.

Everything runs on loopback, as the demo does (scripts/run.sh): the simulated operator (opsim),
kamailio as registrar, coturn for STUN, prosody for XMPP when installed, a silent PulseAudio, and
an answering phone at 10099 (baresip playing a tone). Each program runs in a private HOME under
its own virtual X server and is driven from outside with xdotool:

  login window  the first viewable window, after --settle seconds
  logged in     10001 / quillo1 typed into the login window and Enter; the main window up and the
                registration seen by kamailio, then --settle seconds
  in call       10099 typed into the dial box and Enter; the phone reports the call established,
                then --call-seconds seconds of two-way audio
  after hang-up the phone hangs up (it is asked to end, which sends BYE), then --settle seconds

twinkle (a Qt softphone from Debian) has no login window: its first window is its main window,
which registers 10002 by itself; "logged in" is that registration, and it calls through
`twinkle --call`. Its sound devices are ALSA's null device.

Usage (twinkle and xdotool are bench-only; the script installs them when missing):
    bench/memory/membench.py --quillo build-bench/app/quillo --opsim build-bench/tools/opsim/opsim \
        [--runs 3] [--breakdown 12]
"""
import argparse
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

STATES = ["login window", "logged in", "in call", "after hang-up"]
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PEER_USER, PEER_PASSWORD = "10099", "quillopeer"


def ensure_packages(tools):
    missing = [pkg for tool, pkg in tools if not shutil.which(tool)]
    if missing:
        subprocess.run(["apt-get", "-o", "DPkg::Lock::Timeout=600", "install", "-y",
                        "--no-install-recommends"] + missing, check=True,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def free_port(kind=socket.SOCK_DGRAM, pair=False):
    for _ in range(200):
        s = socket.socket(socket.AF_INET, kind)
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
        s.close()
        if not pair:
            return port
        ok = True
        for k in (socket.SOCK_DGRAM, socket.SOCK_STREAM):
            for p in (port, port + 1):
                t = socket.socket(socket.AF_INET, k)
                try:
                    t.bind(("127.0.0.1", p))
                except OSError:
                    ok = False
                finally:
                    t.close()
        if ok and port < 65535:
            return port
    sys.exit("membench: no free port on 127.0.0.1")


def wait_until(check, timeout_s, what):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise RuntimeError(f"membench: {what} within {timeout_s} s")


def file_has(path, pattern):
    try:
        with open(path, errors="replace") as f:
            return re.search(pattern, f.read()) is not None
    except FileNotFoundError:
        return False


def count_in_file(path, pattern):
    try:
        with open(path, errors="replace") as f:
            return len(re.findall(pattern, f.read()))
    except FileNotFoundError:
        return 0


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
    return {"rss": fields.get("Rss", 0), "pss": fields.get("Pss", 0), "libs": len(libraries),
            "maps": by_mapping}


def windows(pid, display):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "."],
                         capture_output=True, text=True, env=dict(os.environ, DISPLAY=display)).stdout
    return [w for w in out.split() if w]


def xdo(display, *args):
    subprocess.run(["xdotool", *args], check=True, env=dict(os.environ, DISPLAY=display),
                   capture_output=True)


class Processes:
    """Started processes, stopped in reverse order by their pid."""

    def __init__(self):
        self.items = []

    def start(self, name, argv, log, **kw):
        proc = subprocess.Popen(argv, stdout=open(log, "w"), stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, **kw)
        self.items.append((name, proc))
        return proc

    @staticmethod
    def stop_one(proc, grace_s=4.0):
        if proc.poll() is not None:
            return
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(grace_s)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()

    def stop_all(self):
        for _, proc in reversed(self.items):
            self.stop_one(proc)
        self.items.clear()


class Operator:
    """The loopback servers both programs use, started once."""

    def __init__(self, work, opsim, procs):
        self.work, self.procs = work, procs
        self.sip_port = free_port()
        self.stun_port = free_port(pair=True)
        self.xmpp_port = free_port(socket.SOCK_STREAM)
        self.web_port = free_port(socket.SOCK_STREAM)
        control_port = free_port(socket.SOCK_STREAM)
        demo = os.path.join(ROOT, "scripts", "demo")
        with open(os.path.join(demo, "kamailio.cfg.in")) as f:
            cfg = f.read().replace("@ADDR@", "127.0.0.1").replace("@PORT@", str(self.sip_port))
        with open(os.path.join(work, "kamailio.cfg"), "w") as f:
            f.write(cfg.replace("@MAXEXP@", "3600"))
        os.makedirs(os.path.join(work, "kamailio"))
        self.kamailio_log = os.path.join(work, "kamailio.log")
        procs.start("kamailio", ["kamailio", "-f", os.path.join(work, "kamailio.cfg"), "-DD", "-E", "-Y",
                                 os.path.join(work, "kamailio"), "-P", os.path.join(work, "kamailio", "k.pid"),
                                 "-m", "64", "-M", "8"], self.kamailio_log)
        procs.start("turnserver", ["turnserver", "-n", "--stun-only", "-L", "127.0.0.1", "-L", "127.0.0.2",
                                   "-p", str(self.stun_port), "--no-cli", "--no-tls", "--no-dtls", "--log-file",
                                   "stdout", "--simple-log", "--pidfile", os.path.join(work, "turn.pid"),
                                   "--db", os.path.join(work, "turndb")], os.path.join(work, "turn.log"))
        self.env = {}
        if shutil.which("prosody") and shutil.which("prosodyctl"):
            self._start_prosody()
        procs.start("opsim", [opsim, "--listen", f"127.0.0.1:{self.web_port}", "--listen",
                              f"127.0.0.2:{self.web_port}", "--control", f"127.0.0.1:{control_port}",
                              "--sip", f"127.0.0.1:{self.sip_port}", "--sip-alt", f"127.0.0.1:{self.sip_port}",
                              "--xmpp", f"127.0.0.1:{self.xmpp_port}"], os.path.join(work, "opsim.log"))
        self._start_pulse()
        self.tone = os.path.join(work, "tone.wav")
        subprocess.run(["sox", "-q", "-n", "-r", "8000", "-c", "1", "-b", "16", self.tone, "synth", "1", "sine",
                        "440", "vol", "0.4", "pad", "0", "1", "repeat", "299"], check=True)
        wait_until(lambda: self._web_up(), 10, "the operator did not answer")

    def _web_up(self):
        try:
            socket.create_connection(("127.0.0.1", self.web_port), 0.2).close()
            return True
        except OSError:
            return False

    def _start_prosody(self):
        pdir = os.path.join(self.work, "prosody")
        os.makedirs(os.path.join(pdir, "certs"))
        os.makedirs(os.path.join(pdir, "data"))
        crt, key = os.path.join(pdir, "certs", "server.crt"), os.path.join(pdir, "certs", "server.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", crt],
                       check=True, capture_output=True)
        open(os.path.join(pdir, "search.tsv"), "w").close()
        with open(os.path.join(ROOT, "tests", "peers", "prosody", "prosody.cfg.lua.in")) as f:
            cfg = f.read()
        for k, v in {"@WORK@": pdir, "@HOST@": "127.0.0.1", "@PORT@": str(self.xmpp_port),
                     "@PLUGINS@": os.path.join(ROOT, "tests", "peers", "prosody", "modules"),
                     "@FIXTURE@": os.path.join(pdir, "search.tsv")}.items():
            cfg = cfg.replace(k, v)
        conf = os.path.join(pdir, "prosody.cfg.lua")
        with open(conf, "w") as f:
            f.write(cfg)
        log = open(os.path.join(self.work, "prosody.log"), "a")
        for user, password in (("10001", "quillo1"), ("10002", "quillo2")):
            subprocess.run(["prosodyctl", "--config", conf, "register", user, "127.0.0.1", password],
                           stdout=log, stderr=log, check=True)
        self.procs.start("prosody", ["prosody", "--config", conf], os.path.join(self.work, "prosody.run.log"))
        self.env["QUILLO_TRUST_CA"] = crt

    def _start_pulse(self):
        pdir = os.path.join(self.work, "pulse")
        os.makedirs(os.path.join(pdir, "runtime"), mode=0o700)
        socket_path = os.path.join(pdir, "native")
        with open(os.path.join(ROOT, "scripts", "demo", "pulse.pa.in")) as f:
            cfg = f.read().replace("@SOCKET@", socket_path)
        with open(os.path.join(pdir, "default.pa"), "w") as f:
            f.write(cfg)
        env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(pdir, "runtime"), HOME=pdir)
        self.procs.start("pulseaudio", ["pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                                        "-n", "-F", os.path.join(pdir, "default.pa"), "--use-pid-file=false",
                                        "--log-target=stderr"], os.path.join(self.work, "pulse.log"), env=env)
        wait_until(lambda: os.path.exists(socket_path), 10, "PulseAudio did not start")
        self.env["PULSE_SERVER"] = "unix:" + socket_path

    def registrations(self, user):
        # Registrations kamailio accepted for the user (each is a challenged REGISTER sent again).
        return count_in_file(self.kamailio_log, rf"REQ REGISTER from .* user={user} ")

    def start_phone(self, folder):
        """The answering phone at 10099, registered, with its files in `folder`; returns (process, log)."""
        pdir = folder
        os.makedirs(pdir)
        sip, rtp = free_port(pair=True), free_port(pair=True)
        with open(os.path.join(ROOT, "scripts", "demo", "peer-config.in")) as f:
            cfg = f.read()
        for k, v in {"@SIP@": str(sip), "@DNS@": str(free_port()), "@WAV@": self.tone, "@RTP@": str(rtp),
                     "@RTP_HI@": str(rtp + 1)}.items():
            cfg = cfg.replace(k, v)
        with open(os.path.join(pdir, "config"), "w") as f:
            f.write(cfg)
        with open(os.path.join(ROOT, "scripts", "demo", "peer-accounts.in")) as f:
            accounts = f.read()
        for k, v in {"@USER@": PEER_USER, "@REGISTRAR@": str(self.sip_port), "@PASSWORD@": PEER_PASSWORD}.items():
            accounts = accounts.replace(k, v)
        with open(os.path.join(pdir, "accounts"), "w") as f:
            f.write(accounts)
        log = os.path.join(pdir, "log")
        proc = self.procs.start("phone", ["baresip", "-f", pdir], log)
        wait_until(lambda: file_has(log, "200 OK"), 15, "the phone did not register")
        return proc, log


class Display:
    def __init__(self, work, procs):
        fd_read, fd_write = os.pipe()
        self.proc = procs.start("Xvfb", ["Xvfb", "-displayfd", str(fd_write), "-screen", "0", "1280x800x24",
                                         "-nolisten", "tcp"], os.path.join(work, "xvfb.log"), pass_fds=(fd_write,))
        os.close(fd_write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(fd_read, 16)
            if not chunk:
                break
            number += chunk
        os.close(fd_read)
        self.name = ":" + number.decode().strip()


def private_home(work, name):
    home = os.path.join(work, name)
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    os.makedirs(os.path.join(home, "data"))
    return home, {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": runtime,
    }


def measure(pid, samples, state, maps, seconds, keep_dir=None, tag=""):
    time.sleep(seconds)
    m = memory(pid)
    if keep_dir:
        shutil.copyfile(f"/proc/{pid}/smaps", os.path.join(keep_dir, f"{tag}{state.replace(' ', '-')}.smaps"))
    samples.setdefault(state, []).append(m)
    maps[state] = m["maps"]
    print(f"    {state:14} Rss {m['rss'] / 1024:6.1f} MiB  Pss {m['pss'] / 1024:6.1f} MiB  "
          f"libraries {m['libs']}", flush=True)


def run_quillo(args, op, display, work, samples, maps):
    tag = f"quillo-{os.path.basename(work)}-"
    home, env = private_home(work, "quillo")
    env = dict(os.environ, **env, **op.env, DISPLAY=display.name, QUILLO_DATA_DIR=os.path.join(home, "data"),
               QUILLO_WEB_PRIMARY=f"127.0.0.1:{op.web_port}", QUILLO_WEB_BACKUP=f"127.0.0.2:{op.web_port}",
               QUILLO_LOCAL_IP="127.0.0.1", QUILLO_STUN_PORT=str(op.stun_port), QT_QPA_PLATFORM="xcb")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    procs = Processes()
    phone, phone_log = op.start_phone(os.path.join(work, "phone"))
    try:
        app = procs.start("quillo", [os.path.abspath(args.quillo)], os.path.join(home, "out.log"), env=env, cwd=home)
        login = wait_until(lambda: windows(app.pid, display.name), 30, "no login window")[0]
        measure(app.pid, samples, "login window", maps, args.settle, args.smaps_dir, tag)
        # The account and password boxes, as the login window lays them out.
        for x, y, text in ((145, 226, "10001"), (145, 282, "quillo1")):
            xdo(display.name, "mousemove", "--window", login, str(x), str(y), "click", "1")
            xdo(display.name, "type", "--delay", "20", text)
        registered = op.registrations("10001")
        xdo(display.name, "key", "Return")
        main = wait_until(lambda: [w for w in windows(app.pid, display.name) if w != login], 30, "no main window")[0]
        wait_until(lambda: op.registrations("10001") > registered, 30, "no registration")
        measure(app.pid, samples, "logged in", maps, args.settle, args.smaps_dir, tag)
        xdo(display.name, "windowfocus", "--sync", main)
        xdo(display.name, "type", "--delay", "20", PEER_USER)
        xdo(display.name, "key", "Return")
        wait_until(lambda: file_has(phone_log, r"(?i)call established"), 30, "the call was not established")
        measure(app.pid, samples, "in call", maps, args.call_seconds, args.smaps_dir, tag)
        Processes.stop_one(phone)  # baresip ends its calls with BYE as it stops
        measure(app.pid, samples, "after hang-up", maps, args.settle, args.smaps_dir, tag)
        if app.poll() is not None:
            raise RuntimeError("membench: quillo ended during the run")
    finally:
        procs.stop_all()
        Processes.stop_one(phone)


TWINKLE_PROFILE = """user_name=10002
user_domain=127.0.0.1:{sip}
auth_realm=
auth_name=10002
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
    sip, rtp = free_port(pair=True), free_port(pair=True)
    with open(os.path.join(config, "twinkle.sys"), "w") as f:
        f.write(TWINKLE_SYSTEM.format(sip=sip, rtp=rtp))
    env = dict(os.environ, **env, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("PULSE_SERVER", None)
    procs = Processes()
    phone, phone_log = op.start_phone(os.path.join(work, "phone"))
    try:
        registered = op.registrations("10002")
        app = procs.start("twinkle", [args.twinkle, "-f", "bench"], os.path.join(home, "out.log"), env=env, cwd=home)
        wait_until(lambda: windows(app.pid, display.name), 30, "no twinkle window")
        measure(app.pid, samples, "login window", maps, args.settle, args.smaps_dir, tag)
        wait_until(lambda: op.registrations("10002") > registered, 30, "twinkle did not register")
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
    parser.add_argument("--quillo", default=os.path.join(ROOT, "build", "app", "quillo"))
    parser.add_argument("--opsim", default=os.path.join(ROOT, "build", "tools", "opsim", "opsim"))
    parser.add_argument("--twinkle", default="/usr/bin/twinkle")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--settle", type=float, default=5.0, help="seconds in a state before it is measured")
    parser.add_argument("--call-seconds", type=float, default=10.0, help="seconds of call before it is measured")
    parser.add_argument("--breakdown", type=int, default=0, metavar="N",
                        help="print the N mappings with the most Pss in each state (last run)")
    parser.add_argument("--smaps-dir", help="keep a copy of /proc/PID/smaps in each state in this folder")
    parser.add_argument("--subjects", default="quillo,twinkle", help="which programs to measure, comma-separated")
    args = parser.parse_args()

    wanted = args.subjects.split(",")
    tools = [("xdotool", "xdotool"), ("Xvfb", "xvfb"), ("sox", "sox")]
    if "twinkle" in wanted:
        tools.append(("twinkle", "twinkle"))
    ensure_packages(tools)
    subjects = [(name, run) for name, run in (("quillo", run_quillo), ("twinkle", run_twinkle)) if name in wanted]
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
                run_dir = os.path.join(work, f"{name}-{i}")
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
            line += (f"  {name}: Rss {rss[0]:.1f} / {statistics.median(rss):.1f} / {rss[-1]:.1f}"
                     f"  Pss {pss[0]:.1f} / {statistics.median(pss):.1f} / {pss[-1]:.1f}  libraries {libs:.0f}")
        print(line)
    q = samples.get("quillo", {})
    if all(q.get(s) for s in ("logged in", "in call", "after hang-up")):
        in_call = statistics.median(m["rss"] for m in q["in call"]) / 1024
        growth = statistics.median(a["rss"] - b["rss"] for a, b in zip(q["after hang-up"], q["logged in"])) / 1024
        print(f"  quillo Rss in a call {in_call:.1f} MiB (target at most 75); after hang-up minus logged in "
              f"{growth:+.1f} MiB (target within 5)")


if __name__ == "__main__":
    main()
