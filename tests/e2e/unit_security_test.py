#!/usr/bin/env python3
"""The shipped systemd unit is sound and tight: systemd-analyze verifies it and rates its exposure
below 3.0 (of 10), with the LAN spool's drop-in (SupplementaryGroups=, ReadWritePaths=) too, and
with the README's drop-in for HTTPS on port 443 (the one capability to bind it).

    unit_security_test.py UNIT.in BINDIR

Exits 77 (skipped) where systemd-analyze is missing or cannot rate a unit file offline.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HIGHEST = 2.9  # "below 3.0"
SPOOL_DROP_IN = """
[Service]
SupplementaryGroups=vendlink-spool
ReadWritePaths=/srv/vendlink
ExecStart=
ExecStart={bindir}/vendlink-service serve --tcp ${{VENDLINK_TCP}} --lan /srv/vendlink/send /srv/vendlink/reply
"""

HTTPS_DROP_IN = """
[Service]
AmbientCapabilities=CAP_NET_BIND_SERVICE
CapabilityBoundingSet=CAP_NET_BIND_SERVICE
ExecStart=
ExecStart={bindir}/vendlink-service serve --tcp ${{VENDLINK_TCP}} --https 0.0.0.0:443 --tls-cert /etc/vendlink-service/tls/fullchain.pem --tls-key /etc/vendlink-service/tls/privkey.pem
"""


def rate(unit):
    r = subprocess.run(["systemd-analyze", "security", "--offline=yes", unit],
                       capture_output=True, text=True, timeout=120)
    found = re.search(r"Overall exposure level for \S+: (\d+\.\d)", r.stdout)
    return (float(found.group(1)) if found else None), r.stdout + r.stderr


def with_drop_in(unit_text, drop_in):
    """The unit as systemd reads it with the drop-in: its [Service] lines last, an empty
    ExecStart= clearing the one before."""
    lines = unit_text.splitlines()
    extra = [l for l in drop_in.strip().splitlines() if l and not l.startswith("[")]
    if "ExecStart=" in extra:
        lines = [l for l in lines if not l.startswith("ExecStart=")]
        extra = [l for l in extra if l != "ExecStart="]
    # A setting the drop-in gives again replaces the unit's (these take one value each here).
    for key in ("AmbientCapabilities=", "CapabilityBoundingSet="):
        if any(l.startswith(key) for l in extra):
            lines = [l for l in lines if not l.startswith(key)]
    at = next(i for i, l in enumerate(lines) if l.strip() == "[Install]")
    return "\n".join(lines[:at] + extra + [""] + lines[at:]) + "\n"


def main():
    source, bindir = sys.argv[1], os.path.abspath(sys.argv[2])
    if not shutil.which("systemd-analyze"):
        print("skipped: no systemd-analyze")
        return 77
    help_text = subprocess.run(["systemd-analyze", "security", "--help"], capture_output=True,
                               text=True).stdout
    if "--offline" not in help_text:
        print("skipped: this systemd-analyze cannot rate a unit file offline")
        return 77
    text = open(source, encoding="utf-8").read().replace("@CMAKE_INSTALL_FULL_BINDIR@", bindir)
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, body in (("as shipped", text),
                           ("with the LAN spool's drop-in",
                            with_drop_in(text, SPOOL_DROP_IN.format(bindir=bindir))),
                           ("with the drop-in for HTTPS",
                            with_drop_in(text, HTTPS_DROP_IN.format(bindir=bindir)))):
            unit = os.path.join(tmp, "vendlink-service.service")
            with open(unit, "w", encoding="utf-8") as f:
                f.write(body)
            verify = subprocess.run(["systemd-analyze", "verify", unit], capture_output=True,
                                    text=True, timeout=120)
            if verify.returncode != 0:
                problems.append(f"{name}: systemd-analyze verify: {verify.stdout}{verify.stderr}")
            score, said = rate(unit)
            if score is None:
                problems.append(f"{name}: no rating: {said}")
            elif score > HIGHEST:
                problems.append(f"{name}: exposure {score}, above {HIGHEST}:\n{said}")
            else:
                print(f"{name}: exposure {score}")
    if problems:
        raise SystemExit("\n".join(problems))
    return 0


if __name__ == "__main__":
    sys.exit(main())
