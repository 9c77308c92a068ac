#!/usr/bin/env python3
"""An installation into a prefix of the user's own, started from there.

Installs the build into a temporary prefix (not the one it was configured with) and checks what
it holds: every file in one of the usual GNU folders, nothing writable by others, every folder and
file readable by all (files 0644, programs 0755, whatever the umask; the build tree's share/ with
its folders 0755 too), the programs,
their manual pages, the desktop entry and AppStream metainfo (checked by desktop-file-validate and
appstreamcli), the icon at every size of the hicolor theme. Then it starts the installed program
offscreen with --verbose in a temporary home, from a directory of its own and with relative
directory variables, and checks that it found its shipped files beside itself: the program
information files linked into PIF Files from <prefix>/share/vendlink, the sample vendor data in
the database, no message about missing files; that every line it wrote on standard error is one
of its own and none carries a field of the personal record. SIGTERM then ends it as a Quit would.

    install_prefix_test.py CMAKE BUILD_DIR
"""
import gzip
import os
import signal
import sqlite3
import stat
import struct
import subprocess
import sys
import tempfile
import time

LIMIT_S = 60
APP_ID = "example.vendlink.Vendlink"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# Every program with its manual page's section; those that tell their version.
PROGRAMS = {"vendlink": 1, "vlpkg": 1, "vltransfer": 1, "vendlink-service": 8, "modemsim": 1}
VERSIONED = ("vendlink", "vlpkg", "vltransfer", "vendlink-service", "modemsim")
# Where an installation may put files, below the prefix.
FOLDERS = ("bin/", "lib/vendlink/", "lib64/vendlink/", "share/vendlink/", "share/man/man1/",
           "share/man/man8/", "share/applications/", "share/metainfo/", "share/icons/hicolor/",
           "share/doc/vendlink", "share/lintian/", "lib/systemd/system/", "lib/sysusers.d/")
# A personal record whose fields must never reach the log.
PERSON = {"FirstName": "Zebulon", "LastName": "Quackenbush", "Email": "zq@mail.invalid",
          "Phone": "555-0199", "Address_1": "7 Hidden Lane"}


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def check_modes(tree, label, problems, folders=True):
    """What is shipped is every user's to read: folders 0755, files 0644, programs 0755."""
    for dirpath, dirs, files in os.walk(tree):
        for name in (dirs if folders else []) + files:
            path = os.path.join(dirpath, name)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                continue
            mode = stat.S_IMODE(st.st_mode)
            if mode not in ((0o755,) if stat.S_ISDIR(st.st_mode) else (0o644, 0o755)):
                problems.append(f"{label}/{os.path.relpath(path, tree)} has mode {mode:o}")


def check_tree(prefix, source, problems):
    """The installed files, their places and modes, and the desktop files with their validators."""
    for dirpath, _, files in os.walk(prefix):
        for name in files:
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, prefix)
            if not rel.startswith(FOLDERS):
                problems.append(f"{rel} is outside the usual folders")
            mode = os.lstat(path).st_mode
            if not stat.S_ISLNK(mode) and mode & stat.S_IWOTH:
                problems.append(f"{rel} is writable by others")
    for program, section in PROGRAMS.items():
        exe = os.path.join(prefix, "bin", program)
        if not os.access(exe, os.X_OK):
            problems.append(f"bin/{program} is not installed")
            continue
        page = os.path.join(prefix, "share", "man", f"man{section}", f"{program}.{section}.gz")
        try:
            roff = gzip.open(page).read().decode("utf-8")
            if f'.TH "{program.upper()}" "{section}"' not in roff:
                problems.append(f"{program}.{section}.gz is not its manual page")
        except OSError as e:
            problems.append(f"{program}.{section}.gz: {e}")
        if program not in VERSIONED:
            continue
        version = subprocess.run([exe, "--version"], capture_output=True, text=True,
                                 timeout=LIMIT_S)
        if version.returncode != 0 or not version.stdout.startswith(program + " "):
            problems.append(f"{program} --version: {version.stdout!r} {version.stderr!r}")

    share = os.path.join(prefix, "share")
    entry = os.path.join(share, "applications", APP_ID + ".desktop")
    metainfo = os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")
    for command in (["desktop-file-validate", entry],
                    ["appstreamcli", "validate", "--no-net", metainfo]):
        result = subprocess.run(command, capture_output=True, text=True, timeout=LIMIT_S)
        if result.returncode != 0 or "warning" in result.stdout.lower():
            problems.append(f"{command[0]}: {result.stdout}{result.stderr}")
    icons = os.path.join(share, "icons", "hicolor")
    for size in ICON_SIZES:
        png = os.path.join(icons, f"{size}x{size}", "apps", APP_ID + ".png")
        if not os.path.exists(png) or png_size(png) != (size, size):
            problems.append(f"no {size}x{size} icon")
    for name in ("WQXDATA.EXE", "QXDATA.EXE"):
        shipped = os.path.join(share, "vendlink", "main", name)
        if os.path.lexists(shipped) and not os.access(os.path.realpath(shipped), os.X_OK):
            problems.append(f"share/vendlink/main/{name} does not lead to a program")
    unit = os.path.join(prefix, "lib", "systemd", "system", "vendlink-service.service")
    if os.path.exists(os.path.join(prefix, "bin", "vendlink-service")):
        if f"ExecStart={prefix}/bin/vendlink-service serve" not in open(unit).read():
            problems.append("the service's unit does not start the program of this installation")
    svg = os.path.join(icons, "scalable", "apps", APP_ID + ".svg")
    window_icon = os.path.join(source, "data", "images", "vendlink.svg")
    if not os.path.exists(svg) or open(svg, "rb").read() != open(window_icon, "rb").read():
        problems.append("the scalable icon is not the picture the windows show")


def wait_for(condition, what):
    deadline = time.monotonic() + LIMIT_S
    while not condition():
        if time.monotonic() > deadline:
            raise SystemExit(f"timed out waiting for {what}")
        time.sleep(0.05)


def main():
    cmake, build = sys.argv[1], sys.argv[2]
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with tempfile.TemporaryDirectory(prefix="vendlink-install-") as root:
        prefix = os.path.join(root, "opt", "vendlink")
        # Installed with a umask that leaves others nothing: the rules, not the umask, give the
        # files their modes. (Folders CMake makes on the way follow the umask; scripts/package
        # builds the packages with 022.)
        subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, preexec_fn=lambda: os.umask(0o077))
        exe = os.path.join(prefix, "bin", "vendlink")
        share = os.path.join(prefix, "share", "vendlink")
        if not os.access(exe, os.X_OK):
            raise SystemExit(f"not installed: {exe}")
        problems = []
        check_tree(prefix, source, problems)
        check_modes(prefix, "<prefix>", problems, folders=False)
        check_modes(os.path.join(build, "share"), "<build>/share", problems)

        user = os.path.join(root, "user")
        os.makedirs(os.path.join(user, "run"), 0o700)
        os.makedirs(os.path.join(user, "windir"), 0o700)
        with open(os.path.join(user, "windir", "VENDLINK.INI"), "w") as ini:
            ini.write("[UserInfo]\n" + "".join(f"{k}={v}\n" for k, v in PERSON.items()))
        env = dict(os.environ)
        for name in ("VENDLINK_SHARE_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QT_LOGGING_RULES",
                     "QT_MESSAGE_PATTERN"):
            env.pop(name, None)
        env.update({
            "VENDLINK_WINDIR": "windir",
            "VENDLINK_HOME": "home",
            "XDG_RUNTIME_DIR": os.path.join(user, "run"),
            "QT_QPA_PLATFORM": "offscreen",
        })
        log = open(os.path.join(root, "stderr.txt"), "w+")
        process = subprocess.Popen([exe, "--verbose", "dqr"], cwd=user, env=env,
                                   stdout=subprocess.DEVNULL, stderr=log)
        settings = os.path.join(user, "windir", "VENDLINK.INI")
        pif = os.path.join(user, "home", "PIF", "QXDATA.PIF")
        try:
            wait_for(lambda: os.path.exists(settings) and os.path.lexists(pif),
                     "the start-up to write its settings and place its files")
            wait_for(lambda: "first screen" in open(log.name).read(), "the first screen")
            process.send_signal(signal.SIGTERM)
            code = process.wait(timeout=LIMIT_S)
        finally:
            if process.poll() is None:
                process.kill()
        errors = open(log.name).read()
        if code != 0:
            problems.append(f"exit code {code}")
        if "cannot find the files it ships" in errors or "no sample vendor data" in errors:
            problems.append("it said shipped files are missing")
        target = os.path.realpath(pif)
        if target != os.path.realpath(os.path.join(share, "pif", "QXDATA.PIF")):
            problems.append(f"PIF Files holds {target}, not the installed file")
        if os.path.isdir(os.path.join(share, "vendordb")):
            db = sqlite3.connect(os.path.join(user, "home", "VENDORS.DB"))
            vendors = db.execute("SELECT count(*) FROM vendors").fetchone()[0]
            if vendors == 0:
                problems.append("the sample vendor data was not applied")
        if "UserInfo" not in open(settings).read():
            problems.append("the end of the run did not save the settings")
        for line in errors.splitlines():
            if not line.startswith("vendlink: "):
                problems.append(f"a line on standard error that is not the program's: {line!r}")
        for event in ("starting", "vendor database open:", "first screen", "run ended"):
            if event not in errors:
                problems.append(f"the log does not tell {event!r}")
        for field, value in PERSON.items():
            if value.lower() in errors.lower():
                problems.append(f"the log shows the personal field {field}")
        if problems:
            print(errors)
            raise SystemExit("; ".join(problems))
        print(f"installed into {prefix} and started from {user}: ok")


if __name__ == "__main__":
    main()
