#!/usr/bin/python3
"""Our WebSocket code against an implementation we did not write: Debian's
python3-websockets. Its server talks to our client (ws_probe), its client
talks to our Remote Apps simulator (remoteapps_sim). It checks framing both
ways: messages in fragments, pings and pongs, close codes, masking (the
library refuses unmasked client frames and masked server frames, so every
message that arrives proves it), and the size bound.

Usage: websocket_peer_test.py BIN_DIR
"""
import asyncio
import json
import os
import re
import socket
import subprocess
import sys

import websockets

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/linux/bin"
PROBE = os.path.join(BIN, "ws_probe")
SIM = os.path.join(BIN, "remoteapps_sim")
failures = []
passed = 0


def check(name, condition, detail=""):
    global passed
    if condition:
        passed += 1
        print("ok   " + name)
    else:
        failures.append(name)
        print("FAIL " + name + (": " + str(detail) if detail else ""))


async def our_client_against_their_server():
    results = {}
    step = {"n": 0}

    async def handler(ws, path=None):
        step["n"] += 1
        n = step["n"]
        try:
            if n == 1:
                await ws.send(["Hel", "lo ", "w\u00f6rld"])  # one message, three frames
                results["fragmented echo"] = await asyncio.wait_for(ws.recv(), 5)
                pong = await ws.ping(b"abc")
                await asyncio.wait_for(pong, 5)
                results["pong"] = True
                await ws.send("x" * 1000000)
                results["large echo"] = await asyncio.wait_for(ws.recv(), 5)
                await ws.close(code=4001, reason="bye")
                results["close echo"] = ws.close_code
            elif n == 2:
                results["hello"] = await asyncio.wait_for(ws.recv(), 5)
                await ws.send("hi")
                results["echo hi"] = await asyncio.wait_for(ws.recv(), 5)
                try:
                    await asyncio.wait_for(ws.recv(), 5)
                except websockets.ConnectionClosed as closed:
                    results["client close"] = (closed.code, closed.reason)
            elif n == 3:
                try:
                    await ws.send("y" * (9 * 1024 * 1024))
                    await asyncio.wait_for(ws.wait_closed(), 10)
                except websockets.ConnectionClosed:
                    pass
                results["too big"] = ws.close_code
        except Exception as error:  # reported as a failed check below
            results["error %d" % n] = repr(error)

    async with websockets.serve(handler, "127.0.0.1", 0, max_size=2**21) as server:
        port = server.sockets[0].getsockname()[1]
        outputs = []
        for mode in ("echo", "close-first", "echo"):
            probe = await asyncio.create_subprocess_exec(
                PROBE, str(port), mode, stdout=asyncio.subprocess.PIPE)
            out, _ = await asyncio.wait_for(probe.communicate(), 30)
            outputs.append(out.decode("utf-8", "replace"))
    for key in [k for k in results if k.startswith("error")]:
        check("their server: " + key, False, results[key])
    check("their server: fragmented message read whole and echoed masked",
          results.get("fragmented echo") == "echo:Hello w\u00f6rld", results.get("fragmented echo"))
    check("their server: our pong answers their ping", results.get("pong") is True)
    check("their server: 1 MB message", results.get("large echo") == "length:1000000",
          results.get("large echo"))
    check("their server: our client echoes close code 4001", results.get("close echo") == 4001,
          results.get("close echo"))
    check("their server: probe saw close 4001", "closed 4001" in outputs[0], outputs[0])
    check("their server: our first message", results.get("hello") == "hello", results.get("hello"))
    check("their server: our close with 1000 and its reason",
          results.get("client close") == (1000, "done"), results.get("client close"))
    check("their server: 9 MB message refused with 1009", results.get("too big") == 1009,
          (results.get("too big"), outputs[2]))
    check("their server: probe says why", "failed 1009" in outputs[2], outputs[2])


def start_sim(*extra):
    sim = subprocess.Popen([SIM, "--port", "0", "--seconds", "60", *extra],
                           stdout=subprocess.PIPE, text=True)
    line = sim.stdout.readline()
    match = re.search(r"127\.0\.0\.1:(\d+)", line)
    if not match:
        sim.kill()
        raise RuntimeError("simulator did not start: " + line)
    return sim, int(match.group(1))


async def their_client_against_our_simulator():
    sim, port = start_sim("--approval", "now", "--bind", "mic", "--fragment", "9", "--pings",
                          "--split", "64", "--style", "strings")
    try:
        async with websockets.connect("ws://127.0.0.1:%d/" % port, max_size=2**23) as ws:
            await ws.send(json.dumps({"type": "auth", "payload": {
                "identifier": "peer-test", "version": "1", "name": "Peer", "description": "test",
                "content": {"apiKey": ""}}}))
            answer = json.loads(await asyncio.wait_for(ws.recv(), 10))
            check("our simulator: auth answered through fragments and pings",
                  answer.get("type") == "auth" and answer["status"]["code"] == 0
                  and len(answer["payload"]["apiKey"]) > 0, answer.get("type"))
            tab = answer["payload"]["connections"][0]
            check("our simulator: ids as strings in that style", tab["clientId"] == "1", tab["clientId"])
            for state in (True, False):
                await ws.send(json.dumps({"type": "buttonPress",
                                          "payload": {"button": "Murmurel.ToggleMic", "state": state}}))
            muted = None
            for _ in range(50):
                event = json.loads(await asyncio.wait_for(ws.recv(), 10))
                if event["type"] == "clientSelfPropertyUpdated":
                    muted = event["payload"]
                    break
            check("our simulator: bound button mutes the mic",
                  muted is not None and muted["flag"] == "inputMuted" and muted["newValue"] == 1, muted)
            pong = await ws.ping(b"from python")
            await asyncio.wait_for(pong, 5)
            check("our simulator: answers a ping", True)
            await ws.close(code=1000, reason="done")
            check("our simulator: echoes close 1000", ws.close_code == 1000, ws.close_code)
    finally:
        sim.kill()
        out = sim.communicate()[0]
    check("our simulator: saw the button", "button Murmurel.ToggleMic down" in out, out)
    check("our simulator: never prints a key", answer["payload"]["apiKey"] not in out)

    # A client frame without a mask must be refused with 1002, which no
    # well-behaved client can send: a raw socket does.
    sim, port = start_sim("--approval", "now")
    try:
        raw = socket.create_connection(("127.0.0.1", port), timeout=5)
        raw.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                    b"Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                    b"Sec-WebSocket-Version: 13\r\n\r\n")
        data = b""
        while b"\r\n\r\n" not in data:
            data += raw.recv(4096)
        head, _, rest = data.partition(b"\r\n\r\n")
        check("our simulator: accept of the example key",
              b"s3pPLMBiTxaQ9kYGzzhZRbK+xOo=" in head, head)
        raw.sendall(b"\x81\x02hi")
        while len(rest) < 4:
            chunk = raw.recv(4096)
            if not chunk:
                break
            rest += chunk
        check("our simulator: unmasked frame refused with close 1002",
              rest[:1] == b"\x88" and int.from_bytes(rest[2:4], "big") == 1002, rest[:8])
        raw.close()
    finally:
        sim.kill()
        sim.communicate()


async def main():
    await our_client_against_their_server()
    await their_client_against_our_simulator()


asyncio.run(main())
print("%d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
