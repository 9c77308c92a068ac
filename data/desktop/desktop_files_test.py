#!/usr/bin/env python3
"""The desktop entry and the AppStream metainfo agree with the program they describe.

    desktop_files_test.py DESKTOP_ENTRY METAINFO SCREENSHOT_DIR PROGRAM

- every screenshot the metainfo names is a picture the screenshot target made (SCREENSHOT_DIR);
- the entry's icon and the metainfo's id are the entry's own name, and the metainfo launches it;
- the entry starts the program by its installed name, and its window class is the one the
  program's windows carry (Qt takes it from the application's name, "Vendlink").
"""
import configparser
import os
import sys
import xml.etree.ElementTree as ET

WINDOW_CLASS = "Vendlink"


def main():
    entry_path, metainfo_path, shots, program = sys.argv[1:5]
    problems = []
    app_id = os.path.basename(entry_path)[: -len(".desktop")]

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(entry_path, encoding="utf-8")
    desktop = entry["Desktop Entry"]
    if desktop.get("Icon") != app_id:
        problems.append(f"Icon={desktop.get('Icon')}, not {app_id}")
    if desktop.get("Exec", "").split()[0] != os.path.basename(program):
        problems.append(f"Exec={desktop.get('Exec')} does not start {os.path.basename(program)}")
    if desktop.get("StartupWMClass") != WINDOW_CLASS:
        problems.append(f"StartupWMClass={desktop.get('StartupWMClass')}, not {WINDOW_CLASS}")

    root = ET.parse(metainfo_path).getroot()
    if root.findtext("id") != app_id:
        problems.append(f"metainfo id {root.findtext('id')}, not {app_id}")
    if root.findtext("launchable") != app_id + ".desktop":
        problems.append(f"metainfo launches {root.findtext('launchable')}")
    images = [i.text.strip() for i in root.iter("image")]
    if not images:
        problems.append("the metainfo shows no screenshot")
    for url in images:
        name = url.rsplit("/", 1)[-1]
        if not os.path.isfile(os.path.join(shots, name)):
            problems.append(f"screenshot {name} is not one the screenshot target makes")

    if problems:
        raise SystemExit("; ".join(problems))
    print(f"{app_id}: entry, metainfo and {len(images)} screenshots agree")


if __name__ == "__main__":
    main()
