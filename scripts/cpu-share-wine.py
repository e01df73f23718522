#!/usr/bin/env python3
"""CPU per pass of murmurel.exe under Wine above a Sleep(50) program under
Wine, beside the Linux applet's above sleep_floor: make cpu-share's method
(CPU time of all threads from /proc/PID/task/*/schedstat over wall time,
the busy server scenario, mirror off) for both builds, all four programs
running side by side over the same seconds, on one core.

    scripts/cpu-share-wine.py [--seconds N] [--core C] [--linux-bin DIR]
                              [--windows-bin DIR]

Each Wine program runs in a fresh prefix of its own, so its wineserver and
the prefix's service processes serve it alone; the figures are given for
the Windows process alone and with those (what the user's CPU pays for
it). A pass is counted as one 50 ms wake-up: per pass = CPU above the
floor over the seconds, divided by twenty per second. Without --linux-bin
and --windows-bin both builds are built first.
"""

import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PASSES_PER_SECOND = 20.0
PR_SET_CHILD_SUBREAPER = 36


def build(jobs):
    targets = ["murmurel", "TSRemote", "lcdmanager_sim", "lcdmanager_register",
               "murmurel_icons", "sleep_floor"]
    for preset in ("linux", "windows"):
        subprocess.run(["cmake", "--preset", preset, "-S", ROOT], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", preset, "-j", str(jobs), "--target"]
                       + targets, check=True, stdout=subprocess.DEVNULL, cwd=ROOT)


def busy_scenario(path):
    """The busy server of make cpu-share: 200 players, 32 in the user's
    channel, privileges of every kind, 4 speaking."""
    lines = ['server "Busy Server"', "channel 1 Lobby", "channel 2 Elsewhere",
             "user 1 Me channel 1"]
    for player in range(2, 201):
        channel = 1 if player <= 32 else 2
        lines.append(f"join {player} Player{player} channel {channel} "
                     f"cp {player % 3} sp {player % 5}")
    lines += [f"speak {player} on" for player in (2, 3, 4, 5)]
    with open(path, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


def cpu_ns(pid):
    """Nanoseconds on a CPU of all threads of a process; None once gone."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat", encoding="ascii") as stat:
                total += int(stat.read().split()[0])
    except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
        return None
    return total


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as stat:
            text = stat.read()
    except (FileNotFoundError, ProcessLookupError):
        return None
    # The name is in parentheses and may hold spaces; the parent follows it.
    return int(text[text.rindex(")") + 2:].split()[1])


def descendants():
    """Processes below this one (with the subreaper set, daemons too)."""
    me = os.getpid()
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            parent = parent_of(int(entry))
            if parent is not None:
                parents[int(entry)] = parent
    found = set()
    for pid in parents:
        seen, at = [], pid
        while at in parents and at not in found and at != me and len(seen) < 64:
            seen.append(at)
            at = parents[at]
        if at == me or at in found:
            found.update(seen)
    return found


def prefix_of(pid):
    """The WINEPREFIX of one of our own children (we set their environment)."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as env:
            for item in env.read().split(b"\0"):
                if item.startswith(b"WINEPREFIX="):
                    return item[len(b"WINEPREFIX="):].decode()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        pass
    return None


def group_cpu(pids):
    return sum(value for value in (cpu_ns(pid) for pid in pids) if value is not None)


def shows_speakers(recording):
    """Whether the last frame of an LCD recording (a header line, then 43
    rows of '#' and '.') shows the speaker icon, which only a connected
    pass with someone speaking shows: rows 28 to 33 of the icon column,
    where nothing else is drawn."""
    try:
        with open(recording, encoding="ascii", errors="replace") as frames:
            lines = frames.read().splitlines()
    except FileNotFoundError:
        return False
    rows = [line for line in lines if line and set(line) <= {"#", "."} and len(line) == 160]
    if len(rows) < 43:
        return False
    last = rows[len(rows) - len(rows) % 43 - 43:][:43]
    return any("#" in row[0:16] for row in last[28:34])


def wine_env(prefix):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               WINEARCH="win64")
    for name in ("MURMUREL_LCD_VIEW", "MURMUREL_LCD_RECORD", "MURMUREL_LCD_RECORD_ALL",
                 "MURMUREL_LCD_LOG", "DISPLAY"):
        env.pop(name, None)
    return env


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--core", type=int, default=None,
                        help="run everything on this core (default: as scheduled)")
    parser.add_argument("--linux-bin")
    parser.add_argument("--windows-bin")
    args = parser.parse_args()
    if (args.linux_bin is None) != (args.windows_bin is None):
        parser.error("give both --linux-bin and --windows-bin, or neither")
    if args.linux_bin is None:
        build(int(os.environ.get("JOBS", "4")))
        args.linux_bin = os.path.join(ROOT, "build/linux/bin")
        args.windows_bin = os.path.join(ROOT, "build/windows/bin")
    linux_bin = os.path.abspath(args.linux_bin)
    windows_bin = os.path.abspath(args.windows_bin)
    for needed in (os.path.join(linux_bin, "murmurel"), os.path.join(linux_bin, "sleep_floor"),
                   os.path.join(windows_bin, "murmurel.exe"),
                   os.path.join(windows_bin, "sleep_floor.exe")):
        if not os.path.exists(needed):
            sys.exit(f"cpu-share-wine: {needed} is missing")

    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("cpu-share-wine: cannot become the reaper of the Wine processes")
    if args.core is not None:
        os.sched_setaffinity(0, {args.core})

    work = tempfile.mkdtemp(prefix="murmurel-cpu-wine.")
    started = []
    prefixes = {"applet": os.path.join(work, "wine-applet"),
                "floor": os.path.join(work, "wine-floor")}
    try:
        scenario = os.path.join(work, "busy.txt")
        busy_scenario(scenario)

        # Linux: settings and registration in a registry of this run's own.
        env = dict(os.environ)
        for name in ("MURMUREL_LCD_VIEW", "MURMUREL_LCD_RECORD", "MURMUREL_LCD_RECORD_ALL",
                     "MURMUREL_LCD_LOG"):
            env.pop(name, None)
        env.update(MURMUREL_HKCU_FILE=os.path.join(work, "current_user.reg"),
                   MURMUREL_HKLM_FILE=os.path.join(work, "local_machine.reg"),
                   XDG_RUNTIME_DIR=work, MURMUREL_TS_SCENARIO=scenario)
        with open(env["MURMUREL_HKCU_FILE"], "w", encoding="ascii") as hive:
            hive.write("Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_CURRENT_USER\\Software\\Murmurel]\n"
                       '"TrackServerUsers"=dword:00000001\n')
        subprocess.run([os.path.join(linux_bin, "lcdmanager_register")], env=env, check=True,
                       stdout=subprocess.DEVNULL)

        # Wine: two prefixes, made one after the other.
        for name, prefix in prefixes.items():
            os.makedirs(prefix)
            wenv = wine_env(prefix)
            subprocess.run(["wineboot", "-i"], env=wenv, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
            subprocess.run(["wineserver", "-w"], env=wenv, check=False)
            if name == "applet":
                subprocess.run(["wine", "lcdmanager_register.exe"], env=wenv, cwd=windows_bin,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
                subprocess.run(["wine", "reg", "add", "HKCU\\Software\\Murmurel", "/v",
                                "TrackServerUsers", "/t", "REG_DWORD", "/d", "1", "/f"],
                               env=wenv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               check=True)

        def launch(command, cwd, environment):
            process = subprocess.Popen(command, cwd=cwd, env=environment,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            started.append(process)
            return process

        def start_applets(record):
            """Both applets; with record, each LCD stand-in records the
            frames that change, and their last frames are checked."""
            linux_env = dict(env)
            wine_applet_env = wine_env(prefixes["applet"])
            wine_applet_env["MURMUREL_TS_SCENARIO"] = "Z:" + scenario.replace("/", "\\")
            if record:
                linux_env["MURMUREL_LCD_RECORD"] = os.path.join(work, "linux-frames.txt")
                wine_applet_env["MURMUREL_LCD_RECORD"] = "Z:" + os.path.join(
                    work, "wine-frames.txt").replace("/", "\\")
            linux = launch([os.path.join(linux_bin, "murmurel")], work, linux_env)
            wine = launch(["wine", "murmurel.exe"], windows_bin, wine_applet_env)
            return linux, wine

        def stop(process):
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

        # First a short run that shows both pages are the busy server's (a
        # page that never connected would pass for a cheap one); the
        # recording is left out of the measured run.
        linux_applet, wine_applet = start_applets(record=True)
        time.sleep(10)
        for process in (linux_applet, wine_applet):
            stop(process)
        for recording, what in (("linux-frames.txt", "the Linux applet"),
                                ("wine-frames.txt", "murmurel.exe under Wine")):
            if not shows_speakers(os.path.join(work, recording)):
                sys.exit(f"cpu-share-wine: {what} did not show the busy server's speakers")

        linux_applet, wine_applet = start_applets(record=False)
        linux_floor = launch([os.path.join(linux_bin, "sleep_floor")], work, env)
        wine_floor = launch(["wine", "sleep_floor.exe"], windows_bin,
                            wine_env(prefixes["floor"]))

        time.sleep(10)  # Wine's services settle; the page comes up
        for process, what in ((linux_applet, "the Linux applet"),
                              (wine_applet, "murmurel.exe under Wine")):
            if process.poll() is not None:
                sys.exit(f"cpu-share-wine: {what} ended early")

        def groups():
            found = {"applet": set(), "floor": set()}
            for pid in descendants():
                prefix = prefix_of(pid)
                for name, path in prefixes.items():
                    if prefix == path:
                        found[name].add(pid)
            return found

        before_groups = groups()
        wall0 = time.monotonic_ns()
        cpu0 = {"linux": cpu_ns(linux_applet.pid), "linux floor": cpu_ns(linux_floor.pid),
                "exe": cpu_ns(wine_applet.pid), "exe floor": cpu_ns(wine_floor.pid),
                "prefix": group_cpu(before_groups["applet"]),
                "prefix floor": group_cpu(before_groups["floor"])}
        time.sleep(args.seconds)
        wall = (time.monotonic_ns() - wall0) / 1e9
        # Processes that came up since count from their start.
        after_groups = groups()
        cpu1 = {"linux": cpu_ns(linux_applet.pid), "linux floor": cpu_ns(linux_floor.pid),
                "exe": cpu_ns(wine_applet.pid), "exe floor": cpu_ns(wine_floor.pid),
                "prefix": group_cpu(after_groups["applet"]),
                "prefix floor": group_cpu(after_groups["floor"])}
        if any(value is None for value in list(cpu0.values()) + list(cpu1.values())):
            sys.exit("cpu-share-wine: a program ended during the measurement")
        used = {name: (cpu1[name] - cpu0[name]) / 1e9 for name in cpu0}

        def share(seconds):
            return 100.0 * seconds / wall

        def per_pass(name):
            return (used[name] - used[name + " floor"]) * 1e6 / (wall * PASSES_PER_SECOND)

        where = f"on core {args.core}" if args.core is not None else "unpinned"
        print(f"cpu-share-wine: {wall:.1f} s, busy server, all four side by side, {where}")
        print(f"  Linux {linux_bin}/murmurel: {share(used['linux']):.3f} % of a core; "
              f"sleep_floor {share(used['linux floor']):.3f} %; "
              f"above floor {per_pass('linux'):.0f} us per pass")
        print(f"  Wine  {windows_bin}/murmurel.exe, process alone: {share(used['exe']):.3f} %; "
              f"sleep_floor.exe {share(used['exe floor']):.3f} %; "
              f"above floor {per_pass('exe'):.0f} us per pass")
        print(f"  Wine  with its prefix's wineserver and services: {share(used['prefix']):.3f} %; "
              f"floor's prefix {share(used['prefix floor']):.3f} %; "
              f"above floor {per_pass('prefix'):.0f} us per pass")
        linux_above = per_pass("linux")
        if linux_above > 0:
            print(f"  Wine over Linux, above their floors: {per_pass('exe') / linux_above:.2f}x "
                  f"(process alone), {per_pass('prefix') / linux_above:.2f}x (with wineserver)")
    finally:
        for process in started:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in started:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for prefix in prefixes.values():
            if os.path.isdir(prefix):
                subprocess.run(["wineserver", "-k"], env=wine_env(prefix),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        # Reap what the Wine servers left to us.
        while True:
            try:
                if os.waitpid(-1, os.WNOHANG) == (0, 0):
                    break
            except ChildProcessError:
                break
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
