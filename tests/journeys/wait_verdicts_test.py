#!/usr/bin/env python3
"""Cases of the journeys' time-out verdicts (journey.py): a failed wait must tell a program
that stopped working from a machine that kept it, or what it waits on, from a core, and
only the second stretches the wait. Each case runs real processes and reads what the
kernel counted for them: a stopped program is idle; a process held to one core at a
lower priority beside a busy loop there is starved (not the lowest: a task that never
gets the core has its wait counted only once it runs, which a loaded machine may never
grant it within the case), whether it is the program itself
or a process the journey started beside it (as the X server or a bus is)."""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journey  # noqa: E402

LOOP = [sys.executable, "-c", "while True: pass"]


class FakeSession:
    """The part of a Session the verdicts read: its programs."""

    def __init__(self, apps):
        self.apps = apps

    def _crash(self):
        return None


def on_one_core(argv, core, niceness=0):
    def pin():
        os.sched_setaffinity(0, {core})
        if niceness:
            os.nice(niceness)
    return subprocess.Popen(argv, preexec_fn=pin)


def verdict(apps, seconds=1.5):
    """The verdict and the stretch decision over seconds with apps as the session's programs."""
    journey._SESSION = FakeSession(apps)
    try:
        since = journey._Reading()
        time.sleep(seconds)
        return journey.slowness(since, seconds), journey._still_working(since, seconds)
    finally:
        journey._SESSION = None


def main():
    core = sorted(os.sched_getaffinity(0))[0]
    failures = []
    started = []
    hog = None
    # (what, the session's programs (the starved loop: None), the verdict's start,
    # stretched); the first one is met before the starved loop starts, since a starved
    # process of the journey's, as the X server or a bus is, makes every verdict
    # "machine loaded".
    cases = [
        ("a stopped program", ["idle"], "program idle", False),
        ("a program starved of its core", ["starved"], "machine loaded", True),
        ("an idle program beside a starved process of the journey's", ["idle"], "machine loaded", True),
    ]
    try:
        processes = {"idle": subprocess.Popen(["sleep", "60"])}
        started.append(processes["idle"])
        processes["idle"].send_signal(signal.SIGSTOP)
        # The busy loop is the machine's, not the journey's: started through a shell that
        # ends at once, it is no descendant of this process.
        hog = int(subprocess.check_output(["sh", "-c", 'taskset -c %d "$@" >/dev/null 2>&1 & echo $!' % core,
                                           "sh", *LOOP], text=True))
        for what, apps, expect, stretched in cases:
            if "starved" not in processes and expect == "machine loaded":
                processes["starved"] = on_one_core(LOOP, core, niceness=5)
                started.append(processes["starved"])
                time.sleep(0.3)  # running
            said, stretch = verdict([processes[a] for a in apps])
            if not said.startswith(expect) or stretch != stretched:
                failures.append("%s: said %r, stretched %s; expected %r, stretched %s" % (
                    what, said, stretch, expect, stretched))
    finally:
        if hog:
            os.kill(hog, signal.SIGKILL)
        for p in started:
            p.send_signal(signal.SIGCONT)
            p.kill()
            p.wait()
    for f in failures:
        print("FAIL " + f)
    print("%d of %d cases failed" % (len(failures), len(cases)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
