#!/usr/bin/env python3
"""The docs hold: every command README.md and docs/*.md give (in a code
block, or inline in backticks) names a make target, a script, a preset, a
CTest label or test, or a program the build makes, that exists; every path
of the tree they name exists (a pattern such as tests/<area>/*_test.cpp
matches something); every relative link points at a file.

Usage: docs-check.py [ROOT]   (exit 1 with one line per fault)"""
import glob
import json
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
TOP = ("app", "assets", "bench", "cmake", "docs", "fuzz", "lcdclient", "lcdui", "mirror", "platform",
       "scripts", "settings", "sim", "teamspeak", "tests", "websocket")
# Commands of the system or of the program itself, which need no target.
TOOLS = {"cd", "python3", "git", "wine", "murmurel", "murmurel.exe", "sudo", "apt-get", "xvfb-run"}
# Fenced blocks with these info strings hold commands; others (text, log) do not.
COMMAND_FENCES = {"", "sh", "shell", "console", "bash"}


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def cmake_files():
    for folder, dirs, files in os.walk(ROOT):
        dirs[:] = [d for d in dirs if d not in ("build", ".git")]
        for name in files:
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                yield os.path.join(folder, name)


def build_facts():
    make_targets = set(re.findall(r"^([A-Za-z0-9_.-]+):", read("Makefile"), re.M))
    presets = json.loads(read("CMakePresets.json"))
    preset_names = {p["name"] for kind in ("configurePresets", "buildPresets", "testPresets")
                    for p in presets.get(kind, [])}
    programs, tests, labels = set(), set(), set()
    for path in cmake_files():
        with open(path, encoding="utf-8") as f:
            text = f.read()
        programs.update(re.findall(r"add_executable\(\s*([A-Za-z0-9_]+)", text))
        programs.update(re.findall(r"add_library\(\s*([A-Za-z0-9_]+)", text))
        tests.update(re.findall(r"(?:add_test|murmurel_add_test_shards)\(\s*NAME\s+([A-Za-z0-9_${}]+)",
                                text))
        for found in re.findall(r"LABELS\s+([A-Za-z0-9_ ]+?)(?:\s+[A-Z_]{3,}\s|\))", text):
            labels.update(found.split())
    return make_targets, preset_names, programs, tests, labels


MAKE_TARGETS, PRESETS, PROGRAMS, TESTS, LABELS = build_facts()


def placeholder(word):
    """A word that stands for others: <NAME>, NAME, [OPTION], ..."""
    return "<" in word or word.isupper() or word.startswith("[") or "..." in word


def check_path(path):
    """None when the path (or pattern) names something in the tree."""
    pattern = re.sub(r"<[^>]+>", "*", path.rstrip("/"))
    if any(c in pattern for c in "*?["):
        return None if glob.glob(os.path.join(ROOT, pattern)) else "no file matches %s" % path
    full = os.path.join(ROOT, pattern)
    # A file the build makes from a template (version.h from version.h.in),
    # or a unit named without its extension (app/mirror_publisher).
    if os.path.exists(full) or os.path.exists(full + ".in") or glob.glob(full + ".*"):
        return None
    return "no such file: %s" % path


def check_command(line):
    """None when the command's parts exist; else what is missing."""
    words = line.split()
    if not words:
        return None
    first = words[0]
    if first == "make":
        target = next((w for w in words[1:] if "=" not in w and not w.startswith("[")), "test")
        return None if target in MAKE_TARGETS or placeholder(target) else "no make target %s" % target
    if first in ("cmake", "ctest"):
        for flag, value in zip(words, words[1:]):
            if flag == "--preset" and value not in PRESETS:
                return "no preset %s" % value
            if flag == "-L" and not placeholder(value) and value not in LABELS:
                return "no test label %s" % value
            if flag == "-R" and not placeholder(value) and not any(re.search(value, t) for t in TESTS):
                return "no test matches %s" % value
        return None
    if first.startswith(("scripts/", "./scripts/")):
        path = first[2:] if first.startswith("./") else first
        if placeholder(path):
            return None
        if not os.path.isfile(os.path.join(ROOT, path)):
            return "no script %s" % path
        return None if os.access(os.path.join(ROOT, path), os.X_OK) or path.endswith(".py") \
            else "%s is not executable" % path
    if first.startswith("build/"):
        parts = first.split("/")
        if len(parts) >= 2 and not placeholder(parts[1]) and parts[1] not in PRESETS and parts[1] != "ab":
            return "no preset %s (in %s)" % (parts[1], first)
        if len(parts) == 4 and parts[2] == "bin" and parts[3] and not placeholder(parts[3]):
            name = parts[3][:-4] if parts[3].endswith(".exe") else parts[3]
            if "<" not in name and name not in PROGRAMS:
                return "the build makes no program %s" % name
        return None
    if first in TOOLS:
        return None
    return "%s is not a make target, a script or a known tool" % first


def spans_and_blocks(text):
    """(line number, text, is_command_block) of each code span and command
    line of a fenced block."""
    found = []
    lines = text.split("\n")
    fence = None
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if stripped.startswith("```"):
            fence = None if fence is not None else stripped[3:].strip()
            continue
        if fence is not None:
            if fence in COMMAND_FENCES and stripped:
                for command in stripped.split("&&"):
                    found.append((number, command.strip(), True))
            continue
        for span in re.findall(r"`([^`]+)`", line):
            found.append((number, span, False))
    return found


def looks_like_command(span):
    return re.match(r"^(make |make$|ctest |cmake |scripts/\S|\./scripts/\S|build/\S+/bin/\S+)", span) is not None


def main():
    documents = ["README.md"] + sorted(os.path.relpath(p, ROOT) for p in glob.glob(os.path.join(ROOT, "docs", "*.md")))
    faults = []
    checked = 0
    for document in documents:
        text = read(document)
        for number, span, block in spans_and_blocks(text):
            problem = None
            if block or looks_like_command(span):
                problem = check_command(span)
                first = span.split()[0] if span.split() else ""
                if problem is None and not first.startswith("build/") and "/" in first \
                        and first.split("/")[0] in TOP and not placeholder(first):
                    problem = check_path(first)
                checked += 1
            elif re.match(r"^(%s)/" % "|".join(TOP), span) and " " not in span:
                problem = check_path(span)
                checked += 1
            if problem:
                faults.append("%s:%d: `%s`: %s" % (document, number, span, problem))
        folder = os.path.dirname(document)
        for number, line in enumerate(text.split("\n"), 1):
            for target in re.findall(r"\]\(([^)\s]+)\)", line):
                if re.match(r"^[a-z]+:", target) or target.startswith("#"):
                    continue
                checked += 1
                path = os.path.normpath(os.path.join(folder, target.split("#")[0]))
                if not os.path.exists(os.path.join(ROOT, path)):
                    faults.append("%s:%d: link to %s: no such file" % (document, number, target))
    for fault in faults:
        print(fault)
    print("docs-check: %d commands, paths and links in %d documents, %d faults" %
          (checked, len(documents), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
