"""A scripted WebSocket server for the frame-level tests of the client.

Written on the Python standard library alone (hashlib, base64, asyncio streams), so the frames
are checked by code that shares nothing with the client. Prints "listening PORT" and serves
one scenario per path:

  /inspect?count=N     reads N client frames and answers with one text message: a JSON list
                       of {"head": hex of the bytes before the mask, "mask": hex, "size": n,
                       "intact": the unmasked payload is bytes(i % 251)}
  /fragments           text "hel" (FIN 0), ping "p!", waits for the pong, then "lo " (FIN 0)
                       and "world"; a wrong pong is answered with text "bad pong <hex>"
  /close-empty         a close frame without payload; records the client's answer (/report)
  /large?size=N        a binary message of N bytes in two fragments
  /status200           a plain 200 reply
  /bad-accept          101 with a wrong Sec-WebSocket-Accept
  /refuse              403 with a JSON error body
  /silent              the handshake, then nothing
  /never-read          the handshake, then never reads
  /tunnel-end?code=N   a binary message of 100,000 bytes (i % 251), then a close frame with N
  /report              answers with a text message: JSON of what /close-empty saw
"""
import asyncio
import base64
import hashlib
import json
import struct
import sys
from urllib.parse import parse_qs, urlsplit

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
REPORT = {}


def accept_for(key):
    return base64.b64encode(hashlib.sha1(key.encode() + GUID).digest()).decode()


def frame(opcode, payload, fin=True):
    head = bytes([(0x80 if fin else 0) | opcode])
    n = len(payload)
    if n <= 125:
        head += bytes([n])
    elif n <= 0xFFFF:
        head += bytes([126]) + struct.pack(">H", n)
    else:
        head += bytes([127]) + struct.pack(">Q", n)
    return head + payload


async def read_frame(reader):
    """(head bytes, mask bytes, opcode, fin, payload unmasked)."""
    head = await reader.readexactly(2)
    n = head[1] & 0x7F
    if n == 126:
        ext = await reader.readexactly(2)
        n = struct.unpack(">H", ext)[0]
        head += ext
    elif n == 127:
        ext = await reader.readexactly(8)
        n = struct.unpack(">Q", ext)[0]
        head += ext
    mask = await reader.readexactly(4) if head[1] & 0x80 else b""
    data = await reader.readexactly(n)
    if mask:
        data = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
    return head, mask, head[0] & 0x0F, bool(head[0] & 0x80), data


async def handshake(reader, writer, key, accept=None):
    accept = accept or accept_for(key)
    writer.write(
        (
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            f"Sec-WebSocket-Accept: {accept}\r\n\r\n"
        ).encode()
    )
    await writer.drain()


async def inspect(reader, writer, query):
    seen = []
    for _ in range(int(query.get("count", ["1"])[0])):
        head, mask, _, _, data = await read_frame(reader)
        intact = data == bytes(i % 251 for i in range(len(data)))
        seen.append({"head": head.hex(), "mask": mask.hex(), "size": len(data), "intact": intact})
    writer.write(frame(1, json.dumps(seen).encode()))


async def fragments(reader, writer, query):
    writer.write(frame(1, b"hel", fin=False) + frame(9, b"p!"))
    await writer.drain()
    _, _, opcode, _, data = await read_frame(reader)
    if opcode != 10 or data != b"p!":
        writer.write(frame(1, f"bad pong {opcode} {data.hex()}".encode()))
        return
    writer.write(frame(0, b"lo ", fin=False) + frame(0, b"world"))


async def close_empty(reader, writer, query):
    writer.write(b"\x88\x00")
    await writer.drain()
    _, mask, opcode, _, data = await read_frame(reader)
    REPORT["close"] = {"opcode": opcode, "masked": bool(mask), "payload": data.hex()}
    REPORT["eof"] = (await reader.read(1)) == b""


async def large(reader, writer, query):
    size = int(query["size"][0])
    half = size // 2
    writer.write(frame(2, b"\x07" * half, fin=False))
    writer.write(frame(0, b"\x07" * (size - half)))


async def silent(reader, writer, query):
    await reader.read()  # until the client goes


async def never_read(reader, writer, query):
    await asyncio.sleep(30)


async def tunnel_end(reader, writer, query):
    writer.write(frame(2, bytes(i % 251 for i in range(100_000))))
    writer.write(frame(8, struct.pack(">H", int(query["code"][0])) + b"bye"))
    await writer.drain()
    await read_frame(reader)  # the client's answer


async def report(reader, writer, query):
    writer.write(frame(1, json.dumps(REPORT).encode()))
    await reader.read()


SCENARIOS = {
    "/inspect": inspect,
    "/fragments": fragments,
    "/close-empty": close_empty,
    "/large": large,
    "/silent": silent,
    "/never-read": never_read,
    "/tunnel-end": tunnel_end,
    "/report": report,
}


async def serve(reader, writer):
    try:
        request = await reader.readuntil(b"\r\n\r\n")
        lines = request.decode().split("\r\n")
        target = urlsplit(lines[0].split(" ")[1])
        fields = {}
        for line in lines[1:]:
            if ":" in line:
                name, value = line.split(":", 1)
                fields[name.strip().lower()] = value.strip()
        key = fields.get("sec-websocket-key", "")
        query = parse_qs(target.query)
        if target.path == "/status200":
            writer.write(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
        elif target.path == "/bad-accept":
            await handshake(reader, writer, key, accept=accept_for(key + "x"))
        elif target.path == "/refuse":
            body = json.dumps({"error": "no access to pod p", "code": "forbidden", "requestId": "req-7"})
            writer.write(
                (
                    "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\n"
                    f"X-Vantor-Version: v9.9.9\r\nContent-Length: {len(body)}\r\n\r\n{body}"
                ).encode()
            )
        elif target.path in SCENARIOS and fields.get("upgrade", "").lower() == "websocket":
            await handshake(reader, writer, key)
            await SCENARIOS[target.path](reader, writer, query)
        else:
            writer.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
        await writer.drain()
        await reader.read()
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    finally:
        writer.close()


async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print(f"listening {server.sockets[0].getsockname()[1]}", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
