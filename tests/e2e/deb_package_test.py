#!/usr/bin/env python3
"""The Debian packages installed with dpkg, used, and removed with nothing left behind.

    deb_package_test.py PACKAGE.deb...

Needs root (CI runs as root) and a machine where no Vendlink package is installed yet: it
installs the packages into the system with dpkg, and purges them again at the end, whatever
happened in between.

- dpkg installs them (their declared dependencies present);
- every file they list is there and every user's to read (folders 0755, files 0644, programs
  0755), the manual pages are found by man, the desktop entry and the
  metainfo pass their validators where the desktop looks for them;
- the installed program starts in a real X server (Xvfb) in a temporary home, with the window
  class the desktop entry names and the program's icon on its window, and ends on SIGTERM;
- with the service's package: its system user and group exist, its state folder is theirs alone,
  its systemd unit runs the installed program as that user (systemd-analyze verify, where
  systemd is installed), and the service started as that user, as the unit starts it, listens,
  keeps its state there and ends on SIGTERM;
- dpkg --purge removes every file and folder they brought, the service's state and its user, and
  dpkg knows them no more.
"""
import configparser
import grp
import os
import pwd
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

LIMIT_S = 60
APP_ID = "example.vendlink.Vendlink"
SERVICE = "vendlink-service"
STATE = "/var/lib/vendlink-service"
UNIT = "/usr/lib/systemd/system/vendlink-service.service"


def run(*command, check=True):
    return subprocess.run(command, capture_output=True, text=True, timeout=LIMIT_S * 5,
                          check=check)


def package_name(deb):
    return run("dpkg-deb", "-f", deb, "Package").stdout.strip()


def installed(name):
    result = run("dpkg-query", "-W", "-f=${db:Status-Status}", name, check=False)
    return result.returncode == 0 and result.stdout.strip() == "installed"


def listed_files(name):
    return [p for p in run("dpkg", "-L", name).stdout.splitlines() if p.startswith("/")]


def wait_for(condition, what):
    deadline = time.monotonic() + LIMIT_S
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise SystemExit(f"timed out waiting for {what}")
        time.sleep(0.1)


def free_display():
    for n in range(90, 140):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise SystemExit("no free X display number")


def window_of_class(display, wm_class):
    """The id of a window whose WM_CLASS is wm_class, from the X server's window tree."""
    tree = run("xwininfo", "-display", display, "-root", "-tree", check=False).stdout
    for line in tree.splitlines():
        if f'("vendlink" "{wm_class}")' in line:
            return line.split()[0]
    return None


def check_started(problems):
    """The installed program in a real X server: its window, class and icon; SIGTERM ends it."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(f"/usr/share/applications/{APP_ID}.desktop", encoding="utf-8")
    wm_class = entry["Desktop Entry"]["StartupWMClass"]
    number = free_display()
    display = f":{number}"
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    home = tempfile.mkdtemp(prefix="vendlink-deb-home-")
    program = None
    try:
        wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}"), "Xvfb")
        runtime = os.path.join(home, "run")
        os.makedirs(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("VENDLINK_", "XDG_", "QT_"))}
        env.update({"HOME": home, "DISPLAY": display, "XDG_RUNTIME_DIR": runtime,
                    "QT_QPA_PLATFORM": "xcb"})
        log = open(os.path.join(home, "stderr.txt"), "w+")
        program = subprocess.Popen(["/usr/bin/vendlink", "dqr"], cwd=home, env=env,
                                   stdout=subprocess.DEVNULL, stderr=log)
        window = wait_for(lambda: window_of_class(display, wm_class) or program.poll() is not None,
                          f"a window of class {wm_class}")
        if window is True:
            problems.append(f"vendlink ended at once: {open(log.name).read()}")
            return
        props = run("xprop", "-display", display, "-id", window, check=False).stdout
        if "_NET_WM_ICON(CARDINAL)" not in props:
            problems.append("the window carries no icon")
        program.send_signal(signal.SIGTERM)
        if program.wait(timeout=LIMIT_S) != 0:
            problems.append(f"vendlink ended with {program.returncode} on SIGTERM")
        settings = os.path.join(home, ".config", "vendlink", "VENDLINK.INI")
        if not os.path.exists(settings):
            problems.append("the run did not save its settings in ~/.config/vendlink")
        shipped = os.path.join(home, ".local", "share", "vendlink", "PIF", "QXDATA.PIF")
        if os.path.realpath(shipped) != "/usr/share/vendlink/pif/QXDATA.PIF":
            problems.append("PIF Files does not hold the installed program information file")
        collector = os.path.join(home, ".local", "share", "vendlink", "WQXDATA.EXE")
        if not os.access(os.path.realpath(collector), os.X_OK):
            problems.append("Main holds no collector it can run")
        if "cannot find the files it ships" in open(log.name).read():
            problems.append("the installed program did not find its shipped files")
    finally:
        if program and program.poll() is None:
            program.kill()
            program.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)


def user_exists(name):
    try:
        pwd.getpwnam(name)
        return True
    except KeyError:
        return False


def group_exists(name):
    try:
        grp.getgrnam(name)
        return True
    except KeyError:
        return False


def check_service(problems):
    """The service's user, state folder and unit; the service started as the unit starts it."""
    try:
        user = pwd.getpwnam(SERVICE)
    except KeyError:
        problems.append(f"no system user {SERVICE}")
        return
    if user.pw_uid >= 1000 or not group_exists(SERVICE):
        problems.append(f"{SERVICE} is not a system user with a group of its own")
    st = os.stat(STATE)
    if st.st_uid != user.pw_uid or stat.S_IMODE(st.st_mode) != 0o700:
        problems.append(f"{STATE} is not {SERVICE}'s alone: {oct(st.st_mode)} uid {st.st_uid}")
    unit = configparser.ConfigParser(interpolation=None, strict=False)
    unit.optionxform = str
    unit.read(UNIT, encoding="utf-8")
    service = unit["Service"]
    if service.get("User") != SERVICE or not service.get("ExecStart", "").startswith(
            f"/usr/bin/{SERVICE} serve"):
        problems.append(f"the unit does not run /usr/bin/{SERVICE} as {SERVICE}: {dict(service)}")
    if shutil.which("systemd-analyze"):
        verify = run("systemd-analyze", "verify", UNIT, check=False)
        if verify.returncode != 0:
            problems.append(f"systemd-analyze verify: {verify.stdout}{verify.stderr}")
        # The sandbox as installed: an exposure below 3.0 (the scale's tenths).
        rating = run("systemd-analyze", "security", "--offline=yes", "--threshold=29", UNIT,
                     check=False)
        if rating.returncode != 0:
            problems.append(f"systemd-analyze security rates the unit 3.0 or more: "
                            f"{rating.stdout[-300:]}{rating.stderr}")
    port_file = os.path.join(STATE, "port")
    env = {"PATH": "/usr/bin:/bin", "VENDLINK_SERVICE_STATE": STATE}
    # setpriv becomes the service's user and runs the service in its own place (no process in
    # between), so that SIGTERM reaches it as systemd's would.
    server = subprocess.Popen(
        ["setpriv", f"--reuid={SERVICE}", f"--regid={SERVICE}", "--init-groups", "env", "-i",
         *[f"{k}={v}" for k, v in env.items()],
         f"/usr/bin/{SERVICE}", "serve", "--tcp", "127.0.0.1:0", "--port-file", port_file],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        wait_for(lambda: os.path.exists(port_file) or server.poll() is not None,
                 "the service to listen")
        if server.poll() is not None:
            problems.append(f"the service ended at once: {server.stderr.read()}")
            return
        port = int(open(port_file).read())
        socket.create_connection(("127.0.0.1", port), timeout=LIMIT_S).close()
        made = [os.path.join(STATE, n) for n in os.listdir(STATE)]
        if any(os.stat(p).st_uid != user.pw_uid for p in made):
            problems.append(f"the service's state is not all its user's: {made}")
        server.send_signal(signal.SIGTERM)
        if server.wait(timeout=LIMIT_S) != 0:
            problems.append(f"the service ended with {server.returncode} on SIGTERM")
        said = server.stderr.read()
        if "listening on 127.0.0.1:0" not in said or "stopped" not in said:
            problems.append(f"the service's log does not tell its start and end: {said!r}")
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()


def check_installed(names, problems):
    for name in names:
        for path in listed_files(name):
            if not os.path.lexists(path):
                problems.append(f"{name} lists {path}, which is not there")
                continue
            # Every user of the machine reads what the package brings: folders 0755, files 0644,
            # programs 0755.
            st = os.lstat(path)
            mode = stat.S_IMODE(st.st_mode)
            if stat.S_ISDIR(st.st_mode) and mode != 0o755:
                problems.append(f"{path} is a folder of mode {mode:o}")
            elif stat.S_ISREG(st.st_mode) and mode not in (0o644, 0o755):
                problems.append(f"{path} has mode {mode:o}")
    pages = [("vendlink", 1), ("vlpkg", 1), ("vltransfer", 1)]
    if SERVICE in names:
        pages += [(SERVICE, 8), ("modemsim", 1)]
    for page, section in pages:
        where = run("man", "-w", page, check=False).stdout.strip()
        if where != f"/usr/share/man/man{section}/{page}.{section}.gz":
            problems.append(f"man -w {page} finds {where!r}")
    for command in (["desktop-file-validate", f"/usr/share/applications/{APP_ID}.desktop"],
                    ["appstreamcli", "validate", "--no-net",
                     f"/usr/share/metainfo/{APP_ID}.metainfo.xml"]):
        result = run(*command, check=False)
        if result.returncode != 0 or "warning" in result.stdout.lower():
            problems.append(f"{command[0]}: {result.stdout}{result.stderr}")
    if not os.path.exists(f"/usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg"):
        problems.append("no scalable icon in the hicolor theme")
    version = run("/usr/bin/vlpkg", "--version", check=False)
    if version.returncode != 0:
        problems.append(f"vlpkg --version: {version.stderr}")


def main():
    debs = [os.path.abspath(p) for p in sys.argv[1:]]
    if not debs:
        raise SystemExit("usage: deb_package_test.py PACKAGE.deb...")
    if os.geteuid() != 0:
        raise SystemExit("deb_package_test.py installs packages into the system: run it as root")
    names = [package_name(deb) for deb in debs]
    already = [n for n in names if installed(n)]
    if already:
        raise SystemExit(f"already installed: {', '.join(already)}; this test installs and "
                         "removes its own")
    problems = []
    files = []
    try:
        result = run("dpkg", "-i", *debs, check=False)
        if result.returncode != 0:
            raise SystemExit(f"dpkg -i failed:\n{result.stdout}{result.stderr}")
        for name in names:
            files += listed_files(name)
        check_installed(names, problems)
        check_started(problems)
        if SERVICE in names:
            check_service(problems)
    finally:
        purge = run("dpkg", "--purge", *names, check=False)
    if purge.returncode != 0:
        problems.append(f"dpkg --purge failed: {purge.stdout}{purge.stderr}")
    for name in names:
        if run("dpkg-query", "-W", name, check=False).returncode == 0:
            problems.append(f"dpkg still knows {name}")
    if SERVICE in names:
        if user_exists(SERVICE) or group_exists(SERVICE):
            problems.append(f"the user or group {SERVICE} is left behind")
        if os.path.lexists(STATE):
            problems.append(f"{STATE} is left behind")
    # Folders other packages share (/usr/share/man/man1) stay; what the packages alone brought goes.
    owned = set(run("sh", "-c", "cat /var/lib/dpkg/info/*.list").stdout.splitlines())
    for path in files:
        if os.path.lexists(path) and path not in owned:
            problems.append(f"{path} is left behind")
    if problems:
        raise SystemExit("\n".join(problems))
    print(f"installed, started and purged {', '.join(names)}: ok")


if __name__ == "__main__":
    main()
