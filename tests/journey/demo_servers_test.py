"""The journeys' process list (demo_servers.Processes): a stop leaves nothing of a server's process
group, whether the server ends on TERM, blocks it or has ended by itself, while its workers block
TERM as kamailio's may; processes outside the group are left alone; a Ctrl-C of the script that
holds the list ends its servers too."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_servers import Processes, Timeout, wait_until  # noqa: E402

# A server that does $2, forks two workers blocking INT and TERM, writes their pids to $1 (then
# renames it to $1.done), then does $3.
SERVER = """
eval "$2"
for i in 1 2; do (trap '' INT TERM; exec sleep 300) & echo $! >>"$1"; done
mv "$1" "$1.done"
eval "$3"
"""


def running(pids=None, group=None):
    """Of `pids` (every process, when not given), those that have not ended (a zombie has) and,
    with `group`, are in that process group."""
    found = []
    for pid in pids if pids is not None else [int(p) for p in os.listdir("/proc") if p.isdigit()]:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z" and (group is None or int(fields[2]) == group):
            found.append(pid)
    return sorted(found)


class ProcessesStopTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])
        # A process of this test's own group, as another server's or the journey's own are.
        self.bystander = subprocess.Popen(["sleep", "300"])
        self.addCleanup(self.bystander.wait)
        self.addCleanup(self.bystander.kill)

    def test_a_stop_leaves_nothing_of_the_group(self):
        cases = (
            # (what the server does before starting its workers, and once they run; whether it has
            # ended before the stop)
            ("ends on TERM", "", "wait", False),
            ("blocks TERM until the grace time has passed", "trap '' TERM", "wait", False),
            ("has ended by itself, its end seen by a poll", "", "exit 0", True),
        )
        for label, first, then, ended_before in cases:
            with self.subTest(label):
                procs = Processes()
                pids = os.path.join(self.work, label.replace(" ", "-"))
                server = procs.start("server", ["bash", "-c", SERVER, "server", pids, first, then], pids + ".log",
                                     grace_s=1.0)
                wait_until(lambda: os.path.exists(pids + ".done"), 30, "the server did not start its workers")
                with open(pids + ".done") as f:
                    workers = [int(line) for line in f.read().split()]
                if ended_before:
                    wait_until(lambda: server.poll() is not None, 30, "the server did not end by itself")
                self.assertEqual(running(workers), sorted(workers))
                procs.stop_all()
                def left():
                    return sorted(set(running([server.pid] + workers) + running(group=server.pid)))

                try:
                    wait_until(lambda: not left(), 10, "")
                except Timeout:
                    pass
                outlived = left()
                for pid in outlived:
                    os.kill(pid, signal.SIGKILL)
                self.assertEqual(outlived, [], f"processes of the server's group outlived its stop: {outlived}")
                self.assertIsNone(self.bystander.poll(), "a process outside the server's group was ended")

    def test_a_ctrl_c_of_the_script_ends_its_servers(self):
        # The servers lead groups of their own: a terminal's Ctrl-C reaches only the script.
        pids = os.path.join(self.work, "interrupted")
        script = subprocess.Popen(
            [sys.executable, "-c", INTERRUPTED, os.path.dirname(os.path.abspath(__file__)), pids],
            stdout=subprocess.PIPE, text=True)
        server = int(script.stdout.readline())
        wait_until(lambda: os.path.exists(pids + ".done"), 30, "the server did not start its workers")
        with open(pids + ".done") as f:
            workers = [int(line) for line in f.read().split()]
        self.assertEqual(running(workers), sorted(workers))
        script.send_signal(signal.SIGINT)
        script.communicate(timeout=60)
        self.assertNotEqual(script.returncode, 0)

        def left():
            return sorted(set(running([server] + workers) + running(group=server)))

        try:
            wait_until(lambda: not left(), 10, "")
        except Timeout:
            pass
        outlived = left()
        for pid in outlived:
            os.kill(pid, signal.SIGKILL)
        self.assertEqual(outlived, [], f"processes of the server's group outlived the script: {outlived}")


# A script that starts the server through the process list, says its pid and waits for a Ctrl-C.
INTERRUPTED = """
import signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)
sys.path.insert(0, sys.argv[1])
from demo_servers import Processes
server = Processes().start("server", ["bash", "-c", SERVER, "server", sys.argv[2], "", "wait"], sys.argv[2] + ".log")
print(server.pid, flush=True)
time.sleep(300)
""".replace("SERVER", repr(SERVER))


if __name__ == "__main__":
    unittest.main()
