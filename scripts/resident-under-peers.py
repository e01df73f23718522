#!/usr/bin/env python3
"""The applet's resident memory while hostile local peers work on it, and
how long /Quit takes while they still do (Linux build, in-process
stand-ins). The browser mirror's peers run with TeamSpeak 2 chosen; the
voice-client peers pose as ClientQuery or Remote Apps on a port this run
chose, set in the applet's settings, so no well-known port is touched.

For each peer: the applet starts, settles for 3 s (its idle resident
size), then the peer works for SECONDS (default 10) while the resident
size is sampled every 100 ms; then, with the peer still at work,
`murmurel /Quit` is run and the time until the applet has ended is
measured. The line says the idle size, the highest seen, the difference
and the /Quit time. Every connection goes to 127.0.0.1 on the port this
run chose; each peer's loop is bounded in count and time.

    scripts/resident-under-peers.py [SECONDS [BIN_DIR]]

The peers:
  partial-heads   64 connections at once (four times the mirror's limit),
                  each sending header bytes without ever ending the head
  endless-head    one connection sending 64 MiB of header line at full speed
  unread-streams  16 event streams that never read, with a frame each pass
  reconnects      connections opened and dropped as fast as they go
  cq-silent       ClientQuery's port taken, nothing said: the baseline of
                  the two below
  cq-short-lines  ClientQuery: the greeting, then short lines at full speed
  cq-long-line    ClientQuery: the greeting, then one line without an end
  cq-held-events  ClientQuery: the key taken, then events of 60 KiB each
                  at full speed, none of our commands answered
  ra-silent       Remote Apps' port taken, nothing said: the baseline
  ra-frames       Remote Apps: the handshake, then small text frames
  ra-pings        Remote Apps: the handshake, then pings
  ra-big-frame    Remote Apps: the handshake, then one 1 GiB frame
"""
import base64
import hashlib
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


CQ_GREETING = (b"TS3 Client\n\rWelcome to the TeamSpeak 3 ClientQuery interface, type "
               b"\"help\" for a list of commands.\n\rUse the \"auth\" command to "
               b"authenticate yourself.\n\rselected schandlerid=1\n\r")
WS_GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


TAKEN = {"connections": 0}


def serve_voice(listener, until, stop, session):
    """Takes the applet's connections one after another; `session` floods
    one until it goes, the time is up or the run stops."""
    listener.settimeout(0.1)
    while time.time() < until and not stop.is_set():
        try:
            conn, _ = listener.accept()
        except OSError:
            continue
        TAKEN["connections"] += 1
        with conn:
            conn.settimeout(1)
            try:
                session(conn, until, stop)
            except OSError:
                pass


def flood(conn, chunk, until, stop, drain=False):
    sent = 0
    while sent < 1 << 30 and time.time() < until and not stop.is_set():
        if drain:
            conn.setblocking(False)
            try:
                while conn.recv(65536):
                    pass
            except OSError:
                pass
            conn.settimeout(1)
        sent += conn.send(chunk)


def read_until(conn, marker):
    got = b""
    while marker not in got and len(got) < 65536:
        piece = conn.recv(4096)
        if not piece:
            break
        got += piece
    return got


def silent(conn, until, stop):
    while time.time() < until and not stop.is_set():
        time.sleep(0.05)


def cq_short_lines(conn, until, stop):
    conn.sendall(CQ_GREETING)
    line = b"notifytalkstatuschange schandlerid=1 status=1 isreceivedwhisper=0 clid=7\n\r"
    flood(conn, line * (65536 // len(line)), until, stop)


def cq_long_line(conn, until, stop):
    conn.sendall(CQ_GREETING)
    flood(conn, b"x" * 65536, until, stop)


def cq_held_events(conn, until, stop):
    conn.sendall(CQ_GREETING)
    read_until(conn, b"\n")
    conn.sendall(b"error id=0 msg=ok\n\r")
    event = b"notifyclientupdated schandlerid=1 clid=5 client_nickname=" + b"a" * 60000 + b"\n\r"
    flood(conn, event, until, stop, drain=True)


def ws_handshake(conn):
    request = read_until(conn, b"\r\n\r\n").decode("latin-1")
    key = ""
    for line in request.split("\r\n"):
        if line.lower().startswith("sec-websocket-key:"):
            key = line.split(":", 1)[1].strip()
    accept = base64.b64encode(hashlib.sha1(key.encode() + WS_GUID).digest()).decode()
    conn.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                  "Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n").encode())


def ws_frame(opcode, payload):
    size = len(payload)
    if size < 126:
        return bytes([0x80 | opcode, size]) + payload
    if size < 65536:
        return bytes([0x80 | opcode, 126]) + size.to_bytes(2, "big") + payload
    return bytes([0x80 | opcode, 127]) + size.to_bytes(8, "big") + payload


def ra_frames(conn, until, stop):
    ws_handshake(conn)
    frame = ws_frame(1, b'{"type":"talkStatusChanged","payload":{"status":1}}')
    flood(conn, frame * (65536 // len(frame)), until, stop, drain=True)


def ra_pings(conn, until, stop):
    ws_handshake(conn)
    frame = ws_frame(9, b"p")
    flood(conn, frame * (65536 // len(frame)), until, stop, drain=True)


def ra_big_frame(conn, until, stop):
    ws_handshake(conn)
    conn.sendall(bytes([0x81, 127]) + (1 << 30).to_bytes(8, "big"))
    flood(conn, b"a" * 65536, until, stop, drain=True)


def voice_peer(session):
    return lambda listener, until, stop: serve_voice(listener, until, stop, session)


# (name, the voice client the applet follows, the peer)
PEERS = [
    ("partial-heads", None, partial_heads),
    ("endless-head", None, endless_head),
    ("unread-streams", None, unread_streams),
    ("reconnects", None, reconnects),
    ("cq-silent", "ts3", voice_peer(silent)),
    ("cq-short-lines", "ts3", voice_peer(cq_short_lines)),
    ("cq-long-line", "ts3", voice_peer(cq_long_line)),
    ("cq-held-events", "ts3", voice_peer(cq_held_events)),
    ("ra-silent", "ts5", voice_peer(silent)),
    ("ra-frames", "ts5", voice_peer(ra_frames)),
    ("ra-pings", "ts5", voice_peer(ra_pings)),
    ("ra-big-frame", "ts5", voice_peer(ra_big_frame)),
]


def write_settings(path, voice, port):
    values = '"VoiceClient"="ts2"\n'
    if voice == "ts3":
        values = f'"VoiceClient"="ts3"\n"ClientQueryPort"=dword:{port:08x}\n"ClientQueryKey"="ABCD-1234"\n'
    elif voice == "ts5":
        values = f'"VoiceClient"="ts5"\n"RemoteAppsPort"=dword:{port:08x}\n'
    with open(path, "w") as hive:
        hive.write('Windows Registry Editor Version 5.00\n\n'
                   '[HKEY_CURRENT_USER\\Software\\Murmurel]\n' + values)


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
        write_settings(env["MURMUREL_HKCU_FILE"], None, 0)
        with open(env["MURMUREL_TS_SCENARIO"], "w") as scenario:
            scenario.write('server "Resident Server"\nchannel 1 Lobby\nuser 1 Me channel 1\n')
        subprocess.run([os.path.join(bin_dir, "lcdmanager_register")], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        for name, voice, peer in PEERS:
            port = free_port()
            listener = None
            if voice is not None:
                # The voice peer's port is held from here on: the applet
                # finds its listener at once.
                listener = socket.socket()
                listener.bind(("127.0.0.1", 0))
                listener.listen(4)
                write_settings(env["MURMUREL_HKCU_FILE"], voice, listener.getsockname()[1])
            else:
                write_settings(env["MURMUREL_HKCU_FILE"], None, 0)
            applet = subprocess.Popen([os.path.join(bin_dir, "murmurel"), f"/Mirror={port}"],
                                      env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            stop = threading.Event()
            worker = None
            try:
                time.sleep(3)
                if applet.poll() is not None:
                    print(f"resident: {name}: the applet ended early")
                    continue
                idle = resident_kib(applet.pid)
                highest = idle
                TAKEN["connections"] = 0
                target = listener if listener is not None else port
                # The peer works on past the sampling, until /Quit is over.
                worker = threading.Thread(target=peer, args=(target, time.time() + seconds + 30, stop))
                worker.start()
                sampling_ends = time.time() + seconds
                while worker.is_alive() and time.time() < sampling_ends:
                    highest = max(highest, resident_kib(applet.pid))
                    time.sleep(0.1)
                quit_began = time.time()
                subprocess.run([os.path.join(bin_dir, "murmurel"), "/Quit"], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=30)
                try:
                    applet.wait(timeout=20)
                    quit_time = f"/Quit {1000 * (time.time() - quit_began):.0f} ms"
                except subprocess.TimeoutExpired:
                    quit_time = "/Quit: still running after 20 s"
                taken = f" ({TAKEN['connections']} connections)" if voice is not None else ""
                print(f"resident: {name}: idle {idle} KiB, highest {highest} KiB, "
                      f"+{highest - idle} KiB over {seconds:.0f} s; {quit_time}{taken}", flush=True)
            finally:
                stop.set()
                if worker is not None:
                    worker.join()
                if listener is not None:
                    listener.close()
                if applet.poll() is None:
                    applet.kill()
                applet.wait()


if __name__ == "__main__":
    main()
