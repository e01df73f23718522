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
import socket
import subprocess
import sys
import threading
import time

DEFAULT_PORTS = (25639, 5899)
NAMES = {25639: "ClientQuery", 5899: "Remote Apps"}


def watch(listener, port, seen, lock):
    while True:
        try:
            connection, peer = listener.accept()
        except OSError:
            return  # closed at the end of the run
        with lock:
            seen.append((time.strftime("%H:%M:%S"), port, peer[1]))
        connection.close()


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

    seen, lock, listeners = [], threading.Lock(), []
    for port in ports:
        name = NAMES.get(port, "port %d" % port)
        listener = socket.socket()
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
        threading.Thread(target=watch, args=(listener, port, seen, lock), daemon=True).start()
    if listeners:
        print("port-watch: listening on %s for the whole run; any connection fails it" %
              ", ".join("127.0.0.1:%d" % p for p, _ in listeners), flush=True)

    try:
        status = subprocess.call(command)
    except KeyboardInterrupt:
        status = 130
    time.sleep(0.2)  # a connection still in the backlog is seen too
    for _, listener in listeners:
        listener.close()
    with lock:
        found = list(seen)
    if args.log:
        with open(args.log, "w") as log:
            for when, port, peer_port in found:
                log.write("%s 127.0.0.1:%d from port %d\n" % (when, port, peer_port))
    counts = {port: sum(1 for _, p, _ in found if p == port) for port, _ in listeners}
    print("port-watch: connections during the run: %s" %
          (", ".join("%d to %d" % (counts[p], p) for p in counts) or "none watched"), flush=True)
    if found:
        print("port-watch: FAILED: something in the run connected to the user's TeamSpeak ports "
              "(first at %s to %d)" % (found[0][0], found[0][1]), flush=True)
        return status or 1
    return status


if __name__ == "__main__":
    sys.exit(main())
