#!/usr/bin/env python3
"""Start-up benchmark: time from exec to the first window on screen, and memory (Pss) then.

Measures quillo (its login dialog) side by side with twinkle (a Qt softphone from Debian; its
first-start window counts as shown), each started fresh in a private HOME, XDG_CONFIG_HOME,
XDG_RUNTIME_DIR and data folder, under one virtual X server. The web back end address points at a
loopback port nothing listens on, so no network is touched.

Usage (twinkle and xdotool are bench-only, not in scripts/setup.sh: the script installs them with
apt-get when they are missing):
    xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bench/startup/startbench.py \
        [--quillo build-bench/app/quillo] [--runs 5]
Without DISPLAY the script re-runs itself under xvfb-run with those arguments.

"Shown" is the first moment xdotool finds a viewable top-level window whose _NET_WM_PID is the
started process (polled every few milliseconds; there is no window manager under Xvfb, so a map
request is granted at once). Pss/Rss/Private are read from /proc/<pid>/smaps_rollup at that moment,
while the process still runs; "peak" is the largest Rss the started process and the children it
waited for ever had, from wait4() when it is reaped after being stopped.
"""
import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

XVFB_ARGS = ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp"]
POLL_S = 0.005


def closed_loopback_port():
    # Bind, read the port, close: a loopback address on which nothing listens.
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def read_memory_kb(pid):
    # None when the process is gone (or no longer ours to read): there is nothing left to measure.
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                    fields[parts[0][:-1]] = int(parts[1])
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return None
    if "Pss" not in fields:
        return None  # a process that has exited but is not yet reaped shows an empty rollup
    private = fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)
    return fields.get("Pss", 0), fields.get("Rss", 0), private


def pss_by_mapping(pid):
    # Pss per mapped file ("[anon]" for anonymous memory), to see what a process carries.
    totals = {}
    current = "[anon]"
    try:
        f = open(f"/proc/{pid}/smaps")
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return totals
    with f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if "-" in parts[0] and len(parts) >= 5 and not parts[0].endswith(":"):
                current = parts[5] if len(parts) >= 6 else "[anon]"
                if current.startswith("[") and current not in ("[heap]", "[stack]"):
                    current = "[anon]"
            elif parts[0] == "Pss:":
                totals[current] = totals.get(current, 0) + int(parts[1])
    return totals


def all_pids(root_pid):
    # The process and its descendants: a launcher script may exec or fork the real program.
    pids = [root_pid]
    try:
        out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(root_pid)], capture_output=True,
                             text=True).stdout
        for token in out.split():
            pids.extend(all_pids(int(token)))
    except (OSError, ValueError):
        pass
    return pids


def visible_window(pid, title):
    # One xdotool call finds the window and reads its name, so both describe the same window.
    # The pattern is always given: else xdotool would take the chained command for it. --all: by
    # default xdotool ORs its conditions, and any window of that name would do, whoever owns it
    # (a short-lived child of the program then got the window and the memory readings).
    args = ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
            f"^{title}$" if title else "."]
    out = subprocess.run(args + ["getwindowname", "%@"], capture_output=True, text=True)
    names = [n for n in out.stdout.splitlines() if n]
    if title:
        names = [n for n in names if n == title]
    return names[0] if names else None


def reap(proc, timeout_s):
    # wait4() on the child: its exit status and its peak Rss in KiB (ru_maxrss, which also covers
    # the children it waited for), or None when it has not ended within the time.
    deadline = None if timeout_s is None else time.monotonic() + timeout_s
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG if timeout_s is not None else 0)
        if pid == proc.pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            return usage.ru_maxrss
        if deadline is not None and time.monotonic() >= deadline:
            return None
        time.sleep(POLL_S)


def stop(proc):
    # Stops and reaps the child; returns its peak Rss in KiB (None when it was reaped elsewhere).
    if proc.returncode is not None:
        return None
    try:
        proc.send_signal(signal.SIGTERM)
        peak = reap(proc, 5)
        if peak is None:
            proc.kill()
            peak = reap(proc, None)
        return peak
    except ChildProcessError:
        return None


def one_run(name, argv, title, timeout_s, keep_log, cache_dir=None, breakdown=None):
    home = tempfile.mkdtemp(prefix=f"startbench-{name}-")
    env = dict(os.environ)
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    port = closed_loopback_port()
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": cache_dir or os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": runtime,
        "XDG_DOCUMENTS_DIR": os.path.join(home, "Documents"),
        "QUILLO_DATA_DIR": os.path.join(home, "quillo-data"),
        "QUILLO_WEB_PRIMARY": f"127.0.0.1:{port}",
        "QUILLO_WEB_BACKUP": f"127.0.0.1:{port}",
        "QUILLO_LOCAL_IP": "127.0.0.1",
    })
    # No sound server, no session bus: both programs start the same way.
    for key in ("PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(key, None)
    os.makedirs(env["QUILLO_DATA_DIR"])
    log = open(os.path.join(home, "out.log"), "w")
    start = time.monotonic()
    try:
        proc = subprocess.Popen(argv, env=env, cwd=home, stdout=log, stderr=subprocess.STDOUT)
    except OSError:
        log.close()
        shutil.rmtree(home, ignore_errors=True)
        raise
    result = None
    peak = None
    try:
        # The child is reaped only by stop() (never by poll()), so that wait4() gives its peak.
        while time.monotonic() - start < timeout_s:
            if os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None:
                break  # ended (still a zombie for stop() to reap)
            for pid in all_pids(proc.pid):
                shown = visible_window(pid, title)
                if shown is None:
                    continue
                elapsed = time.monotonic() - start
                memory = read_memory_kb(pid)
                if memory is None:
                    continue  # gone between the two looks: not a window of a running program
                result = (elapsed, *memory, shown)
                if breakdown is not None:
                    breakdown.update(pss_by_mapping(pid))
                break
            if result:
                break
            time.sleep(POLL_S)
    finally:
        peak = stop(proc)
        log.close()
        if result is None or keep_log:
            with open(os.path.join(home, "out.log"), errors="replace") as f:
                tail = f.read()[-2000:]
            print(f"  [{name}] output:\n{tail}", file=sys.stderr)
        shutil.rmtree(home, ignore_errors=True)
    if result is None:
        raise RuntimeError(f"{name}: no window within {timeout_s}s (exit {proc.returncode})")
    return (*result, peak or 0)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    # The build the README's Performance table names.
    parser.add_argument("--quillo", default=os.path.join(root, "build-bench", "app", "quillo"))
    parser.add_argument("--quillo-title", default="QuilloBrindle",
                        help="title of the login dialog window")
    parser.add_argument("--twinkle", default=shutil.which("twinkle") or "/usr/bin/twinkle")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--timeout", type=float, default=30.0)
    parser.add_argument("--warm-cache", action="store_true",
                        help="keep each program's XDG_CACHE_HOME across runs (filled by the unmeasured "
                             "first start), as on a user's second start; the default starts every run "
                             "with an empty cache")
    parser.add_argument("--breakdown", type=int, default=0, metavar="N",
                        help="after the runs, print the N mappings with the most Pss for each program "
                             "(from its last run)")
    parser.add_argument("--verbose", action="store_true", help="print each program's output")
    args = parser.parse_args()
    if not os.path.exists(args.quillo):
        parser.error(f"missing {args.quillo}: `cmake --preset bench && cmake --build build-bench` builds it; "
                     "or name another with --quillo")

    if not os.environ.get("DISPLAY"):
        os.execvp(XVFB_ARGS[0], XVFB_ARGS + [sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    missing = [pkg for tool, pkg in (("xdotool", "xdotool"), ("twinkle", "twinkle")) if not shutil.which(tool)]
    if missing:
        subprocess.run(["apt-get", "-o", "DPkg::Lock::Timeout=600", "install", "-y", "--no-install-recommends"]
                       + missing, check=True, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    subjects = [("quillo", [os.path.abspath(args.quillo)], args.quillo_title)]
    if os.path.exists(args.twinkle):
        subjects.append(("twinkle", [args.twinkle], None))
    else:
        print("startbench: twinkle not found (apt-get install twinkle); quillo only", file=sys.stderr)

    caches = {}
    if args.warm_cache:
        for name, _, _ in subjects:
            caches[name] = tempfile.mkdtemp(prefix=f"startbench-{name}-cache-")
    # One unmeasured start each to warm the page cache, then alternate so drift hits both alike.
    for name, argv, title in subjects:
        one_run(name, argv, title, args.timeout, args.verbose, caches.get(name))
    samples = {name: [] for name, _, _ in subjects}
    maps = {name: {} for name, _, _ in subjects}
    for i in range(args.runs):
        for name, argv, title in subjects:
            t, pss, rss, private, shown, peak = one_run(name, argv, title, args.timeout, False,
                                                        caches.get(name), maps[name])
            samples[name].append((t, pss, rss, private, peak))
            print(f"run {i + 1} {name:8} {t * 1000:7.1f} ms  Pss {pss / 1024:6.1f} MiB  "
                  f"Rss {rss / 1024:6.1f} MiB  Private {private / 1024:6.1f} MiB  "
                  f"peak Rss {peak / 1024:6.1f} MiB  window \"{shown}\"")

    if args.breakdown:
        for name, totals in maps.items():
            print(f"\n{name}: largest Pss by mapping (last run)")
            # Group the plug-in folders, whose many small files would otherwise crowd the list.
            grouped = {}
            for path, kb in totals.items():
                key = os.path.dirname(path) + "/*" if "/plugins/" in path or "/gstreamer-1.0/" in path else path
                grouped[key] = grouped.get(key, 0) + kb
            for path, kb in sorted(grouped.items(), key=lambda item: -item[1])[:args.breakdown]:
                print(f"  {kb / 1024:7.1f} MiB  {path}")
    for cache in caches.values():
        shutil.rmtree(cache, ignore_errors=True)
    medians = {}
    mode = "kept cache (second start)" if args.warm_cache else "empty cache (first start)"
    print(f"\nmedians over {args.runs} runs, {mode}; shown = first viewable window of the process")
    for name in samples:
        cols = list(zip(*samples[name]))
        medians[name] = [statistics.median(c) for c in cols]
        t, pss, rss, private, peak = medians[name]
        print(f"  {name:8} {t * 1000:7.1f} ms  Pss {pss / 1024:6.1f} MiB  Rss {rss / 1024:6.1f} MiB  "
              f"Private {private / 1024:6.1f} MiB  peak Rss {peak / 1024:6.1f} MiB")
    if "twinkle" in medians:
        q, w = medians["quillo"], medians["twinkle"]
        # Each run's pair started back to back, so its ratio is the least touched by load drift.
        pairs = sorted(a[0] / b[0] for a, b in zip(samples["quillo"], samples["twinkle"]))
        print(f"  time ratio per pair (quillo/twinkle): min {pairs[0]:.2f}  median "
              f"{statistics.median(pairs):.2f}  max {pairs[-1]:.2f}")
        print(f"  ratio quillo/twinkle: time {q[0] / w[0]:.2f}  Pss {q[1] / w[1]:.2f}  "
              f"Rss {q[2] / w[2]:.2f}  Private {q[3] / w[3]:.2f}  peak Rss {q[4] / max(w[4], 1):.2f}")
        verdict = "meets" if q[0] <= w[0] and q[1] <= w[1] else "MISSES"
        print(f"  target (no slower, no larger in Pss): {verdict}")


if __name__ == "__main__":
    main()
