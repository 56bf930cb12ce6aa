#!/usr/bin/env python3
"""Whole-program call CPU: the program in a real call beside baresip and twinkle, each calling an
identical answering phone through the same silent PulseAudio, measured in the same windows.

The demo's servers run on loopback as the memory benchmark starts them (bench/memory/membench.py:
opsim, kamailio, coturn, prosody, a silent PulseAudio). Three answering phones (baresip playing a
tone) answer: the registered one at 10099 for the program, which logs in and dials it through the
registrar under Xvfb driven with xdotool as a user would; two more that baresip and twinkle call
directly. baresip and twinkle reach the sound server through ALSA's PulseAudio plug-in, the way
they run on a Debian desktop (baresip has no PulseAudio module there).

Once all three calls are up, each round measures every caller's CPU (per process tree and, for
the program, per thread, from /proc/*/task/*/schedstat, nanoseconds) over the same --window
seconds. Prints ms of CPU per second of call, min / median / max over the rounds, and the ratios
of the medians.

Usage (twinkle, xdotool and the ALSA plug-ins are bench-only; the script installs them):
    bench/callcpu/callcpu.py [--quillo build-bench/app/quillo] [--opsim build-bench/tools/opsim/opsim] \\
        [--rounds 8] [--window 20]
"""
import argparse
import collections
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(BENCH, "..", "tests", "journey"))
sys.path.insert(0, os.path.join(BENCH, "memory"))
from demo_servers import (PEER_PASSWORD, PEER_USER, ROOT, Display, Operator, Processes,  # noqa: E402
                          ensure_packages, file_has, free_port, private_home, rtp_port, sip_port,
                          wait_until)
import membench  # noqa: E402  (the program's login and dialling, as the memory benchmark does them)
from membench import windows  # noqa: E402

BARESIP_CALLER = """poll_method     epoll
sip_listen      127.0.0.1:{sip}
net_interface   127.0.0.1
dns_server      127.0.0.1:{dns}
audio_source    alsa,pulse
audio_player    alsa,pulse
audio_alert     alsa,pulse
rtp_ports       {rtp}-{rtp_hi}
module_path     /usr/lib/baresip/modules
module          g711.so
module          alsa.so
module_tmp      account.so
module_app      menu.so
"""

TWINKLE_CALLER = """user_name=10003
user_domain=127.0.0.1
auth_name=10003
auth_pass=x
register_at_startup=no
codecs=g711u
"""
TWINKLE_SYSTEM = """dev_ringtone=alsa:null
dev_speaker=alsa:pulse
dev_mic=alsa:pulse
sip_port={sip}
rtp_port={rtp}
gui_use_systray=no
start_hidden=no
"""


def answering_phone(op, procs, folder, register):
    """A baresip that answers every call with the tone; registered as 10099 or only listening."""
    os.makedirs(folder)
    sip, rtp = sip_port(), rtp_port()
    with open(os.path.join(ROOT, "scripts", "demo", "peer-config.in")) as f:
        cfg = f.read()
    for k, v in {"@SIP@": str(sip), "@DNS@": str(free_port()), "@WAV@": op.tone, "@RTP@": str(rtp),
                 "@RTP_HI@": str(rtp + 1)}.items():
        cfg = cfg.replace(k, v)
    with open(os.path.join(folder, "config"), "w") as f:
        f.write(cfg)
    with open(os.path.join(folder, "accounts"), "w") as f:
        if register:
            f.write(f"<sip:{PEER_USER}@127.0.0.1:{op.sip_port}>;auth_pass={PEER_PASSWORD};"
                    "regint=300;answermode=auto\n")
        else:
            f.write(f"<sip:{PEER_USER}@127.0.0.1:{sip}>;regint=0;answermode=auto\n")
    log = os.path.join(folder, "log")
    procs.start("phone", ["baresip", "-f", folder], log)
    if register:
        wait_until(lambda: file_has(log, "200 OK"), 15, "the phone did not register")
    else:
        time.sleep(0.5)
    return sip, log


def tree(pid):
    """The pid and every descendant's."""
    children = collections.defaultdict(list)
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children[ppid].append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def threads(pids):
    """{(pid, tid): (thread name, CPU ns, wake-ups)} over the processes' live threads."""
    out = {}
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/comm") as f:
                    name = f.read().strip()
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    ns = int(f.read().split()[0])
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    wakeups = sum(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt"))
                out[(pid, tid)] = (name, ns, wakeups)
            except (OSError, ValueError, IndexError):
                pass
    return out


def window(subjects, seconds):
    """ms of CPU per second for each subject's tree, and per thread name of each (with wake-ups
    per second)."""
    before = {name: threads(tree(pid)) for name, pid in subjects.items()}
    t0 = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    result = {}
    for name, pid in subjects.items():
        after = threads(tree(pid))
        per_thread = collections.Counter()
        wakeups = collections.Counter()
        for key, (thread, ns, woken) in after.items():
            _, start, start_woken = before[name].get(key, (thread, 0, 0))  # born in the window: whole
            per_thread[thread] += (ns - start) / 1e6 / elapsed
            wakeups[thread] += (woken - start_woken) / elapsed
        result[name] = (sum(per_thread.values()), per_thread, wakeups)
    return result


def start_quillo(args, op, display, work, procs):
    app, _ = membench.start_quillo(args, op, display, work, procs)
    login = wait_until(lambda: windows(app.pid, display.name), 30, "no login window")[0]
    main = membench.log_in(app, op, display, login)
    time.sleep(2)
    membench.dial_phone(display, main)
    return app


def start_baresip(op, work, procs, callee_port):
    folder = os.path.join(work, "baresip")
    os.makedirs(folder)
    sip, rtp = sip_port(), rtp_port()
    with open(os.path.join(folder, "config"), "w") as f:
        f.write(BARESIP_CALLER.format(sip=sip, dns=free_port(), rtp=rtp, rtp_hi=rtp + 1))
    with open(os.path.join(folder, "accounts"), "w") as f:
        f.write(f"<sip:10004@127.0.0.1:{sip}>;regint=0\n")
    env = dict(os.environ, **op.env)
    return procs.start("baresip", ["baresip", "-f", folder, "-e", f"/dial sip:{PEER_USER}@127.0.0.1:{callee_port}"],
                       os.path.join(folder, "log"), env=env)


def start_twinkle(args, op, display, work, procs, callee_port):
    home, env = private_home(work, "twinkle")
    config = os.path.join(home, ".twinkle")
    os.makedirs(config)
    with open(os.path.join(config, "bench.cfg"), "w") as f:
        f.write(TWINKLE_CALLER)
    with open(os.path.join(config, "twinkle.sys"), "w") as f:
        # twinkle's lines take an RTP pair each from rtp_port on.
        f.write(TWINKLE_SYSTEM.format(sip=sip_port(), rtp=rtp_port(span=6)))
    env = dict(os.environ, **env, **op.env, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    app = procs.start("twinkle", [args.twinkle, "-f", "bench"], os.path.join(home, "out.log"), env=env, cwd=home)
    wait_until(lambda: windows(app.pid, display.name), 30, "no twinkle window")
    time.sleep(1)
    with open(os.path.join(home, "call.log"), "w") as log:
        subprocess.run([args.twinkle, "--immediate", "--call", f"sip:{PEER_USER}@127.0.0.1:{callee_port}"],
                                env=env, cwd=home, stdout=log, stderr=log, timeout=30)
    return app


def spread(values):
    v = sorted(values)
    return f"{v[0]:5.1f} / {statistics.median(v):5.1f} / {v[-1]:5.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quillo", default=os.path.join(membench.BENCH_BUILD, "app", "quillo"))
    parser.add_argument("--opsim", default=os.path.join(membench.BENCH_BUILD, "tools", "opsim", "opsim"))
    parser.add_argument("--twinkle", default="/usr/bin/twinkle")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--window", type=float, default=20.0, help="seconds of each measuring round")
    parser.add_argument("--threads", type=int, default=8, help="print each program's N busiest threads")
    parser.add_argument("--subjects", default="quillo,baresip,twinkle", help="which callers run, comma-separated")
    args = parser.parse_args()
    membench.require_programs(parser, args.opsim, *([args.quillo] if "quillo" in args.subjects.split(",") else []))
    ensure_packages([("xdotool", "xdotool"), ("Xvfb", "xvfb"), ("sox", "sox"), ("twinkle", "twinkle")])
    if not os.path.exists("/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so"):
        ensure_packages([("/nonexistent-alsa-pulse", "libasound2-plugins")])

    work = tempfile.mkdtemp(prefix="callcpu-")
    procs = Processes()
    rounds = []
    try:
        op = Operator(work, args.opsim, procs)
        display = Display(work, procs)
        _, quillo_phone = answering_phone(op, procs, os.path.join(work, "phone-q"), register=True)
        baresip_callee, baresip_phone = answering_phone(op, procs, os.path.join(work, "phone-b"), register=False)
        twinkle_callee, twinkle_phone = answering_phone(op, procs, os.path.join(work, "phone-t"), register=False)
        wanted = args.subjects.split(",")
        starts = {"quillo": lambda: start_quillo(args, op, display, work, procs),
                  "baresip": lambda: start_baresip(op, work, procs, baresip_callee),
                  "twinkle": lambda: start_twinkle(args, op, display, work, procs, twinkle_callee)}
        subjects = {name: start().pid for name, start in starts.items() if name in wanted}
        logs = {"quillo": quillo_phone, "baresip": baresip_phone, "twinkle": twinkle_phone}
        for name in subjects:
            log = logs[name]
            wait_until(lambda: file_has(log, r"(?i)call established"), 30, f"{name}'s call was not established")
        time.sleep(3)  # past the calls' start-up
        for i in range(args.rounds):
            r = window(subjects, args.window)
            rounds.append(r)
            print(f"round {i + 1}: " + "  ".join(f"{n} {r[n][0]:.1f}" for n in subjects) + "  (ms/s)", flush=True)
    except Exception:
        print(f"callcpu: logs kept in {work}", file=sys.stderr)
        procs.stop_all()
        raise
    procs.stop_all()
    shutil.rmtree(work, ignore_errors=True)

    print(f"\nCPU per second of call, ms (min / median / max over {len(rounds)} rounds of {args.window:.0f} s)")
    medians = {}
    for name in subjects:
        values = [r[name][0] for r in rounds]
        medians[name] = statistics.median(values)
        print(f"  {name:8} {spread(values)}")
    for peer, target in (("baresip", 1.0), ("twinkle", 0.7)):
        if "quillo" in medians and peer in medians:
            print(f"  quillo / {peer} {medians['quillo'] / medians[peer]:.2f} (target at most {target})")
    for name in subjects:
        per_thread, woken = collections.defaultdict(list), collections.defaultdict(list)
        for r in rounds:
            for thread, ms in r[name][1].items():
                per_thread[thread].append(ms)
                woken[thread].append(r[name][2][thread])
        busiest = sorted(per_thread.items(), key=lambda item: -statistics.median(item[1]))[:args.threads]
        print(f"  {name}'s threads (by name, summed; ms/s and wake-ups/s, medians): " +
              ", ".join(f"{t} {statistics.median(v):.1f} ({statistics.median(woken[t]):.0f})" for t, v in busiest))


if __name__ == "__main__":
    main()
