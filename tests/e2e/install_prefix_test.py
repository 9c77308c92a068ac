#!/usr/bin/env python3
"""An installation into a prefix of the user's own, started from there.

Installs the build into a temporary prefix (not the one it was configured with), starts the
installed program offscreen in a temporary home, from a directory of its own and with relative
directory variables, and checks that it found its shipped files beside itself: the program
information files linked into PIF Files from <prefix>/share/vendlink, the sample vendor data in
the database, no message about missing files. SIGTERM then ends it as a Quit would.

    install_prefix_test.py CMAKE BUILD_DIR
"""
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

LIMIT_S = 60


def wait_for(condition, what):
    deadline = time.monotonic() + LIMIT_S
    while not condition():
        if time.monotonic() > deadline:
            raise SystemExit(f"timed out waiting for {what}")
        time.sleep(0.05)


def main():
    cmake, build = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="vendlink-install-") as root:
        prefix = os.path.join(root, "opt", "vendlink")
        subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        exe = os.path.join(prefix, "bin", "vendlink")
        share = os.path.join(prefix, "share", "vendlink")
        if not os.access(exe, os.X_OK):
            raise SystemExit(f"not installed: {exe}")

        user = os.path.join(root, "user")
        os.makedirs(os.path.join(user, "run"), 0o700)
        env = dict(os.environ)
        for name in ("VENDLINK_SHARE_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            env.pop(name, None)
        env.update({
            "VENDLINK_WINDIR": "windir",
            "VENDLINK_HOME": "home",
            "XDG_RUNTIME_DIR": os.path.join(user, "run"),
            "QT_QPA_PLATFORM": "offscreen",
            "QT_LOGGING_RULES": "vendlink.startup.info=true",
        })
        log = open(os.path.join(root, "stderr.txt"), "w+")
        process = subprocess.Popen([exe, "dqr"], cwd=user, env=env, stdout=subprocess.DEVNULL,
                                   stderr=log)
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
        problems = []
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
        if problems:
            print(errors)
            raise SystemExit("; ".join(problems))
        print(f"installed into {prefix} and started from {user}: ok")


if __name__ == "__main__":
    main()
