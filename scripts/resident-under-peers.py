#!/usr/bin/env python3
"""The applet's resident memory while hostile local peers work on its
browser mirror (Linux build, in-process stand-ins, TeamSpeak 2 chosen so
no voice client's well-known port is touched).

For each peer: the applet starts on a mirror port of its own, settles for
3 s (its idle resident size), then the peer works for SECONDS (default
10) while the resident size is sampled every 100 ms; the line says the
idle size, the highest seen and the difference. Every connection goes to
127.0.0.1 on the port this run chose; each peer's loop is bounded in
count and time.

    scripts/resident-under-peers.py [SECONDS [BIN_DIR]]

The peers:
  partial-heads   64 connections at once (four times the mirror's limit),
                  each sending header bytes without ever ending the head
  endless-head    one connection sending 64 MiB of header line at full speed
  unread-streams  16 event streams that never read, with a frame each pass
  reconnects      connections opened and dropped as fast as they go
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def head(port, path="/"):
    return f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n".encode()


def partial_heads(port, until, stop):
    conns = []
    while time.time() < until and not stop.is_set():
        while len(conns) < 64:
            try:
                c = socket.create_connection(("127.0.0.1", port), timeout=1)
                c.sendall(head(port))
                conns.append(c)
            except OSError:
                break
        for c in list(conns):
            try:
                c.send(b"X-Pad: " + b"a" * 200 + b"\r\n")
            except OSError:
                conns.remove(c)
                c.close()
        time.sleep(0.05)
    for c in conns:
        c.close()


def endless_head(port, until, stop):
    sent = 0
    chunk = b"a" * 65536
    while sent < 64 * 1024 * 1024 and time.time() < until and not stop.is_set():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as c:
                c.sendall(head(port) + b"X-Long: ")
                while sent < 64 * 1024 * 1024 and time.time() < until:
                    sent += c.send(chunk)
        except OSError:
            time.sleep(0.01)


def unread_streams(port, until, stop):
    conns = []
    for _ in range(16):
        try:
            c = socket.create_connection(("127.0.0.1", port), timeout=1)
            c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            c.sendall(head(port, "/stream") + b"\r\n")
            conns.append(c)
        except OSError:
            pass
    while time.time() < until and not stop.is_set():
        time.sleep(0.1)
    for c in conns:
        c.close()


def reconnects(port, until, stop):
    count = 0
    while time.time() < until and not stop.is_set() and count < 200000:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                count += 1
        except OSError:
            time.sleep(0.01)


PEERS = [
    ("partial-heads", partial_heads),
    ("endless-head", endless_head),
    ("unread-streams", unread_streams),
    ("reconnects", reconnects),
]


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    bin_dir = sys.argv[2] if len(sys.argv) > 2 else ""
    if not bin_dir:
        subprocess.run(["cmake", "--preset", "linux", "-S", ROOT], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "linux", "-j", os.environ.get("JOBS", "6"),
                        "--target", "murmurel", "TSRemote", "lcdmanager_sim", "lcdmanager_register",
                        "murmurel_icons"], check=True, cwd=ROOT, stdout=subprocess.DEVNULL)
        bin_dir = os.path.join(ROOT, "build", "linux", "bin")
    with tempfile.TemporaryDirectory(prefix="murmurel-resident.") as work:
        env = dict(os.environ)
        env.update({
            "MURMUREL_HKCU_FILE": os.path.join(work, "current_user.reg"),
            "MURMUREL_HKLM_FILE": os.path.join(work, "local_machine.reg"),
            "XDG_RUNTIME_DIR": work,
            "XDG_STATE_HOME": os.path.join(work, "state"),
            "MURMUREL_TS_SCENARIO": os.path.join(work, "scenario.txt"),
        })
        for name in ("MURMUREL_LCD_VIEW", "MURMUREL_LCD_RECORD", "MURMUREL_LCD_RECORD_ALL",
                     "MURMUREL_LCD_LOG"):
            env.pop(name, None)
        with open(env["MURMUREL_HKCU_FILE"], "w") as hive:
            hive.write('Windows Registry Editor Version 5.00\n\n'
                       '[HKEY_CURRENT_USER\\Software\\Murmurel]\n"VoiceClient"="ts2"\n')
        with open(env["MURMUREL_TS_SCENARIO"], "w") as scenario:
            scenario.write('server "Resident Server"\nchannel 1 Lobby\nuser 1 Me channel 1\n')
        subprocess.run([os.path.join(bin_dir, "lcdmanager_register")], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        for name, peer in PEERS:
            port = free_port()
            applet = subprocess.Popen([os.path.join(bin_dir, "murmurel"), f"/Mirror={port}"],
                                      env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                time.sleep(3)
                if applet.poll() is not None:
                    print(f"resident: {name}: the applet ended early")
                    continue
                idle = resident_kib(applet.pid)
                highest = idle
                stop = threading.Event()
                worker = threading.Thread(target=peer, args=(port, time.time() + seconds, stop))
                worker.start()
                while worker.is_alive():
                    highest = max(highest, resident_kib(applet.pid))
                    time.sleep(0.1)
                stop.set()
                worker.join()
                print(f"resident: {name}: idle {idle} KiB, highest {highest} KiB, "
                      f"+{highest - idle} KiB over {seconds:.0f} s")
            finally:
                applet.kill()
                applet.wait()


if __name__ == "__main__":
    main()
