"""A desktop for the journeys: a virtual X server, openbox as window manager, trayer as tray host
when the journey wants one, and the user's hands and eyes on it: xdotool for the pointer and the
keyboard, xclip for the clipboard, ImageMagick's `import` for screen grabs, xwininfo and xprop for
what the window manager shows."""
import os
import re
import subprocess
import time

from demo_servers import Display, Processes, wait_until

# Where trayer sits: the bottom right corner, 120 x 28, as scripts/run.sh places it.
TRAY_WIDTH, TRAY_HEIGHT = 120, 28


class XSession:
    def __init__(self, work, procs: Processes, tray=True, size="1280x800", shots=None):
        self.work, self.procs = work, procs
        self.shots = shots  # a Screenshots or None
        # On a busy machine another X server may take the display this one reported (a stale socket,
        # a second server starting at the same moment): the window manager then finds no server and
        # ends. A desktop whose window manager ended is made again on a display of its own.
        for attempt in range(3):
            self.display = Display(work, procs, size)
            self.name = self.display.name
            self.width, self.height = self.display.width, self.display.height
            self.env = dict(os.environ, DISPLAY=self.name)
            self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            wait_until(lambda: self._x_up() or self.display.proc.poll() is not None, 30,
                       "the X server did not answer")
            self.wm = procs.start("openbox", ["openbox", "--sm-disable"], os.path.join(work, "openbox.log"),
                                  env=self.env)
            wait_until(lambda: self.wm.poll() is not None or "_NET_SUPPORTING_WM_CHECK" in self._root_props(), 30,
                       "openbox did not start")
            if self.wm.poll() is None:
                break
            Processes.stop_one(self.display.proc)
        else:
            raise RuntimeError("openbox could not open any display (openbox.log)")
        self.tray = None
        if tray:
            self.tray = procs.start("trayer", ["trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                               "pixel", "--width", str(TRAY_WIDTH), "--heighttype", "pixel",
                                               "--height", str(TRAY_HEIGHT), "--transparent", "false", "--tint",
                                               "0x808080", "--SetDockType", "true"],
                                    os.path.join(work, "trayer.log"), env=self.env)
            wait_until(lambda: "_NET_SYSTEM_TRAY" in self.run(["xprop", "-root"], check=False)
                       or self._tray_owner(), 30, "trayer did not take the tray")

    # --- plumbing -------------------------------------------------------------------------------
    def run(self, argv, check=True, input_text=None, timeout=20):
        r = subprocess.run(argv, env=self.env, capture_output=True, text=True, input=input_text, timeout=timeout)
        if check and r.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} failed: {r.stderr.strip()}")
        return r.stdout

    def _x_up(self):
        return subprocess.run(["xdpyinfo"], env=self.env, capture_output=True).returncode == 0 \
            if _have("xdpyinfo") else subprocess.run(["xprop", "-root"], env=self.env,
                                                     capture_output=True).returncode == 0

    def _root_props(self):
        return self.run(["xprop", "-root"], check=False)

    def _tray_owner(self):
        # The tray host owns the selection _NET_SYSTEM_TRAY_S0; xdotool finds trayer's panel by class.
        return self.run(["xdotool", "search", "--class", "trayer"], check=False).strip()

    def xdo(self, *args):
        return self.run(["xdotool", *[str(a) for a in args]])

    # --- windows --------------------------------------------------------------------------------
    def windows(self, pid=None, name=None, visible=True):
        """Windows of a process (by _NET_WM_PID), named by a regular expression when `name` is given."""
        argv = ["xdotool", "search", "--all"]
        if visible:
            argv.append("--onlyvisible")
        if pid is not None:
            argv += ["--pid", str(pid)]
        if name is not None:
            argv += ["--name", name]
        return [int(w) for w in self.run(argv, check=False).split()]

    def geometry(self, window):
        """(x, y, width, height) of a window's client area on the screen."""
        out = self.run(["xwininfo", "-id", str(window)])
        get = lambda key: int(re.search(rf"{key}:\s+(-?\d+)", out).group(1))  # noqa: E731
        return get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")

    def map_state(self, window):
        out = self.run(["xwininfo", "-id", str(window)], check=False)
        m = re.search(r"Map State:\s+(\w+)", out)
        return m.group(1) if m else "Gone"

    def wm_state(self, window):
        """The ICCCM state the window manager gave the window: Normal, Iconic or Withdrawn."""
        out = self.run(["xprop", "-id", str(window), "WM_STATE"], check=False)
        m = re.search(r"window state:\s+(\w+)", out)
        return m.group(1) if m else "Withdrawn"

    def name_of(self, window):
        return self.run(["xdotool", "getwindowname", str(window)], check=False).strip()

    def active_window(self):
        out = self.run(["xdotool", "getactivewindow"], check=False).strip()
        return int(out) if out.isdigit() else None

    # --- hands ----------------------------------------------------------------------------------
    def click(self, window, x, y, button=1, double=False):
        """Moves the pointer to (x, y) in the window's client area and clicks, as a hand does."""
        wx, wy, _, _ = self.geometry(window)
        self.click_screen(wx + x, wy + y, button, double)

    def click_screen(self, x, y, button=1, double=False):
        self.xdo("mousemove", "--sync", x, y)
        time.sleep(0.1)  # a hand rests before it presses; hover effects get their event first
        if double:
            self.xdo("click", "--repeat", 2, "--delay", 80, button)
        else:
            self.xdo("click", button)

    def drag_screen(self, x0, y0, x1, y1, steps=12, hold_s=0.2):
        """Presses at (x0, y0), holds, moves in steps to (x1, y1) and lets go."""
        self.xdo("mousemove", "--sync", x0, y0)
        time.sleep(0.1)
        self.xdo("mousedown", 1)
        time.sleep(hold_s)
        for i in range(1, steps + 1):
            self.xdo("mousemove", "--sync", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(0.03)
        time.sleep(0.2)
        self.xdo("mouseup", 1)

    def type(self, text):
        self.xdo("type", "--delay", 30, text)

    def key(self, *keys):
        self.xdo("key", "--delay", 40, *keys)

    def focus(self, window):
        self.xdo("windowactivate", "--sync", window)

    # --- clipboard ------------------------------------------------------------------------------
    def set_clipboard(self, text, mime="text/plain"):
        """Puts text on the clipboard as another program would (xclip keeps serving it)."""
        # xclip stays in the background serving the selection until another program takes it or
        # the X server ends.
        proc = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", mime], env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        proc.communicate(text.encode(), timeout=10)

    def set_rich_clipboard(self, owner, text, html):
        """Rich text on the clipboard with its plain twin, as a browser offers a copied passage."""
        proc = self.procs.start("clipboard", [owner, "--text", text, "--html", html],
                                os.path.join(self.work, "clipboard.log"), env=dict(self.env, QT_QPA_PLATFORM="xcb"))
        wait_until(lambda: "ready" in open(os.path.join(self.work, "clipboard.log")).read()
                   or proc.poll() is not None, 10, "the clipboard owner did not start")
        if proc.poll() is not None:
            raise RuntimeError("the clipboard owner ended: " + open(os.path.join(self.work, "clipboard.log")).read())
        return proc

    def clipboard(self, mime=None):
        argv = ["xclip", "-selection", "clipboard", "-o"]
        if mime:
            argv += ["-t", mime]
        return self.run(argv, check=False)

    def clipboard_targets(self):
        return self.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"], check=False).split()

    # --- eyes -----------------------------------------------------------------------------------
    def grab(self, path, window=None):
        argv = ["import", "-display", self.name, "-window", str(window) if window else "root", path]
        subprocess.run(argv, env=self.env, check=True, capture_output=True, timeout=30)
        return path

    def pixels(self, x, y, w, h):
        """The screen's RGB bytes of a rectangle (for comparing what two moments showed)."""
        out = subprocess.run(["import", "-display", self.name, "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                              "rgb:-"], env=self.env, capture_output=True, check=True, timeout=30).stdout
        return out

    def shot(self, step):
        if self.shots:
            return self.shots.take(self, step)
        return None


class Screenshots:
    """One screen grab per step of a journey, numbered, under build/screenshots/journey/."""

    def __init__(self, folder, journey):
        self.folder, self.journey, self.n = folder, journey, 0
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            if old.startswith(journey + "-"):
                os.remove(os.path.join(folder, old))

    def take(self, session, step):
        self.n += 1
        safe = re.sub(r"[^A-Za-z0-9_-]+", "-", step).strip("-")
        path = os.path.join(self.folder, f"{self.journey}-{self.n:02d}-{safe}.png")
        try:
            session.grab(path)
        except (subprocess.SubprocessError, OSError) as e:
            print(f"journey: no screen grab for {step}: {e}")
        return path


def _have(tool):
    from shutil import which
    return which(tool) is not None
