#!/usr/bin/env python3
"""The Debian packages installed with dpkg, used, and removed with nothing left behind.

    deb_package_test.py PACKAGE.deb...

Needs root (CI runs as root) and a machine where no Vendlink package is installed yet: it
installs the packages into the system with dpkg, and purges them again at the end, whatever
happened in between.

- dpkg installs them (their declared dependencies present);
- every file they list is there, the manual pages are found by man, the desktop entry and the
  metainfo pass their validators where the desktop looks for them;
- the installed program starts in a real X server (Xvfb) in a temporary home, with the window
  class the desktop entry names and the program's icon on its window, and ends on SIGTERM;
- dpkg --purge removes every file and folder they brought, and dpkg knows them no more.
"""
import configparser
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

LIMIT_S = 60
APP_ID = "org.vendlink.Vendlink"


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


def check_installed(names, problems):
    for name in names:
        for path in listed_files(name):
            if not os.path.lexists(path):
                problems.append(f"{name} lists {path}, which is not there")
    for page in ("vendlink", "vlpkg"):
        where = run("man", "-w", page, check=False).stdout.strip()
        if where != f"/usr/share/man/man1/{page}.1.gz":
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
    finally:
        purge = run("dpkg", "--purge", *names, check=False)
    if purge.returncode != 0:
        problems.append(f"dpkg --purge failed: {purge.stdout}{purge.stderr}")
    for name in names:
        if run("dpkg-query", "-W", name, check=False).returncode == 0:
            problems.append(f"dpkg still knows {name}")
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
