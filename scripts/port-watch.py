#!/usr/bin/env python3
"""Runs a command while listening on the voice clients' well-known ports
(ClientQuery's 25639 and Remote Apps' 5899 on 127.0.0.1), and fails when
anything connected to them: no test may ask the contributor's own
TeamSpeak. A connection is noted and closed at once, so nothing waits on
it. Where a port cannot be bound (a TeamSpeak of the user's holds it), that
is said and that port goes unwatched for the run.

Usage: port-watch.py [--ports P,Q] [--log FILE] -- COMMAND...
Exit: the command's status, else 1 when any connection came."""
import argparse
import errno
import os
import select
import socket
import subprocess
import sys
import threading
import time

DEFAULT_PORTS = (25639, 5899)
NAMES = {25639: "ClientQuery", 5899: "Remote Apps"}


def who(peer_port):
    """The process that holds the connecting socket (Linux's /proc: the
    socket whose local port is the peer's), as "pid command", or "?"."""
    try:
        inodes = set()
        with open("/proc/net/tcp") as table:
            for line in table.readlines()[1:]:
                fields = line.split()
                if int(fields[1].split(":")[1], 16) == peer_port:
                    inodes.add(fields[9])
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                for fd in os.listdir("/proc/%s/fd" % pid):
                    if os.readlink("/proc/%s/fd/%s" % (pid, fd)) in ("socket:[%s]" % i for i in inodes):
                        with open("/proc/%s/cmdline" % pid, "rb") as f:
                            return "%s %s" % (pid, f.read().replace(b"\0", b" ").decode(errors="replace").strip()[:200])
            except OSError:
                continue
    except (OSError, IndexError, ValueError):
        pass
    return "?"


def watch(listener, port, seen, lock, busy):
    while True:
        try:
            connection, peer = listener.accept()
        except OSError:
            return  # closed at the end of the run
        with lock:
            busy[0] += 1
        # Looked up while the connection is still open, so the socket exists.
        owner = who(peer[1])
        with lock:
            seen.append((time.strftime("%H:%M:%S"), port, peer[1], owner))
            busy[0] -= 1
        connection.close()


def settle(listeners, lock, busy, seconds=10):
    """Waits until every connection that came is noted: none waits to be
    accepted and none is being looked up."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        waiting, _, _ = select.select([l for _, l in listeners], [], [], 0)
        with lock:
            idle = busy[0] == 0
        if not waiting and idle:
            return
        time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ports", default=",".join(str(p) for p in DEFAULT_PORTS))
    parser.add_argument("--log", help="each connection, one line, also written here")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    ports = [int(p) for p in args.ports.split(",") if p]

    seen, lock, listeners, busy = [], threading.Lock(), [], [0]
    for port in ports:
        name = NAMES.get(port, "port %d" % port)
        listener = socket.socket()
        # A listener of another program still refuses us; only connections
        # closed moments ago (an earlier run's) do not.
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            listener.bind(("127.0.0.1", port))
            listener.listen(64)
        except OSError as error:
            listener.close()
            why = "it is in use (a TeamSpeak of yours?)" if error.errno == errno.EADDRINUSE else error.strerror
            print("port-watch: 127.0.0.1:%d (%s) cannot be watched: %s; connections to it go "
                  "unchecked in this run" % (port, name, why), flush=True)
            continue
        listeners.append((port, listener))
        threading.Thread(target=watch, args=(listener, port, seen, lock, busy), daemon=True).start()
    if listeners:
        print("port-watch: listening on %s for the whole run; any connection fails it" %
              ", ".join("127.0.0.1:%d" % p for p, _ in listeners), flush=True)

    try:
        status = subprocess.call(command)
    except KeyboardInterrupt:
        status = 130
    time.sleep(0.1)
    settle(listeners, lock, busy)  # a connection still in the backlog is counted too
    for _, listener in listeners:
        listener.close()
    with lock:
        found = list(seen)
    if args.log:
        with open(args.log, "w") as log:
            for when, port, peer_port, owner in found:
                log.write("%s 127.0.0.1:%d from port %d (%s)\n" % (when, port, peer_port, owner))
    counts = {port: sum(1 for _, p, _, _ in found if p == port) for port, _ in listeners}
    print("port-watch: connections during the run: %s" %
          (", ".join("%d to %d" % (counts[p], p) for p in counts) or "none watched"), flush=True)
    if found:
        print("port-watch: FAILED: something connected to the user's TeamSpeak ports during the run "
              "(first at %s to %d, by %s)" % (found[0][0], found[0][1], found[0][3]), flush=True)
        return status or 1
    return status


if __name__ == "__main__":
    sys.exit(main())
