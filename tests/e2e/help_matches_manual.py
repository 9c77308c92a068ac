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

For each command, "PROGRAM COMMAND --help" must end with status 0, and the options it lists
beyond the program's own are those of the command's entry in the page (its first line), which
names no option the command does not take. Where --help ends with an "Exit status:" line, the
page's EXIT STATUS section gives the same statuses.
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


def listed_options(help_text):
    """The options of the "options:" section of a --help."""
    found, inside = set(), False
    for line in help_text.splitlines():
        if line.strip() == "options:":
            inside = True
        elif inside and not line.strip():
            break
        elif inside:
            found |= options_in(line[:38])
    return found


def entry_headings(commands_section, name):
    """The first line of each entry of the page's COMMANDS section, by command."""
    headings = {}
    for line in plain(commands_section).splitlines():
        m = re.match(r"^" + re.escape(name) + r" ([a-z][a-z-]*)(.*)$", line)
        if m:
            headings.setdefault(m.group(1), "")
            headings[m.group(1)] += m.group(2) + "\n"
    return headings


def statuses(text):
    """The exit statuses a text names: "0 success, 1 failure" gives {0, 1}."""
    return set(re.findall(r"(?<![\w.])(\d+) [a-z(]", text))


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

    if help_commands:
        program_options = listed_options(help_text)
        headings = entry_headings(parts.get("COMMANDS", ""), name)
        for command in sorted(help_commands & page_commands):
            sub = subprocess.run([program, command, "--help"], capture_output=True, text=True,
                                 timeout=60)
            if sub.returncode != 0:
                problems.append(f"{name} {command} --help ended with {sub.returncode}")
                continue
            own = listed_options(sub.stdout) - program_options
            heading = options_in(headings.get(command, ""))
            for option in sorted(own - heading):
                problems.append(f"{command} --help names {option}, the page's entry does not")
            for option in sorted(heading - own - program_options):
                problems.append(f"the page's {command} entry names {option}, which "
                                f"{command} --help does not list")

    said = re.search(r"^Exit status: (.*)$", help_text, re.M)
    if said:
        if "EXIT STATUS" not in parts:
            problems.append("--help gives the exit statuses, the page has no EXIT STATUS section")
        elif statuses(said.group(1)) != statuses(plain(parts["EXIT STATUS"])):
            problems.append(f"--help gives the exit statuses {sorted(statuses(said.group(1)))}, "
                            f"the page {sorted(statuses(plain(parts['EXIT STATUS'])))}")

    if not in_help:
        problems.append("--help names no option at all")
    if problems:
        raise SystemExit("\n".join(problems))
    print(f"{name}: --help and the manual page agree on {len(in_help)} options and "
          f"{len(help_commands)} commands")


if __name__ == "__main__":
    main()
