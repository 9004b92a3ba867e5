"""Log streams and sessions against servers that misbehave: a log line without end (plain or
gzip-encoded) keeps memory bounded, a server that never finishes its headers is given up after
the time limit, and a break inside a very long line loses and repeats nothing."""
import os
import subprocess
import time
import urllib.parse
import zlib

import pytest

from hostile_server import chunk, chunked_head, serve_routes, version_reply

MiB = 1024 * 1024
# What a log reader may hold however long a line is: far below the stream it was sent.
PEAK_RSS_LIMIT_MIB = 40
QUICK_LIMIT = {"VANTOR_TEST_RESPONSE_TIME_LIMIT": "1s"}


def wait_closed(conn):
    while not conn.closed():
        time.sleep(0.05)


def proc_field(pid, name, field):
    with open(f"/proc/{pid}/{name}") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(f"{field} not in /proc/{pid}/{name}")


def run_until_written(binary, vantor_home, args, env, want_bytes, stdout, timeout=20):
    """Starts vantor, waits until it has written `want_bytes`, and returns its peak resident
    memory in MiB (VmHWM, read while it still runs); then ends it."""
    process = subprocess.Popen([binary, *args], stdout=stdout, stderr=subprocess.PIPE,
                               env=vantor_home.environment(env), cwd=vantor_home.root)
    try:
        deadline = time.monotonic() + timeout
        while proc_field(process.pid, "io", "wchar") < want_bytes:
            assert process.poll() is None, process.stderr.read().decode()
            assert time.monotonic() < deadline, "vantor did not write the stream in time"
            time.sleep(0.05)
        return proc_field(process.pid, "status", "VmHWM") / 1024
    finally:
        process.kill()
        process.wait()
        process.stderr.close()


def endless_log(body):
    """A log route sending `body` chunk by chunk (with the given headers) and then holding the
    reply open, as a followed log does."""

    def route(conn, request):
        headers, pieces = body()
        conn.send(chunked_head(headers=headers))
        for piece in pieces:
            if not conn.send(chunk(piece)):
                return False
        wait_closed(conn)
        return False

    return route


def test_a_log_without_newlines_keeps_memory_small(hostile, binary, vantor_home, tmp_path):
    block = b"0123456789abcdef" * (MiB // 16)
    server = hostile(routes={"/v1/pods/p/logs": endless_log(lambda: ({}, [block] * 64))})
    out = tmp_path / "log.txt"
    with open(out, "wb") as stdout:
        peak = run_until_written(
            binary, vantor_home, ["pod", "logs", "p", "--time-format", "off"],
            {"VANTOR_SERVER": server.url, "VANTOR_UPDATE_CHECK": "off"}, 63 * MiB, stdout)
    assert peak < PEAK_RSS_LIMIT_MIB
    # Piped output is the stream byte for byte, in pieces of at most the line bound.
    written = out.read_bytes()
    assert len(written) >= 63 * MiB
    assert written == (block * 64)[: len(written)]


_GZIP_LOG = []


def gzip_log():
    """128 MiB of one line, gzip-encoded into well under 1 MiB (made once)."""
    if not _GZIP_LOG:
        packer = zlib.compressobj(9, zlib.DEFLATED, 31)
        line = b"x" * MiB
        _GZIP_LOG.append(b"".join([packer.compress(line) for _ in range(128)] + [packer.flush()]))
    return _GZIP_LOG[0]


def test_a_gzip_encoded_endless_line_is_passed_through_as_sent(hostile, binary, vantor_home,
                                                               tmp_path):
    # A stream asks for no encoding and unpacks none: what unpacks to 128 MiB stays 1 MiB.
    packed = gzip_log()
    assert len(packed) < MiB
    pieces = [packed[i:i + 16384] for i in range(0, len(packed), 16384)] + [b"\n"]
    server = hostile(routes={
        "/v1/pods/p/logs": endless_log(lambda: ({"Content-Encoding": "gzip"}, pieces))})
    out = tmp_path / "log.gz"
    with open(out, "wb") as stdout:
        peak = run_until_written(
            binary, vantor_home, ["pod", "logs", "p", "--time-format", "off"],
            {"VANTOR_SERVER": server.url, "VANTOR_UPDATE_CHECK": "off"}, len(packed) + 1, stdout)
    assert peak < PEAK_RSS_LIMIT_MIB
    assert out.read_bytes() == packed + b"\n"
    assert server.requests[0].header("accept-encoding") in (None, "", "identity")


def test_a_break_inside_a_long_line_neither_repeats_nor_loses_it(hostile, vantor):
    long_body = b"".join(b"%07d," % i for i in range(320_000))  # 2.5 MiB, every offset distinct
    long_line = b"2026-12-15T08:00:02Z " + long_body + b"\n"
    opened = []

    def logs(conn, request):
        opened.append(request.query)
        conn.send(chunked_head())
        if len(opened) == 1:
            conn.send(chunk(b"2026-12-15T08:00:01Z first\n"))
            conn.send(chunk(long_line[: 3 * MiB // 2]))
            return False  # the connection breaks inside the long line
        conn.send(chunk(long_line) + chunk(b"2026-12-15T08:00:03Z last\n") + b"0\r\n\r\n")
        wait_closed(conn)
        return False

    server = hostile(routes={"/v1/pods/p/logs": logs})
    result = vantor("pod", "logs", "p", "-f", "--reconnect", "--time-format", "off",
                    env={"VANTOR_SERVER": server.url, "VANTOR_UPDATE_CHECK": "off",
                         "VANTOR_TEST_POLL_INTERVAL": "10ms"})
    assert result.code == 0, result.stderr
    assert result.stdout == "first\n" + long_body.decode() + "\nlast\n"
    assert len(opened) == 2
    assert "sinceTime=2026-12-15T08:00:02Z" in urllib.parse.unquote(opened[1])
    assert "==> reconnected" in result.stderr


# ---- time limits before the first byte ----


def silent(conn, request):
    """Accepts the request and never answers."""
    wait_closed(conn)
    return False


def dripping(status_line):
    """Sends a status line, then one header field every 200 ms, never ending the block."""

    def route(conn, request):
        conn.send(status_line + "\r\n")
        n = 0
        while conn.send(f"X-Drip-{n}: {n}\r\n"):
            if conn.closed():
                break
            n += 1
            time.sleep(0.2)
        return False

    return route


COMMANDS = {
    "pod logs": ("/v1/pods/p/logs", ["pod", "logs", "p"], "HTTP/1.1 200 OK"),
    "pod logs -f": ("/v1/pods/p/logs", ["pod", "logs", "-f", "p"], "HTTP/1.1 200 OK"),
    "pod exec": ("/v1/pods/p/exec", ["pod", "exec", "p", "--", "true"],
                 "HTTP/1.1 101 Switching Protocols"),
}


@pytest.mark.parametrize("server_kind", ["silent", "dripping"])
@pytest.mark.parametrize("command", list(COMMANDS))
def test_no_reply_before_the_time_limit_ends_the_command(hostile, vantor, command, server_kind):
    path, args, status_line = COMMANDS[command]
    route = silent if server_kind == "silent" else dripping(status_line)
    server = hostile(routes={path: route})
    started = time.monotonic()
    result = vantor(*args, env={"VANTOR_SERVER": server.url, "VANTOR_UPDATE_CHECK": "off",
                                **QUICK_LIMIT}, timeout=15)
    took = time.monotonic() - started
    assert result.code == 1, result
    assert "within 1s" in result.stderr, result.stderr
    assert result.stderr.count("\n") == 1, result.stderr
    assert took < 10
    assert [r.path for r in server.requests] == [path]


def dripping_error(status_line):
    """An error reply whose body never ends: a promised length, a start, then a byte a second."""

    def route(conn, request):
        conn.send(f"{status_line}\r\nContent-Type: application/json\r\n"
                  "Content-Length: 100000\r\n\r\n" + '{"error":"overloaded')
        while not conn.closed() and conn.send(" "):
            time.sleep(0.2)
        return False

    return route


@pytest.mark.parametrize("command", ["pod logs", "pod exec"])
def test_an_error_reply_whose_body_never_ends_still_ends_the_command(hostile, vantor, command):
    path, args, _ = COMMANDS[command]
    server = hostile(routes={path: dripping_error("HTTP/1.1 503 Service Unavailable")})
    started = time.monotonic()
    result = vantor(*args, env={"VANTOR_SERVER": server.url, "VANTOR_UPDATE_CHECK": "off",
                                **QUICK_LIMIT}, timeout=15)
    assert result.code == 1, result
    assert "overloaded" in result.stderr or "503" in result.stderr, result.stderr
    assert time.monotonic() - started < 10
