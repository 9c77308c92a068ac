#!/usr/bin/env python3
"""vlpkg over damaged and unsuitable inputs: what it refuses, the words it says, its exit status.

Every refusal leaves the files it was given as they were. Runs that would wait for ever (a FIFO
opened for reading) are cut off after a few seconds and count as failures.
Usage: vlpkg_refusals.py PATH_TO_VLPKG
"""
import os
import random
import re
import subprocess
import sys
import tempfile

TIMEOUT = 10


def run(tool, *args):
    r = subprocess.run([tool, *args], capture_output=True, timeout=TIMEOUT)
    return r.returncode, r.stdout, r.stderr.decode("utf-8", "replace")


def read(path):
    if os.path.isdir(path):
        return "<directory>"
    if not os.path.exists(path):
        return None
    if not os.path.isfile(path):
        return "<special>"
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class Table:
    def __init__(self, tool):
        self.tool = tool
        self.failures = []
        self.count = 0

    def check(self, what, args, status, stderr=None, keep=(), absent=(), stdout=None):
        """Runs vlpkg ARGS; `stderr` is the exact message (without "vlpkg: ") or a compiled
        pattern; `keep` files must be unchanged, `absent` ones must not exist afterwards."""
        self.count += 1
        before = {p: read(p) for p in keep}
        try:
            got, out, err = run(self.tool, *args)
        except subprocess.TimeoutExpired:
            self.failures.append(f"{what}: vlpkg {' '.join(args)} did not end within {TIMEOUT} s")
            return None
        problems = []
        if got != status:
            problems.append(f"exit {got}, wanted {status}")
        lines = err.splitlines()
        if isinstance(stderr, str):
            if lines != ["vlpkg: " + stderr]:
                problems.append(f"said {lines!r}, wanted {['vlpkg: ' + stderr]!r}")
        elif stderr is not None:
            if len(lines) != 1 or not stderr.fullmatch(lines[0]):
                problems.append(f"said {lines!r}, wanted {stderr.pattern!r}")
        if stdout is not None and out != stdout:
            problems.append(f"printed {out[:200]!r}, wanted {stdout[:200]!r}")
        for p, b in before.items():
            if read(p) != b:
                problems.append(f"{p} changed")
        for p in absent:
            if os.path.lexists(p):
                problems.append(f"{p} was made")
        if problems:
            self.failures.append(f"{what}: vlpkg {' '.join(args)}: " + "; ".join(problems))
        return out


def make_good(table, tmp):
    """A package with a description, a request file, an attached file and a letter."""
    tool = table.tool
    good = os.path.join(tmp, "good.qx_")
    request = os.path.join(tmp, "request.ini")
    write(request, b"[UserInfo]\r\nFirstName=Ann\r\nRequestType=1\r\n[How To Request]\r\n"
          b"Comment=\"Print labels\"\r\n")
    attached = os.path.join(tmp, "attached.bin")
    write(attached, bytes(random.Random(3).randrange(256) for _ in range(3000)))
    letter = os.path.join(tmp, "LETTERVW.RP_")
    write(letter, b"Dear vendor,\r\n")
    for args in (["create", good], ["store", good, "1", "--description", "Disk noises"],
                 ["store", good, "80", request], ["store", good, "87", attached],
                 ["append-part", good, letter]):
        code, _, err = run(tool, *args)
        assert code == 0, f"vlpkg {args}: {err}"
    return good, read(attached)


def main():
    tool = os.path.abspath(sys.argv[1])
    table = Table(tool)
    with tempfile.TemporaryDirectory() as tmp:
        j = lambda *names: os.path.join(tmp, *names)
        good, attached = make_good(table, tmp)
        whole = read(good)

        # ---- Inputs that are no diagnostic file, for every command that takes a package.
        write(j("truncated"), whole[:2000])
        write(j("garbage"), bytes(random.Random(7).randrange(256) for _ in range(5000)))
        os.mkfifo(j("fifo"))
        os.mkdir(j("dir"))
        bad_method = bytearray(whole)
        bad_method[86 + 2] = 0x41  # entry 0's method
        write(j("bad_method"), bytes(bad_method))
        refused = {
            "truncated": "not a diagnostic file: {p} (2000 bytes, shorter than the 2754-byte head)",
            "garbage": "not a diagnostic file: {p} (it does not begin with the preamble "
                       "\"Scrutex PRO Data File\")",
            "bad_method": "not a diagnostic file: {p} (its section directory is damaged: entry 0 "
                          "has method 65, not 49)",
            "fifo": "{p}: is not a regular file",
            "dir": "{p}: is a directory",
            "missing": "{p}: no such file",
        }
        for name, message in refused.items():
            p = j(name)
            out = j(name + ".out")
            for args in (["info", p], ["info", p, "--json"], ["request", p],
                         ["extract", p, "87", out], ["store", p, "88", j("request.ini")],
                         ["store", p, "1", "--description", "x"],
                         ["append-part", p, j("LETTERVW.RP_")], ["cut-part", p]):
                table.check(f"{name} refused", args, 1, message.format(p=p), keep=[p],
                            absent=[out])

        # ---- A package cut inside its sections: recognised, and its damage said.
        cut = j("cut.qx_")
        write(cut, whole[:2754 + 40])
        out = table.check("info of a cut package", ["info", cut], 1,
                          f"{cut}: damaged (2 places, marked above)", keep=[cut])
        if out is not None and b"(damaged: it reaches past the end of the file)" not in out:
            table.failures.append("info of a cut package does not mark the damaged sections")
        table.check("extract of a section past the end", ["extract", cut, "87", j("cut87")], 1,
                    f"{cut}: section 87 is damaged (it reaches past the end of the file); nothing "
                    "was written", keep=[cut], absent=[j("cut87")])
        table.check("request of a package whose request lies past the end", ["request", cut], 1,
                    f"{cut}: its request file (section 80) is damaged and cannot be read whole",
                    keep=[cut])
        table.check("the sections before the cut still come out", ["extract", cut, "1", "-"], 0,
                    stdout=b"Disk noises".ljust(84, b"\0"))
        # The start field of the trailer pointing into the head: the cut is refused.
        bad_start = bytearray(whole)
        bad_start[-8:-4] = (100).to_bytes(4, "little")
        write(j("bad_start"), bytes(bad_start))
        table.check("cut-part with a trailer that starts in the head", ["cut-part", j("bad_start")],
                    1, f"{j('bad_start')}: the part trailer is damaged: its start 100 does not lie "
                       f"between the end of the head (2754) and the trailer "
                       f"({len(whole) - 463}); the file is unchanged", keep=[j("bad_start")])
        table.check("info of a trailer that starts in the head", ["info", j("bad_start")], 1,
                    f"{j('bad_start')}: damaged (1 place, marked above)")

        # ---- Outputs: never replaced unasked, never the input, "-" is standard output.
        write(j("existing"), b"keep me")
        for args in (["extract", good, "87", j("existing")], ["create", j("existing")],
                     ["compress", j("request.ini"), j("existing")],
                     ["decompress", j("garbage"), j("existing")]):
            table.check(f"{args[0]} onto an existing file", args, 1,
                        f"{j('existing')}: exists; use --force to replace it", keep=[j("existing")])
        table.check("extract onto the input, even with --force",
                    ["extract", good, "87", good, "--force"], 1,
                    f"{good}: is the input {good}; it is never replaced", keep=[good])
        os.symlink(good, j("link_to_good"))
        table.check("extract onto a link to the input",
                    ["extract", good, "87", j("link_to_good"), "--force"], 1,
                    f"{j('link_to_good')}: is the input {good}; it is never replaced", keep=[good])
        table.check("extract onto a directory", ["extract", good, "87", j("dir"), "--force"], 1,
                    f"{j('dir')}: is a directory")
        table.check("extract with --force replaces", ["extract", good, "87", j("existing"),
                                                      "--force"], 0)
        if read(j("existing")) != attached:
            table.failures.append("extract --force did not replace the file with the section")
        table.check("extract to standard output", ["extract", good, "87", "-"], 0, stdout=attached)
        table.check("create of a new file", ["create", j("new.qx_")], 0)
        if os.stat(j("new.qx_")).st_mode & 0o777 != 0o600:
            table.failures.append("a new package is not private (0600)")

        # ---- Raw streams.
        write(j("stream"), b"")
        code, stream, _ = run(tool, "compress", j("request.ini"), "-")
        write(j("stream"), stream)
        table.check("a whole stream", ["decompress", j("stream"), "-"], 0,
                    stdout=read(j("request.ini")))
        write(j("short_stream"), stream[:-3])
        table.check("a stream cut short", ["decompress", j("short_stream"), j("short.out")], 1,
                    f"{j('short_stream')}: the stream ends before its end token; nothing was "
                    "written", absent=[j("short.out")])
        write(j("long_stream"), stream + b"more")
        table.check("bytes after the end token", ["decompress", j("long_stream"), j("long.out")],
                    1, f"{j('long_stream')}: 4 bytes are left over after the stream's end token; "
                       "nothing was written", absent=[j("long.out")])
        table.check("decompress of a FIFO", ["decompress", j("fifo"), j("fifo.raw")], 1,
                    f"{j('fifo')}: is not a regular file", absent=[j("fifo.raw")])

        # ---- Section 1 keeps its layout.
        write(j("record83"), b"x" * 83)
        table.check("store of a section 1 of the wrong size", ["store", good, "1", j("record83")], 1,
                    f"{j('record83')}: is 83 bytes; a description record (section 1) is 84: a text "
                    "of at most 81 characters ended by a NUL within the first 82 bytes, then the "
                    "16-bit collection source; or give the text with --description TEXT",
                    keep=[good])
        write(j("record84"), b"y" * 84)
        table.check("store of a section 1 without an end to its text",
                    ["store", good, "1", j("record84")], 1,
                    f"{j('record84')}: has no NUL within its first 82 bytes, so its text has no "
                    "end; or give the text with --description TEXT", keep=[good])
        table.check("store of a part-carrying package", ["store", good, "88", j("request.ini")], 1,
                    f"{good}: has an appended part; remove it first (vlpkg cut-part), then append "
                    "it again", keep=[good])

        # ---- Usage errors: exit 2.
        usage = [
            (["name", tmp, "X", "1"],
             "TYPE must be a request type, 0 to 4 or one of P H I F R, not \"X\""),
            (["name", tmp, "P", "1x"],
             "VENDOR must be the vendor's number, a signed 32-bit number (-2147483648 to "
             "2147483647), not \"1x\""),
            (["name", tmp, "P", "2147483648"],
             "VENDOR must be the vendor's number, a signed 32-bit number (-2147483648 to "
             "2147483647), not \"2147483648\""),
            (["extract", good, "0", j("x")],
             "section type must be a number from -32768 to 32767 other than 0, not \"0\""),
            (["extract", good, "eighty", j("x")],
             "section type must be a number from -32768 to 32767 other than 0, not \"eighty\""),
            (["store", good, "1"], "missing the file to store (IN)"),
            (["store", good, "87", "--description", "x"], "--description is only for section 1"),
            (["store", good, "1", j("record84"), "--description", "x"],
             "give either IN or --description, not both"),
            (["append-part", good, j("LETTERVW.RP_"), "--confirmation", "1234567890123"],
             "a confirmation number has at most 12 characters"),
            (["append-part", good, j("LETTERVW.RP_"), "--confirmation", "6AVP-001.02S"],
             "\"6AVP-001.02S\" is not a confirmation number: an 8.3 name of letters, digits, - "
             "and _ with the request type's letter fourth and no - fifth"),
            (["info", good, "--loud"],
             "unknown option --loud (usage: vlpkg info FILE [--json])"),
            (["info"], "missing arguments (usage: vlpkg info FILE [--json])"),
            (["cut-part", good, good], "too many arguments (usage: vlpkg cut-part FILE)"),
            (["frobnicate"], "unknown command \"frobnicate\" (vlpkg --help lists them)"),
        ]
        for args, message in usage:
            table.check("usage", args, 2, message, keep=[good], absent=[j("x")])
        table.check("no command", [], 2)
        # --verbose, before or after the command, names the file read and nothing it carries.
        for args in (["--verbose", "info", good], ["info", good, "--verbose"]):
            code, out, err = run(tool, *args)
            said = err.splitlines()
            if code != 0 or not said or not re.fullmatch(
                    r"vlpkg: .*good\.qx_: diagnostic file of \d+ bytes, \d+ sections", said[0]):
                table.failures.append(f"{' '.join(args[:2])} --verbose said {err!r}")
        code, out, _ = run(tool, "--version")
        if code != 0 or not re.fullmatch(rb"vlpkg \d+\.\d+\.\d+\n", out):
            table.failures.append(f"--version printed {out!r}")

        # ---- name: never a name that exists, and on past 999.
        os.mkdir(j("data"))
        code, first, _ = run(tool, "name", j("data"), "P", "100")
        first = first.decode().strip()
        write(j("data", first), b"")
        code, second, _ = run(tool, "name", j("data"), "P", "100")
        second = second.decode().strip()
        if second == first or not second.endswith("-002.02S"):
            table.failures.append(f"name gave {second} after {first} existed")
        write(j("data", first[:5] + "999" + first[8:]), b"")
        code, thousandth, _ = run(tool, "name", j("data"), "P", "100")
        if thousandth.decode().strip() != first[:5] + "1000" + first[8:]:
            table.failures.append(f"name after 999 gave {thousandth!r}")
        table.check("name in a missing directory", ["name", j("nowhere"), "P", "1"], 1,
                    f"{j('nowhere')}: no such directory")
        table.check("name in a file", ["name", good, "P", "1"], 1, f"{good}: is not a directory")

        # ---- Text from a package is escaped on a terminal.
        evil = j("evil.qx_")
        run(tool, "create", evil)
        write(j("evil_record"), b"Hi \x1b[2J\x1b]0;owned\x07 there".ljust(82, b"\0") + b"\0\0")
        write(j("evil_request"), b"[UserInfo]\r\nFirstName=Ann\x1b[31m\x811m\r\nRequestType=2\r\n")
        for args in (["store", evil, "1", j("evil_record")], ["store", evil, "80", j("evil_request")]):
            code, _, err = run(tool, *args)
            assert code == 0, err
        code, info, _ = run(tool, "info", evil)
        if code != 0 or b"\x1b" in info or b"Hi \\x1B[2J\\x1B]0;owned\\x07 there" not in info:
            table.failures.append(f"info did not escape the description: {info!r}")
        code, shown, _ = run(tool, "request", evil)
        if code != 0 or b"\x1b" in shown or "Ann\\x1B[31m\\u00811m".encode() not in shown:
            table.failures.append(f"request did not escape the name: {shown!r}")

    if table.failures:
        print("\n".join(table.failures))
        print(f"vlpkg refusals: {len(table.failures)} of {table.count} runs failed")
        sys.exit(1)
    print(f"vlpkg refusals: {table.count} runs as expected")


if __name__ == "__main__":
    main()
