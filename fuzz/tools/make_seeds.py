#!/usr/bin/env python3
"""Writes the seed corpora of the .ico and registry-file fuzz targets into
fuzz/corpus/. Run it again after changing it; the files are checked in.
The TeamSpeak seeds are streams for the stand-in's byte mode
(sim/teamspeak/byte_mode.cpp), the LCD seeds frames for lcd_fuzz.cpp, both
encoded here by hand."""
import glob
import json
import os
import shutil
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus")


def put(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def bmp_entry(size, bits, pixel):
    """A BMP icon image: header, palette, XOR rows, AND rows, bottom-up."""
    palette = b""
    if bits <= 8:
        count = 1 << bits
        palette = b"".join(struct.pack("<BBBB", (i * 37) & 255, (i * 91) & 255, (i * 13) & 255, 0)
                           for i in range(count))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    xor_stride = ((size * bits + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor_rows = b""
    and_rows = b""
    for y in reversed(range(size)):
        row = bytearray(xor_stride)
        mask = bytearray(and_stride)
        for x in range(size):
            value, masked = pixel(x, y)
            if bits <= 8:
                at = x * bits
                row[at // 8] |= (value & ((1 << bits) - 1)) << (8 - bits - at % 8)
            else:
                for k in range(bits // 8):
                    row[x * (bits // 8) + k] = (value >> (8 * k)) & 255
            if masked:
                mask[x // 8] |= 0x80 >> (x % 8)
        xor_rows += bytes(row)
        and_rows += bytes(mask)
    return header + palette + xor_rows + and_rows


def png_image(size):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + b"".join(bytes(((x * 16) & 255, (y * 16) & 255, 128, 255 if (x + y) % 3 else 0))
                                       for x in range(size))
                   for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def ico_file(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, bits, data in images:
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, bits, len(data), offset + len(body))
        body += data
    return out + body


def ico_seeds():
    ring = lambda x, y: (0xFFFFFF if (x - 8) ** 2 + (y - 8) ** 2 < 30 else 0, (x + y) % 5 == 0)
    index = lambda x, y: ((x + y) % 256, x == y)
    alpha = lambda x, y: ((0x80 << 24) | (x * 0x100F) & 0xFFFFFF if x > 3 else 0, False)
    put("ico", "bmp1_16.ico", ico_file([(16, 1, bmp_entry(16, 1, index))]))
    put("ico", "bmp4_16.ico", ico_file([(16, 4, bmp_entry(16, 4, ring))]))
    put("ico", "bmp8_8.ico", ico_file([(8, 8, bmp_entry(8, 8, index))]))
    put("ico", "bmp24_16.ico", ico_file([(16, 24, bmp_entry(16, 24, ring))]))
    put("ico", "bmp32_16.ico", ico_file([(16, 32, bmp_entry(16, 32, alpha))]))
    put("ico", "png_16.ico", ico_file([(16, 32, png_image(16))]))
    put("ico", "three_sizes.ico", ico_file([(32, 4, bmp_entry(32, 4, ring)),
                                            (16, 32, bmp_entry(16, 32, alpha)),
                                            (24, 32, png_image(24))]))
    # A 32-bit entry without its mask, and one cut short.
    no_mask = bmp_entry(16, 32, alpha)[: 40 + 16 * 16 * 4]
    put("ico", "bmp32_no_mask.ico", ico_file([(16, 32, no_mask)]))
    put("ico", "truncated.ico", ico_file([(16, 4, bmp_entry(16, 4, ring))])[:120])
    # The applet's own three icons.
    for path in glob.glob(os.path.join(ROOT, "..", "..", "assets", "*.ico")):
        shutil.copy(path, os.path.join(ROOT, "ico", os.path.basename(path)))


def reg_seeds():
    header = "Windows Registry Editor Version 5.00\r\n\r\n"
    settings = (header + "[HKEY_CURRENT_USER\\Software\\Murmurel]\r\n"
                "\"HideWhenTSClosed\"=dword:00000000\r\n\"ShowUserPerms\"=dword:00000001\r\n"
                "\"Version\"=\"Murmurel 1.09\"\r\n\"NoRegisterCallback\"=dword:00000000\r\n"
                "\"HideAgedSpeakers\"=dword:00000005\r\n\"TrackServerUsers\"=\"1\"\r\n\r\n")
    put("regfile", "settings.reg", settings.encode("utf-8"))
    manager = (header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\"
               "{FE750200-B72E-11d9-829B-0050DA1A72D3}\\ServerBinary]\r\n"
               "@=\"/opt/lcd/liblcdmanager_sim.so\"\r\n\r\n")
    put("regfile", "manager.reg", manager.encode("utf-8"))
    put("regfile", "utf16.reg", b"\xff\xfe" + settings.encode("utf-16-le"))
    odd = (header + "; a comment\n[HKEY_CURRENT_USER\\A\\B\\C]\n"
           "\"quote \\\" and \\\\ slash\"=\"text with \\\"quotes\\\" \\\\ and caf\u00e9 \U0001F600\"\n"
           "\"bin\"=hex:01,02,ff,\\\n  10,20\n\"multi\"=hex(7):61,00,00,00,00,00\n"
           "\"qword\"=hex(b):01,00,00,00,00,00,00,00\n\"odd\"=hex(4):01,02\n@=dword:ffffffff\n"
           "\"gone\"=-\n\n[HKEY_CURRENT_USER\\A\\B\\Empty]\n\n[-HKEY_CURRENT_USER\\A\\B\\C\\D]\n"
           "[hkey_current_user\\a\\b]\n\"Case\"=\"folded\"\n[broken\n\"x\"=dword:zz\n")
    put("regfile", "odd_lines.reg", odd.encode("utf-8"))
    put("regfile", "bom_utf8.reg", b"\xef\xbb\xbf" + settings.encode("utf-8"))


class Stream:
    """Bytes for the TeamSpeak stand-in's byte mode, one call at a time."""

    KNOWN = {-1: 0, -1000: 1, -3: 2, -4: 3, -5: 4}

    def __init__(self, settings=0, tail=0, flip_track=0):
        self.out = bytearray([settings, Stream.tail_byte(tail), flip_track])

    @staticmethod
    def tail_byte(polls):
        """The byte for at least this many polls after the stream (tailPollsFor)."""
        if polls <= 7:
            return polls
        return 0xE0 + max(0, -(-(polls - 40) // 8))

    @staticmethod
    def pick(player):
        if player == "user":
            return 0
        if player >= 1000:
            return 240 + player % 4
        return next(p for p in range(32, 240) if 2 + p % 24 == player)

    @staticmethod
    def text(name):
        data = name.encode("latin-1") if isinstance(name, str) else name
        return bytes([len(data)]) + data

    def call(self, *changes, fail=None, error=None, count=None, unterminated=False, state=None):
        op = len(changes)
        tail = bytearray()
        for change in changes:
            tail += change
        if fail is not None and error is None:
            op |= 6 << 2
            tail.append(self.KNOWN[fail])
        elif fail is not None:
            op |= 7 << 2
            tail += struct.pack("<i", fail) + bytes([2]) + self.text(error)
        if count is not None:
            op |= 0x20
            tail += bytes([8, count]) if 0 <= count < 256 else bytes([9]) + struct.pack("<i", count)
        if unterminated:
            op |= 0x40
        if state is not None:
            op |= 0x80
            tail.append({"notrunning": 0, "disconnected": 1, "connected": 2}[state])
        self.out += bytes([op]) + tail
        return self

    def quiet(self, calls):
        self.out += bytes(calls)
        return self

    @staticmethod
    def join(player, name, channel=1, speaking=False, cp=0, sp=0, flags=0):
        return (bytes([0, player - 2]) + Stream.text(name) +
                bytes([channel - 1, 0, cp % 64, 0, sp % 32, flags, 1 if speaking else 0]))

    @staticmethod
    def leave(player):
        return bytes([1, Stream.pick(player)])

    @staticmethod
    def move(player, channel):
        return bytes([2, Stream.pick(player), channel - 1])

    @staticmethod
    def rename(player, name):
        return bytes([3, Stream.pick(player)]) + Stream.text(name)

    @staticmethod
    def speak(player, on):
        return bytes([4, Stream.pick(player), 1 if on else 0])

    @staticmethod
    def flags(player, value):
        return bytes([5, Stream.pick(player)]) + struct.pack("<i", value)

    @staticmethod
    def server(name):
        return bytes([7]) + Stream.text(name)

    @staticmethod
    def crowd(many):
        return bytes([10, min(many, 255), max(0, many - 255)])

    @staticmethod
    def late_leave(player):
        return bytes([11, Stream.pick(player)])


def teamspeak_seeds():
    put("teamspeak", "quiet.bin", bytes(Stream(tail=5).out) + bytes(40))
    lively = (Stream(settings=0x01 | 0x02 | (7 << 3), tail=220)
              .call(Stream.server("Guild Hall"), Stream.join(7, "Alice", cp=1, sp=4),
                    Stream.join(8, "Bob", speaking=True))
              .quiet(30).call(Stream.speak(7, True)).quiet(20)
              .call(Stream.speak(8, False), Stream.move("user", 2)).quiet(20)
              .call(Stream.join(9, "Carol", channel=2), Stream.speak("user", True)).quiet(30)
              .call(Stream.leave(7), Stream.flags("user", 0x30)).quiet(20)
              .call(Stream.rename(9, "Bob")).quiet(30))
    put("teamspeak", "lively.bin", bytes(lively.out))
    faults = (Stream(settings=0x02, tail=6)
              .call(Stream.join(5, "Dan", speaking=True)).quiet(8)
              .call(fail=-1).quiet(6).call(fail=-1000).quiet(6)
              .call(fail=-77, error="ERROR -1000 ERROR -1 both").quiet(4)
              .call(fail=-9, error=b"\xff\x80 odd bytes").call(unterminated=True).call(fail=-3)
              .quiet(5).call(count=257).quiet(3).call(count=-2147483648).quiet(3)
              .call(count=2147483647).quiet(4).call(state="disconnected").quiet(5)
              .call(state="notrunning").quiet(5).call(state="connected").quiet(10)
              .call(Stream.late_leave(5)).quiet(10))
    put("teamspeak", "faults.bin", bytes(faults.out))
    crowd = (Stream(settings=0x02 | 0x01, tail=4, flip_track=50)
             .call(Stream.crowd(300)).quiet(40).call(Stream.speak(1000, True)).quiet(20))
    put("teamspeak", "crowd.bin", bytes(crowd.out))
    names = (Stream(settings=0x04 | (3 << 3), tail=60)
             .call(Stream.join(10, "A" * 30 + "overflow"), Stream.join(11, "Z\xe9ro\x00hidden", speaking=True),
                   Stream.join(10, "same id twice", speaking=True))
             .quiet(12).call(Stream.rename("user", "Z\xe9ro"), Stream.speak("user", True)).quiet(12)
             .call(Stream.rename(11, ""), Stream.server("\x80\x81\x8d\x8f\x90\x9d" * 6)).quiet(30))
    put("teamspeak", "odd_names.bin", bytes(names.out))


class Frames:
    """Frames for the LCD fuzz target: faults, a button read, an event, time."""

    OPS = ["connect", "enumerate", "open", "update", "read", "close", "disconnect"]
    CODES = [259, 1167, 1722, 6, 87, 1, 5, 31, 1062, 1247, 0x80004005]

    def __init__(self):
        self.out = bytearray()

    def frame(self, faults=(), buttons=None, event=None, ms=50):
        mask = 0
        codes = bytearray()
        for op, code in sorted(faults, key=lambda f: self.OPS.index(f[0])):
            mask |= 1 << self.OPS.index(op)
            codes.append(self.CODES.index(code))
        if event is not None:
            mask |= 0x80
        self.out += bytes([mask]) + codes
        if buttons is None:
            self.out.append(0)
        else:
            word, result = buttons
            self.out.append(0x80 | (word & 0x0F) | (0x10 if word & 0x100 else 0) | (0x40 if result else 0))
            if result:
                self.out.append(self.CODES.index(result))
        if event is not None:
            self.out += event
        self.out.append(ms // 4)
        return self

    def quiet(self, frames, ms=50):
        for _ in range(frames):
            self.frame(ms=ms)
        return self

    unplug = bytes([0])
    replug = bytes([1])

    @staticmethod
    def no_device(enumerates):
        return bytes([2, enumerates])

    @staticmethod
    def priority(which):
        return bytes([4, {"hidden": 0, "normal": 1, "alert": 2}[which]])

    @staticmethod
    def text(line, text):
        units = text.encode("utf-16-le")
        n = len(units) // 2
        length = bytes([n]) if n <= 250 else bytes([251, n - 251])
        return bytes([5]) + length + units + bytes([line])

    @staticmethod
    def restart(init_fails=None):
        if init_fails is None:
            return bytes([7, 0])
        return bytes([7, 1, Frames.CODES.index(init_fails)])

    @staticmethod
    def probe_up(init_fails=None):
        if init_fails is None:
            return bytes([8, 0])
        return bytes([8, 1, Frames.CODES.index(init_fails)])

    probe_down = bytes([8])


def player(pid, name, channel_privileges=0, server_privileges=0, flags=0):
    field = name.encode("cp1252")[:30].ljust(30, b"\0")
    return struct.pack("<ii", pid, 7) + field + struct.pack("<iii", channel_privileges,
                                                             server_privileges, flags)


def records_seeds():
    """Header: count, capacity (also privileges), error text length; then records."""
    def header(count, capacity, error_length):
        return struct.pack("<iiH", count, capacity, error_length)
    alice = player(2, "Alice", 0x05, 0x1F, 0x10)
    full_name = player(3, "N" * 30, 0x12, 0x09)  # a name filling its field, unterminated
    channel = struct.pack("<iiii", 7, 0, 3, 0) + struct.pack("<i", 1) + "Lobby \xe9".encode("cp1252").ljust(30, b"\0")
    put("records", "two_players.bin", header(2, 256, 40) + alice + full_name)
    put("records", "count_past_buffer.bin", header(300, 256, 1024) + alice)
    put("records", "negative_count.bin", header(-5, -1, 0) + alice + full_name)
    put("records", "user_info.bin", header(1, 0x1F, 12) + alice + channel + channel)
    put("records", "error_text.bin", header(0, 0, 11) + b"ERROR -1000 and more")


def lcd_seeds():
    put("lcd", "steady.bin", bytes(Frames().quiet(30).out))
    buttons = (Frames().quiet(3).frame(buttons=(1, 0)).frame(buttons=(1, 0)).frame(buttons=(0, 0))
               .frame(buttons=(2 | 4, 0)).frame(buttons=(0x100, 0)).frame(buttons=(8, 1167))
               .quiet(3).frame(buttons=(1, 31)).quiet(3))
    put("lcd", "buttons.bin", bytes(buttons.out))
    faults = Frames().quiet(2)
    for op in Frames.OPS:
        for code in (1167, 259, 1722):
            faults.frame(faults=[(op, code)]).quiet(2)
    put("lcd", "faults.bin", bytes(faults.out))
    unplug = (Frames().quiet(3).frame(event=Frames.unplug).quiet(5).frame(event=Frames.replug).quiet(3)
              .frame(event=Frames.no_device(5)).frame(faults=[("update", 1167)]).quiet(8)
              .frame(faults=[("connect", 1722)], event=Frames.priority("alert")).quiet(4))
    put("lcd", "unplug.bin", bytes(unplug.out))
    life = (Frames().quiet(2).frame(event=Frames.text(0, "Guild Hall")).frame(event=Frames.text(3, "+Alice " * 40))
            .frame(event=Frames.priority("hidden")).quiet(2).frame(event=Frames.probe_up()).quiet(3)
            .frame(event=Frames.restart()).quiet(3).frame(event=Frames.probe_down).quiet(2)
            .frame(event=Frames.restart(init_fails=31)).quiet(2).frame(event=Frames.restart()).quiet(3)
            .frame(event=Frames.probe_up(init_fails=1722)).quiet(2).frame(event=Frames.probe_down).quiet(3))
    put("lcd", "lifecycle.bin", bytes(life.out))


def http_seeds():
    host = "Host: 127.0.0.1:43160\r\n"
    token = "X-Murmurel-Token: 00112233445566778899aabbccddeeff\r\n"
    seeds = {
        "page.txt": "GET / HTTP/1.1\r\n" + host + "\r\n",
        "stream.txt": "GET /stream HTTP/1.1\r\n" + host + "Accept: text/event-stream\r\n\r\n",
        "state.txt": "GET /state.json?x=1 HTTP/1.0\r\nhost: localhost:43160\r\n\r\n",
        "press.txt": "POST /press/1 HTTP/1.1\r\n" + host + "Origin: http://127.0.0.1:43160\r\n"
                     + token + "Content-Length: 0\r\n\r\n",
        "press_body.txt": "POST /press/4 HTTP/1.1\r\n" + host + token + "Content-Length: 3\r\n\r\nabc",
        "foreign_host.txt": "GET / HTTP/1.1\r\nHost: rebind.example:43160\r\n\r\n",
        "form_post.txt": "POST /press/2 HTTP/1.1\r\n" + host + "Origin: http://evil.test\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=1",
        "chunked.txt": "POST /press/1 HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
        "bare_lf.txt": "GET / HTTP/1.1\n" + host + "\n",
        "two_requests.txt": "GET / HTTP/1.1\r\n" + host + "\r\nGET /stream HTTP/1.1\r\n" + host + "\r\n",
    }
    for name, text in seeds.items():
        put("http", name, text.encode("latin-1"))
    return seeds


def answer_seeds(requests):
    """The mirror's answer path: the requests of the reader, cut in pieces of
    8 bytes, and a few of its own: one byte at a time, the 391-byte request
    of forty header lines, a press with the token from a page of ours, and
    the head of a request found by fuzzing whose verdict once depended on
    how it arrived (a bare LF after a body too large)."""
    host = "Host: 127.0.0.1:43160\r\n"
    for name, text in requests.items():
        put("answer", name, b"\x07" + text.encode("latin-1"))
    forty = "GET / HTTP/1.1\r\n" + host + "X-1: 123456789\r\n" + "".join(
        "X-%d: 1\r\n" % i for i in range(2, 40)) + "\r\n"
    assert len(forty) == 391
    own = {
        "favicon_bytewise.txt": b"\x00" + ("GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n").encode(),
        "forty_lines_391.txt": b"\x10" + forty.encode(),
        "press_token.txt": b"\x03" + ("POST /press/2 HTTP/1.1\r\nHost: localhost:43160\r\n"
                                     "Origin: http://localhost:43160\r\n"
                                     "X-Murmurel-Token: 00112233445566778899aabbccddeeff\r\n\r\n").encode(),
        "bare_lf_after_large_length.txt": b"\x10" + ("GET / HTTP/1.1\r\nHost: 127.0\r\n"
                                                    "Content-Length: 80\r\n.0.: .1\r\nHo 127.0\r\n"
                                                    "Content-Le\x07P\nHog: cd\r\n\r\n").encode("latin-1"),
    }
    for name, data in own.items():
        put("answer", name, data)


def ws_frame(opcode, payload, final=True, mask=None):
    head = bytes([(0x80 if final else 0) | opcode])
    bit = 0x80 if mask else 0
    n = len(payload)
    if n < 126:
        head += bytes([bit | n])
    elif n < 65536:
        head += bytes([bit | 126]) + struct.pack(">H", n)
    else:
        head += bytes([bit | 127]) + struct.pack(">Q", n)
    if mask:
        head += mask
        payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
    return head + payload


def wsframes_seeds():
    # First byte: bit 0 the role (1: server, reading masked frames), the
    # rest the size of each read minus one.
    mask = b"\x37\xfa\x21\x3d"
    put("wsframes", "text.bin", b"\x00" + ws_frame(1, b"Hello"))
    put("wsframes", "masked.bin", b"\x03" + ws_frame(1, b"Hello", mask=mask))
    put("wsframes", "fragments_and_ping.bin",
        b"\x08" + ws_frame(1, b"Hel", False) + ws_frame(9, b"p") + ws_frame(0, b"lo"))
    put("wsframes", "close.bin", b"\x00" + ws_frame(8, struct.pack(">H", 1000) + b"bye"))
    put("wsframes", "long.bin", b"\x40" + ws_frame(2, b"x" * 200) + ws_frame(10, b""))
    put("wsframes", "huge_length.bin", b"\x00" + b"\x82\x7f\x80" + b"\x00" * 7)


def remoteapps_json_seeds():
    put("remoteapps_json", "snapshot.json", b"\x01" + json.dumps({"type": "auth", "status": {"code": 0},
        "payload": {"apiKey": "k", "connections": [{"id": "1", "clientId": "5", "status": 4,
            "properties": {"name": "Clan"},
            "channelInfos": {"rootChannels": [{"id": 3, "parentId": 0, "properties": {"name": "Raid"}}],
                             "subChannels": {"3": [{"id": "8", "parentId": "3", "properties": {"name": "Q"}}]}},
            "clientInfos": [{"id": 5, "channelId": 3, "properties": {"nickname": "J\u00f6rg",
                "inputMuted": 1, "inputHardware": True}}]}]}}).encode())
    events = {
        "moved.json": {"type": "clientMoved", "payload": {"connectionId": 1, "clientId": "9",
                       "oldChannelId": 0, "newChannelId": "3", "properties": {"nickname": "Neu"}}},
        "self.json": {"type": "clientSelfPropertyUpdated", "payload": {"connectionId": 1,
                      "flag": "inputHardware", "oldValue": False, "newValue": True}},
        "status.json": {"type": "connectStatusChanged", "payload": {"connectionId": 2, "status": 4,
                        "info": {"clientId": 1}}},
        "talk.json": {"type": "talkStatusChanged", "payload": {"connectionId": "1", "clientId": 7,
                      "status": 1, "isWhisper": False}},
        "channels.json": {"type": "channels", "payload": {"connectionId": 1,
                          "info": {"rootChannels": [{"id": 4}], "subChannels": {"4": [{"id": 5}]}}}},
    }
    for name, message in events.items():
        put("remoteapps_json", name, b"\x00" + json.dumps(message).encode())
    put("remoteapps_json", "deep.json", b"\x00" + b"{\"a\":" + b"[" * 40 + b"]" * 40 + b"}")


def remoteapps_session_seeds():
    # Setup byte (bit 0: a stored key is sent; bit 1: the handshake answer
    # comes from the input), then steps (see remoteapps_session_fuzz.cpp).
    put("remoteapps_session", "approved.bin", bytes([0, 1, 0, 0, 0, 2, 2, 3, 1, 3, 1, 2, 8, 1, 7, 30]))
    put("remoteapps_session", "known_key.bin", bytes([1, 1, 0, 1, 0, 3, 3, 5, 7, 25, 5, 0]))
    put("remoteapps_session", "refused.bin", bytes([1, 6, 0, 7, 10]))
    put("remoteapps_session", "garbage_answer.bin", bytes([2, 8]) + b"HTTP/1.1")
    put("remoteapps_session", "split.bin", bytes([0, 0x81, 0, 0, 0, 0x82, 4, 2, 1, 9, 0]))


if __name__ == "__main__":
    wsframes_seeds()
    remoteapps_json_seeds()
    remoteapps_session_seeds()
    ico_seeds()
    reg_seeds()
    teamspeak_seeds()
    lcd_seeds()
    records_seeds()
    answer_seeds(http_seeds())
    sys.exit(0)
