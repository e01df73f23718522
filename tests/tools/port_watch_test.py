#!/usr/bin/env python3
"""scripts/port-watch.py on ports of this test's own: a connection during
the command fails the run and is counted, a quiet run passes with the
command's status, and a port held by another program is said and skipped
while the other is still watched.

Usage: port_watch_test.py"""
import os
import socket
import subprocess
import sys

WATCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "port-watch.py")
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def free_ports(count):
    holders = [socket.socket() for _ in range(count)]
    for s in holders:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in holders]
    for s in holders:
        s.close()
    return ports


def run(ports, code):
    done = subprocess.run([sys.executable, WATCH, "--ports", ",".join(map(str, ports)), "--",
                           sys.executable, "-c", code], capture_output=True, text=True, timeout=30)
    return done.returncode, done.stdout


def connect(port):
    """Code that connects to `port` and holds the connection a moment, as a
    client waiting for a greeting would."""
    return ("import socket, time; c = socket.create_connection(('127.0.0.1', %d)); "
            "time.sleep(1); c.close()" % port)


def main():
    a, b = free_ports(2)
    status, out = run([a, b], "pass")
    check(status == 0 and "0 to %d, 0 to %d" % (a, b) in out, "a quiet run passes (%r)" % out)

    status, out = run([a, b], "raise SystemExit(3)")
    check(status == 3, "the command's own status is kept (%d)" % status)

    status, out = run([a, b], connect(b) + "; " + connect(b).split("; ", 1)[1])
    check(status == 1 and "0 to %d, 2 to %d" % (a, b) in out and "FAILED" in out,
          "connections fail the run and are counted (%d, %r)" % (status, out))
    check("python" in out.split("by ")[-1], "the connecting program is named (%r)" % out.split("by ")[-1])

    held = socket.socket()
    held.bind(("127.0.0.1", a))
    held.listen(1)
    try:
        status, out = run([a, b], connect(b))
        check("127.0.0.1:%d" % a in out and "cannot be watched" in out,
              "a port held by another program is said (%r)" % out)
        counts = next((line for line in out.split("\n") if "during the run:" in line), "")
        check(status == 1 and counts.endswith(": 1 to %d" % b),
              "the other port is still watched, the held one left out of the count (%r)" % counts)
    finally:
        held.close()

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
