"""What another user of the machine sees of every process: polls /proc/*/cmdline until the file
STOP exists, then writes each command line it saw, one a line, to SEEN. READY is made after the
first look, so that the caller starts what it watches only once the poller looks.

    cmdline_poller.py SEEN READY STOP
"""
import os
import sys
import time


def main(seen, ready, stop):
    lines, looked = set(), False
    while not os.path.exists(stop):
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    lines.add(f.read().replace(b"\0", b" ").decode(errors="replace").strip())
            except OSError:
                continue
        if not looked:
            looked = True
            open(ready, "w").close()
        time.sleep(0.01)
    with open(seen, "w") as f:
        f.write("\n".join(sorted(lines)) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:4])
