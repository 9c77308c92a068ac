#!/usr/bin/env python3
"""A program's --help and its manual page name the same options and commands.

    help_matches_manual.py PROGRAM PAGE.N.md [--may-lack COMMAND]...

Options are the words that begin with "-" or "--" ("--force", "-platform") and the switches that
begin with "/" ("/nc", "/s:"), wherever they stand in --help and in the page's SYNOPSIS, OPTIONS
and COMMANDS sections. For a page with a COMMANDS section, commands are the first words of the
indented lines of --help, after the program's name where it stands there ("  vlpkg info FILE",
"  serve [--tcp HOST:PORT]"), and the words after the program's name that begin the entries of
the page's COMMANDS section. Each set must
be the same in both, so that a new option or command is documented where it is added. A build
may leave out a command the page describes (--may-lack), such as one that needs the windows.
"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w/~.\-*])(--?[a-zA-Z][\w-]*|/[a-z]+:?)")
CHECKED_SECTIONS = ("SYNOPSIS", "OPTIONS", "COMMANDS")


def sections(markdown):
    found, name = {}, None
    for line in markdown.splitlines():
        heading = re.match(r"#\s+(\S.*)$", line)
        if heading:
            name = heading.group(1).strip().upper()
            found[name] = []
        elif name:
            found[name].append(line)
    return {k: "\n".join(v) for k, v in found.items()}


def plain(markdown):
    """The page's words without Markdown's emphasis and code marks."""
    return re.sub(r"[*`\\]", "", markdown)


def options_in(text):
    return set(OPTION.findall(text))


def main():
    program, page = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    may_lack = {rest[i + 1] for i in range(0, len(rest) - 1, 2) if rest[i] == "--may-lack"}
    name = os.path.basename(program)
    result = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise SystemExit(f"{name} --help ended with {result.returncode}: {result.stderr}")
    help_text = result.stdout
    parts = sections(open(page, encoding="utf-8").read())
    checked = plain("\n".join(parts.get(s, "") for s in CHECKED_SECTIONS))

    problems = []
    in_help, in_page = options_in(help_text), options_in(checked)
    for option in sorted(in_help - in_page):
        problems.append(f"{option} is in --help but not in {os.path.basename(page)}")
    for option in sorted(in_page - in_help):
        problems.append(f"{option} is in {os.path.basename(page)} but not in --help")

    # A page with a COMMANDS section names them "NAME command ..."; --help lists them indented,
    # with or without the program's name in front ("  vlpkg info FILE", "  serve [...]").
    # (A line indented further goes on with the text of the one before.)
    command_line = re.compile(
        r"^ {1,4}(?:" + re.escape(name) + r" ([a-z][a-z-]*)|(?!" + re.escape(name) +
        r"\b)([a-z][a-z-]*))\b", re.M)
    help_commands = ({a or b for a, b in command_line.findall(help_text)}
                     if "COMMANDS" in parts else set())
    page_commands = set(
        re.findall(r"^" + re.escape(name) + r" ([a-z][a-z-]*)",
                   plain(parts.get("COMMANDS", "")), re.M))
    for command in sorted(help_commands - page_commands):
        problems.append(f"command {command} is in --help but not in the page's COMMANDS")
    for command in sorted(page_commands - help_commands - may_lack):
        problems.append(f"command {command} is in the page's COMMANDS but not in --help")

    if not in_help:
        problems.append("--help names no option at all")
    if problems:
        raise SystemExit("\n".join(problems))
    print(f"{name}: --help and the manual page agree on {len(in_help)} options and "
          f"{len(help_commands)} commands")


if __name__ == "__main__":
    main()
