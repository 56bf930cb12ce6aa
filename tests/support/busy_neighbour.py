#!/usr/bin/env python3
"""Runs a command while a busy neighbour holds many loopback ports, as other programs on a shared
machine do: the server tests must still pass, choosing ports around it.

    tests/support/busy_neighbour.py [--every N] [--first P] [--last P] [--udp] -- COMMAND...

By default it listens on TCP 127.0.0.1 on every third port from 10000 to 60999: a port chosen free
for UDP only is then often taken on its TCP side, or on its neighbour's. Exit code: the command's.
"""
import argparse
import errno
import resource
import socket
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--every", type=int, default=3, help="hold every Nth port")
    parser.add_argument("--first", type=int, default=10000)
    parser.add_argument("--last", type=int, default=60999)
    parser.add_argument("--udp", action="store_true", help="hold the UDP side as well")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    kinds = [socket.SOCK_STREAM] + ([socket.SOCK_DGRAM] if args.udp else [])
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = len(kinds) * ((args.last - args.first) // args.every + 1) + 256
    if soft < wanted:
        try:
            resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, max(hard, wanted)))  # as root
        except (ValueError, OSError):
            resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    held = []
    try:
        for port in range(args.first, args.last + 1, args.every):
            for kind in kinds:
                s = socket.socket(socket.AF_INET, kind)
                try:
                    s.bind(("127.0.0.1", port))
                    if kind == socket.SOCK_STREAM:
                        s.listen(1)
                    held.append(s)
                except OSError:
                    s.close()  # someone else has it: busy already
    except OSError as e:
        if e.errno != errno.EMFILE:
            raise
        # As many as the descriptor limit allows, and a few left for the command's own use.
        for s in held[-64:]:
            s.close()
        del held[-64:]
    print(f"busy neighbour: holding {len(held)} sockets", file=sys.stderr, flush=True)
    # The command must not inherit them: it is the program on the other side of the machine.
    for s in held:
        s.set_inheritable(False)
    # Nor the descriptor limit raised for holding them.
    return subprocess.call(command, preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard)))


if __name__ == "__main__":
    sys.exit(main())
