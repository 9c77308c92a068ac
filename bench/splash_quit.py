#!/usr/bin/env python3
"""How long the program takes to end after SIGTERM (or Ctrl+C) while its splash shows.

Each round starts the built program offscreen in a fresh temporary home, with the build's shipped
files (so the first start is putting the sample vendor data in), sends the signal a fixed time
after the start, and measures from the signal to the end of the process. Target: half a second.

    bench/splash_quit.py [build-dir] [--rounds N] [--at SECONDS] [--signal TERM|INT]
"""
import argparse
import os
import signal
import statistics
import subprocess
import tempfile
import time


def one_round(exe, at, signum):
    with tempfile.TemporaryDirectory(prefix="vendlink-bench-") as root:
        env = dict(os.environ)
        env.update({
            "VENDLINK_WINDIR": os.path.join(root, "windir"),
            "VENDLINK_HOME": os.path.join(root, "home"),
            "XDG_RUNTIME_DIR": os.path.join(root, "run"),
            "QT_QPA_PLATFORM": "offscreen",
        })
        env.pop("VENDLINK_SHARE_DIR", None)
        os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
        started = time.monotonic()
        process = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(max(0.0, at - (time.monotonic() - started)))
        sent = time.monotonic()
        process.send_signal(signum)
        code = process.wait(timeout=60)
        ended = time.monotonic()
        return ended - sent, ended - started, code


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--at", type=float, default=0.1, help="seconds after the start")
    parser.add_argument("--signal", choices=["TERM", "INT"], default="TERM")
    args = parser.parse_args()
    exe = os.path.join(args.build, "vendlink")
    signum = signal.SIGTERM if args.signal == "TERM" else signal.SIGINT
    after_signal, whole = [], []
    for _ in range(args.rounds):
        quit_time, run_time, code = one_round(exe, args.at, signum)
        if code != 0:
            raise SystemExit(f"the program ended with {code}")
        after_signal.append(quit_time * 1000)
        whole.append(run_time * 1000)
    print(f"SIG{args.signal} {args.at:.2f} s after the start, {args.rounds} rounds")
    print(f"  signal to end: median {statistics.median(after_signal):.0f} ms, "
          f"max {max(after_signal):.0f} ms (target 500 ms)")
    print(f"  whole run:     median {statistics.median(whole):.0f} ms")


if __name__ == "__main__":
    main()
