"""One running copy of the program as a user has it: its own HOME and data folder, started from a
program folder, found on the screen by its pid and window names, and measured from /proc."""
import os
import subprocess
import time

from demo_servers import Processes, private_home, read_text, wait_until

APP_TITLE = "QuilloBrindle"  # the login dialog's and main window's title (mainwnd/LogonDlg.cpp, MainFrameDlg.cpp)

# The login dialog's controls, in its client coordinates (mainwnd/LogonDlg.cpp, CreateControl):
# the account box QRect(30, 212, 230, 28), the password box QRect(30, 268, 230, 28).
LOGIN_ACCOUNT = (145, 226)
LOGIN_PASSWORD = (145, 282)
LOGIN_SIZE = (290, 520)  # LogonDlg: resize(290, 520)



def find_login_window(session, pid):
    """The login dialog of the process `pid` (any process's when None) on the screen, or None."""
    for w in session.windows(pid, f"^{APP_TITLE}$"):
        if session.geometry(w)[2:] == LOGIN_SIZE:
            return w
    return None


def type_login(session, login_window, account, password):
    """Types the account and the password into the login dialog, replacing what a user finds there."""
    for (x, y), text in ((LOGIN_ACCOUNT, account), (LOGIN_PASSWORD, password)):
        session.click(login_window, x, y)
        session.key("ctrl+a", "BackSpace")  # a remembered account is replaced, as a user does
        session.type(text)


class QuilloCopy:
    def __init__(self, session, op, work, name, program, home=None, extra_env=None):
        self.session, self.op, self.name, self.program = session, op, name, program
        if home is None:
            self.home, env = private_home(work, name)
            self.home_env = env
        else:
            self.home, self.home_env = home
        self.data = os.path.join(self.home, "data")
        self.env = dict(session.env, **self.home_env, **op.program_env(), QUILLO_DATA_DIR=self.data,
                        QT_QPA_PLATFORM="xcb", **(extra_env or {}))
        self.procs = Processes()
        self.proc = None
        self.login_window = None
        self.main_window = None
        self.runs = 0

    # --- life -----------------------------------------------------------------------------------
    def start(self, wait_login=True):
        self.runs += 1
        log = os.path.join(self.home, f"out-{self.runs}.log")
        self.proc = self.procs.start(self.name, [self.program], log, env=self.env, cwd=self.home)
        self.login_window = self.main_window = None
        if wait_login:
            self.login_window = wait_until(lambda: self._alive() and self._login_candidate(), 40,
                                           f"{self.name}: no login window")
        return self.proc

    def _alive(self):
        if self.proc.poll() is not None:
            raise RuntimeError(f"{self.name} ended with {self.proc.returncode}: "
                               + read_text(os.path.join(self.home, f"out-{self.runs}.log"))[-1500:])
        return True

    def _login_candidate(self):
        return find_login_window(self.session, self.proc.pid)

    @property
    def pid(self):
        return self.proc.pid

    def stop(self):
        self.procs.stop_all()

    def wait_exit(self, timeout_s):
        try:
            self.proc.wait(timeout_s)
            return True
        except subprocess.TimeoutExpired:
            return False

    # --- the login ------------------------------------------------------------------------------
    def login(self, account, password, shot_prefix="login"):
        s = self.session
        registered = self.op.registrations(account)
        im_logins = self.im_logins(account)
        type_login(s, self.login_window, account, password)
        s.shot(f"{shot_prefix}-typed")
        s.key("Return")
        self.main_window = wait_until(lambda: self._alive() and self._main_candidate(), 40,
                                      f"{self.name}: no main window after the login")
        wait_until(lambda: self.op.registrations(account) > registered, 30, f"{self.name}: no SIP registration")
        if self.op.prosody_data:
            # The IM login ends by showing the IM page: a user's click on another tab before that is
            # undone by it, so the journey waits for it as a user waits for the friends to show.
            wait_until(lambda: self.im_logins(account) > im_logins, 30, f"{self.name}: no IM login")
            time.sleep(1.5)
        return self.main_window

    def _main_candidate(self):
        for w in self.session.windows(self.proc.pid, f"^{APP_TITLE}$"):
            if w != self.login_window:
                return w
        return None

    def im_online(self, account):
        """The XMPP server has seen this account log in (prosody's log)."""
        return self.im_logins(account) > 0

    def im_logins(self, account):
        """How many times the XMPP server has seen this account log in."""
        return read_text(os.path.join(self.op.work, "prosody.run.log")).count(f"Authenticated as {account}@")

    def click_main(self, x, y, **kw):
        self.session.click(self.main_window, x, y, **kw)

    def windows(self, name=None):
        return self.session.windows(self.proc.pid, name)

    def window_named(self, name, timeout_s=15):
        return wait_until(lambda: self._alive() and self.windows(name), timeout_s,
                          f"{self.name}: no window named {name!r}")[0]

    # --- measures -------------------------------------------------------------------------------
    def thread_cpu(self):
        """{thread name (tid): (CPU seconds, times it ran)} of the live threads, from
        /proc/<pid>/task/*/schedstat (nanoseconds: the clock ticks of .../stat are too coarse for an idle
        minute's few milliseconds)."""
        result = {}
        for tid in os.listdir(f"/proc/{self.pid}/task"):
            text = read_text(f"/proc/{self.pid}/task/{tid}/stat")
            schedstat = read_text(f"/proc/{self.pid}/task/{tid}/schedstat").split()
            if not text or len(schedstat) < 3:
                continue
            name = text[text.index("(") + 1:text.rindex(")")]
            result[f"{name} ({tid})"] = (int(schedstat[0]) / 1e9, int(schedstat[2]))
        return result

    def idle_cpu(self, seconds):
        """CPU per second over `seconds` of the user doing nothing, and the threads that used it:
        {thread: (CPU seconds, times it ran)}."""
        threads_before = self.thread_cpu()
        time.sleep(seconds)
        busy = {}
        for thread, (cpu, runs) in self.thread_cpu().items():
            cpu_before, runs_before = threads_before.get(thread, (0, 0))
            if cpu > cpu_before:
                busy[thread] = (cpu - cpu_before, runs - runs_before)
        return sum(cpu for cpu, _ in busy.values()) / seconds, busy
