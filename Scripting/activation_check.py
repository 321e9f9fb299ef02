"""The session bus starts the program on a script's first call.

Run as: python3 activation_check.py BIN_DIR SOURCE_DIR
A private home gets the activation file and the interface files that
scripts/install-dbus-service.sh installs for a link in ~/.local/bin to the built program
(a link to something else is refused before any file is written);
a bus of its own (dbus-run-session) reads it from there. Nobody starts ordalith by hand:
the first `gdbus call` has the bus start it. The answer is judged against Pillow, the
started process by its executable. Then, the activation file taken away, the Services'
launcher (ordalith-action service) starts the program itself.
"""
import os
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_support  # noqa: E402
from bus_support import NAME  # noqa: E402


def outer(bin_dir, source_dir):
    # The started program inherits the bus's surroundings.
    work, env = bus_support.private_home("od-activation-")
    script = os.path.join(source_dir, "scripts", "install-dbus-service.sh")
    service = os.path.join(env["XDG_DATA_HOME"], "dbus-1", "services", NAME + ".service")
    # A link with no program behind it is refused before anything is written.
    local_bin = os.path.join(work, "home", ".local", "bin")
    os.makedirs(local_bin)
    dangling = os.path.join(work, "elsewhere", "ordalith")
    os.makedirs(os.path.dirname(dangling))
    with open(dangling, "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(dangling, 0o755)
    os.symlink(dangling, os.path.join(local_bin, "ordalith"))
    refused = subprocess.run(["bash", script, os.path.join(local_bin, "ordalith")], env=env,
                             capture_output=True, text=True)
    if refused.returncode == 0 or os.path.exists(service) or "ordalith-app" not in refused.stderr:
        print("FAIL: a link to no built program is refused before the activation file is written:",
              refused.returncode, os.path.exists(service), refused.stderr)
        return 1
    # As the README installs it: a link in ~/.local/bin to the built program.
    os.remove(os.path.join(local_bin, "ordalith"))
    os.symlink(os.path.join(os.path.abspath(bin_dir), "ordalith"), os.path.join(local_bin, "ordalith"))
    subprocess.run(["bash", script, os.path.join(local_bin, "ordalith")], env=env, check=True)
    if not bus_started_program_ends_with_its_bus(bin_dir, work, env):
        print("files kept in", work)
        return 1
    r = subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inner", bin_dir, work],
                       env=env, timeout=240)
    if r.returncode == 0:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("files kept in", work)
    return r.returncode


def bus_started_program_ends_with_its_bus(bin_dir, work, env):
    """A script's bus of its own starts the program for an action and then ends: the
    program ends with it, and so the caller's pipeline (the program holds its output)
    returns."""
    from PIL import Image
    picture = os.path.join(work, "stamped.tif")
    Image.new("RGB", (20, 10), (200, 40, 40)).save(picture)
    owner = os.path.join(work, "owner.txt")
    script = ('"$1" stampcaption --headline H "$2"; gdbus call --session --dest org.freedesktop.DBus '
              '--object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetConnectionUnixProcessID '
              '"$3" >"$4"')
    run = subprocess.Popen(["dbus-run-session", "--", "bash", "-c", script, "bash",
                            os.path.join(bin_dir, "ordalith-action"), picture, NAME, owner],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        run.communicate(timeout=60)
        returned = True
    except subprocess.TimeoutExpired:
        returned = False
    pid = None
    try:
        with open(owner) as f:
            m = re.search(r"uint32 (\d+)", f.read())
            pid = int(m.group(1)) if m else None
    except OSError:
        pass
    deadline = time.monotonic() + 15
    while pid and running(pid) and time.monotonic() < deadline:
        time.sleep(0.1)
    gone = pid is not None and not running(pid)
    if pid and not gone:
        os.kill(pid, 15)
    if not returned:
        run.kill()
        run.communicate()
    if not (returned and gone):
        print("FAIL: the program the bus started ends with its bus (pipeline returned %s, program %s %s)" %
              (returned, pid, "gone" if gone else "still running"))
        return False
    return True


def gdbus(*args):
    return subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=120)


def running(pid):
    """The process exists and has not ended (a zombie waits only for its parent)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def name_owner_pid():
    """The process that holds the scripting name, with the bus's answer; none without one."""
    answer = gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                   "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", NAME)
    m = re.search(r"uint32 (\d+)", answer.stdout)
    return (int(m.group(1)) if m else None), answer.stdout + answer.stderr


def name_has_owner():
    answer = gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                   "--method", "org.freedesktop.DBus.NameHasOwner", NAME)
    return answer.stdout.strip() != "(false,)"


def end_program(pid):
    """Ends the program this check had started; whether it is gone, from the bus too (a
    loaded bus may still hold the name of a process that has ended, and a call sent then
    reaches nobody)."""
    os.kill(pid, 15)
    deadline = time.monotonic() + 30
    while (running(pid) or name_has_owner()) and time.monotonic() < deadline:
        time.sleep(0.1)
    return not running(pid) and not name_has_owner()


def methods_of(xml_text, interface):
    """The interface's methods with their arguments (name, type, direction) in order."""
    root = ET.fromstring(xml_text)
    for node in root.iter("interface"):
        if node.get("name") == interface:
            return {m.get("name"): [(a.get("name"), a.get("type"), a.get("direction", "in")) for a in m.iter("arg")]
                    for m in node.iter("method")}
    return None


def inner(bin_dir, work):
    from PIL import Image

    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)
            print("FAIL:", what)

    check(not name_has_owner(), "nobody owns the name before the call")
    picture = os.path.join(work, "picture.png")
    Image.new("RGB", (37, 23), (10, 200, 30)).save(picture)
    answer = gdbus("--dest", NAME, "--object-path", "/com/quenbright/ordalith9",
                   "--method", NAME + ".GetFileImageinfo", "file://" + picture)
    with Image.open(picture) as im:
        expected = "(['%d', '%d'," % im.size
    check(answer.returncode == 0 and answer.stdout.startswith(expected) and "int16 0," in answer.stdout,
          "the started program answers the image's size: %s %s" % (answer.stdout, answer.stderr))
    interfaces = os.path.join(work, "home", ".local", "share", "dbus-1", "interfaces")
    for interface, path in ((NAME, "/com/quenbright/ordalith9"),
                            (NAME + ".Window", "/com/quenbright/ordalith9/window/1")):
        try:
            with open(os.path.join(interfaces, interface + ".xml")) as f:
                installed = methods_of(f.read(), interface)
        except (OSError, ET.ParseError) as e:
            installed = None
            check(False, "the interface file of %s is installed and reads: %s" % (interface, e))
        live = subprocess.run(["gdbus", "introspect", "--session", "--xml", "--dest", NAME, "--object-path", path],
                              capture_output=True, text=True, timeout=120)
        answered = methods_of(live.stdout, interface) if live.returncode == 0 else None
        check(installed is not None and answered is not None and installed == answered,
              "the installed %s is what the program introspects" % interface)
        if installed:
            for method in ("GetImageDimension", "ChangeMargins") if interface.endswith("Window") else \
                          ("Slideshow", "OpenURL", "PrintFolder", "QuickConvertFiles"):
                check(method in installed, "%s lists %s" % (interface, method))
    pid, answer = name_owner_pid()
    check(pid is not None, "the name has an owner: " + answer)
    if pid:
        exe = os.path.realpath("/proc/%d/exe" % pid)
        # ordalith hands over to the application program of its folder.
        programs = {os.path.realpath(os.path.join(bin_dir, name)) for name in ("ordalith", "ordalith-app")}
        check(exe in programs, "the bus started ordalith: " + exe)
        # The program the bus started for this test ends with it.
        check(end_program(pid), "the started program ended")

    # Without an activation file the Services' launcher starts the ordalith beside it
    # itself, then hands it the file.
    os.remove(os.path.join(work, "home", ".local", "share", "dbus-1", "services", NAME + ".service"))
    gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
          "--method", "org.freedesktop.DBus.ReloadConfig")
    # A first launch would greet with the first-steps dialog before opening anything.
    import plistlib
    preferences = os.path.join(work, "home", ".config", "Ordalith", "com.quenbright.ordalith9.plist")
    kept = {}
    if os.path.exists(preferences):
        with open(preferences, "rb") as f:
            kept = plistlib.load(f)
    kept["ODShowFirstStepsDialog"] = False
    os.makedirs(os.path.dirname(preferences), exist_ok=True)
    with open(preferences, "wb") as f:
        plistlib.dump(kept, f)
    launched = subprocess.run([os.path.join(bin_dir, "ordalith-action"), "service", "OpenInOrdalith", picture],
                              capture_output=True, text=True, timeout=180)
    check(launched.returncode == 0, "the launcher starts the program: %s" % launched.stderr)
    pid, answer = name_owner_pid()
    check(pid is not None, "the launcher's program holds the name: " + answer)
    if pid:
        deadline = time.monotonic() + 60
        windows = ""
        while time.monotonic() < deadline and "/window/" not in windows:
            windows = gdbus("--dest", NAME, "--object-path", "/com/quenbright/ordalith9",
                            "--method", NAME + ".Windows").stdout
            time.sleep(0.2)
        check("/window/" in windows, "the Service opened the picture: " + windows)
        check(end_program(pid), "the launcher's program ended")
    if failures:
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "--inner":
        sys.exit(inner(sys.argv[2], sys.argv[3]))
    sys.exit(outer(sys.argv[1], sys.argv[2]))
