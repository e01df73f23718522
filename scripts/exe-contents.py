#!/usr/bin/env python3
"""What murmurel.exe is made of, from the linker's map (-Wl,-Map).

    scripts/exe-contents.py MAP            fails if stream, locale,
                                           filesystem or demangler code was linked in
    scripts/exe-contents.py MAP --top N    also prints the N biggest parts

The runtime is linked statically, so the program's imports cannot tell
what of the C++ library it carries: the map can. Code counts when the
linker placed it in a section the program keeps (not debug information,
not discarded). It is refused when it comes from a member of the C++
library that holds the streams, the locales, the filesystem library or the
type-name demangler, or when any kept section or symbol is of those classes (a template of them
made in our own code).
"""
import argparse
import re
import sys
from collections import defaultdict

# Members of libstdc++.a, by name.
FORBIDDEN_MEMBERS = {
    "iostreams": re.compile(r"ios|stream|globals_io|basic_file|string-io|complex_io"),
    "locale": re.compile(r"locale|codecvt|ctype|_members|facets"),
    "filesystem": re.compile(r"fs_dir|fs_ops|fs_path|filesystem"),
    # The runtime's own handler for an uncaught exception names its type
    # through it; platform/entry/terminate_handler_win32.cpp replaces that.
    "demangler": re.compile(r"cp-demangle"),
}
# Symbols (demangled, as the map lists them) and section names (mangled).
FORBIDDEN_NAMES = {
    "iostreams": re.compile(
        r"std::(__cxx11::)?(basic_ios|basic_i?o?stream|basic_[io]?stringstream|basic_[io]?fstream"
        r"|basic_(file|stream|string)buf|ios_base)\b|St8ios_base|St9basic_ios|St13basic_[io]stream"
        r"|St14basic_iostream|basic_[io]?f?stream|basic_(file|stream|string)buf"),
    "locale": re.compile(r"std::(__cxx11::)?locale\b|St6locale|std::(__cxx11::)?(ctype|codecvt)<"),
    "filesystem": re.compile(r"std::(__cxx11::)?filesystem::|St10filesystem|__fs_filesystem"),
}
ARCHIVE_MEMBER = re.compile(r"^(?P<archive>.*?)(?P<name>[^/]+\.a)\((?P<member>[^)]*)\)$")
ONE_LINE_SECTION = re.compile(r"^ (?P<section>\S+)\s+0x[0-9a-fA-F]+\s+0x(?P<size>[0-9a-fA-F]+)\s+(?P<file>\S.*)$")
SECTION_NAME_ALONE = re.compile(r"^ (?P<section>\S+)$")
SECTION_REST = re.compile(r"^\s+0x[0-9a-fA-F]+\s+0x(?P<size>[0-9a-fA-F]+)\s+(?P<file>\S.*)$")
SYMBOL = re.compile(r"^\s+0x[0-9a-fA-F]+\s+(?P<symbol>[^=\s].*)$")
OUTPUT_SECTION = re.compile(r"^(?P<section>[./]\S*)")
KEPT_ONLY_IN_DEBUG = re.compile(r"^\.(debug|zdebug|stab)")


# Our own code, when murmurel.exe is linked with link-time optimisation:
# one unit of a temporary file's name.
LINK_TIME_UNIT = re.compile(r"\.ltrans\d*\.ltrans\.o$")


def short_name(path):
    match = ARCHIVE_MEMBER.match(path)
    if match:
        return "%s(%s)" % (match.group("name"), match.group("member"))
    if LINK_TIME_UNIT.search(path):
        return "our code, optimised at link time"
    return path.rsplit("/", 1)[-1]


def read_reasons(text):
    """For each archive member: the file whose reference pulled it in, and the symbol."""
    reasons = {}
    member = None
    for line in text.splitlines():
        if line.startswith("Archive member included"):
            continue
        if line.startswith(("Discarded input sections", "Memory Configuration", "Linker script")):
            break
        both = re.match(r"^(\S+)\s+(\S+) \((.*)\)$", line)
        if both:
            reasons[both.group(1)] = (both.group(2), both.group(3))
            member = None
            continue
        alone = re.match(r"^(\S+)$", line)
        if alone:
            member = alone.group(1)
            continue
        rest = re.match(r"^\s+(\S+) \((.*)\)$", line)
        if rest and member:
            reasons[member] = (rest.group(1), rest.group(2))
            member = None
    return reasons


def first_own_file(path, reasons):
    """Follows who pulled `path` in back to a file outside the C++ library."""
    seen = set()
    symbol = ""
    while path in reasons and path not in seen:
        seen.add(path)
        path, symbol = reasons[path]
        match = ARCHIVE_MEMBER.match(path)
        if not (match and match.group("name") in ("libstdc++.a", "libsupc++.a")):
            return "%s (%s)" % (short_name(path), symbol)
    return None


def read_map(text):
    """Sizes by input file, and the kept sections' and symbols' names by file."""
    sizes = defaultdict(int)
    names = defaultdict(list)
    in_map = False
    output = ""
    pending = None
    current_file = None
    for line in text.splitlines():
        if line.startswith("Linker script and memory map"):
            in_map = True
            continue
        if not in_map:
            continue
        top = OUTPUT_SECTION.match(line)
        if top:
            output = top.group("section")
            pending = None
            current_file = None
            continue
        kept = output and output != "/DISCARD/" and not KEPT_ONLY_IN_DEBUG.match(output)
        match = ONE_LINE_SECTION.match(line)
        section = None
        if match:
            section = match.group("section")
        elif pending:
            match = SECTION_REST.match(line)
            if match:
                section = pending
        pending = None
        if match and section is not None:
            current_file = match.group("file").strip()
            size = int(match.group("size"), 16)
            if kept and size > 0 and section != "*fill*":
                sizes[current_file] += size
                names[current_file].append(section)
            elif size == 0:
                current_file = None
            continue
        alone = SECTION_NAME_ALONE.match(line)
        if alone and not alone.group("section").startswith("*"):
            pending = alone.group("section")
            continue
        symbol = SYMBOL.match(line)
        if symbol and kept and current_file and " = " not in line:
            names[current_file].append(symbol.group("symbol"))
    return sizes, names


def forbidden_parts(sizes, names, reasons):
    """One line per refused part, and the files of ours that pulled the library's in."""
    found = []
    culprits = set()
    for path in sorted(sizes):
        match = ARCHIVE_MEMBER.match(path)
        if match and match.group("name") == "libstdc++.a":
            kinds = [kind for kind, pattern in FORBIDDEN_MEMBERS.items()
                     if pattern.search(match.group("member"))]
            if kinds:
                found.append("%s: %s, %d bytes" % ("/".join(kinds), short_name(path), sizes[path]))
                culprit = first_own_file(path, reasons)
                if culprit:
                    culprits.add(culprit)
                continue
        hits = [name for name in names[path]
                if any(pattern.search(name) for pattern in FORBIDDEN_NAMES.values())]
        if hits:
            more = " and %d more" % (len(hits) - 3) if len(hits) > 3 else ""
            found.append("%s holds %s%s" % (short_name(path), "; ".join(hits[:3]), more))
    return found, sorted(culprits)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("map")
    parser.add_argument("--top", type=int, default=0, help="print the N biggest parts")
    args = parser.parse_args()
    with open(args.map, encoding="utf-8", errors="replace") as file:
        text = file.read()
    sizes, names = read_map(text)
    if not sizes:
        print("exe-contents: %s holds no linked sections: not a linker map?" % args.map)
        return 2
    if args.top:
        by_library = defaultdict(int)
        for path, size in sizes.items():
            match = ARCHIVE_MEMBER.match(path)
            by_library[match.group("name") if match else "objects"] += size
        total = sum(sizes.values())
        print("%d bytes in the kept sections (before alignment and headers)" % total)
        print("by library:")
        for library, size in sorted(by_library.items(), key=lambda item: -item[1]):
            print("  %9d  %s" % (size, library))
        print("the %d biggest parts:" % args.top)
        for path, size in sorted(sizes.items(), key=lambda item: -item[1])[: args.top]:
            print("  %9d  %s" % (size, short_name(path)))
    found, culprits = forbidden_parts(sizes, names, read_reasons(text))
    if found:
        print("murmurel.exe holds stream, locale, filesystem or demangler code:")
        for line in found:
            print("  " + line)
        if culprits:
            print("pulled in by:")
            for line in culprits:
                print("  " + line)
        return 1
    print("exe-contents: no stream, locale, filesystem or demangler code in %d linked parts" % len(sizes))
    return 0


if __name__ == "__main__":
    sys.exit(main())
