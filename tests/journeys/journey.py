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

A session made with accessibility=True also runs a private D-Bus session bus with the
desktop's accessibility bus on it: the journey then finds the program's controls by role
and name as a screen reader does (menu items, buttons, the text of a field), and clicks
them where they are on the screen with xdotool:
    with Session(accessibility=True) as s:
        ...
        s.menu(win, "Adjust", "Invert")
        s.press(s.wait_control(name="Don't Save", role="push button"))
        s.text(s.control(win, role="text", index=0))
"""

import contextlib
import fcntl
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77  # CTest's SKIP_RETURN_CODE for these tests

# The program may be named from the checkout (OD_ORDALITH=build/release/bin/ordalith):
# the journeys change folders and hand it to child processes, so it is made absolute
# once, here, for every journey and tool that reads it after.
if os.environ.get("OD_ORDALITH") and not os.path.isabs(os.environ["OD_ORDALITH"]):
    os.environ["OD_ORDALITH"] = os.path.abspath(os.environ["OD_ORDALITH"])
# The signals a program ends by when it crashes, as opposed to one a journey sends.
CRASH_SIGNALS = (signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGILL)
# The first line of a sanitizer's report in a program's output.
SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak|Thread|Memory)Sanitizer[^\n]*|runtime error:[^\n]*|"
                              r"SUMMARY: UndefinedBehaviorSanitizer[^\n]*")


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


# Time-outs stretch in the sanitizer build, whose program runs several times slower
# (OD_JOURNEY_TIME_FACTOR, set by tests/journeys/CMakeLists.txt).
TIME_FACTOR = float(os.environ.get("OD_JOURNEY_TIME_FACTOR", "1") or 1)


def cores():
    """The cores this journey and the program it starts may run on: a run confined to two
    cores of a larger machine (taskset, a container's cpuset) is sized as on a two-core
    machine, as the program sizes its thread pool."""
    return max(1, len(_affinity()))


def _affinity():
    """The numbers of the cores this process may run on."""
    try:
        return sorted(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return list(range(os.cpu_count() or 1))


def overload():
    """How many times over its cores the machine is busy now (the run-queue load over
    the last minute per core, at least 1): a time a journey measures against a goal is
    allowed that much longer, so that neighbours on a shared machine do not decide it,
    while an idle machine still holds the goal itself. The load is the whole machine's,
    so it is shared out over all of its cores."""
    return max(1.0, os.getloadavg()[0] / (os.cpu_count() or 1))


# Every tool a journey runs to completion (an oracle such as Pillow's helpers, exiftool,
# scanimage, pdftotext, or a helper such as xdotool) runs in a process group of its own
# and within a time limit: a tool that hangs (scanimage has been seen to deadlock while
# unloading its backends at exit) is killed with everything it started, and the journey
# fails within a minute naming it, instead of holding its CTest slot until CTest's limit.
# subprocess.run and subprocess.call are replaced for the journey's whole process, so
# the check_output and check_call built on them are covered too; a caller's own timeout
# stands. The program under test, run on the command line, is given its stretched time.
TOOL_SECONDS = 40.0
_real_popen = subprocess.Popen


class ToolHung(subprocess.TimeoutExpired):
    """A tool that did not end within its time; still a TimeoutExpired for callers that
    expect one."""

    def __str__(self):
        return self.message


def _tool_name(args):
    argv = args if isinstance(args, (list, tuple)) else [args]
    return " ".join(str(a) for a in argv)[:300]


def _default_seconds(args):
    argv = args if isinstance(args, (list, tuple)) else str(args).split()
    program = os.environ.get("OD_ORDALITH", "")
    first = str(argv[0]) if argv else ""
    if program and first and os.path.dirname(os.path.abspath(first)) == os.path.dirname(os.path.abspath(program)):
        return TOOL_SECONDS * TIME_FACTOR
    return TOOL_SECONDS


def _hung_stacks(pid):
    """What a hung tool was doing: its threads' backtraces through gdb (bounded), else the
    kernel's wait channel."""
    where = ""
    with contextlib.suppress(Exception):
        with open("/proc/%d/wchan" % pid) as f:
            where = "waiting in %s" % f.read().strip()
    if shutil.which("gdb"):
        with contextlib.suppress(Exception):
            p = _real_popen(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "set pagination off",
                             "-ex", "thread apply all bt 12"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, start_new_session=True)
            try:
                out, _ = p.communicate(timeout=10)
                frames = [l for l in out.decode(errors="replace").splitlines() if l.startswith(("#", "Thread"))]
                if frames:
                    where += "\n" + "\n".join(frames[:40])
            except subprocess.TimeoutExpired:
                _kill_group(p)
    return where


def _kill_group(p):
    with contextlib.suppress(ProcessLookupError, PermissionError):
        os.killpg(p.pid, signal.SIGKILL)
    with contextlib.suppress(ProcessLookupError):
        p.kill()
    with contextlib.suppress(subprocess.TimeoutExpired):
        p.wait(timeout=5)


def _bounded(p, args, seconds, communicate_input=None, wait_only=False):
    try:
        if wait_only:
            return p.wait(timeout=seconds)
        return p.communicate(communicate_input, timeout=seconds)
    except subprocess.TimeoutExpired:
        where = _hung_stacks(p.pid)
        _kill_group(p)
        # The pipes may be held by a grandchild that left the group: never read them again.
        for stream in (p.stdin, p.stdout, p.stderr):
            if stream:
                with contextlib.suppress(Exception):
                    stream.close()
        e = ToolHung(args, seconds)
        e.message = "the tool `%s` did not end within %.0f s and was killed with its process group%s" % (
            _tool_name(args), seconds, (": " + where) if where else "")
        raise e from None


def _run(*popenargs, input=None, capture_output=False, timeout=None, check=False, **kwargs):
    args = popenargs[0] if popenargs else kwargs.get("args")
    seconds = timeout if timeout is not None else _default_seconds(args)
    if input is not None:
        kwargs["stdin"] = subprocess.PIPE
    if capture_output:
        kwargs["stdout"] = subprocess.PIPE
        kwargs["stderr"] = subprocess.PIPE
    if "process_group" not in kwargs:
        kwargs.setdefault("start_new_session", True)
    p = _real_popen(*popenargs, **kwargs)
    try:
        stdout, stderr = _bounded(p, args, seconds, input)
    except BaseException:
        if p.poll() is None:
            _kill_group(p)
        raise
    retcode = p.poll()
    if check and retcode:
        raise subprocess.CalledProcessError(retcode, p.args, output=stdout, stderr=stderr)
    return subprocess.CompletedProcess(p.args, retcode, stdout, stderr)


def _call(*popenargs, timeout=None, **kwargs):
    args = popenargs[0] if popenargs else kwargs.get("args")
    seconds = timeout if timeout is not None else _default_seconds(args)
    if "process_group" not in kwargs:
        kwargs.setdefault("start_new_session", True)
    p = _real_popen(*popenargs, **kwargs)
    try:
        return _bounded(p, args, seconds, wait_only=True)
    except BaseException:
        if p.poll() is None:
            _kill_group(p)
        raise


subprocess.run = _run
subprocess.call = _call



def _whole_pnm(data):
    """Whether data is one whole PNM page (its header's size of samples all there)."""
    head = re.match(rb"P([456])\s+(?:#[^\n]*\s+)*(\d+)\s+(\d+)\s+(?:(\d+)\s)?", data)
    if not head:
        return False
    kind, width, height, top = head.group(1), int(head.group(2)), int(head.group(3)), int(head.group(4) or 1)
    per_row = (width + 7) // 8 if kind == b"4" else width * (3 if kind == b"6" else 1) * (2 if top > 255 else 1)
    return len(data) - head.end() >= per_row * height


def scanimage_page(config, device, resolution, path, timeout=20.0):
    """The page SANE's scanimage delivers from the device at the resolution, as PNM in
    path; answers its bytes. scanimage has been seen to deadlock at its exit while SANE
    unloads its backends, after the whole page was written: a page found whole when it
    hangs is taken, said so; one cut short fails as the hung tool it is."""
    env = dict(os.environ, SANE_CONFIG_DIR=config)
    argv = ["scanimage", "--device", device, "--format=pnm", "--resolution", str(resolution)]
    try:
        with open(path, "wb") as out:
            subprocess.run(argv, env=env, check=True, stdout=out, stderr=subprocess.DEVNULL, timeout=timeout)
    except ToolHung:
        with open(path, "rb") as f:
            if not _whole_pnm(f.read()):
                raise
        print("scanimage hung at its exit after writing the whole page: the page is taken", flush=True)
    with open(path, "rb") as f:
        return f.read()


def stored_preferences(s):
    """The program's preferences file as plistutil reads it: a dictionary, empty while
    there is no file yet."""
    import plistlib
    path = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
    if not os.path.exists(path):
        return {}
    out = subprocess.run(["plistutil", "-i", path, "-f", "xml"], capture_output=True, check=True).stdout
    return plistlib.loads(out)


def stored_preference(s, key):
    """One key of the preferences file; None while the key or the file is absent."""
    return stored_preferences(s).get(key)


# The session running now: every wait looks at the programs it started.
_SESSION = None
# A wait of at least this many seconds (before TIME_FACTOR) is a wait on the program's
# work, given more time while the machine keeps the program from its cores; a shorter one
# is a probe ("has it come back yet?") that runs out its time as given.
READINESS_WAIT = 10.0
# How many times its time a wait on the program's work may run while the program is
# starved of the machine.
READINESS_STRETCH = 4.0
# A wait reads at its own interval for this many seconds, then less and less often, down
# to one reading in this many seconds.
WAIT_BACKOFF_AFTER = 1.0
WAIT_BACKOFF_LIMIT = 0.25
_CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def _cpu_seconds(pid):
    """The processor time the process and its waited-for children have used, and the time
    its main thread (the one that answers the window system) spent runnable but waiting
    for a core, in seconds; None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        with open("/proc/%d/schedstat" % pid) as f:
            queued = int(f.read().split()[1]) / 1e9
    except (OSError, IndexError, ValueError):
        return None
    # utime, stime, cutime, cstime: fields 14 to 17 of stat, 12 to 15 after the name.
    return sum(int(v) for v in fields[11:15]) / _CLOCK_TICKS, queued


def _programs_cpu():
    """Each running program of the session, by its number, with (processor time, time
    waiting for a core)."""
    s = _SESSION
    if s is None:
        return {}
    found = {}
    for n, app in enumerate(s.apps, 1):
        if app.poll() is None:
            used = _cpu_seconds(app.pid)
            if used is not None:
                found[n] = used
    return found


def _threads_cpu(pid):
    """Processor time and time runnable without a core, summed over all of the process's
    threads (a pool's workers too), in seconds; None once it is gone."""
    used = queued = 0.0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return None
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                run, wait = f.read().split()[:2]
        except (OSError, ValueError):
            continue  # a thread that ended meanwhile
        used += int(run) / 1e9
        queued += int(wait) / 1e9
    return used, queued


def programs_settled(seconds=0.4, share=0.05):
    """Whether every running program of the session did (next to) nothing over the next
    `seconds`: its threads together used less than `share` of a core and none waited for
    one. A screen that two looks agree on may still be half drawn on a loaded machine,
    its missing pictures queued behind a starved pool; a settled program has drawn what
    it was going to."""
    s = _SESSION
    if s is None:
        return True
    pids = [app.pid for app in s.apps if app.poll() is None]
    before = {pid: _threads_cpu(pid) for pid in pids}
    time.sleep(seconds)
    for pid in pids:
        was, now = before[pid], _threads_cpu(pid)
        if was is None or now is None:
            continue
        if now[0] - was[0] > share * seconds or now[1] - was[1] > share * seconds:
            return False
    return True


def _tree_cpu(pids):
    """(processor time, time waiting for a core, whether a thread waits on the disk) of
    the processes and all they run."""
    used = queued = 0.0
    on_disk = False
    seen, todo = set(), list(pids)
    while todo:
        pid = todo.pop()
        if pid in seen:
            continue
        seen.add(pid)
        spent = _threads_cpu(pid)
        if spent is not None:
            used, queued = used + spent[0], queued + spent[1]
        with contextlib.suppress(OSError):
            for task in os.listdir("/proc/%d/task" % pid):
                with contextlib.suppress(OSError, ValueError), open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                    on_disk = on_disk or f.read().rsplit(")", 1)[1].split()[0] == "D"
                with contextlib.suppress(OSError, ValueError), open("/proc/%d/task/%s/children" % (pid, task)) as f:
                    todo.extend(int(c) for c in f.read().split())
    return used, queued, on_disk


def idle_doom(stuck, why, looks=2, seconds=0.4, share=0.05):
    """A doomed check for a wait on the program's own work: why (a text, or a function
    giving one), once stuck() has held at `looks` looks running with the programs of the
    session and all they run (helper processes, decoders) idle over `seconds` each time
    (less than `share` of a core, none waiting for one nor on the disk). A program that
    has gone idle without doing the work will not do it; one starved of a core, or
    writing to a slow disk, is not idle."""
    held = []

    def doomed():
        s = _SESSION
        pids = [app.pid for app in s.apps if app.poll() is None] if s is not None else []
        idle = False
        if stuck():
            before = _tree_cpu(pids)
            time.sleep(seconds)
            after = _tree_cpu(pids)
            idle = (after[0] - before[0] <= share * seconds and after[1] - before[1] <= share * seconds
                    and not before[2] and not after[2])
        held.append(idle)
        if len(held) >= looks and all(held[-looks:]):
            return why() if callable(why) else why
        return None
    return doomed


def idle_before(s, done, what, looks=3):
    """idle_doom for a wait whose condition done() only the program's own work brings
    (a file written, a page saved): fails once the program is idle without it, naming
    what and the program's windows."""
    return idle_doom(lambda: not done(), lambda: "the program is idle and %s has not come (its windows: %s)" % (
        what, [s.title(w) for w in s.app_windows()]), looks=looks)


def window_gone(s, pattern, what):
    """A doomed check for a wait on what a window shows: fails once the window (its title
    a regular expression), seen during the wait, is gone."""
    seen = []

    def doomed():
        if s.windows(pattern):
            seen.append(True)
            return None
        return "%s is gone" % what if seen else None
    return doomed


def quit_doom(s):
    """A doomed check for a wait on the program's end after Quit, made before Quit is
    chosen: a question of the program shown since (named, with its title), or the program
    idle with its windows still up for some seconds."""
    before = set(s.app_windows())
    idle = idle_doom(lambda: s.app_windows(), lambda: "the program is idle with its windows %r still up" % (
        [s.title(w) for w in s.app_windows()],), looks=5)

    def doomed():
        for w in s.app_windows():
            if w not in before and "DIALOG" in s.window_type(w):
                return "the program shows %r and waits on it instead of quitting" % s.title(w)
        return idle()
    return doomed


def _programs_doomed():
    """Why no wait can succeed any more, once it is so: a program the session started was
    killed by a crash, or ended with a sanitizer's report, while the journey did not wait
    for its end."""
    s = _SESSION
    if s is None:
        return None
    crash = s._crash()
    if crash is not None:
        return str(crash)
    for n, app in enumerate(s.apps, 1):
        if app.poll() in (None, 0) or getattr(app, "end_judged", False) or getattr(app, "report_read", False):
            continue
        app.report_read = True
        with contextlib.suppress(OSError), open(app.log_path, errors="replace") as f:
            report = SANITIZER_REPORT.search(f.read())
            if report:
                app.sanitizer_report = report.group(0)
        if getattr(app, "sanitizer_report", None):
            return "program %d (%s) ended with status %d after a sanitizer report (%s)" % (
                n, app.log_path, app.returncode, app.sanitizer_report)
    return None


def _descendants():
    """Every process the journey started, down the tree: the X server, the window manager,
    the buses and the accessibility registry, the programs and what they run (not the
    journey itself, whose looks hold up nothing the program does)."""
    found, todo = [], [os.getpid()]
    while todo:
        pid = todo.pop()
        if pid != os.getpid():
            found.append(pid)
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue  # gone meanwhile
        for task in tasks:
            with contextlib.suppress(OSError, ValueError), open("/proc/%d/task/%s/children" % (pid, task)) as f:
                todo.extend(int(c) for c in f.read().split())
    return found


def _cores_time():
    """(busy, all) time in clock ticks, summed over the cores this journey may run on (a
    run confined to a few cores of a larger machine is judged by those cores)."""
    mine = {"cpu%d" % c for c in _affinity()}
    busy = total = 0
    with contextlib.suppress(OSError), open("/proc/stat") as f:
        for line in f:
            fields = line.split()
            if fields and fields[0] in mine:
                ticks = [int(v) for v in fields[1:9]]
                total += sum(ticks)
                busy += sum(ticks) - ticks[3] - ticks[4]  # less idle and waiting for the disk
    return busy, total


class _Reading:
    """What the session's processes had used and waited for at one moment, to compare a
    later moment with: each program's processor time and its main thread's wait for a
    core, the wait for a core of every thread the journey started (the program's pool,
    its X server, the buses: a program blocked on a starved X server or accessibility bus
    is idle itself while the machine holds it up), and this run's cores' busy time. The
    tree is read only when a wait's first look fails, so a wait met at once costs nothing."""

    def __init__(self):
        self.at = time.monotonic()
        self.programs = _programs_cpu()
        self.queued = 0.0
        for pid in _descendants():
            spent = _threads_cpu(pid)
            if spent is not None:
                self.queued += spent[1]
        self.cores = _cores_time()


def _spent(since, seconds):
    """Per running program, (processor time, time waiting for a core) since since (a
    _Reading), and whether it was busy (more than half a core) or starved (a quarter of
    the while runnable without a core) over those seconds."""
    spent = {}
    for n, (used, queued) in sorted(_programs_cpu().items()):
        was_used, was_queued = since.programs.get(n, (0.0, 0.0))
        used, queued = used - was_used, queued - was_queued
        spent[n] = (used, queued, used > 0.5 * seconds, queued > 0.25 * seconds)
    return spent


def _held_up(since, seconds):
    """Since since (a _Reading): the seconds that the journey's processes together were
    runnable without a core, and the share of this run's cores that was busy."""
    now = _Reading()
    busy, total = now.cores[0] - since.cores[0], now.cores[1] - since.cores[1]
    return max(0.0, now.queued - since.queued), (busy / total if total > 0 else 0.0)


def slowness(since, seconds):
    """Who was slow over a wait of seconds, for a failed wait's message, so that a failure
    alone tells a program that stopped working from a machine too busy to let it work:
    "machine loaded" (the program, or the X server or bus it waits on, runnable without a
    core), "program busy" (working, with its cores), or "program idle" (waiting on
    nothing the machine withheld: look for a fault). since: a _Reading at the wait's start."""
    load = os.getloadavg()[0]
    count = os.cpu_count() or 1
    spent = _spent(since, seconds)
    queued, busy_share = _held_up(since, seconds)
    parts = ["program %d used %.1f s of processor time and its main thread waited %.1f s for a core" % (
        n, used, waited) for n, (used, waited, _, _) in spent.items()]
    parts.append("the journey's processes (the programs, the X server, the buses) waited %.1f s for a core "
                 "in the %.0f s" % (queued, seconds))
    mine = _affinity()
    if len(mine) < count:
        parts.append("this run's %d cores were %.0f %% busy" % (len(mine), 100 * busy_share))
    parts.append("the machine's load %.1f on %d cores" % (load, count))
    if any(starved for *_, starved in spent.values()) or queued > 0.25 * seconds:
        verdict = "machine loaded: the program or what it waits on was kept from a core"
    elif any(busy for _, _, busy, _ in spent.values()):
        verdict = "program busy: working, with the cores it asked for"
    elif spent:
        verdict = "program idle: not held up by the machine (look for a fault)"
    elif busy_share > 0.9 or load / count > 1.25:
        verdict = "no program of the journey was running; machine loaded"
    else:
        verdict = "no program of the journey was running"
    return "%s: %s" % (verdict, ", ".join(parts))


def _still_working(since, seconds):
    """Whether a wait on the program's work should go on past its time: a program of the
    session, or a process it waits on (its X server, the buses), was starved of cores
    over the last stretch, or, none running, this run's cores are saturated. A program
    busy on a machine that gave it its cores has had its time (one caught in a loop
    fails at the wait's own time, saying it was busy)."""
    spent = _spent(since, seconds)
    queued, busy_share = _held_up(since, seconds)
    if any(starved for *_, starved in spent.values()) or queued > 0.25 * seconds:
        return True
    if not spent:
        return busy_share > 0.9 or overload() > 1.25
    return False



def _working_on(since, seconds):
    """Whether a program of the session worked (more than half a core) over the last
    stretch, or was held up by the machine (_still_working)."""
    return any(busy for _, _, busy, _ in _spent(since, seconds).values()) or _still_working(since, seconds)

def wait_until(condition, timeout=30.0, what="the condition", interval=0.05, doomed=None):
    """Polls condition() until it returns a true value, which is returned; fails on time-out.
    doomed: a function naming, once it is so, why the condition can no longer come (the
    work it should precede already done, the state it awaits already passed); the wait then
    fails at once with that reason instead of running out its time. Every wait also fails
    at once when a program of the session crashed or ended with a sanitizer's report. A
    wait of READINESS_WAIT seconds or more waits on the program's readiness: at its time,
    while the program or what it waits on (its X server, the buses) waits for a core (or,
    none running, this run's cores are saturated), it goes on (up to READINESS_STRETCH
    times its time); a time-out says whether the program (busy, or idle) or the machine
    was slow.
    Past its first second the wait reads less often (up to every WAIT_BACKOFF_LIMIT
    seconds): a journey's reads over the accessibility bus are work the program does, and
    read every 0.05 s they kept an idle program busy, so that a wait on a state that had
    long come out wrong counted the program as working and stretched its time."""
    timeout *= TIME_FACTOR
    started = time.monotonic()
    deadline = started + timeout
    limit = started + timeout * (READINESS_STRETCH if timeout >= READINESS_WAIT * TIME_FACTOR else 1)
    since = stretch = None
    looked = 0.0
    pause = interval
    while True:
        value = condition()
        if value:
            return value
        if since is None:
            since = stretch = _Reading()
        why = doomed() if doomed else None
        now = time.monotonic()
        if not why and now - looked > 0.5:
            looked = now
            why = _programs_doomed()
        if why:
            raise StateCannotCome("%s can no longer come: %s" % (what() if callable(what) else what, why))
        if now > deadline:
            if now < limit and _still_working(stretch, now - stretch.at):
                deadline = min(limit, now + min(timeout, 10.0 * TIME_FACTOR))
                stretch = _Reading()
            else:
                # what: a text, or a function giving one then (the state found, for the message)
                raise TimeoutError("timed out after %.1f s waiting for %s (%s)" % (
                    now - started, what() if callable(what) else what, slowness(since, now - since.at)))
        if now - started > WAIT_BACKOFF_AFTER:
            pause = min(max(interval, WAIT_BACKOFF_LIMIT), pause * 1.25)
        time.sleep(pause)


class StateCannotCome(AssertionError):
    """A wait that can no longer succeed: the journey fails at once, saying why."""


def wait_progress(read, done, timeout=120.0, what="the state", doomed=None, stall=20.0, interval=0.25,
                  shown=repr):
    """Polls read() until done(reading) holds, and returns that reading. A wait on work the
    program does (files written, names changed, a list re-sorted) fails before its time-out
    as soon as the state can no longer come: at once when doomed(reading) names why (a
    file gone, a file of its full size with other bytes, an order already complete and
    wrong), and when the reading has not changed for `stall` seconds short of done (from
    the first reading, or from its last change) with the program idle all the while: the
    program has stopped working on it.
    The failure says what was awaited and, through shown(reading), what was found."""
    timeout *= TIME_FACTOR
    stall *= TIME_FACTOR
    started = time.monotonic()
    since = _Reading()
    last, changed, stalled = None, started, since
    first = True
    while True:
        value = read()
        now = time.monotonic()
        if done(value):
            return value
        why = (doomed(value) if doomed else None) or _programs_doomed()
        if why:
            raise StateCannotCome("%s can no longer come: %s; found %s" % (what, why, shown(value)))
        if first or value != last:
            last, changed, first = value, now, False
            stalled = None
        elif now - changed > stall and _working_on(stalled or since, now - (stalled or since).at):
            # A reading held still while the program kept working (a sort of a thousand
            # dates on a loaded machine shows only at its end) or was kept from its cores
            # has not stopped: the stall counts afresh. Only an idle program has stopped.
            changed, stalled = now, _Reading()
        elif now - changed > stall:
            raise StateCannotCome("%s did not come: nothing changed for %.0f s (%s); found %s" % (
                what, stall, slowness(since, now - since.at), shown(value)))
        if now - started > timeout:
            raise TimeoutError("timed out after %.1f s waiting for %s (%s); found %s" % (
                timeout, what, slowness(since, now - since.at), shown(value)))
        time.sleep(interval)


def wait_copies(pairs, timeout=120.0, what="the copies", stall=20.0, same=None):
    """Waits until each target of the (source, target) pairs holds its source's bytes. It
    fails at once on a target that is already as long as its source (or longer) with other
    bytes, or on a source gone, and when no target has changed for `stall` seconds (none
    written yet, or one left short), naming each target's state. same(source, target):
    the comparison (bytes read here unless given)."""
    same_bytes = same or _same_bytes

    def read():
        state = []
        for source, target in pairs:
            try:
                st = os.stat(target)
            except FileNotFoundError:
                state.append((target, None, None, False))
                continue
            state.append((target, st.st_size, st.st_mtime_ns, same_bytes(source, target)))
        return tuple(state)

    def doomed(state):
        for (source, _), (target, size, _, same) in zip(pairs, state):
            if not os.path.exists(source):
                return "its source %s is gone" % source
            if size is not None and not same and size >= os.path.getsize(source):
                return "%s holds %d bytes other than its source's %d" % (target, size, os.path.getsize(source))
        return None

    def shown(state):
        def one(source, target, size, same):
            if size is None:
                return "missing"
            if same:
                return "equal"
            whole = os.path.getsize(source) if os.path.exists(source) else None
            return "%d bytes, %s" % (size, "short" if whole is not None and size < whole else "other bytes")
        return "; ".join("%s %s" % (os.path.basename(t), one(source, t, size, same))
                         for (source, _), (t, size, _, same) in zip(pairs, state))
    return wait_progress(read, lambda state: all(same for *_, same in state), timeout, what, doomed=doomed,
                         stall=stall, interval=0.5, shown=shown)


def _same_bytes(a, b):
    try:
        with open(a, "rb") as f, open(b, "rb") as g:
            return f.read() == g.read()
    except FileNotFoundError:
        return False


def first_difference(expected, found):
    """Where two sequences first differ, for a verdict: the index and both sides there."""
    for i, (a, b) in enumerate(zip(expected, found)):
        if a != b:
            return "at %d expected %r, found %r" % (i, a, b)
    if len(expected) != len(found):
        return "expected %d entries, found %d" % (len(expected), len(found))
    return "no difference"


def wait_steady(read, timeout=30.0, what="the reading", interval=0.1):
    """Polls read() until it gives the same true value twice in a row, which is returned:
    a window being laid out may first draw its picture a pixel off its final place, and a
    place read from that first drawing misses what a drag at it should hit."""
    seen = []

    def steady():
        seen.append(read())
        return seen[-1] and len(seen) > 1 and seen[-1] == seen[-2] and seen[-1]
    return wait_until(steady, timeout, what + " to hold still", interval=interval)


# The windows a save may show and that take their default button: each writer's options
# sheet, titled with its format's name. A question of the program (titled Ordalith), a
# replace question or an error is no such window: a save that shows one fails unless the
# caller expects it.
OPTIONS_SHEETS = (r"BLD|BMP|BPG|C Header|DDS|Diskus \(YUV\)|EPS|ElectricImage|GIF|IFF|IMG/XIMG|JIF|JPEG|JPEG 2000|"
                  r"JPEG Lossless Cropping|JPEG Rotation|KISS.*|Movie|Nokia Operator Logo|PBM/PGM/PPM|PDB \(Palm\)|"
                  r"PDF|PICT|PICT Resource|PNG|PSION 5 \(MBM\)|Photoshop|Quantel VPB|RSB|Raw Data|SGI|SVG|SWF|Slices|"
                  r"Sony CLIE|TGA|TIFF|Text Picture \(ASCII\)|WMF|XBM|iOS Icon Set|macOS Icon Set")


# How long the end of a save must hold before it counts (no further window shows), in
# seconds before TIME_FACTOR: a report the program shows after writing the file comes
# within it.
SAVE_QUIET = 0.6


def quiet_since(since, over):
    """Polled with a list kept between polls: true once `over` has held without a break for
    SAVE_QUIET (stretched by TIME_FACTOR)."""
    if not over:
        since.clear()
        return False
    if not since:
        since.append(time.monotonic())
    return time.monotonic() - since[0] >= SAVE_QUIET * TIME_FACTOR


class _Answerer:
    """Answers the windows a save shows with their default button (Return), only those
    whose title the caller expects; any other window fails the save with what was answered
    before it. Windows already shown when the save began are no answer of it."""

    def __init__(self, s, what, expect, before):
        self.s, self.what, self.expect, self.before = s, what, expect, set(before)
        self.answered, self.titles = set(), []
        self.kinds = {}

    def passing(self, w):
        if w not in self.kinds:
            self.kinds[w] = self.s.is_passing(w)
        return self.kinds[w]

    def answer(self, ignore=lambda title: False):
        # The program's windows by their class too: an alert's title may be one xdotool's
        # name search does not see.
        for w in sorted(set(self.s.windows(".")) | set(self.s.app_windows())):
            if w in self.before or w in self.answered or self.passing(w):
                continue
            title = self.s.title(w)
            if not title or ignore(title):
                continue  # gone meanwhile, or a window the caller waits on
            if not re.fullmatch(self.expect, title):
                raise AssertionError("saving %s showed the window %r, which is no options sheet it expects "
                                     "(answered before it: %s)" % (self.what, title, self.titles or "none"))
            self.answered.add(w)
            self.titles.append(title)
            self.s.key(w, "Return")

    def timed_out(self, why):
        return "%s (windows answered: %s)" % (why, self.titles or "none")


def wait_saved(s, win, path, since, keep=(), also=lambda: True, expect=OPTIONS_SHEETS, timeout=120.0):
    """Waits until the file changed (and `also` holds) and only the image windows and the
    windows in `keep` are left, answering the options sheets the save shows with their
    default (`expect`: a regular expression of the titles answered). Any other window
    fails the wait."""
    answerer = _Answerer(s, os.path.basename(path), expect, (win, *keep))
    image_window = lambda title: title.endswith(")")  # noqa: E731 - image windows show their zoom

    settled = []

    def done():
        # Over once the file changed and no other window is left, for a moment
        # (SAVE_QUIET): a window that comes with the save's end (a report after it) is
        # not missed.
        answerer.answer(image_window)
        shown = set(s.windows(".")) | set(s.app_windows())
        others = [w for w in shown if w != win and w not in keep and w not in answerer.answered
                  and not answerer.passing(w) and s.title(w) and not image_window(s.title(w))]
        over = os.path.exists(path) and os.stat(path).st_mtime_ns != since and also() and not others
        return quiet_since(settled, over)

    def unwritten():
        # The file as it was and nothing shown but the image windows: no sheet to answer.
        if os.path.exists(path) and os.stat(path).st_mtime_ns != since:
            return False
        for w in set(s.windows(".")) | set(s.app_windows()):
            title = s.title(w) if w != win and w not in keep and not answerer.passing(w) else ""
            if title and not image_window(title):
                return False
        return True

    try:
        wait_until(done, timeout, "%s to be saved" % path, doomed=idle_doom(
            unwritten, lambda: "the program is idle, %s is as it was and no window asks anything (windows "
                               "answered: %s)" % (path, answerer.titles or "none"), looks=3))
    except TimeoutError as e:
        raise TimeoutError(answerer.timed_out(str(e))) from None
    return answerer.titles


def _line_from(process, fd, failure, timeout=30.0):
    """The first line a starting process writes to the pipe fd (Xvfb's display number,
    the bus's address); the pipe is closed after it."""
    line = b""
    deadline = time.monotonic() + timeout
    try:
        while not line.endswith(b"\n"):
            if time.monotonic() > deadline or process.poll() is not None:
                raise RuntimeError(failure)
            chunk = os.read(fd, 256)
            if not chunk:
                break
            line += chunk
    finally:
        os.close(fd)
    return line.decode().strip()


def keyed_batch(functions):
    """A batch file's bytes: the keyed archive of an array of batch functions, each given as
    its settings dictionary (name, action, controller, active and its keys)."""
    import plistlib
    objects = ["$null"]

    def add(value):
        objects.append(value)
        return plistlib.UID(len(objects) - 1)
    array = add(None)
    batches = []
    for settings in functions:
        keys = [add(k) for k in settings]
        values = [add(v) for v in settings.values()]
        batches.append(add({"properties": add({"NS.keys": keys, "NS.objects": values, "$class": None}), "$class": None}))
    dictionary = add({"$classes": ["NSMutableDictionary", "NSDictionary", "NSObject"], "$classname": "NSMutableDictionary"})
    batch = add({"$classes": ["ODOldFashionedBatch", "ODBatch", "ODBatchComponent", "NSObject"],
                 "$classname": "ODOldFashionedBatch"})
    listing = add({"$classes": ["NSMutableArray", "NSArray", "NSObject"], "$classname": "NSMutableArray"})
    objects[array.data] = {"NS.objects": batches, "$class": listing}
    for b in batches:
        objects[b.data]["$class"] = batch
        objects[objects[b.data]["properties"].data]["$class"] = dictionary
    return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": plistlib.UID(1)},
                           "$objects": objects}, fmt=plistlib.FMT_BINARY)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Held:
    """The photo's lock taken as a backup or sync tool takes it, let go after `seconds`."""

    def __init__(self, path, seconds):
        self.file = open(path, "rb")
        fcntl.flock(self.file, fcntl.LOCK_EX)
        self.timer = threading.Timer(seconds, self.release)
        self.timer.start()

    def release(self):
        if not self.file.closed:
            fcntl.flock(self.file, fcntl.LOCK_UN)
            self.file.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.timer.cancel()
        self.release()


class Session:
    """One virtual X server, one window manager and the programs a journey starts on them,
    with a private home (preferences, caches and the thumbnail store start empty)."""

    def __init__(self, width=1920, height=1080, keep_home=None, accessibility=False, first_steps=False,
                 photo_service_note=False):
        require_tools("Xvfb", "openbox", "xdotool", "xprop", "xmessage", "import")
        self.accessibility = accessibility
        # The first-steps dialog greets a plain launch; a journey about something else
        # starts without it (first_steps=True keeps the user's setting, on by default).
        self.first_steps = first_steps
        # Likewise the question about photo-service accounts that the first browser asks
        # (photo_service_note=True keeps the user's setting, on by default).
        self.photo_service_note = photo_service_note
        self.bus_address = None
        if accessibility:
            require_tools("dbus-daemon")
            if not os.path.exists(AT_SPI_LAUNCHER) or not _atspi_importable():
                print("missing the accessibility bus or its Python binding (at-spi2-core, gir1.2-atspi-2.0; "
                      "scripts/install-deps.sh installs them)")
                sys.exit(1 if under_ci() else SKIP)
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
        self._x = None  # the journey's own connection to its display (xconnection.py)
        self.apps = []
        self._last_press = None  # (when it ended, x, y) of the last button press sent
        self._last_typed = None  # when the last typed text ended

    # --- set-up and tear-down -------------------------------------------------------
    def __enter__(self):
        global _SESSION
        _SESSION = self
        self._start_display()
        if self.accessibility:
            self._start_accessibility()
        return self

    def __exit__(self, kind, value, tb):
        global _SESSION
        if _SESSION is self:
            _SESSION = None
        # A program that crashed after the journey's last look (a fault met as a window
        # closed) fails the journey too; one the journey killed itself does not.
        crash = self._crash() if value is None else None
        if crash is not None:
            kind, value, tb = AssertionError, crash, None
        if value is not None:
            # The cause first: the program's output and stacks that follow can be long
            # enough for a shortened log to lose the traceback printed at the end.
            import traceback
            where = traceback.extract_tb(tb)
            step = where[-1] if where else None
            for frame in reversed(where):
                if frame.filename.endswith("_journey.py"):
                    step = frame
                    break
            print("journey failed at %s: %s: %s" % (
                "%s:%d" % (os.path.basename(step.filename), step.lineno) if step else "?", kind.__name__, value))
        if value is not None and self.display:
            # What the screen showed when the journey failed, kept with its files.
            with contextlib.suppress(Exception):
                self.screenshot(os.path.join(self.dir, "failure.png"))
            # Where each program still running stood: a journey that timed out on a busy or
            # blocked program says which.
            for n, app in enumerate(self.apps, 1):
                if app.poll() is None:
                    with contextlib.suppress(Exception):
                        self._dump_stacks(app, os.path.join(self.dir, "stacks-%d.txt" % n))
                elif app.returncode != 0:
                    # A program that died while the journey waited on its windows: the
                    # time-out's own message names only what it waited for.
                    code = app.returncode
                    how = "ended with status %d" % code
                    if code < 0:
                        how = "killed by signal %d" % -code
                        with contextlib.suppress(ValueError):
                            how = "killed by " + signal.Signals(-code).name
                    print("program %d (%s) %s before the journey failed" % (n, app.log_path, how))
        if self._x is not None:
            self._x.close()
        # The programs first, while their display and buses are still there: told to end,
        # a program keeps its unsaved work before it goes, and a display gone under it
        # meanwhile would end it otherwise (Qt leaves a broken X connection by exit()).
        for p in reversed(self.apps):
            if p.poll() is None:
                with contextlib.suppress(ProcessLookupError):
                    p.terminate()
        for p in self.apps:
            with contextlib.suppress(subprocess.TimeoutExpired):
                p.wait(timeout=10)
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
            # What the program or a helper started (a converter, exiftool) goes with it.
            if getattr(p, "own_group", False):
                with contextlib.suppress(ProcessLookupError, PermissionError):
                    os.killpg(p.pid, signal.SIGKILL)
        # One that crashed between that look and the end asked of it here.
        if value is None:
            crash = self._crash()
            if crash is not None:
                value = crash
                print("journey failed at its end: %s" % crash)
        if value is not None:
            print("journey failed; its files stay in " + self.dir)
            for app in self.apps:
                log = app.log_path
                if os.path.exists(log):
                    with open(log, errors="replace") as f:
                        # Accessibility warnings about cells that went away say nothing here.
                        text = "".join(line for line in f if "AtSpiAdaptor" not in line)
                    print("---- program output (%s) ----\n%s" % (log, text[-8000:]))
            for n in range(1, len(self.apps) + 1):
                stacks = os.path.join(self.dir, "stacks-%d.txt" % n)
                if os.path.exists(stacks):
                    with open(stacks, errors="replace") as f:
                        print("---- threads of program %d when it failed ----\n%s" % (n, f.read()[-12000:]))
        elif self._own_dir:
            shutil.rmtree(self.dir, ignore_errors=True)
        if crash is not None:
            raise crash
        return False

    def _crash(self):
        """An AssertionError naming the first program that ended by a crash the journey did
        not wait for, if one did."""
        for n, app in enumerate(self.apps, 1):
            code = app.poll()
            if code is not None and code < 0 and -code in CRASH_SIGNALS and not getattr(app, "end_judged", False):
                return AssertionError("program %d (%s) was killed by %s" % (n, app.log_path,
                                                                           signal.Signals(-code).name))
        return None

    @staticmethod
    def _dump_stacks(app, path):
        """Every thread's backtrace of a running program, through gdb, into path."""
        if not shutil.which("gdb"):
            return
        with open(path, "w") as out:
            subprocess.run(["gdb", "-p", str(app.pid), "-batch", "-nx",
                            "-ex", "set pagination off", "-ex", "thread apply all bt 25"],
                           stdout=out, stderr=subprocess.STDOUT, timeout=120, check=False)

    def env(self):
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_RUNTIME_DIR": os.path.join(self.dir, "runtime"),
            # The program's own temporary folder stays with the journey's files: a program
            # ended at the session's close cannot leave it behind in /tmp.
            "TMPDIR": os.path.join(self.dir, "tmp"),
            "QT_QPA_PLATFORM": "xcb",
        })
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        os.makedirs(env["TMPDIR"], mode=0o700, exist_ok=True)
        env.pop("WAYLAND_DISPLAY", None)
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        else:
            # No bus of the journey's own: none at all, so that the program never meets
            # (and hands its launch to) a program of another journey or of the desktop.
            env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.dir, "no-session-bus")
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
        self.display = ":" + _line_from(xvfb, read_fd, "Xvfb did not start")
        # Its messages stay with the journey's files.
        with open(os.path.join(self.dir, "openbox.log"), "wb") as log:
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(), stdout=log, stderr=subprocess.STDOUT)
        self._processes.append(wm)
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False), 30, "the window manager")
        self._wait_window_manager_manages(wm)

    @property
    def x(self):
        """The journey's connection to its display, for the questions asked of its windows
        at every look (xconnection.py says why not through xdotool)."""
        if self._x is None:
            from xconnection import XConnection
            self._x = XConnection(self.display)
        return self._x

    def _clients(self):
        """The windows the window manager manages (_NET_CLIENT_LIST)."""
        return self.x.property_windows(self.x.root, "_NET_CLIENT_LIST")

    def _wait_window_manager_manages(self, wm):
        """Waits until the window manager takes a window mapped after its start into its
        client list. openbox names itself on the root window (_NET_SUPPORTING_WM_CHECK)
        while it is still starting, and the map requests that come in then can be read off
        the connection into Xlib's queue, where its main loop, waiting for the connection to
        become readable, leaves them until some other event comes: on a loaded machine a
        program that mapped its first window in that gap stayed unmapped for good (a black
        screen, with the program counting the window as shown). A probe window is mapped
        and openbox woken with a change of a root property of the journey's own (a
        PropertyNotify it selects) at each look until the probe is managed; the probe is
        then closed, and gone from the client list, before the journey starts anything."""
        probe = subprocess.Popen(["xmessage", "-name", "od-window-manager-probe", "-geometry", "+0+0", "probe"],
                                 env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        probe.own_group = True
        self._processes.append(probe)
        looks = []

        def managed():
            if wm.poll() is not None:
                raise StateCannotCome("the window manager ended with status %d as it started" % wm.returncode)
            if probe.poll() is not None:
                raise StateCannotCome("xmessage ended with status %d before the window manager took its window"
                                      % probe.returncode)
            if self._clients():
                return True
            looks.append(None)
            self.run(["xprop", "-root", "-f", "_OD_JOURNEY_WAKE", "32c", "-set", "_OD_JOURNEY_WAKE",
                      str(len(looks))], check=False)
            return False
        wait_until(managed, 30, "the window manager to manage a window mapped after its start", interval=0.1)
        probe.terminate()
        probe.wait(timeout=10)
        wait_until(lambda: not self._clients(), 30, "the probe window gone from the window manager's list")

    def _start_accessibility(self):
        # A session bus of the journey's own (never the developer's desktop), and the
        # accessibility bus launched on it, as a desktop session starts them.
        read_fd, write_fd = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                "--print-address=%d" % write_fd],
                               pass_fds=(write_fd,), env=self.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self._processes.append(bus)
        self.bus_address = _line_from(bus, read_fd, "the session bus did not start")
        # The journey's own accessibility client reads the bus from its environment.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        launcher = subprocess.Popen([AT_SPI_LAUNCHER, "--launch-immediately"], env=self.env(),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._processes.append(launcher)

    # --- the program ------------------------------------------------------------------
    def launch(self, *args, log_name=None, under=()):
        """Starts ordalith with the arguments; returns the process (its output goes to a log).
        under: a tool that runs the program and ends with its status (strace and its options)."""
        if not self.first_steps:
            self._keep_preference("ODShowFirstStepsDialog", False)
        if not self.photo_service_note:
            self._keep_preference("ODShowBrowserPhotoServiceNote", False)
        log_path = os.path.join(self.dir, log_name or ("ordalith-%d.log" % (len(self.apps) + 1)))
        log = open(log_path, "wb")
        p = subprocess.Popen([*under, self.program, *args], env=self.env(), cwd=self.work,
                             stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        p.own_group = True
        p.log_path = log_path
        self._processes.append(p)
        self.apps.append(p)
        return p

    def _keep_preference(self, key, value):
        """Sets the key in the preferences file (made when missing) unless it holds one."""
        import plistlib
        folder = os.path.join(self.home, ".config", "Ordalith")
        path = os.path.join(folder, "com.quenbright.ordalith9.plist")
        kept = {}
        if os.path.exists(path):
            with open(path, "rb") as f:
                try:
                    kept = plistlib.load(f)
                except Exception:  # noqa: BLE001 - a journey's damaged file stays as it is
                    return
        if key in kept:
            return
        kept[key] = value
        os.makedirs(folder, exist_ok=True)
        with open(path, "wb") as f:
            plistlib.dump(kept, f, fmt=plistlib.FMT_BINARY)

    def spawn(self, argv, input=None):
        """Starts a helper tool on this display that keeps running (xclip serving the
        clipboard); it ends with the session at the latest. input: bytes for its stdin."""
        p = subprocess.Popen(argv, env=self.env(), stdin=subprocess.PIPE if input is not None else subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        p.own_group = True
        if input is not None:
            p.stdin.write(input)
            p.stdin.close()
        self._processes.append(p)
        return p

    def run(self, argv, check=True, timeout=TOOL_SECONDS, input=None):
        """Runs a tool on this display; returns its standard output as text. A tool still
        running after timeout seconds is killed with its process group and fails the journey."""
        argv = self._without_idle_sync(argv)
        press_at = self._pause_before_press(argv)
        r = subprocess.run(argv, env=self.env(), capture_output=True, timeout=timeout, input=input)
        if press_at is not None:
            self._last_press = (time.monotonic(), *press_at)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (argv[0], r.returncode, r.stderr.decode(errors="replace")))
        return r.stdout.decode(errors="replace")

    # A press this soon after the last one, this near it, is the next click of a double
    # click for the toolkit (Qt's defaults: 400 ms, 5 pixels).
    MULTI_CLICK_SECONDS = 0.5
    MULTI_CLICK_PIXELS = 5

    def _pause_before_press(self, argv):
        """Before an xdotool command that presses a button, waits out the toolkit's double-
        click time when the last press was at the same place, as a person's separate clicks
        are (a double click is one command, `click --repeat 2`); answers where the press
        lands, or None for a command that presses nothing."""
        if argv[:1] != ["xdotool"] or not ({"click", "mousedown"} & set(argv)):
            return None
        at = None
        for i, word in enumerate(argv):
            if word == "mousemove" and i + 2 < len(argv):
                rest = [w for w in argv[i + 1:i + 4] if w != "--sync"]
                if len(rest) >= 2 and all(w.lstrip("-").isdigit() for w in rest[:2]):
                    at = (int(rest[0]), int(rest[1]))
                else:
                    at = None  # relative to a window: its place is not known here
                    break
        if at is None and "mousemove" not in argv:
            here = self._pointer()
            at = here
        if at is None:
            return None
        if self._last_press is not None:
            ended, x, y = self._last_press
            near = abs(x - at[0]) <= self.MULTI_CLICK_PIXELS and abs(y - at[1]) <= self.MULTI_CLICK_PIXELS
            gap = time.monotonic() - ended
            if near and gap < self.MULTI_CLICK_SECONDS:
                time.sleep(self.MULTI_CLICK_SECONDS - gap)
        return at

    def _pointer(self):
        return self.x.pointer()

    def _without_idle_sync(self, argv):
        """xdotool's `mousemove --sync` to the point where the pointer already is waits
        about 15 s for a motion that never comes: such a move leaves out --sync (there is
        nothing to wait for). Only screen coordinates are checked; moves relative to a
        window keep their --sync."""
        argv = list(argv)
        if argv[:1] != ["xdotool"]:
            return argv
        i = 0
        while i + 3 < len(argv):
            i += 1
            if argv[i] != "mousemove" or argv[i + 1] != "--sync" or i + 3 >= len(argv):
                continue
            x, y = argv[i + 2], argv[i + 3]
            if not (x.lstrip("-").isdigit() and y.lstrip("-").isdigit()):
                continue
            if self._pointer() == (int(x), int(y)):
                del argv[i + 1]
        return argv

    # --- windows ----------------------------------------------------------------------
    def windows(self, name_pattern):
        """The visible top-level windows whose title matches the regular expression."""
        return self.x.search(name=name_pattern)

    def app_windows(self):
        """The program's visible top-level windows, titled or not (a question's window may
        have no title of its own): Qt names their class after the program."""
        return self.x.search(klass="ordalith")

    def title(self, window):
        return self.x.title(window).strip()

    # Windows that are no question nor document: tool tips (a note of an earlier drop),
    # menus, pop-ups.
    PASSING = re.compile(r"_NET_WM_WINDOW_TYPE_(TOOLTIP|POPUP_MENU|DROPDOWN_MENU|COMBO|NOTIFICATION|DND)")

    def window_type(self, window):
        """The window's kinds (_NET_WM_WINDOW_TYPE's atoms), one text; empty when unset."""
        return " ".join(self.x.property_atoms(window, "_NET_WM_WINDOW_TYPE"))

    def is_passing(self, window):
        """Whether the window is a tool tip, a menu or another pop-up (by its kind)."""
        return bool(self.PASSING.search(self.window_type(window)))

    def active_window(self):
        """The active window's id, or None."""
        return self.x.active_window()

    def _no_program_left(self):
        """Why no window can come any more, once it is so: every program the session
        started has ended, and no program of ours runs under the journey's processes (one
        the bus started, say)."""
        if not self.apps or any(app.poll() is None for app in self.apps):
            return None
        for pid in _descendants():
            with contextlib.suppress(OSError), open("/proc/%d/comm" % pid) as f:
                if f.read().startswith("ordalith"):
                    return None
        return "every program the session started has ended (%s)" % ", ".join(
            "program %d with status %d" % (n, app.returncode) for n, app in enumerate(self.apps, 1))

    def wait_window(self, name_pattern, timeout=60.0, interval=0.05):
        """Waits for a visible window whose title matches; returns its id."""
        found = wait_until(lambda: self.windows(name_pattern), timeout, "a window titled /%s/" % name_pattern,
                           interval=interval, doomed=self._no_program_left)
        return found[0]

    def wait_front_window(self, name_pattern, min_width=0, timeout=60.0):
        """Waits until the windows whose title matches (at least min_width wide) stop coming
        and one of them is active (a program may open several at launch); returns it."""
        seen = []

        def width(window):
            try:
                return self.geometry(window)[2]
            except RuntimeError:
                return -1  # the window went away between the listing and the question

        def settled():
            found = [w for w in self.windows(name_pattern) if width(w) >= min_width]
            stable = bool(found) and bool(seen) and found == seen[-1]
            seen.append(found)
            active = self.active_window()
            return stable and active in found and active
        return wait_until(settled, timeout, "a window titled /%s/ in front" % name_pattern, interval=0.5,
                          doomed=self._no_program_left)

    def wait_no_window(self, name_pattern, timeout=30.0):
        wait_until(lambda: not self.windows(name_pattern), timeout, "no window titled /%s/" % name_pattern)

    def wait_title(self, window, pattern, timeout=30.0):
        return wait_until(lambda: re.search(pattern, self.title(window)) and self.title(window),
                          timeout, "window %d's title to match /%s/" % (window, pattern),
                          doomed=lambda: self._window_ended(window))

    def _window_ended(self, window):
        """Why a wait on the window cannot end well: it is gone and every program the
        session started has ended (a window merely hidden a moment may come back)."""
        if not self.apps or any(app.poll() is None for app in self.apps) or window in self.windows("."):
            return None
        return "window %d is gone: every program of the session has ended (status %s)" % (
            window, [app.returncode for app in self.apps])

    def geometry(self, window):
        """(x, y, width, height) of the window's inside on the screen, as xwininfo gives
        them (xdotool's answer under openbox is off by the frame); RuntimeError (XError)
        when the window is gone."""
        return self.x.geometry(window)

    def settled_geometry(self, window, timeout=30.0):
        """The window's geometry once it is mapped and two reads half a second apart agree:
        a program may still be growing or placing a window it has just shown."""
        seen = []

        def settled():
            seen.append(self.geometry(window))
            return seen[-1][2] > 0 and len(seen) > 1 and seen[-1] == seen[-2] and seen[-1]
        return wait_until(settled, timeout, "the window's size and place settled", interval=0.5)

    def activate(self, window):
        # The request is repeated while the window is not active: on a loaded machine the
        # window manager may take the first one before the window can be focused, and a
        # window the program shows meanwhile may take the focus back. The window manager's
        # word comes before the program's: until the toolkit has read the focus change,
        # the window's shortcuts (Ctrl+, for Preferences) are not live, and a key sent
        # meanwhile does nothing. So the program's own word is waited for too (its active
        # window on the bus; a window not of the program's is not waited on).
        def active():
            if self.active_window() != window:
                self.run(["xdotool", "windowactivate", str(window)], check=False, timeout=10)
                return False
            return not self.accessibility or self._program_agrees_active(window)
        wait_until(active, 30, "window %d to be active, for the window manager and the program" % window,
                   interval=0.1, doomed=lambda: self._window_ended(window))

    def _program_agrees_active(self, window):
        """Whether the program showing the window counts it as its active one (true when no
        program of the bus shows a window of its title)."""
        try:
            title = self.title(window)
        except RuntimeError:
            return True  # gone: the caller's next step says so
        Atspi = _atspi()
        shown = False
        for top, name in self._top_levels():
            if name == title:
                shown = True
                if _has_state(top, Atspi.StateType.ACTIVE):
                    return True
        return not shown

    # --- input ------------------------------------------------------------------------
    def key(self, window, *keys):
        """Sends key strokes (xdotool names: ctrl+w, Return, Escape) to the window, made active.
        The window may be given as a control of it (a question's label or button): the
        keys then wait for its window on the screen, as a click on it does (press)."""
        if window is not None and not isinstance(window, int):
            window = window_on_screen(self, window, "the window of %r" % window.get_name())
        if window is not None:
            self.activate(window)
        self.run(["xdotool", "key", "--clearmodifiers", *keys])

    # Letters typed this soon after the last ones go on the same search of a list for
    # the toolkit (Qt's keyboard input interval: 400 ms): "FITS" typed into a pop-up
    # just after "Show All Formats" would look for "Show All FormatsFITS".
    KEYBOARD_SEARCH_SECONDS = 0.5

    def type(self, window, text):
        if window is not None:
            self.activate(window)
        if self._last_typed is not None:
            gap = time.monotonic() - self._last_typed
            if gap < self.KEYBOARD_SEARCH_SECONDS:
                time.sleep(self.KEYBOARD_SEARCH_SECONDS - gap)
        # "--" ends the options, so that a text such as "-15" is typed, not read as one.
        self.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", "--", text])
        self._last_typed = time.monotonic()

    def click(self, x, y, button=1, window=None, keys_follow=False):
        """Clicks at screen coordinates, or relative to the window when one is given.
        xdotool's click waits its repeat delay (100 ms) even after a single click, before
        it exits: a wait for nothing, paid on every press of every journey. The caller
        waits for the click's answer on a condition anyway.
        With keys_follow (a click that opens nothing, keys sent next), the click returns
        once the window manager let it go on: openbox holds every press on a window until
        it has focused and raised it, while keys pass at once, so that a Ctrl+A sent
        right after a click was read first and the click then chose one item of all."""
        argv = ["xdotool", "mousemove", "--sync"]
        if window is not None:
            argv += ["--window", str(window)]
        self.run(argv + [str(x), str(y), "click", "--delay", "0", str(button)])
        if keys_follow:
            wait_until(self.x.pointer_free, 10, "the window manager to let the click go on", interval=0.02)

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
        own pixels, which Qt leaves black under Xvfb (it draws through a child surface).
        (Pillow's own grab of the root window was tried: a preview pane it read did not
        match its photo where import's reading did.)"""
        argv = ["import", "-display", self.display, "-window", "root"]
        if window is not None:
            x, y, w, h = self.geometry(window)
            argv += ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
        self.run(argv + [path])
        return path

    # --- controls, as the accessibility bus shows them -------------------------------------
    def applications(self):
        """The accessible roots of the programs on the display named Ordalith (and of
        repairkit, the maintenance program beside it)."""
        Atspi = _atspi()
        desktop = Atspi.get_desktop(0)
        found = []
        for i in range(desktop.get_child_count()):
            try:
                a = desktop.get_child_at_index(i)
                named = (a.get_name() or "").lower() if a is not None else ""
            except Exception:  # noqa: BLE001 - a program that ended meanwhile
                continue
            if named in ("ordalith", "repairkit"):
                found.append(a)
        return found

    def _top_levels(self):
        """(window, its name) for each top-level window of the programs on the bus; one
        that closes while it is read (a question answered a moment ago), or whose program
        ended meanwhile, is passed over."""
        for app in self.applications():
            try:
                count = app.get_child_count()
            except Exception:  # noqa: BLE001 - a program that ended meanwhile
                continue
            for i in range(count):
                try:
                    top = app.get_child_at_index(i)
                    if top is None:
                        continue
                    name = top.get_name() or ""
                except Exception:  # noqa: BLE001
                    continue
                yield top, name

    @staticmethod
    def role_of(accessible):
        """The accessible's role name, or None once it is gone (a tool tip or a question
        that closed between listing it and reading it)."""
        try:
            return accessible.get_role_name()
        except Exception:  # noqa: BLE001 - gone meanwhile
            return None

    def layer_row_cell(self, name, column):
        """The Layers palette's cell in the row of the layer named so whose accessible text
        matches the column's pattern (Visible/Hidden, Opacity …); None while there is none
        (the table's cells are made anew while it changes: a poll may find none)."""
        try:
            cells = self.controls("^Layers$", role="table cell")
            rows = [c for c in cells if c.get_name() == name]
            if not rows:
                return None
            y = extents(rows[0])[1]
            for c in cells:
                if re.fullmatch(column, c.get_name() or "") and abs(extents(c)[1] - y) < 3:
                    return c
        except Exception:  # noqa: BLE001 - a cell made anew meanwhile
            pass
        return None

    def controls(self, window=None, name=None, role=None, menus=False, limit=None):
        """The controls whose name matches the regular expression (whole) and whose role is
        the one given (AT-SPI role names: "push button", "check box", "text", "menu item");
        within the window whose title matches `window` when one is given (a pattern or an X
        window id). Menus are searched only when asked (they hold hundreds of items).
        With a limit, the walk stops once that many are found: each control visited costs
        a few calls over the bus (a browser window's tree of a thousand controls took
        half a minute per walk on a loaded machine), and the first found are the same."""
        if isinstance(window, int):
            window = "^" + re.escape(self.title(window)) + "$"
        found = []

        def walk(node, depth):
            if node is None or depth > 40 or (limit is not None and len(found) >= limit):
                return
            try:
                count = node.get_child_count()
            except Exception:  # noqa: BLE001 - a control that went away meanwhile
                return
            for i in range(count):
                if limit is not None and len(found) >= limit:
                    return
                try:
                    child = node.get_child_at_index(i)
                    child_role = child.get_role_name() if child else ""
                except Exception:  # noqa: BLE001
                    continue
                if child is None:
                    continue
                if not menus and child_role == "menu bar":
                    continue
                if (role is None or child_role == role) and (
                        name is None or re.fullmatch(name, child.get_name() or "")):
                    found.append(child)
                    if limit is not None and len(found) >= limit:
                        return
                # The browser's item lists hold an entry per file (thousands in a large
                # folder): a search for another role does not enter them; one for entries
                # or for any role does.
                if child_role == "list" and role not in (None, "list item") and child.get_child_count() > 200:
                    continue
                walk(child, depth + 1)

        for top, top_name in self._top_levels():
            if window is not None and not re.search(window, top_name):
                continue
            top_role = self.role_of(top)
            if top_role is None:
                continue  # gone meanwhile, as the walk passes it over
            if (role is None or top_role == role) and (name is None or re.fullmatch(name, top_name)):
                found.append(top)
            walk(top, 1)
            if limit is not None and len(found) >= limit:
                return found
        return found

    def control(self, window=None, name=None, role=None, index=0, menus=False):
        found = self.controls(window, name, role, menus, limit=index + 1)
        return found[index] if len(found) > index else None

    def wait_control(self, window=None, name=None, role=None, index=0, timeout=30.0, menus=False, showing=True,
                     doomed=None):
        """Waits for the control (shown on the screen unless showing=False); returns it.
        doomed: as wait_until's (a question awaited whose answer was already acted on)."""
        def ready():
            c = self.control(window, name, role, index, menus)
            return c if c is not None and (not showing or is_showing(c)) else None
        return wait_until(ready, timeout, "a control %s named /%s/ in /%s/" % (role, name, window), interval=0.1,
                          doomed=doomed)

    @staticmethod
    def _middle(control):
        """The screen point at the middle of the control, as the screen shows it."""
        x, y, w, h = extents(control)
        if w <= 0 or h <= 0:
            raise RuntimeError("the control %r is not on the screen" % control.get_name())
        return x + w // 2, y + h // 2

    def press(self, control, button=1, timeout=30.0, keys_follow=False, idle_doomed=False):
        """Clicks the middle of the control where the screen shows it (real input). The
        control may be given as the function that finds it: one that went away before it
        was pressed (a list filled again as a service's answer came) is found again.
        keys_follow: as click's (a press that opens nothing, keys sent next). idle_doomed:
        as found_middle's, for a control just seen that the program may make anew."""
        if not callable(control):
            _on_screen_if_shown_over(self, control)
            self.click(*self._middle(control), button, keys_follow=keys_follow)
            return
        self.click(*self.found_middle(control, timeout, "the control to press (found again when gone)",
                                      idle_doomed), button, keys_follow=keys_follow)

    def found_middle(self, find, timeout=30.0, what="the control (found again when gone)", idle_doomed=True):
        """The screen point at the middle of the control find() returns, found again while
        it is not there yet or went away before its place was read (a row the program made
        anew meanwhile), for a press or a drag to start at. With idle_doomed the wait fails
        at once when the program has gone idle with find() finding nothing: a row made anew
        comes back by the program's own work."""
        x, y, w, h = self.found_extents(find, timeout, what, idle_doomed)
        return x + w // 2, y + h // 2

    def found_extents(self, find, timeout=30.0, what="the control (found again when gone)", idle_doomed=True):
        """(x, y, width, height) on the screen of the control find() returns, found again
        as found_middle finds it: for a press at another point of it (a tree row's triangle)."""
        def there():
            try:
                return find() is not None
            except Exception:  # noqa: BLE001 - gone from the bus meanwhile: looked for again
                return True

        def place():
            try:
                found = find()
                if found is None:
                    return None
                _on_screen_if_shown_over(self, found)
                self._middle(found)  # on the screen, else it says so
                return extents(found)
            except Exception as e:  # noqa: BLE001 - gone from the bus meanwhile
                if "no longer exists" in str(e) or "No such object" in str(e):
                    return None
                raise
        return wait_until(place, timeout, what, interval=0.1,
                          doomed=idle_before(self, there, what) if idle_doomed else None)

    def press_held(self, control, answered, what, timeout=30.0, button=1):
        """Presses the button on the middle of the control and holds it down until
        answered() holds (the control's answer to the press), then lets it go."""
        self.hold_at(*self._middle(control), answered, what, timeout, button)

    def hold_at(self, x, y, answered, what, timeout=30.0, button=1):
        """Presses the button at the screen point and holds it down until answered() holds
        (a menu opened by the press: a context menu by the right button), then lets it go.
        A press not answered within a third of the time is let go and made again after the
        pointer has left the point, as a hand does: a tool tip the pointer raised there on a
        loaded machine takes the press instead of the control below it."""
        for attempt in range(3):
            self.run(["xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", str(button)])
            try:
                wait_until(answered, timeout / 3, lambda: "%s (the button held at %d, %d over %s; %s)" % (
                    what, x, y, self._pointer_windows(), self._active_named()), interval=0.05)
                return
            except TimeoutError:
                if attempt == 2:
                    raise
            finally:
                self.run(["xdotool", "mouseup", str(button)])
            if answered():
                return
            self.run(["xdotool", "mousemove", "--sync", str(x + 40), str(y + 40)])

    def _pointer_windows(self):
        """The windows under the pointer with their titles, for a message."""
        try:
            return " > ".join("%#x %r" % (w, self.x.title(w)) for w in self.x.under_pointer()) or "no window"
        except RuntimeError as e:
            return "windows that went away (%s)" % e

    def _active_named(self):
        try:
            w = self.active_window()
            return "active %#x %r" % (w, self.x.title(w)) if w else "no window active"
        except RuntimeError as e:
            return "the active window gone (%s)" % e

    def open_menu(self, item, what, timeout=30.0):
        """Opens the menu of a menu bar's title or of a menu's submenu item: the press is
        held until the menu shows, then let go (a loaded program that read the press and
        its release in one go opened no menu)."""
        self.press_held(item, lambda: any(is_showing(c) for c in menu_items(item) if c is not None), what, timeout)

    def open_popup(self, control, timeout=20.0):
        """Clicks a pop-up button (a combo box) and waits for its list, a window of the
        program's own, to be on the screen: keys typed before it is there would go to
        the closed button instead (which picks by its own first letters)."""
        before = set(self.app_windows())
        self.press(control)
        wait_until(lambda: set(self.app_windows()) - before, timeout, "the pop-up of %r" % control.get_name(),
                   interval=0.05)

    def set_checked(self, box, what, on=True):
        """Clicks a check box until it shows the state wanted (a click on a window just
        opened that a loaded machine lost left a choice unmade, and the journey went on
        without it); fails after three clicks, naming the box."""
        def click():
            if is_checked(box) != on:
                self.press(box)
        if not self._tried(click, lambda: is_checked(box) == on, "%s %s" % (what, "ticked" if on else "cleared")):
            raise AssertionError("three clicks left %s %s" % (what, "cleared" if on else "ticked"))

    def key_until(self, window, keys, done, what):
        """Presses the keys (xdotool's names) while the window is the active one, until
        done() holds: a press a loaded machine lost is made again, as a user would, and
        none goes to another window that took the focus meanwhile. Fails after three
        tries, naming what was awaited."""
        def press():
            if self.active_window() == window:
                self.run(["xdotool", "key", keys])
        if not self._tried(press, done, what):
            raise AssertionError("waited in vain for %s: %s pressed up to three times (the window %s)" % (
                what, keys, "still active" if self.active_window() == window else "no longer active"))

    @staticmethod
    def _tried(act, taken, what):
        """act(), then a while for taken() to hold: up to three times, as a user tries again
        when a loaded machine lost the input. Whether it was taken."""
        for _ in range(3):
            act()
            try:
                wait_until(taken, 5, what)
                return True
            except TimeoutError:
                continue
        return False

    @staticmethod
    def _popup_entry(combo, pick):
        """The first entry of the pop-up button's list that pick(entry) takes, or None: the
        list is the pop-up button's child on the bus (a walk of the windows would also ask
        for every entry of a browser's file list)."""
        level = [combo]
        for _ in range(3):
            below = []
            for node in level:
                try:
                    children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
                except Exception:  # noqa: BLE001 - a list the pop-up made again meanwhile
                    continue
                for child in children:
                    try:
                        role = child.get_role_name() if child is not None else ""
                    except Exception:  # noqa: BLE001 - gone meanwhile
                        continue
                    if role != "list item":
                        below.append(child)
                    elif is_showing(child) and pick(child):
                        return child
            level = below
        return None

    def choose_typed(self, combo, typed, entry):
        """Chooses an entry of a pop-up button's list by its first letters, as a user does:
        the list opened, `typed` typed into it, and the entry the letters made current
        (its name matching the pattern `entry`, whole) seen before Return takes it. A
        letter a loaded machine delays past the toolkit's search interval (400 ms) starts
        a new search from itself, so the letters are typed again once the search has
        ended; the journey fails naming the entry they made current."""
        self.open_popup(combo)

        def current():
            return self._popup_entry(combo, is_selected)

        def wanted():
            found = current()
            return found if found is not None and re.fullmatch(entry, found.get_name() or "") else None

        if not self._tried(lambda: self.type(None, typed), wanted, "the entry /%s/ to be current" % entry):
            found = current()
            raise AssertionError("%r typed into the list of %r made %s current, not one named /%s/" % (
                typed, combo.get_name(), repr(found.get_name()) if found is not None else "no entry", entry))
        self.key(None, "Return")

    def choose_clicked(self, combo, entry):
        """Chooses an entry of a pop-up button's list by a click on it, as a user does: the
        list opened, the entry (its name matching the pattern `entry`, whole) clicked once
        it shows, and the pop-up button seen showing it. The toolkit's list passes over a
        release that comes too soon after it opened (a press dragged onto an entry), which
        a loaded machine made of a click: the list stays open, and the entry is clicked
        again."""
        def shows():
            return re.fullmatch(entry, text(combo) or "")

        def listed():
            return self._popup_entry(combo, lambda c: re.fullmatch(entry, c.get_name() or ""))

        self.open_popup(combo)
        for _ in range(3):
            found = wait_until(lambda: shows() or listed(), 30,
                               "the entry /%s/ in the list of %r" % (entry, combo.get_name()))
            if shows():
                return
            self.press(found)
            try:
                wait_until(shows, 5, "the pop-up to show /%s/" % entry)
                return
            except TimeoutError:
                pass
            if listed() is None and not shows():
                self.open_popup(combo)  # the list closed on another entry
        raise AssertionError("clicks on the entry /%s/ of %r left it showing %r" % (entry, combo.get_name(), text(combo)))

    def menu_bars(self, window):
        """The menu bars of the top-level windows whose title matches the pattern, looked
        for level by level from the window down and no deeper than the first level that
        holds one: a walk of the whole tree (a browser's panes hold thousands of controls)
        asks the program over the bus for every one, which on a loaded machine took a
        minute per menu."""
        found = []
        level = [top for top, name in self._top_levels() if re.search(window, name)]
        for _ in range(8):
            below = []
            for node in level:
                try:
                    children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
                except Exception:  # noqa: BLE001 - a control that went away meanwhile
                    continue
                for child in children:
                    try:
                        role = child.get_role_name() if child is not None else ""
                    except Exception:  # noqa: BLE001
                        continue
                    if role == "menu bar":
                        found.append(child)
                    elif role and role not in ("list", "table", "tree", "tree table", "menu", "popup menu"):
                        below.append(child)
            if found or not below:
                return found
            level = below
        return found

    def menu(self, window, *path, timeout=30.0):
        """Chooses a command of the window's menu bar by clicking its titles in turn:
        menu(win, "Adjust", "Invert") or menu(win, "Edit", "Paste Placed", "Centred")."""
        if window is not None:
            self.activate(window)
        parent = None
        for depth, title in enumerate(path):
            def item():
                if parent is None:
                    # The title is read at each poll: an edit or a save changes it while
                    # the menu is looked for (a busy program retitles late).
                    pattern = window if not isinstance(window, int) else "^" + re.escape(self.title(window)) + "$"
                    bars = self.menu_bars(pattern)
                    candidates = [b.get_child_at_index(i) for b in bars for i in range(b.get_child_count())]
                else:
                    candidates = menu_items(parent)
                for c in candidates:
                    if c is not None and c.get_name() == title and is_showing(c):
                        return c
                return None
            found = wait_until(item, timeout, "the menu item %r" % " > ".join(path[:depth + 1]), interval=0.1)
            if depth + 1 < len(path):
                if not is_enabled(found):
                    raise RuntimeError("the menu item %r is disabled" % title)
                self.open_menu(found, "the menu %r shown while its title is held down" % " > ".join(path[:depth + 1]),
                               timeout)
            else:
                # A disabled command does nothing when pressed: the wait for its effect that
                # would follow can never end well.
                if not is_enabled(found):
                    raise RuntimeError("the menu item %r is disabled" % " > ".join(path))
                self.press(found)
            parent = found

    def wait_exit(self, process, timeout=30.0):
        """The program's exit status once it ended; an end the journey waited for (a crash
        it brought about on purpose) is its own to judge."""
        code = wait_until(lambda: process.poll() is not None and (process.returncode,), timeout,
                          "the program to end")[0]
        process.end_judged = True
        return code


AT_SPI_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class ManagedWindows:
    """The top-level windows the window manager takes on from now: its _NET_CLIENT_LIST as
    `xprop -spy` reports each change, so that a window shown and hidden again between two
    looks of a journey is counted too (a start that flashes a window before the one it
    asked for)."""

    def __init__(self, s):
        self.s = s
        self.path = os.path.join(s.dir, "client-list-%d.txt" % time.monotonic_ns())
        self._out = open(self.path, "w")
        p = subprocess.Popen(["xprop", "-root", "-spy", "_NET_CLIENT_LIST"], env=s.env(), stdout=self._out,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        p.own_group = True
        s._processes.append(p)
        # xprop reports the list as it is first: the watch is on once that line is written.
        wait_until(lambda: "_NET_CLIENT_LIST" in open(self.path).read(), 10, "xprop to watch the window list")

    def seen(self):
        """Every window listed since the watch began, in the order they came. Those the
        list held when the watch began are not counted: a program that has just ended may
        still be listed until the window manager has read its windows' end."""
        self._out.flush()
        ids, before = [], None
        with open(self.path) as f:
            for line in f:
                listed = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", line)]
                if before is None:
                    before = set(listed)
                ids += [w for w in listed if w not in ids and w not in before]
        return ids

    def others(self, *expected):
        """The windows seen besides the expected ones, each with its title (None once it is
        gone)."""
        found = []
        for w in self.seen():
            if w in expected:
                continue
            found.append((hex(w), self.s.x.property_text(w, "WM_NAME")))
        return found


def toolbox_button(s, toolbox, place):
    """The screen point at the middle of the toolbox's button at place (row * 2 + column):
    two columns of 28-point buttons, centred, below the title image and a 4-point margin."""
    from PIL import Image
    resources = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Resources")
    title = Image.open(os.path.join(resources, "Images", "Tools_Title_Center.png")).height
    tx, ty, tw, _ = s.geometry(toolbox)
    row, column = divmod(place, 2)
    return tx + (tw - 56) // 2 + column * 28 + 14, ty + title + 4 + row * 28 + 14


def open_save_options(s, win, name, format_pattern, dialog_pattern):
    """Save As of the window with the name typed, then the format's Options…: waits for the
    format the typed extension chooses (its filter's name matching format_pattern) and for
    the options dialog (its title matching dialog_pattern). The panel and the dialog."""
    s.key(win, "ctrl+shift+s")
    panel = s.wait_window("^Save As$")
    s.key(panel, "ctrl+a")
    s.type(panel, name)
    # The typed extension chooses the format once the typing pauses.
    s.wait_control(panel, name=format_pattern, role="combo box")
    s.press(s.wait_control(panel, name="^Options\u2026$", role="push button"))
    return panel, s.wait_window(dialog_pattern)


def save_as(s, win, name, asked=None, leave=(), expect=OPTIONS_SHEETS, timeout=60.0):
    """Save As of the window with the name typed; answers the options sheets of the format
    with their default (`expect`: a regular expression of the titles answered; any other
    window that shows fails the save). The windows in leave and those shown before are
    left alone. The titles of the windows answered go to asked. The path saved to."""
    before = set(s.windows(".")) | set(s.app_windows())
    before_names = os.listdir(s.work)
    s.key(win, "ctrl+shift+s")
    panel = s.wait_window("^Save As$")
    s.key(panel, "ctrl+a")
    s.type(panel, name)
    s.key(panel, "Return")
    path = os.path.join(s.work, name)
    answerer = _Answerer(s, name, expect, (win, *leave, *before))

    settled = []

    def done():
        # The save is over once the file is there, the panel gone and the window retitled
        # after the file; a window that comes with its end (a report after the save) is
        # looked for while the end holds for
        # a moment (SAVE_QUIET).
        answerer.answer(lambda title: title == "Save As")
        over = os.path.exists(path) and not s.windows("^Save As$") and os.path.basename(name) in s.title(win)
        return quiet_since(settled, over)

    def unwritten():
        # The panel gone, no file and nothing shown but the windows left alone.
        if os.path.exists(path) or s.windows("^Save As$"):
            return False
        for w in set(s.windows(".")) | set(s.app_windows()):
            if w != win and w not in answerer.before and not answerer.passing(w) and s.title(w):
                return False
        return True

    try:
        wait_until(done, timeout, "%s to be saved" % name, doomed=idle_doom(
            unwritten, lambda: "the program is idle, the panel gone, no window asks anything and no %s%s" % (
                name, written_instead(s.work, name, before_names)), looks=3))
    except TimeoutError as e:
        raise TimeoutError(answerer.timed_out(str(e) + written_instead(s.work, name, before_names))) from None
    finally:
        if asked is not None:
            asked.extend(answerer.titles)
    return path


def save_as_with_options(s, win, name, format_pattern, dialog_title, choices, shown=(), finished=lambda data: True,
                         timeout=60.0):
    """Save As of the window under name in the format the panel shows (format_pattern)
    with its options dialog (dialog_title) set by clicks: for each (now, wanted) of choices
    the pop-up showing now is opened by a click and the entry wanted clicked in its list;
    the pop-ups named in shown must show as they are first. The path, once the panel has
    gone and the file's bytes satisfy finished."""
    panel, dialog = open_save_options(s, win, name, format_pattern, dialog_title)
    for kept in shown:
        s.wait_control(dialog, name=kept, role="combo box")
    for now, wanted in choices:
        s.choose_clicked(s.wait_control(dialog, name=now, role="combo box"), wanted)
    s.press(s.wait_control(dialog, name="^OK$", role="push button"))
    s.wait_no_window(dialog_title)
    s.press(s.wait_control(panel, name="^Save$", role="push button"))
    target = os.path.join(s.work, name)

    def saved():
        if not os.path.exists(target) or s.windows("^Save As$"):
            return False
        return finished(open(target, "rb").read())
    wait_until(saved, timeout, "%s to be saved" % name, doomed=idle_before(s, saved, "%s saved whole" % name))
    return target


def written_instead(folder, name, before_names):
    """What a time-out waiting for the file `name` in the folder can tell: the files that
    came meanwhile under other names ("w0.tif was written as w0.tif.jpg")."""
    new = sorted(set(os.listdir(folder)) - set(before_names)) if os.path.isdir(folder) else []
    if not new:
        return "; nothing new was written in its folder"
    return "; %s was written as %s" % (name, ", ".join(new))


def _atspi_importable():
    try:
        _atspi()
        return True
    except (ImportError, ValueError):
        return False


def _atspi():
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    return Atspi


def _has_state(control, state):
    try:
        return control.get_state_set().contains(state)
    except Exception:  # noqa: BLE001 - a control that went away
        return False


def is_showing(control):
    return _has_state(control, _atspi().StateType.SHOWING)


def is_enabled(control):
    Atspi = _atspi()
    return _has_state(control, Atspi.StateType.ENABLED) or _has_state(control, Atspi.StateType.SENSITIVE)


def is_selected(control):
    return _has_state(control, _atspi().StateType.SELECTED)


def is_checked(control):
    Atspi = _atspi()
    return _has_state(control, Atspi.StateType.CHECKED) or _has_state(control, Atspi.StateType.PRESSED)


def extents(control):
    """(x, y, width, height) of the control on the screen."""
    e = control.get_extents(_atspi().CoordType.SCREEN)
    return e.x, e.y, e.width, e.height


def _top_level(control):
    """(the control's top-level window on the bus, its program's name)."""
    top = control
    while True:
        parent = top.get_parent()
        if parent is None or Session.role_of(parent) in (None, "application"):
            return top, (parent.get_name() if parent is not None else "")
        top = parent


# The windows a program shows over another one, which a click may reach before they are
# mapped and placed: questions, alerts, dialogs and their panels.
SHOWN_OVER = ("dialog", "alert", "file chooser", "color chooser", "font chooser")


def _on_screen_if_shown_over(s, control):
    """Waits, for a control of a dialog or question, until its window is on the screen
    where the control is (window_on_screen); a control of a document window, a palette or
    a menu is pressed as it is."""
    top, _ = _top_level(control)
    if Session.role_of(top) in SHOWN_OVER:
        window_on_screen(s, control, "the %s holding %r" % (Session.role_of(top), control.get_name()))


def window_on_screen(s, control, what, timeout=30.0):
    """The X window of the control's top-level once the X server shows it where the
    control is, above the program's other windows there; returns its id. A window the
    program has just shown is on the accessibility bus before it is mapped and placed:
    a click sent then goes to the window below, and a key to the window that still has
    the focus, which a modal question's owner drops (the question waited on, the program
    idle). Likewise a sheet that closed on the bus may still cover the window on the
    screen. Only the windows the window manager manages count (tool tips, menus and
    pop-ups are none of them)."""
    top, program = _top_level(control)
    title = (top.get_name() or "").strip()
    # An alert has the program's name as its title on the screen, whatever its name on
    # the bus (its text, or nothing).
    titles = {title.lower(), "", (program or "").lower()}
    seen = []

    def shown():
        x, y, w, h = extents(control)
        px, py = x + w // 2, y + h // 2
        seen[:] = [(px, py)]
        top_here = None
        # The window manager's windows bottom to top: one it has not taken on yet is not
        # placed, nor can it have the focus.
        # Any program of the session counts (a helper program's windows are no Ordalith's).
        shown_now = set(s.x.search(klass=""))
        for window in s.x.property_windows(s.x.root, "_NET_CLIENT_LIST_STACKING"):
            if window not in shown_now:
                continue
            try:
                named = s.title(window)
                wx, wy, ww, wh = s.geometry(window)
                if not (wx <= px < wx + ww and wy <= py < wy + wh):
                    continue
            except RuntimeError:
                continue  # gone between the listing and the question
            seen.append((named, (wx, wy, ww, wh)))
            top_here = (window, named)  # the last is the topmost
        if w <= 0 or h <= 0 or top_here is None or top_here[1].lower() not in titles:
            return None
        return top_here[0]
    return wait_until(shown, timeout, lambda: "the window of %s (titled %r) on the screen (the control's middle, "
                                              "then the program's windows there, the topmost last: %s)"
                                              % (what, title, seen))


def text(control):
    """What a text field or label shows."""
    if control is None:
        return None
    try:
        iface = control.get_text_iface()
        if iface is not None:
            return iface.get_text(0, iface.get_character_count())
    except Exception:  # noqa: BLE001
        pass
    return control.get_name()


def open_with_file_menu(s, path, title, timeout=120):
    """Launches the program, opens the file through File > Open… and returns the window
    titled by the pattern once it shows."""
    s.launch()
    return open_through_file_menu(s, s.wait_window("^Ordalith$"), path, title, timeout)


def open_through_file_menu(s, menu_window, path, title, timeout=120):
    """Opens the file through File > Open… of the window's menu bar and returns the window
    titled by the pattern once it shows."""
    s.activate(menu_window)
    s.menu(menu_window, "File", "Open\u2026")
    opener = s.wait_window("^Open$")
    fill_folder_panel(s, opener, "^Open$", path)
    return s.wait_window(title, timeout=timeout)


def page_field(s, win):
    """The bottom bar's page field (it shows "n of m"), or None. Asked again each time: the
    bottom bar's fields are made anew as the window settles."""
    for field in s.controls(win, role="text"):
        if " of " in (text(field) or ""):
            return field
    return None


def choose_page(s, win, number, count):
    """Types the page number into the page field and waits until it shows "number of count"."""
    s.press(page_field(s, win), keys_follow=True)
    s.key(win, "ctrl+a")
    s.type(win, str(number))
    s.key(win, "Return")
    wait_until(lambda: text(page_field(s, win)) == "%d of %d" % (number, count), 30,
               "the page field to show %d of %d" % (number, count))


def save_pages_as(s, win, name):
    """Save As of a file of pages under the name; the pages go to "base 0000n.ext" beside it."""
    s.key(win, "ctrl+shift+s")
    panel = s.wait_window("^Save As$")
    s.key(panel, "ctrl+a")
    s.type(panel, name)
    s.key(panel, "Return")


def shows_block(s, win, colour, width, height):
    """Whether the window shows a block of the colour (within 6 a channel) of about the
    size (within 2 pixels)."""
    import numpy
    from PIL import Image
    shot = numpy.asarray(Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB"))
    ys, xs = numpy.nonzero(numpy.all(numpy.abs(shot.astype(int) - colour) <= 6, axis=2))
    return len(xs) > 0 and abs(xs.max() - xs.min() + 1 - width) <= 2 and abs(ys.max() - ys.min() + 1 - height) <= 2


def solid_picture_box(s, win, colour):
    """Where the window shows a picture of the one colour (within 6 over the channels): its
    box (left, top, right, bottom, in the window) by the columns and rows with 100 or more
    such pixels; None while fewer than 100 columns or rows have them."""
    import numpy as np
    from PIL import Image
    shot = s.screenshot(os.path.join(s.dir, "window.png"), win)
    a = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    mask = (abs(a - np.array(colour)).sum(-1) <= 6)
    xs, = np.nonzero(mask.sum(0) >= 100)
    ys, = np.nonzero(mask.sum(1) >= 100)
    if len(xs) < 100 or len(ys) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def picture_of(path, mode="RGB"):
    """The picture Pillow reads from the file, in the mode; None while it cannot be read."""
    from PIL import Image
    try:
        with Image.open(path) as im:
            return im.convert(mode)
    except OSError:
        return None


def is_focused(control):
    return _has_state(control, _atspi().StateType.FOCUSED)


def _all_selected(field):
    """Whether the field shows its text selected (an empty field counts), or None when the
    field tells no selection. A spin box selects its number without its suffix ("100 %",
    "1 dpi"), so any selection counts."""
    try:
        iface = field.get_text_iface()
        if iface.get_character_count() == 0:
            return True
        if iface.get_n_selections() < 1:
            return False
        chosen = iface.get_selection(0)
        return chosen.end_offset > chosen.start_offset
    except Exception:  # noqa: BLE001 - a field without the text interface
        return None


def replace_text(s, field, value, at=None, window=None, expect=True, timeout=10.0):
    """Selects what the text field holds and types value over it, waiting for the field's
    answer between the steps. A loaded program takes the keys of one client in order, but
    a click on another window's control goes through the window manager first (openbox
    holds the press to focus and raise the window, then lets it go on), so keys sent right
    after it can reach the program before the click: the first letter typed into the
    field before it had the focus was lost, and a ctrl+a taken before the click put the
    cursor into the text had the text inserted there. So a field that has the focus is not
    clicked; one that has not is clicked (at a point of it, its middle by default) and its
    focus waited for. Then ctrl+a, the selection shown (pressed once more, named, when the
    field answered without one), and the text typed. With expect, the field is then waited
    on to hold the value (a field that refuses or reformats keys is called with
    expect=False)."""
    x, y, w, h = extents(field)
    if window is not None:
        s.activate(window)
    if not is_focused(field):
        # A field of a window just shown is on the accessibility bus before the window is
        # mapped and placed: a click sent then goes to whatever lay below and is lost. A
        # click that brought no focus is sent once more, from where the field is now.
        for attempt in range(2):
            x, y, w, h = extents(field)
            s.click(*(at or (x + w // 2, y + h // 2)))
            try:
                wait_until(lambda: is_focused(field), timeout / 2 if attempt == 0 else timeout,
                           "the field %r to take the focus from the click" % field.get_name())
                break
            except TimeoutError:
                if attempt:
                    raise
                print("  the click into the field %r brought no focus: clicked once more" % field.get_name(),
                      flush=True)
    for attempt in range(2):
        s.key(None, "ctrl+a")
        try:
            wait_until(lambda: _all_selected(field) is not False, timeout / 2,
                       lambda: "the field's text %r selected by ctrl+a" % text(field))
            break
        except TimeoutError:
            if attempt:
                raise
            print("  ctrl+a left %r unselected in the field %r: pressed once more" % (text(field), field.get_name()),
                  flush=True)
    s.type(None, value)
    if expect:
        wait_until(lambda: text(field) == value, timeout,
                   lambda: "the field %r to hold %r (it holds %r)" % (field.get_name(), value, text(field)))


def type_into(s, window, field, value):
    """Clicks into the text field, replaces what it holds with value and leaves it with
    Tab, so that the field's edit is taken."""
    replace_text(s, field, value, window=window, expect=False)
    s.key(None, "Tab")


def table_row(table, row):
    """The texts of a table's cells in the row (empty when the table has no such row)."""
    try:
        iface = table.get_table_iface()
        if iface is None or row >= iface.get_n_rows():
            return []
        cells = [iface.get_accessible_at(row, column) for column in range(iface.get_n_columns())]
    except Exception:  # noqa: BLE001 - a table that changed meanwhile
        return []
    return [text(c) or "" for c in cells if c is not None]


def labelled(s, window, label, role, timeout=30.0):
    """The control of the role that a label shows beside (a pop-up named by its current
    value, left of which the label "Format:" stands): the nearest one right of the label
    whose middle lies within the label's row, on the accessibility bus."""
    def find():
        mark = s.control(window, name=re.escape(label), role="label")
        if mark is None or not is_showing(mark):
            return None
        lx, ly, lw, lh = extents(mark)
        beside = []
        for c in s.controls(window, role=role):
            x, y, w, h = extents(c)
            if w > 0 and is_showing(c) and x >= lx + lw - 1 and ly <= y + h // 2 <= ly + lh:
                beside.append((x, c))
        return min(beside, key=lambda found: found[0])[1] if beside else None
    return wait_until(find, timeout, "a %s beside the label %r in /%s/" % (role, label, window), interval=0.1)


def browse_folder_camera(s, camera):
    """The program launched with the folder camera standing in for a camera on the folder:
    its question answered Browse, (program, the camera's browser window)."""
    os.environ["OD_GPHOTO_PORTS"] = "disk:" + camera
    app = s.launch()
    s.wait_control(None, name='^The device "Directory Browse" is connected. Do you want to browse images\\?$',
                   role="label", timeout=60)
    s.press(s.wait_control(None, name="^Browse$", role="push button"))
    return app, s.wait_front_window("^Directory Browse$", min_width=600, timeout=60)


def shown_entries(s, window, name="Items", count=1, timeout=30.0):
    """The list of that name which the screen shows in the window (the browser keeps one
    list per view mode; those not shown have no extents), once it holds count entries
    with extents: (the list, {entry name: entry})."""
    def find():
        for found in s.controls(window, name=re.escape(name), role="list"):
            if extents(found)[2] <= 0 or not is_showing(found):
                continue
            entries = {}
            for i in range(found.get_child_count()):
                c = found.get_child_at_index(i)
                if c is not None and c.get_role_name() == "list item" and extents(c)[2] > 0:
                    entries.setdefault(c.get_name() or "", c)
            if len(entries) >= count:
                return found, entries
        return None
    return wait_until(find, timeout, "%d entries in the shown list %r of /%s/" % (count, name, window), interval=0.1)


def shown_entry(s, window, entry=None, count=1, timeout=30.0, name="Items"):
    """The entry of the list shown in the window (shown_entries') named `entry`, else the
    first by name, once the list holds count entries. A list of count entries without the
    one named fails at once, naming those it holds."""
    _, entries = shown_entries(s, window, name=name, count=count, timeout=timeout)
    if entry is None:
        return entries[sorted(entries)[0]]
    if entry not in entries:
        raise AssertionError("the shown list %r of /%s/ holds %r, not %r" % (name, window, sorted(entries), entry))
    return entries[entry]


def press_shown_entry(s, window, entry=None, count=1, timeout=30.0, name="Items", **press):
    """Presses the entry of the list shown in the window that shown_entry finds. The entry
    is found again at the press: a view makes its rows anew as its folder changes (a file
    an item wrote, a folder beside it made again), and a row found a moment before may be
    gone from the bus when its place is read. press: Session.press's other arguments. For
    a drag or a double click from an entry: Session.found_middle of shown_entry."""
    s.press(lambda: shown_entry(s, window, entry, count, timeout, name), timeout=timeout, **press)


def selection_owner(s, selection):
    """The X window owning the selection (0 for none) on the session's display: a drag's
    XdndSelection is owned from the moment the drag has begun until it ends."""
    import ctypes
    import ctypes.util
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(s.display.encode())
    if not display:
        raise RuntimeError("cannot open the display " + s.display)
    try:
        return x11.XGetSelectionOwner(display, x11.XInternAtom(display, selection.encode(), 0))
    finally:
        x11.XCloseDisplay(display)



def press_drag(s, start, end, steps=10, sync=False):
    """A drag of the mouse inside a window, no drag and drop: a press at start, moves in
    steps to end, the release there. With sync each move waits until the pointer is there."""
    move = ["xdotool", "mousemove", "--sync"] if sync else ["xdotool", "mousemove"]
    s.run(move + [str(start[0]), str(start[1]), "mousedown", "1"])
    for step in range(1, steps + 1):
        s.run(move + [str(start[0] + (end[0] - start[0]) * step // steps),
                      str(start[1] + (end[1] - start[1]) * step // steps)])
    s.run(["xdotool", "mouseup", "1"])


def drag_with_pointer(s, start, end, what, steps=12, before_release=None):
    """A real drag with xdotool: a press at start and moves in steps past the drag
    distance (waiting, if need be, until a drag owns the XDND selection), then on to end
    and the release there. before_release, if given, is called with the pointer at end
    and the button still down (to wait until a drop target has answered the drag)."""
    s.run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1"])
    begun = False
    for k in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * k // steps
        y = start[1] + (end[1] - start[1]) * k // steps
        s.run(["xdotool", "mousemove", "--sync", str(x), str(y + (1 if k % 2 else 0))])
        begun = begun or bool(selection_owner(s, "XdndSelection"))
    if not begun:
        wait_until(lambda: selection_owner(s, "XdndSelection"), 10, "the drag of %s to begin" % what)
    s.run(["xdotool", "mousemove", "--sync", str(end[0] + 1), str(end[1]),
           "mousemove", "--sync", str(end[0]), str(end[1])])
    if before_release:
        before_release()
    s.run(["xdotool", "mouseup", "1"])


def input_grabbed(s):
    """Whether another client (the window manager moving a window, a menu) holds the
    pointer or the keyboard grabbed on the session's display: a grab of our own would be
    refused then. Keys sent during such a grab go to its holder, not to their binding."""
    import ctypes
    import ctypes.util
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_ulong]
    x11.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,
                                 ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x11.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(s.display.encode())
    if not display:
        raise RuntimeError("cannot open the display " + s.display)
    try:
        root = x11.XDefaultRootWindow(display)
        async_mode, current_time, grab_success = 1, 0, 0
        keyboard = x11.XGrabKeyboard(display, root, 0, async_mode, async_mode, current_time)
        if keyboard == grab_success:
            x11.XUngrabKeyboard(display, current_time)
        pointer = x11.XGrabPointer(display, root, 0, 0, async_mode, async_mode, 0, 0, current_time)
        if pointer == grab_success:
            x11.XUngrabPointer(display, current_time)
        x11.XSync(display, 0)
        return keyboard != grab_success or pointer != grab_success
    finally:
        x11.XCloseDisplay(display)


def menu_items(item):
    """The items of the menu a menu item opens."""
    items = []
    for i in range(item.get_child_count()):
        child = item.get_child_at_index(i)
        if child is None:
            continue
        if child.get_role_name() in ("popup menu", "menu"):
            items += [child.get_child_at_index(j) for j in range(child.get_child_count())]
        else:
            items.append(child)
    return items


def start_keyring(s):
    """A private gnome-keyring, unlocked, on the session's own bus; returns once it serves
    the Secret Service there."""
    s.spawn(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"], input=b"journey")
    wait_until(lambda: "true" in s.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
         "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets"],
        check=False), 30, "the keyring on the session bus")


def keyring_secret(s, account):
    """The program's keyring secret for the account (empty when there is none)."""
    r = subprocess.run(["secret-tool", "lookup", "service", "org.ordalith", "account", account],
                       env=s.env(), capture_output=True, timeout=30)
    return r.stdout.decode(errors="replace")


def fill_folder_panel(s, panel, title, path):
    """Types the path into the program's folder panel (an X window id) and confirms it;
    returns once the panel titled by the pattern has gone."""
    s.key(panel, "ctrl+a")
    s.type(panel, path)
    s.key(panel, "Return")
    s.wait_no_window(title)


COPY_TO_PANEL = "^Copy selected Files to$"


def fill_copy_to_panel(s, path):
    """Answers the browser's Edit > Copy To… folder panel, found by its title (another
    window of the program may be there beside the browser), with the path."""
    panel = wait_until(lambda: s.windows(COPY_TO_PANEL), 60, "the folder panel", interval=0.3)[0]
    fill_folder_panel(s, panel, COPY_TO_PANEL, path)


def serve_on_session_bus(s, name, stub, interface):
    """Starts the stub (Python source that owns the bus name) on the journey's session bus
    with a dbus-monitor of the interface; returns once the name has its owner. The answer
    tells whether all the texts were said on the bus so far."""
    log = open(os.path.join(s.dir, "dbus-monitor-%s.log" % name), "w")
    monitor = subprocess.Popen(["dbus-monitor", "--session", "interface='%s'" % interface],
                               env=s.env(), stdout=log, stderr=subprocess.STDOUT)
    s._processes.append(monitor)
    s.spawn([sys.executable, "-c", stub])
    wait_until(lambda: "true" in s.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
         "--method", "org.freedesktop.DBus.NameHasOwner", name], check=False),
        30, "%s on the session bus" % name)

    def said(*texts):
        log.flush()
        with open(log.name, errors="replace") as f:
            heard = f.read()
        return all(t in heard for t in texts)
    return said


def print_to_file(s, target, timeout=120.0):
    """Answers the program's print panel (window "Print") with "Print to File": types the
    PDF's path into its output file field, presses Print and waits for the file."""
    panel = s.wait_window("^Print$")
    s.press(s.wait_control("^Print$", role="text", index=0), keys_follow=True)
    s.key(panel, "ctrl+a")
    s.type(panel, target)
    s.press(s.wait_control("^Print$", name="Print", role="push button"))
    wait_until(lambda: os.path.exists(target) and os.path.getsize(target) > 0 and not s.windows("^Print$"), timeout,
               os.path.basename(target))


def printed_page(s, pdf, page, dpi=72):
    """The page of the PDF as pdftoppm renders it (RGB, at dpi)."""
    from PIL import Image
    stem = os.path.join(s.dir, "printed-%s-%d" % (os.path.basename(pdf), page))
    subprocess.run(["pdftoppm", "-r", str(dpi), "-f", str(page), "-l", str(page), "-singlefile", "-png", pdf, stem],
                   check=True)
    return Image.open(stem + ".png").convert("RGB")


def picture_on_page(page, colour, tolerance=24):
    """Where the page shows the colour: its box (left, top, right, bottom) and the share of
    the box's inside (a pixel's rim left aside for the edges' smoothing) in that colour;
    None when the page does not show it."""
    import numpy as np
    pixels = np.asarray(page, dtype=np.int16)
    near = (np.abs(pixels - np.array(colour, dtype=np.int16)) <= tolerance).all(axis=2)
    rows, columns = np.nonzero(near.any(axis=1))[0], np.nonzero(near.any(axis=0))[0]
    if not len(rows):
        return None
    left, top, right, bottom = int(columns[0]), int(rows[0]), int(columns[-1]) + 1, int(rows[-1]) + 1
    inside = near[top + 1:bottom - 1, left + 1:right - 1]
    return (left, top, right, bottom), float(inside.mean()) if inside.size else 0.0


def check_printed_picture(page, colour, aspect, what, tolerance=24):
    """The page shows one picture of the colour, whole (its box filled with it) and at the
    picture's aspect ratio (width / height), inside the page; returns the box."""
    found = picture_on_page(page, colour, tolerance)
    assert found, "%s shows no picture of colour %s" % (what, colour)
    (left, top, right, bottom), filled = found
    w, h = right - left, bottom - top
    assert filled > 0.995, "%s: the picture's box %s is only %.1f %% its colour" % (
        what, found[0], filled * 100)
    assert abs(w / h - aspect) <= 0.02 * aspect + 2.0 / h, "%s: the picture's box %s is %dx%d, not of aspect %.3f" % (
        what, found[0], w, h, aspect)
    assert left > 0 and top > 0 and right < page.width and bottom < page.height, \
        "%s: the picture's box %s leaves the %dx%d page" % (what, found[0], page.width, page.height)
    return found[0]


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


PROGRAM_BUS_NAME = "com.quenbright.ordalith9"
PROGRAM_BUS_ROOT = "/com/quenbright/ordalith9"


def program_call(s, method, *arguments, path=PROGRAM_BUS_ROOT, interface=PROGRAM_BUS_NAME, timeout=30):
    """What gdbus prints for the program's method (of the application object unless a
    window's path and interface are given); a refused call fails the journey."""
    result = bus_call(s, path, interface, method, *arguments, timeout=timeout)
    assert result.returncode == 0, "%s %s: %s" % (method, arguments, result.stderr)
    return result.stdout.strip()


def bus_call(s, path, interface, method, *arguments, timeout=30):
    """The program's method called by gdbus: a CompletedProcess (stdout and stderr as text). A script never meets a window: a dialog or question of the program
    that comes up while the call waits for its answer fails the journey at once, naming
    its title and its text, instead of waiting out the call's time."""
    before = set(s.app_windows())
    # Its output goes to files: a pipe left unread could hold a long answer back.
    out, err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
    call = subprocess.Popen(["gdbus", "call", "--session", "--dest", PROGRAM_BUS_NAME, "--object-path", path,
                             "--method", interface + "." + method, *arguments],
                            env=s.env(), stdout=out, stderr=err, start_new_session=True)

    def met():
        for w in s.app_windows():
            if w in before or "DIALOG" not in s.window_type(w):
                continue
            said = [c.get_name() for c in s.controls(w, role="label")] if s.accessibility else []
            return "the call %s met the window %r (%s) and waits on it" % (method, s.title(w), said)
        return None
    try:
        wait_until(lambda: call.poll() is not None, timeout, "the answer to %s %s" % (method, arguments),
                   doomed=met)
    finally:
        if call.poll() is None:
            _kill_group(call)

    def text(f):
        f.seek(0)
        with f:
            return f.read().decode(errors="replace")
    return subprocess.CompletedProcess(call.args, call.returncode, text(out), text(err))


def cancel_save_question(s):
    """Waits for the question Close asks about unsaved changes, answers Cancel and waits
    until it is gone (the window stays)."""
    dont = s.wait_control(name="^Don't Save$", role="push button")
    parent = dont.get_parent()
    buttons = [parent.get_child_at_index(i) for i in range(parent.get_child_count())]
    cancel = [b for b in buttons if b is not None and b.get_role_name() == "push button" and b.get_name() == "Cancel"]
    assert cancel, "the save question has no Cancel"
    s.press(cancel[0])
    closed = lambda: s.control(name="^Don't Save$", role="push button") is None  # noqa: E731
    wait_until(closed, 30, "the question to close", doomed=idle_before(s, closed, "the question's end after Cancel"))
