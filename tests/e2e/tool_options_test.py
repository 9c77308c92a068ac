#!/usr/bin/env python3
"""Every command-line tool reads its words alike: --help and --version, a wrong use told in one
line on standard error with status 2, a tool with commands started without one shows its help.

    tool_options_test.py NAME=PROGRAM...
"""
import re
import subprocess
import sys

# Each tool's name in its messages, and a command it has (None: it has none).
TOOLS = {
    "vendlink-service": ("vendlink-service", "inbox"),
    "vltransfer": ("vltransfer", "login"),
    "vlpkg": ("vlpkg", "info"),
    "modemsim": ("modemsim", None),
    "WQXDATA.EXE": ("WQXDATA", None),
}


def run(*args):
    r = subprocess.run(list(args), capture_output=True, text=True, timeout=60)
    return r.returncode, r.stdout, r.stderr


def main():
    failures = []
    for argument in sys.argv[1:]:
        tool, program = argument.split("=", 1)
        says, command = TOOLS[tool]

        def expect(what, args, status, out=None, err=None):
            got, stdout, stderr = run(program, *args)
            problems = []
            if got != status:
                problems.append(f"exit {got}, wanted {status}")
            if out is not None and not re.fullmatch(out, stdout, re.S):
                problems.append(f"printed {stdout[:300]!r}")
            if err is not None and not re.fullmatch(err, stderr, re.S):
                problems.append(f"said {stderr[:300]!r}")
            if problems:
                failures.append(f"{tool} {' '.join(args)} ({what}): " + "; ".join(problems))

        usage = re.escape(f"usage: {tool} ")
        expect("help", ["--help"], 0, out=usage + r".*\nExit status: [^\n]*\n", err="")
        expect("short help", ["-h"], 0, out=usage + r".*", err="")
        expect("version", ["--version"], 0, out=re.escape(tool) + r" \d+\.\d+\.\d+\n", err="")
        expect("unknown option", ["--no-such-option"], 2, out="",
               err=re.escape(f"{says}: unknown option --no-such-option (") + r"[^\n]*\)\n")
        if command:
            expect("no command", [], 2, out="", err=usage + r".*\nExit status: [^\n]*\n")
            expect("unknown command", ["no-such-command"], 2, out="",
                   err=re.escape(f'{says}: unknown command "no-such-command" ({tool} --help '
                                 "lists them)\n"))
            expect("a command's help", [command, "--help"], 0,
                   out=re.escape(f"usage: {tool} {command}") + r".*\noptions:\n.*", err="")
            expect("a command's unknown option", [command, "--no-such-option"], 2, out="",
                   err=re.escape(f"{says}: unknown option --no-such-option (usage: {tool} "
                                 f"{command}") + r"[^\n]*\)\n")
            expect("a word too many", [command, "a", "b", "c", "d", "e"], 2, out="",
                   err=re.escape(f"{says}: too many arguments (usage: {tool} {command}") +
                   r"[^\n]*\)\n")
    if failures:
        raise SystemExit("\n".join(failures))
    print(f"{len(sys.argv) - 1} tools read their words alike")


if __name__ == "__main__":
    main()
