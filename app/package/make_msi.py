#!/usr/bin/env python3
"""Builds the Windows installer with wixl, the same bytes from every build
of one commit.

    make_msi.py WXS OUTPUT FILE...

The FILEs (the program, its icons and texts, murmurel.ico for the entry
among the installed programs) are staged under their own names. What
would differ between two builds is fixed here:
- the files' times inside the cabinet (gcab takes each file's modification
  time): every staged file gets one fixed time, read in UTC;
- the package code (the summary's revision number, a random UUID from
  wixl): a name-based UUID from the hash of the description and the files,
  so another content gives another code, as Windows Installer expects;
- the summary's creation and last-saved times (wixl writes the current
  time): the same fixed time.
It also adds what wixl cannot write: the features' conditions and an
action that runs a command in a folder.
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid

import olefile

# 1980-01-01 00:00:00 UTC: the earliest time a cabinet's DOS date holds.
FIXED_TIME = 315532800
# Seconds between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
FILETIME_EPOCH_OFFSET = 11644473600
SUMMARY_STREAM = "\x05SummaryInformation"
PID_CREATE_TIME = 12
PID_LAST_SAVE_TIME = 13
VT_FILETIME = 0x40
# (feature, level, condition): the feature gets that level where the
# condition holds. The Run value is set again only where it was before.
FEATURE_CONDITIONS = [("StartWithWindows", 0, "NOT STARTWITHWINDOWS")]
# Custom actions wixl cannot write: (action, type, source, target). Type
# 34 runs a command line in a folder, + 64 goes on whatever it returns.
CUSTOM_ACTIONS = [("EndRunningOlderCopy", 34 + 64, "INSTALLDIR",
                   '"[INSTALLDIR]murmurel.exe" /Quit /Wait')]
CONDITION_TABLE = ("CREATE TABLE `Condition` (`Feature_` CHAR(38) NOT NULL, `Level` SHORT NOT NULL, "
                   "`Condition` CHAR(255) PRIMARY KEY `Feature_`, `Level`)")
# Our own namespace for the package codes.
PACKAGE_CODE_NAMESPACE = uuid.UUID("b14e4aef-2acb-4bc1-8576-7f33b12ae6fd")


def package_code(wxs_path, files):
    digest = hashlib.sha256()
    with open(wxs_path, "rb") as wxs:
        digest.update(wxs.read())
    for path in files:
        digest.update(os.path.basename(path).encode() + b"\0")
        with open(path, "rb") as content:
            digest.update(hashlib.sha256(content.read()).digest())
    return "{" + str(uuid.uuid5(PACKAGE_CODE_NAMESPACE, digest.hexdigest())).upper() + "}"


def fixed_summary_times(stream):
    """The summary stream with both times set to FIXED_TIME; the same size."""
    data = bytearray(stream)
    # Property set header (28 bytes), then the first section's FMTID and offset.
    (section,) = struct.unpack_from("<I", data, 44)
    _, count = struct.unpack_from("<II", data, section)
    filetime = (FIXED_TIME + FILETIME_EPOCH_OFFSET) * 10_000_000
    found = 0
    for i in range(count):
        pid, offset = struct.unpack_from("<II", data, section + 8 + 8 * i)
        if pid not in (PID_CREATE_TIME, PID_LAST_SAVE_TIME):
            continue
        (kind,) = struct.unpack_from("<I", data, section + offset)
        if kind != VT_FILETIME:
            raise SystemExit(f"summary property {pid} is not a time (type {kind:#x})")
        struct.pack_into("<Q", data, section + offset + 4, filetime)
        found += 1
    if found != 2:
        raise SystemExit("the summary lacks its creation or last-saved time")
    return bytes(data)


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    wxs, output, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    code = package_code(wxs, files)
    with tempfile.TemporaryDirectory(prefix="murmurel-msi-") as stage:
        for path in files:
            target = os.path.join(stage, os.path.basename(path))
            shutil.copyfile(path, target)
            os.utime(target, (FIXED_TIME, FIXED_TIME))
        built = os.path.join(stage, "murmurel.msi")
        environment = dict(os.environ, TZ="UTC")
        subprocess.run(["wixl", "-o", built, os.path.abspath(wxs)], cwd=stage, env=environment,
                       check=True)
        queries = [CONDITION_TABLE] + [
            "INSERT INTO `Condition` (`Feature_`, `Level`, `Condition`) "
            f"VALUES ('{feature}', {level}, '{condition}')"
            for feature, level, condition in FEATURE_CONDITIONS] + [
            "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
            f"VALUES ('{action}', {kind}, '{source}', '{target}')"
            for action, kind, source, target in CUSTOM_ACTIONS]
        for query in queries:
            subprocess.run(["msibuild", built, "-q", query], env=environment, check=True)
        # Subject, author and template as wixl wrote them, the new code.
        info = subprocess.run(["msiinfo", "suminfo", built], check=True, capture_output=True,
                              text=True).stdout.splitlines()
        fields = dict(line.split(": ", 1) for line in info if ": " in line)
        subprocess.run(["msibuild", built, "-s", fields["Subject"], fields["Author"],
                        fields["Template"], code], env=environment, check=True)
        with olefile.OleFileIO(built, write_mode=True) as msi:
            msi.write_stream(SUMMARY_STREAM, fixed_summary_times(msi.openstream(SUMMARY_STREAM).read()))
        os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
        shutil.copyfile(built, output + ".part")
        os.replace(output + ".part", output)


if __name__ == "__main__":
    main()
