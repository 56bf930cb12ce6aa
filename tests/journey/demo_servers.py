"""The demo operator on loopback, as scripts/run.sh starts it, for programs that drive Quillo from
outside (the journey tests and the memory benchmark).

The simulated operator (opsim), kamailio as registrar, coturn for STUN, prosody for XMPP (10000001
and 10000002 registered and, on request, each other's friends), a silent PulseAudio, answering phones
at 10099 (baresip playing a tone) and virtual X servers. Every process leads a process group of its
own, stopped with whatever it forked, in reverse order.
"""
import atexit
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PEER_USER, PEER_PASSWORD = "10099", "quillopeer"
XMPP_HOST = "127.0.0.1"
DEMO_XMPP_ACCOUNTS = (("10000001", "quillo1"), ("10000002", "quillo2"))


def ensure_packages(tools):
    """Installs the Debian packages of the (command, package) pairs whose command is missing."""
    missing = [pkg for tool, pkg in tools if not shutil.which(tool)]
    if missing:
        subprocess.run(["apt-get", "-o", "DPkg::Lock::Timeout=600", "install", "-y",
                        "--no-install-recommends"] + missing, check=True,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


_CLAIMS = []  # abstract unix sockets, one per port handed out; see claim_ports


def _ephemeral_range():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(v) for v in f.read().split())
            return low, high
    except (OSError, ValueError):
        return 32768, 60999


def ports_free(port, udp=True, tcp=False, span=1, addresses=("127.0.0.1",)):
    """True when port .. port+span-1 can all be bound now on every address for every transport asked."""
    if port <= 0 or port + span - 1 > 65535:
        return False
    kinds = ([socket.SOCK_DGRAM] if udp else []) + ([socket.SOCK_STREAM] if tcp else [])
    held = []
    try:
        for address in addresses:
            for p in range(port, port + span):
                for kind in kinds:
                    s = socket.socket(socket.AF_INET, kind)
                    held.append(s)
                    s.bind((address, p))
        return True
    except OSError:
        return False
    finally:
        for s in held:
            s.close()


def claim_ports(port, span):
    """Claims port .. port+span-1 for this process's life, under the same names as the C++ tests'
    port chooser, so that no other test process hands them out meanwhile. False when one is claimed."""
    taken = []
    for p in range(port, port + span):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        try:
            s.bind(f"\0quillo-test-port-{p}")
        except OSError:
            s.close()
            for t in taken:
                t.close()
            return False
        taken.append(s)
    _CLAIMS.extend(taken)
    return True


def free_port(udp=True, tcp=False, span=1, even=False, addresses=("127.0.0.1",)):
    """A port P whose span P .. P+span-1 a server can open on every address for every transport it
    opens there (baresip: UDP and TCP on its SIP port, TLS on the next; RTP: an even port, RTCP
    beside it). Drawn outside the kernel's ephemeral range, where every outgoing connection on the
    machine takes its port, and claimed (claim_ports)."""
    low, high = _ephemeral_range()
    first, last = (10000, low - 1) if low - 10000 >= 65535 - high else (high + 1, 65535)
    if last - first < 1000:
        first, last = 10000, 65535
    last -= span - 1
    for _ in range(4000):
        port = random.randint(first, last)
        if even:
            port &= ~1
        if port >= first and ports_free(port, udp, tcp, span, addresses) and claim_ports(port, span):
            return port
    sys.exit(f"no free port on {', '.join(addresses)}")


def sip_port():
    """A SIP port for baresip (or twinkle): UDP and TCP on it, and SIP over TLS on the next."""
    return free_port(udp=True, tcp=True, span=2)


def rtp_port(span=2):
    """An even RTP port with RTCP beside it (`span` for a phone with several lines)."""
    return free_port(span=span, even=True)


def stun_answers(address, port):
    """True when a STUN server at address:port answers a Binding Request within 0.2 s. A server that
    has bound its socket may still be starting; the program's NAT probe gives up after a second of
    silence."""
    request = bytes([0, 1, 0, 0]) + bytes(range(0x55, 0x65))
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(0.2)
        try:
            s.sendto(request, (address, port))
            reply = s.recv(1500)
        except OSError:
            return False
    return len(reply) >= 20 and reply[:2] == bytes([1, 1]) and reply[4:20] == request[4:20]


class Timeout(RuntimeError):
    pass


def wait_until(check, timeout_s, what, interval_s=0.05):
    """Polls `check` until it gives a true value, which is returned; raises Timeout after the deadline."""
    deadline = time.monotonic() + timeout_s
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Timeout(f"{what} within {timeout_s} s")
        time.sleep(interval_s)


def read_text(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def file_has(path, pattern):
    return re.search(pattern, read_text(path)) is not None


def count_in_file(path, pattern):
    return len(re.findall(pattern, read_text(path)))


class Processes:
    """Started processes, each the leader of a session and process group of its own that holds
    whatever it forks, stopped in reverse order as scripts/demo/processes.sh stops the demo's: the
    leader is asked to end (SIGTERM), and once it ended or `grace_s` passed, whatever is left of its
    group is killed (a worker that blocks TERM, as kamailio's may, outlives a leader that was slow
    to end)."""

    def __init__(self):
        self.items = []
        # Out of the terminal's process group, a server no longer gets its Ctrl-C: what is still
        # running when the interpreter ends (also by KeyboardInterrupt) is stopped then.
        atexit.register(self.stop_all)

    def start(self, name, argv, log, grace_s=4.0, append=False, **kw):
        with open(log, "a" if append else "w") as out:
            proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                    start_new_session=True, **kw)
        self.items.append((name, proc, grace_s))
        return proc

    @staticmethod
    def stop_one(proc, grace_s=4.0):
        if proc.returncode is not None:
            # Reaped already (poll): the group's number names it while a member is left, unless
            # a new process has taken the number since.
            if not os.path.exists(f"/proc/{proc.pid}"):
                _signal_group(proc.pid, signal.SIGKILL)
            return
        # Not send_signal: it reaps a leader that has ended.
        try:
            os.kill(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + grace_s
        while not _ended_unreaped(proc.pid) and time.monotonic() < deadline:
            time.sleep(0.02)
        # The leader is not reaped before its group is killed: until then no other process can
        # take its number, which is the group's.
        _signal_group(proc.pid, signal.SIGKILL)
        proc.wait()

    def stop_all(self):
        for _, proc, grace_s in reversed(self.items):
            self.stop_one(proc, grace_s)
        self.items.clear()


def _ended_unreaped(pid):
    """True when the child `pid` has ended; it is left to be reaped."""
    try:
        return os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None
    except ChildProcessError:
        return True


def _signal_group(group, sig):
    try:
        os.killpg(group, sig)
    except (ProcessLookupError, PermissionError):
        pass


def fill(template_path, values):
    with open(template_path) as f:
        text = f.read()
    for k, v in values.items():
        text = text.replace(k, v)
    return text


class Operator:
    """The loopback servers the programs use, started once.

    friends: 10000001 and 10000002 are each other's friends on the XMPP server, as in the demo.
    release_dir: a folder written by `quillo-release make` that opsim serves as the release.
    still_adverts: every advert place gets a banner that does not move.
    max_expires: the longest registration the registrar grants, in seconds (the program refreshes it
    five seconds before it runs out).
    """

    def __init__(self, work, opsim, procs, friends=False, release_dir=None, extra_xmpp_accounts=(),
                 still_adverts=False, max_expires=3600):
        self.work, self.procs = work, procs
        # kamailio listens on UDP only; coturn on UDP only (--no-tcp), on both addresses and the change
        # request's port; opsim's web listeners share one TCP port on both addresses.
        self.sip_port = free_port()
        self.stun_port = free_port(span=2, addresses=("127.0.0.1", "127.0.0.2"))
        self.xmpp_port = free_port(udp=False, tcp=True)
        self.web_port = free_port(udp=False, tcp=True, addresses=("127.0.0.1", "127.0.0.2"))
        self.control_port = free_port(udp=False, tcp=True)
        demo = os.path.join(ROOT, "scripts", "demo")
        with open(os.path.join(work, "kamailio.cfg"), "w") as f:
            f.write(fill(os.path.join(demo, "kamailio.cfg.in"),
                         {"@ADDR@": "127.0.0.1", "@PORT@": str(self.sip_port), "@MAXEXP@": str(max_expires),
                          "@OPSIM@": f"127.0.0.1:{self.control_port}"}))
        os.makedirs(os.path.join(work, "kamailio"))
        self.kamailio_log = os.path.join(work, "kamailio.log")
        self.kamailio = procs.start("kamailio", ["kamailio", "-f", os.path.join(work, "kamailio.cfg"), "-DD", "-E",
                                                 "-Y", os.path.join(work, "kamailio"), "-P",
                                                 os.path.join(work, "kamailio", "k.pid"), "-m", "64", "-M", "8"],
                                    self.kamailio_log)
        procs.start("turnserver", ["turnserver", "-n", "--stun-only", "-L", "127.0.0.1", "-L", "127.0.0.2",
                                   "-p", str(self.stun_port), "--no-cli", "--no-tcp", "--no-tls", "--no-dtls",
                                   "--log-file", "stdout", "--simple-log", "--pidfile", os.path.join(work, "turn.pid"),
                                   "--db", os.path.join(work, "turndb")], os.path.join(work, "turn.log"))
        self.env = {}
        self.prosody_data = None
        if shutil.which("prosody") and shutil.which("prosodyctl"):
            self._start_prosody(friends, extra_xmpp_accounts)
        argv = [opsim, "--listen", f"127.0.0.1:{self.web_port}", "--listen", f"127.0.0.2:{self.web_port}",
                "--control", f"127.0.0.1:{self.control_port}", "--sip", f"127.0.0.1:{self.sip_port}",
                "--sip-alt", f"127.0.0.1:{self.sip_port}", "--xmpp", f"127.0.0.1:{self.xmpp_port}"]
        if release_dir:
            argv += ["--release-dir", release_dir]
        if still_adverts:
            argv += ["--adverts", "still"]
        self.opsim = procs.start("opsim", argv, os.path.join(work, "opsim.log"))
        self._start_pulse()
        self.tone = os.path.join(work, "tone.wav")
        subprocess.run(["sox", "-q", "-n", "-r", "8000", "-c", "1", "-b", "16", self.tone, "synth", "1", "sine",
                        "440", "vol", "0.4", "pad", "0", "1", "repeat", "299"], check=True)
        wait_until(self._web_up, 10, "the operator did not answer")
        for address in ("127.0.0.1", "127.0.0.2"):
            wait_until(lambda: stun_answers(address, self.stun_port), 30, f"coturn did not answer on {address}")

    def _web_up(self):
        if self.opsim.poll() is not None:
            raise RuntimeError("opsim ended: " + read_text(os.path.join(self.work, "opsim.log"))[-2000:])
        try:
            socket.create_connection(("127.0.0.1", self.web_port), 0.2).close()
            return True
        except OSError:
            return False

    def _start_prosody(self, friends, extra_accounts):
        pdir = os.path.join(self.work, "prosody")
        os.makedirs(os.path.join(pdir, "certs"))
        os.makedirs(os.path.join(pdir, "data"))
        crt, key = os.path.join(pdir, "certs", "server.crt"), os.path.join(pdir, "certs", "server.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        f"/CN={XMPP_HOST}", "-addext", f"subjectAltName=IP:{XMPP_HOST}", "-keyout", key, "-out",
                        crt], check=True, capture_output=True)
        open(os.path.join(pdir, "search.tsv"), "w").close()
        cfg = fill(os.path.join(ROOT, "tests", "peers", "prosody", "prosody.cfg.lua.in"),
                   {"@WORK@": pdir, "@HOST@": XMPP_HOST, "@PORT@": str(self.xmpp_port),
                    "@PLUGINS@": os.path.join(ROOT, "tests", "peers", "prosody", "modules"),
                    "@FIXTURE@": os.path.join(pdir, "search.tsv")})
        self.prosody_conf = os.path.join(pdir, "prosody.cfg.lua")
        with open(self.prosody_conf, "w") as f:
            f.write(cfg)
        log_path = os.path.join(self.work, "prosody.log")
        with open(log_path, "a") as log:
            for user, password in DEMO_XMPP_ACCOUNTS + tuple(extra_accounts):
                subprocess.run(["prosodyctl", "--config", self.prosody_conf, "register", user, XMPP_HOST, password],
                               stdout=log, stderr=log, check=True)
        hosts = [d for d in os.listdir(os.path.join(pdir, "data"))
                 if os.path.isdir(os.path.join(pdir, "data", d))]
        self.prosody_data = os.path.join(pdir, "data", hosts[0]) if hosts else None
        if friends and self.prosody_data:
            # The two demo accounts are friends: each has the other in its roster, subscribed both ways.
            os.makedirs(os.path.join(self.prosody_data, "roster"), exist_ok=True)
            for user, friend in (("10000001", "10000002"), ("10000002", "10000001")):
                with open(os.path.join(self.prosody_data, "roster", f"{user}.dat"), "w") as f:
                    f.write(f'return {{\n\t["{friend}@{XMPP_HOST}"] = {{ subscription = "both"; groups = {{}}; }};\n}};\n')
        self._run_prosody()
        self.env["QUILLO_TRUST_CA"] = crt
        self.xmpp_ca = crt

    def _run_prosody(self, append=False):
        self.prosody = self.procs.start("prosody", ["prosody", "--config", self.prosody_conf],
                                        os.path.join(self.work, "prosody.run.log"), append=append)

    def restart_xmpp(self):
        """Stops prosody (its clients lose their connections) and starts it again on the same port,
        its log going on in the same file."""
        self.procs.stop_one(self.prosody)
        self._run_prosody(append=True)
        wait_until(lambda: self._xmpp_up(), 20, "prosody did not come back")

    def _xmpp_up(self):
        if self.prosody.poll() is not None:
            raise RuntimeError("prosody ended: " + read_text(os.path.join(self.work, "prosody.run.log"))[-2000:])
        try:
            socket.create_connection((XMPP_HOST, self.xmpp_port), 0.2).close()
            return True
        except OSError:
            return False

    def prosody_file(self, store, user):
        """The text of one of prosody's stores ("roster", "vcard") for a user; empty when none."""
        if not self.prosody_data:
            return ""
        return read_text(os.path.join(self.prosody_data, store, f"{user}.dat"))

    def _start_pulse(self):
        pdir = os.path.join(self.work, "pulse")
        os.makedirs(os.path.join(pdir, "runtime"), mode=0o700)
        socket_path = os.path.join(pdir, "native")
        with open(os.path.join(pdir, "default.pa"), "w") as f:
            f.write(fill(os.path.join(ROOT, "scripts", "demo", "pulse.pa.in"), {"@SOCKET@": socket_path}))
        env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(pdir, "runtime"), HOME=pdir)
        self.procs.start("pulseaudio", ["pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                                        "-n", "-F", os.path.join(pdir, "default.pa"), "--use-pid-file=false",
                                        "--log-target=stderr"], os.path.join(self.work, "pulse.log"), env=env)
        wait_until(lambda: os.path.exists(socket_path), 10, "PulseAudio did not start")
        self.env["PULSE_SERVER"] = "unix:" + socket_path

    def program_env(self):
        """The variables that point a Quillo at these servers."""
        return dict(self.env, QUILLO_WEB_PRIMARY=f"127.0.0.1:{self.web_port}",
                    QUILLO_WEB_BACKUP=f"127.0.0.2:{self.web_port}", QUILLO_LOCAL_IP="127.0.0.1",
                    QUILLO_STUN_PORT=str(self.stun_port))

    def control(self, path, body=None):
        """A request to opsim's control listener; returns the answer's text."""
        data = body.encode() if isinstance(body, str) else body
        req = urllib.request.Request(f"http://127.0.0.1:{self.control_port}{path}", data=data,
                                     method="POST" if data is not None else "GET")
        with urllib.request.urlopen(req, timeout=10) as answer:
            return answer.read().decode(errors="replace")

    def pause_registrar(self, paused):
        """Stops (or lets go on) kamailio and its worker processes, as `kill -STOP` (`-CONT`) does: the
        registrar goes silent without closing its port."""
        pids = [self.kamailio.pid]
        for pid in os.listdir("/proc"):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == self.kamailio.pid:
                        pids.append(int(pid))
            except (OSError, ValueError, IndexError):
                continue
        for pid in pids:
            try:
                os.kill(pid, signal.SIGSTOP if paused else signal.SIGCONT)
            except OSError:
                continue

    def registrations(self, user):
        # Registrations kamailio accepted for the user (each is a challenged REGISTER sent again).
        return count_in_file(self.kamailio_log, rf"REQ REGISTER from .* user={user} ")

    def start_phone(self, folder, user=PEER_USER, password=PEER_PASSWORD, dial=None):
        """The answering phone at 10099 (or another demo account), registered, with its files in
        `folder`; with `dial`, it calls that number at once. Returns (process, log)."""
        os.makedirs(folder)
        sip, rtp = sip_port(), rtp_port()
        demo = os.path.join(ROOT, "scripts", "demo")
        with open(os.path.join(folder, "config"), "w") as f:
            f.write(fill(os.path.join(demo, "peer-config.in"),
                         {"@SIP@": str(sip), "@DNS@": str(free_port()), "@WAV@": self.tone, "@RTP@": str(rtp),
                          "@RTP_HI@": str(rtp + 1)}))
        with open(os.path.join(folder, "accounts"), "w") as f:
            f.write(fill(os.path.join(demo, "peer-accounts.in"),
                         {"@USER@": user, "@REGISTRAR@": str(self.sip_port), "@PASSWORD@": password}))
        log = os.path.join(folder, "log")
        argv = ["baresip", "-f", folder]
        if dial:
            argv += ["-e", f"/dial sip:{dial}@127.0.0.1:{self.sip_port}"]
        proc = self.procs.start("phone", argv, log)
        wait_until(lambda: file_has(log, "200 OK"), 15, "the phone did not register")
        return proc, log


class Display:
    """A virtual X server of its own (1280x800 unless told), found through -displayfd."""

    def __init__(self, work, procs, size="1280x800"):
        fd_read, fd_write = os.pipe()
        self.proc = procs.start("Xvfb", ["Xvfb", "-displayfd", str(fd_write), "-screen", "0", f"{size}x24",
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
        self.width, self.height = (int(v) for v in size.split("x"))


def private_home(work, name):
    """A private HOME with XDG folders and a data folder; returns (home, environment variables)."""
    home = os.path.join(work, name)
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    os.makedirs(os.path.join(home, "data"), exist_ok=True)
    return home, {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": runtime,
    }
