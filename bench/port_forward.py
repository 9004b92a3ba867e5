#!/usr/bin/python3
"""Bulk transfer through `vantor pod port-forward` on loopback, against a direct loopback copy.

A sink/source TCP server stands in for the container port; the emulator relays its tunnel
session to it. The script moves SIZE MiB (default 256) through the forwarded port in each
direction (upload: client -> port, download: port -> client) and the same amount over a plain
loopback TCP connection, and prints MB/s for each (best of RUNS, default 3). Target for the
forwarded copy: at least 200 MB/s. The emulator (Python) is part of the measured path, as the
API server is in production.

    bench/port_forward.py [--size-mib N] [--runs N]
"""
import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request
import json

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup import ROOT, VANTOR  # noqa: E402

CHUNK = 1 << 20


class Port:
    """Per connection: the first byte says what to do. b"U": read to EOF and answer the byte
    count; b"D" + 8-byte size: send that many bytes and close."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen()
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._handle, args=(conn,), daemon=True).start()

    @staticmethod
    def _handle(conn):
        with conn:
            mode = conn.recv(1)
            if mode == b"U":
                total = 0
                while chunk := conn.recv(CHUNK):
                    total += len(chunk)
                conn.sendall(str(total).encode())
            elif mode == b"D":
                size = int.from_bytes(_read_exactly(conn, 8), "big")
                block = b"\x5a" * CHUNK
                while size > 0:
                    n = min(size, CHUNK)
                    conn.sendall(block[:n])
                    size -= n


def _read_exactly(conn, n):
    data = bytearray()
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data.extend(chunk)
    return bytes(data)


def upload(port, size):
    block = b"\xa5" * CHUNK
    with socket.create_connection(("127.0.0.1", port)) as conn:
        start = time.perf_counter()
        conn.sendall(b"U")
        left = size
        while left > 0:
            n = min(left, CHUNK)
            conn.sendall(block[:n])
            left -= n
        conn.shutdown(socket.SHUT_WR)
        reply = conn.recv(64)
        elapsed = time.perf_counter() - start
    assert int(reply) == size, f"upload: the port received {reply!r} of {size} bytes"
    return elapsed


def download(port, size):
    with socket.create_connection(("127.0.0.1", port)) as conn:
        start = time.perf_counter()
        conn.sendall(b"D" + size.to_bytes(8, "big"))
        total = 0
        while chunk := conn.recv(CHUNK):
            total += len(chunk)
        elapsed = time.perf_counter() - start
    assert total == size, f"download: {total} of {size} bytes arrived"
    return elapsed


def cpu_seconds(pid):
    """User plus system CPU time of a running process."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def control(url, path, body):
    request = urllib.request.Request(
        url + path, data=json.dumps(body).encode(), method="POST",
        headers={"Content-Type": "application/json"},
    )
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    opener.open(request).read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    size = args.size_mib * 1024 * 1024

    target = Port()
    emulator = subprocess.Popen(
        [sys.executable, os.path.join(ROOT, "emulator", "run.py"), "--port", "0"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
    )
    url = re.search(r"http://\S+", emulator.stdout.readline().decode()).group(0)
    control(url, "/_emulator/seed", {"collection": "pods", "items": [{"name": "p1", "phase": "Running"}]})
    control(url, "/_emulator/seed", {"collection": "tunnel-ports", "items": [{"pod": "p1", "port": 9000, "target": target.port}]})
    env = dict(os.environ, VANTOR_SERVER=url, VANTOR_UPDATE_CHECK="off")
    forward = subprocess.Popen(
        [VANTOR, "pod", "port-forward", "p1", ":9000"], stderr=subprocess.PIPE, env=env,
    )
    local = int(re.search(rb"127\.0\.0\.1:(\d+)", forward.stderr.readline()).group(1))
    try:
        results = {}
        for name, port in (("direct loopback", target.port), ("pod port-forward", local)):
            for direction, run in (("upload", upload), ("download", download)):
                best = min(run(port, size) for _ in range(args.runs))
                results[(name, direction)] = size / best / 1e6
        for (name, direction), rate in results.items():
            print(f"{name:18} {direction:9} {args.size_mib} MiB  {rate:8.0f} MB/s")
        print(f"vantor CPU time over all forwarded runs: {cpu_seconds(forward.pid):.2f} s")
        worst = min(rate for (name, _), rate in results.items() if name == "pod port-forward")
        print(f"target: >= 200 MB/s through port-forward: {'met' if worst >= 200 else 'NOT met'}")
    finally:
        forward.send_signal(signal.SIGINT)
        forward.wait(timeout=10)
        emulator.terminate()
        emulator.wait(timeout=10)


if __name__ == "__main__":
    main()
