#!/usr/bin/python3
"""`vantor pod logs POD > /dev/null` over a long log stream from a local server, against curl
fetching the same stream to /dev/null.

A small server on the loopback address answers every GET with SIZE bytes (default 1 GiB) of
120-byte timestamped log lines. Each command runs RUNS times (default 3) through the C launcher
of bench/peak_rss.c; the script prints the best wall time, the throughput and the peak
resident memory of each. Targets for vantor: at most twice curl's time, and a peak memory that
does not grow with the stream (at most 20 MiB).

The memory check then runs vantor over two hostile streams: SIZE bytes of one line without any
newline, and that line gzip-encoded (Content-Encoding: gzip, sent unasked; about 1 MiB on the
wire per GiB). Both must stay within the same 20 MiB: a line longer than the bound comes in
pieces, and a stream is never unpacked (it is passed through as sent).

    bench/log_stream.py [--size-mib N] [--runs N]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup import ROOT, VANTOR, build_launcher  # noqa: E402

LINE_BYTES = 120


def log_block(lines=32768):
    """4 MiB of lines: a timestamp that moves every ten lines, a body padded to 120 bytes."""
    out = bytearray()
    bodies = [b"INFO  request served tokens=512 latency_ms=83", b"WARN  kv cache pressure high",
              b"DEBUG scheduler tick", b"ERROR upstream closed the connection"]
    for i in range(lines):
        stamp = b"2026-03-01T09:%02d:%02d.%09dZ " % (i // 600 % 60, i // 10 % 60, i * 7919 % 10**9)
        line = (stamp + bodies[i % 4]).ljust(LINE_BYTES - 1) + b"\n"
        out += line
    return bytes(out)


def gzip_line(size, block):
    """`size` bytes of `block` repeated (no newline) as one gzip stream."""
    packer = zlib.compressobj(6, zlib.DEFLATED, 31)
    parts = [packer.compress(block) for _ in range(size // len(block))]
    parts.append(packer.compress(block[: size % len(block)]))
    parts.append(packer.flush())
    return b"".join(parts)


def serve(size):
    """GET /v1/pods/lines/logs: timestamped lines; /v1/pods/no-newline/logs: one endless line;
    /v1/pods/gzip/logs: that line gzip-encoded. Every body unpacks to `size` bytes."""
    lines = log_block()
    endless = b"0123456789abcdef" * (len(lines) // 16)
    bodies = {"lines": (lines, None), "no-newline": (endless, None),
              "gzip": (gzip_line(size, endless), "gzip")}

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            kind = self.path.split("/")[3] if self.path.count("/") >= 4 else "lines"
            block, encoding = bodies.get(kind, bodies["lines"])
            length = len(block) if encoding else size
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(length))
            if encoding:
                self.send_header("Content-Encoding", encoding)
            self.end_headers()
            left = length
            view = memoryview(block)
            try:
                while left > 0:
                    chunk = view[: min(left, len(block))]
                    self.wfile.write(chunk)
                    left -= len(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass

        def log_message(self, *args):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def measure(launcher, argv, env):
    out = subprocess.run([launcher, "1", *argv], env=env, check=True, stdout=subprocess.PIPE,
                         text=True).stdout
    wall_us, rss_kib = out.split()
    return float(wall_us) / 1e6, int(rss_kib) / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    size = args.size_mib * 1024 * 1024 // LINE_BYTES * LINE_BYTES
    server = serve(size)
    url = f"http://127.0.0.1:{server.server_address[1]}"
    with tempfile.TemporaryDirectory() as home:
        launcher = build_launcher(home)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "XDG_CONFIG_HOME": home, "TZ": "Europe/Berlin", "VANTOR_UPDATE_CHECK": "off"}
        commands = {
            "curl": [shutil.which("curl") or "/usr/bin/curl", "-s", "-o", "/dev/null",
                     f"{url}/v1/pods/lines/logs"],
            "vantor": [VANTOR, "--server", url, "pod", "logs", "lines"],
        }
        best = {}
        for name, argv in commands.items():
            runs = [measure(launcher, argv, env) for _ in range(args.runs)]
            wall = min(r[0] for r in runs)
            peak = max(r[1] for r in runs)
            best[name] = wall
            print(f"{name:7s} {wall:7.2f} s  {size / wall / 2**20:8.0f} MiB/s  peak {peak:6.1f} MiB")
        print(f"vantor / curl: {best['vantor'] / best['curl']:.2f}x")
        print("memory check (one line without end, target: peak at most 20 MiB)")
        for kind in ("no-newline", "gzip"):
            argv = [VANTOR, "--server", url, "pod", "logs", kind, "--time-format", "off"]
            runs = [measure(launcher, argv, env) for _ in range(args.runs)]
            wall = min(r[0] for r in runs)
            peak = max(r[1] for r in runs)
            print(f"{kind:10s} {wall:7.2f} s  peak {peak:6.1f} MiB")
    server.shutdown()


if __name__ == "__main__":
    main()
