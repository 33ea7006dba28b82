#!/usr/bin/env python3
"""Prints the build targets whose code carries lock annotations, one a line: those with a
source that includes base/thread_annotations.h, or a header of Kelva's that does, directly
or through other headers (read from the build tree's compile_commands.json).

Usage: annotated_targets.py TOP BUILD_DIR"""
import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def main():
    top, build = sys.argv[1], sys.argv[2]
    src = os.path.join(top, "src")
    includes = {}  # every file under src/ -> the Kelva headers it includes
    for root, _, files in os.walk(src):
        for f in files:
            if f.endswith((".cpp", ".h")):
                path = os.path.join(root, f)
                with open(path, encoding="utf-8", errors="replace") as h:
                    includes[path] = set(INCLUDE.findall(h.read()))
    annotated = {"base/thread_annotations.h"}
    grown = True
    while grown:  # the headers that bring the annotations in, through any depth
        grown = False
        for path, names in includes.items():
            name = os.path.relpath(path, src)
            if path.endswith(".h") and name not in annotated and names & annotated:
                annotated.add(name)
                grown = True
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as h:
        commands = json.load(h)
    targets = set()
    for entry in commands:
        path = os.path.realpath(entry["file"])
        if not includes.get(path, set()) & annotated:
            continue
        output = entry.get("output") or entry.get("command", "")
        found = re.search(r"CMakeFiles/([^/ ]+)\.dir/", output)
        if found:
            targets.add(found.group(1))
    for target in sorted(targets):
        print(target)
    return 0 if targets else 1


if __name__ == "__main__":
    sys.exit(main())
