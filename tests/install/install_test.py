#!/usr/bin/env python3
"""The program as an install lays it out.

1. A per-user install (prefix in the home): the program folder, the launcher, the desktop entry,
   the metainfo and the icons are where a desktop looks for them; the entry and the metainfo pass
   their validators; no installed program names the build tree; no system-wide marker.
2. The installed launcher starts the program with no build tree to fall back on: it shows its
   login dialog (under Xvfb) and loads its skin library from the program folder.
3. The updater's end-to-end test against a copy of the installed program folder.
4. A system-wide install (DESTDIR staging, prefix /usr) carries the marker that leaves updates to
   the package manager.
5. The Debian package: its files, the marker, and dependencies taken from the linked libraries.

Everything happens under --work (emptied first); every server is on loopback.
"""
import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

FAILURES = []


def check(condition, what, detail=""):
    if condition:
        print("ok:", what)
    else:
        print("FAILED:", what, detail)
        FAILURES.append(what)
    return condition


def run(argv, env=None, cwd=None, timeout=240):
    done = subprocess.run(argv, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=timeout)
    return done.returncode, done.stdout


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
PROGRAM_FILES = ("quillo", "mendfast", "libsonarel.so", "Pavisk.rcc", "faces/1.gif", "quillo_pagehost")
DESKTOP_ID = "org.quillo.Quillo"
SEAM = b"QUILLO_TEST_STOP_IN_COMMIT"


def check_layout(prefix, build):
    folder = os.path.join(prefix, "lib/quillo")
    for name in PROGRAM_FILES:
        check(os.path.isfile(os.path.join(folder, name)), "program folder holds " + name)
    for name in ("quillo", "mendfast", "quillo_pagehost"):
        check(os.access(os.path.join(folder, name), os.X_OK), name + " is executable")
    launcher = os.path.join(prefix, "bin/quillo")
    check(os.access(launcher, os.X_OK), "the launcher is in bin")
    for size in ICON_SIZES:
        icon = os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/quillo.png" % (size, size))
        check(os.path.isfile(icon) and png_size(icon) == (size, size), "icon %dx%d" % (size, size))
    entry = os.path.join(prefix, "share/applications", DESKTOP_ID + ".desktop")
    metainfo = os.path.join(prefix, "share/metainfo", DESKTOP_ID + ".metainfo.xml")
    rc, out = run(["desktop-file-validate", entry])
    check(rc == 0 and out.strip() == "", "desktop-file-validate: " + out.strip())
    with open(entry) as f:
        check("\nExec=%s\n" % launcher in f.read(), "the menu entry starts the launcher by its full path")
    rc, out = run(["appstreamcli", "validate", "--no-net", metainfo])
    check(rc == 0, "appstreamcli validate: " + out.strip().replace("\n", " | "))
    # Nothing installed falls back on the build tree: no file names it outside its debugging
    # information (which names the sources' and objects' folders), and every library a program
    # links is found without it.
    marker = os.path.realpath(build).encode()
    stripped = os.path.join(os.path.dirname(prefix), "stripped")
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    run(["objcopy", "--strip-debug", path, stripped])
                    rc, out = run(["ldd", path])
                    # (this staging folder itself lies in the build tree)
                    found = [line.split("=>")[1].split("(")[0].strip() for line in out.splitlines() if "=>" in line]
                    from_build = [lib for lib in found if lib.startswith(os.path.realpath(build) + "/") and
                                  not lib.startswith(folder + "/")]
                    check(rc == 0 and "not found" not in out and not from_build,
                          "%s links nothing from the build tree" % name, out)
                    path = stripped
            with open(path, "rb") as f:
                check(marker not in f.read(), "%s does not name the build tree" % name)
    # A test seam stays out of what is installed: only the tests' own build of the updater stops
    # itself inside its commit.
    with open(os.path.join(folder, "mendfast"), "rb") as f:
        check(SEAM not in f.read(), "the installed mendfast has no test seam")
    return folder, launcher


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def start_xvfb(work):
    """A private X server; returns (process, display) or (None, None) when Xvfb is missing."""
    if shutil.which("Xvfb") is None:
        return None, None
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten",
                             "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def login_dialog_viewable(display):
    rc, out = run(["xwininfo", "-display", display, "-name", "QuilloBrindle"], timeout=10)
    return rc == 0 and "IsViewable" in out


def check_program_starts(launcher, work):
    home = os.path.join(work, "run-home")
    os.makedirs(os.path.join(home, "runtime"), mode=0o700)
    data = os.path.join(home, "data")
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": home,
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "QUILLO_DATA_DIR": data,
        "QUILLO_TEST_MSGBOX": os.path.join(home, "boxes.txt"),
        # A web back end that is not there: the dialog waits for the user all the same.
        "QUILLO_WEB_PRIMARY": "127.0.0.1:9",
        "QUILLO_WEB_BACKUP": "127.0.0.1:9",
        "QTWEBENGINE_DISABLE_SANDBOX": "1",
    }
    xvfb, display = start_xvfb(work)
    if display:
        env["DISPLAY"] = display
    else:
        env["QT_QPA_PLATFORM"] = "offscreen"
    log = open(os.path.join(work, "installed-quillo.log"), "w")
    program = subprocess.Popen([launcher], env=env, cwd=home, stdout=log, stderr=subprocess.STDOUT)
    try:
        lock = os.path.join(home, "runtime/Quillo_Ex.lock")

        def holds_lock():
            try:
                with open(lock) as f:
                    return f.read().strip() == str(program.pid)
            except OSError:
                return False

        check(wait_for(holds_lock, 30), "the launcher's program runs and holds the instance lock itself")
        if display:
            check(wait_for(lambda: login_dialog_viewable(display), 30), "the login dialog shows")
        talk = os.path.join(data, "talk.dat")
        if check(wait_for(lambda: os.path.exists(talk), 10), "the log talk.dat is written"):
            with open(talk, encoding="utf-8", errors="replace") as f:
                text = f.read()
            check("skin library" not in text, "the skin library loads from the program folder", text[-300:])
        check(program.poll() is None, "still running")
    finally:
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(20)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        log.close()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()


def check_updater(e2e, folder, work):
    env = dict(os.environ)
    env["QUILLO_E2E_INSTALLED_FOLDER"] = folder
    env["QT_QPA_PLATFORM"] = "offscreen"
    env.pop("QUILLO_TEST_PROGRAM_FOLDER", None)
    rc, out = run([e2e, "--gtest_filter=EndToEndTest.InstallsTheReleaseAndRestartsTheMainProgram"], env=env,
                  cwd=work)
    check(rc == 0 and "[  PASSED  ] 1 test" in out, "the updater's end-to-end test in the installed layout",
          out[-3000:])


def check_package(cpack, build, work):
    out_dir = os.path.join(work, "package")
    rc, out = run([cpack, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out_dir],
                  cwd=work)
    debs = [f for f in os.listdir(out_dir) if f.endswith(".deb")] if os.path.isdir(out_dir) else []
    if not check(rc == 0 and len(debs) == 1, "cpack -G DEB makes one package", out[-2000:]):
        return
    deb = os.path.join(out_dir, debs[0])
    check(debs[0].startswith("quillo_") and debs[0].endswith("_amd64.deb"), "package name " + debs[0])
    rc, listing = run(["dpkg-deb", "-c", deb])
    paths = {line.split()[-1].lstrip(".") for line in listing.splitlines() if line.strip()}
    for name in PROGRAM_FILES + ("system-wide",):
        check("/usr/lib/quillo/" + name in paths, "package holds /usr/lib/quillo/" + name)
    for name in ("/usr/bin/quillo", "/usr/share/applications/%s.desktop" % DESKTOP_ID,
                 "/usr/share/metainfo/%s.metainfo.xml" % DESKTOP_ID,
                 "/usr/share/icons/hicolor/256x256/apps/quillo.png"):
        check(name in paths, "package holds " + name)
    entry = subprocess.run("dpkg-deb --fsys-tarfile '%s' | tar -xO ./usr/share/applications/%s.desktop" %
                           (deb, DESKTOP_ID), shell=True, stdout=subprocess.PIPE, text=True).stdout
    check("\nExec=/usr/bin/quillo\n" in entry, "the package's menu entry starts /usr/bin/quillo", entry)
    updater = subprocess.run("dpkg-deb --fsys-tarfile '%s' | tar -xO ./usr/lib/quillo/mendfast" % deb, shell=True,
                             stdout=subprocess.PIPE).stdout
    check(updater and SEAM not in updater, "the package's mendfast has no test seam")
    rc, depends = run(["dpkg-deb", "-f", deb, "Depends"])
    # From the libraries the programs link (shlibdeps), and what is loaded at run time.
    for package in ("libc6", "libqt6widgets6", "libgloox18", "libgstreamer1.0-0", "libcurl4", "libqt6webenginewidgets6",
                    "libqt6webenginecore6-bin", "gstreamer1.0-plugins-good"):
        check(package in depends, "depends on %s: %s" % (package, depends.strip()))


def main():
    parser = argparse.ArgumentParser()
    for name in ("build", "cmake", "cpack", "e2e", "work"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    for name in ("build", "e2e"):
        setattr(args, name, os.path.realpath(getattr(args, name)))
    work = os.path.realpath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    # 1. Per-user: the prefix lies in the installing user's home.
    home = os.path.join(work, "home")
    prefix = os.path.join(home, ".local")
    env = dict(os.environ, HOME=home, DESTDIR="")
    rc, out = run([args.cmake, "--install", args.build, "--prefix", prefix], env=env)
    if not check(rc == 0, "cmake --install into the home", out[-2000:]):
        return 1
    folder, launcher = check_layout(prefix, args.build)
    check(not os.path.exists(os.path.join(folder, "system-wide")), "a per-user install updates itself")

    # 2. and 3.
    check_program_starts(launcher, work)
    check_updater(args.e2e, folder, work)

    # 4. System-wide, staged.
    stage = os.path.join(work, "stage")
    rc, out = run([args.cmake, "--install", args.build, "--prefix", "/usr"], env=dict(env, DESTDIR=stage))
    check(rc == 0 and os.path.isfile(os.path.join(stage, "usr/lib/quillo/system-wide")),
          "a system-wide install leaves updates to the package manager", out[-1000:])

    # 5.
    check_package(args.cpack, args.build, work)

    print("%d failed" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
