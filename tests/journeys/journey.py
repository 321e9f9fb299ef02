"""Support for journeys: the real ordalith on its own virtual X server with a light window
manager, driven by real input (xdotool), every result checked by an independent tool.

A journey is a Python script beside this file named `*_journey.py`. CTest runs each one
with the environment set by tests/journeys/CMakeLists.txt:
  OD_ORDALITH      the program of the build tree under test
  OD_JOURNEY_FULL  "1" in the optimised build: full-size inputs (hundreds of files,
                   camera-size pictures); otherwise small inputs (the sanitizer build)
  OD_JOURNEY_DISPLAY  optional: run on this display (to watch) instead of a new Xvfb
A journey waits on conditions (a window, a file, a screen region), never on fixed sleeps.

    from journey import Session, full_size
    with Session() as s:
        s.launch("picture.png")
        win = s.wait_window("picture.png")
        s.key(win, "ctrl+w")
"""

import contextlib
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77  # CTest's SKIP_RETURN_CODE for these tests


def full_size():
    """True in the optimised build, where journeys use full-size inputs."""
    return os.environ.get("OD_JOURNEY_FULL") == "1"


def under_ci():
    ci = os.environ.get("CI", "")
    return ci not in ("", "0", "false")


def require_tools(*tools):
    """A missing tool fails under CI (install-deps installs every one) and skips elsewhere."""
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print("missing tools: " + ", ".join(missing) + " (scripts/install-deps.sh installs them)")
        sys.exit(1 if under_ci() else SKIP)


def wait_until(condition, timeout=30.0, what="the condition", interval=0.05):
    """Polls condition() until it returns a true value, which is returned; fails on time-out."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Session:
    """One virtual X server, one window manager and the programs a journey starts on them,
    with a private home (preferences, caches and the thumbnail store start empty)."""

    def __init__(self, width=1920, height=1080, keep_home=None):
        require_tools("Xvfb", "openbox", "xdotool", "xprop", "import")
        self.program = os.environ.get("OD_ORDALITH", "")
        if not self.program or not os.path.exists(self.program):
            print("OD_ORDALITH does not name the program: " + repr(self.program))
            sys.exit(1)
        self.width, self.height = width, height
        self.dir = keep_home or tempfile.mkdtemp(prefix="od-journey-")
        self._own_dir = keep_home is None
        self.home = os.path.join(self.dir, "home")
        self.work = os.path.join(self.dir, "work")
        for d in (self.home, self.work):
            os.makedirs(d, exist_ok=True)
        self._processes = []
        self.display = None
        self.apps = []

    # --- set-up and tear-down -------------------------------------------------------
    def __enter__(self):
        self._start_display()
        return self

    def __exit__(self, kind, value, tb):
        for p in reversed(self._processes):
            if p.poll() is None:
                with contextlib.suppress(ProcessLookupError):
                    p.terminate()
        for p in reversed(self._processes):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                with contextlib.suppress(ProcessLookupError):
                    p.kill()
                p.wait()
        if value is not None:
            print("journey failed; its files stay in " + self.dir)
            for app in self.apps:
                log = app.log_path
                if os.path.exists(log):
                    with open(log, errors="replace") as f:
                        print("---- program output (%s) ----\n%s" % (log, f.read()[-8000:]))
        elif self._own_dir:
            shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def env(self):
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_RUNTIME_DIR": os.path.join(self.dir, "runtime"),
            "QT_QPA_PLATFORM": "xcb",
        })
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def _start_display(self):
        # A developer may watch a journey on a display of their own (OD_JOURNEY_DISPLAY=:0):
        # it then runs there, under the window manager that display has.
        visible = os.environ.get("OD_JOURNEY_DISPLAY")
        if visible:
            self.display = visible
            return
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (self.width, self.height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self._processes.append(xvfb)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._processes.append(wm)
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False), 30, "the window manager")

    # --- the program ------------------------------------------------------------------
    def launch(self, *args, log_name=None):
        """Starts ordalith with the arguments; returns the process (its output goes to a log)."""
        log_path = os.path.join(self.dir, log_name or ("ordalith-%d.log" % (len(self.apps) + 1)))
        log = open(log_path, "wb")
        p = subprocess.Popen([self.program, *args], env=self.env(), cwd=self.work,
                             stdout=log, stderr=subprocess.STDOUT)
        p.log_path = log_path
        self._processes.append(p)
        self.apps.append(p)
        return p

    def run(self, argv, check=True, timeout=60, input=None):
        """Runs a tool on this display; returns its standard output as text."""
        r = subprocess.run(argv, env=self.env(), capture_output=True, timeout=timeout, input=input)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (argv[0], r.returncode, r.stderr.decode(errors="replace")))
        return r.stdout.decode(errors="replace")

    # --- windows ----------------------------------------------------------------------
    def windows(self, name_pattern):
        """The visible top-level windows whose title matches the regular expression."""
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", name_pattern], check=False)
        return [int(w) for w in out.split()]

    def title(self, window):
        return self.run(["xdotool", "getwindowname", str(window)], check=False).strip()

    def wait_window(self, name_pattern, timeout=60.0, interval=0.05):
        """Waits for a visible window whose title matches; returns its id."""
        found = wait_until(lambda: self.windows(name_pattern), timeout, "a window titled /%s/" % name_pattern,
                           interval=interval)
        return found[0]

    def wait_no_window(self, name_pattern, timeout=30.0):
        wait_until(lambda: not self.windows(name_pattern), timeout, "no window titled /%s/" % name_pattern)

    def wait_title(self, window, pattern, timeout=30.0):
        return wait_until(lambda: re.search(pattern, self.title(window)) and self.title(window),
                          timeout, "window %d's title to match /%s/" % (window, pattern))

    def geometry(self, window):
        """(x, y, width, height) of the window on the screen."""
        out = self.run(["xdotool", "getwindowgeometry", "--shell", str(window)])
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def activate(self, window):
        self.run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
        wait_until(lambda: self.run(["xdotool", "getactivewindow"], check=False).strip() == str(window),
                   10, "window %d to be active" % window)

    # --- input ------------------------------------------------------------------------
    def key(self, window, *keys):
        """Sends key strokes (xdotool names: ctrl+w, Return, Escape) to the window, made active."""
        if window is not None:
            self.activate(window)
        self.run(["xdotool", "key", "--clearmodifiers", *keys])

    def type(self, window, text):
        if window is not None:
            self.activate(window)
        self.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", text])

    def click(self, x, y, button=1, window=None):
        """Clicks at screen coordinates, or relative to the window when one is given."""
        argv = ["xdotool", "mousemove", "--sync"]
        if window is not None:
            argv += ["--window", str(window)]
        self.run(argv + [str(x), str(y), "click", str(button)])

    def scroll(self, x, y, clicks, window=None, modifier=None):
        """Turns the wheel at the point: positive clicks scroll down (button 5), negative up."""
        argv = ["xdotool", "mousemove", "--sync"]
        if window is not None:
            argv += ["--window", str(window)]
        argv += [str(x), str(y)]
        if modifier:
            argv += ["keydown", modifier]
        argv += ["click", "--repeat", str(abs(clicks)), "--delay", "30", "5" if clicks > 0 else "4"]
        if modifier:
            argv += ["keyup", modifier]
        self.run(argv)

    # --- the screen -------------------------------------------------------------------
    def screenshot(self, path, window=None):
        """Saves the screen (or the part a window covers) as a PNG by ImageMagick's import.
        A window is cut out of the whole screen: `import -window ID` reads the window's
        own pixels, which Qt leaves black under Xvfb (it draws through a child surface)."""
        argv = ["import", "-display", self.display, "-window", "root"]
        if window is not None:
            x, y, w, h = self.geometry(window)
            argv += ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
        self.run(argv + [path])
        return path

    def wait_exit(self, process, timeout=30.0):
        return wait_until(lambda: process.poll() is not None and (process.returncode,), timeout,
                          "the program to end")[0]


def main(journey):
    """Runs a journey function; prints its result and exits with its status."""
    try:
        journey()
    except SystemExit:
        raise
    except BaseException as e:  # noqa: BLE001 - every failure is reported and fails the test
        import traceback
        traceback.print_exc()
        print("1 failed: " + str(e))
        sys.exit(1)
    print("journey passed")
