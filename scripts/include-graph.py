#!/usr/bin/env python3
"""What a source file includes, transitively: the project's own headers (the
compiler's -MM over the file's entry in the Linux build's
compile_commands.json; system and -isystem headers left out).

    scripts/include-graph.py teamspeak/poll.cpp
"""
import json
import os
import shlex
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if len(sys.argv) != 2:
    sys.exit(__doc__)
target = os.path.normpath(os.path.join(root, sys.argv[1]))
database = os.path.join(root, "build/linux/compile_commands.json")
if not os.path.exists(database):
    sys.exit("no " + database + ": configure with cmake --preset linux first")
entries = [e for e in json.load(open(database)) if os.path.normpath(e["file"]) == target]
if not entries:
    sys.exit(sys.argv[1] + " is not compiled in the Linux build")
entry = entries[0]
args = entry.get("arguments") or shlex.split(entry["command"])
command, skip = [], False
for arg in args:
    if skip:
        skip = False
    elif arg == "-o":
        skip = True
    elif arg != "-c" and not arg.endswith("ccache"):
        command.append(arg)
run = subprocess.run(command + ["-MM", "-MT", "x"], cwd=entry["directory"],
                     capture_output=True, text=True)
if run.returncode != 0:
    sys.exit(run.stderr)
paths = run.stdout.replace("\\\n", " ").split()[1:]
for path in sorted({os.path.relpath(os.path.realpath(os.path.join(entry["directory"], p)), root)
                    for p in paths}):
    print(path)
