"""vantor doctor: one line per check against the emulator, for a healthy and broken set-ups."""
import email.utils
import os
import re
import time

import pytest

TOKEN = "t-doctor-secret"
DEAD = "http://127.0.0.1:1"
LATENCY = re.compile(r"\(\d+ ms\)")


@pytest.fixture
def tools(tmp_path):
    """A search path holding stand-ins for less and rclone (only looked up, never run)."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    for name in ("less", "rclone"):
        path = bin_dir / name
        path.write_text("#!/bin/sh\nexit 0\n")
        path.chmod(0o755)
    return str(bin_dir)


@pytest.fixture
def no_tools(tmp_path):
    empty = tmp_path / "empty-bin"
    empty.mkdir()
    return str(empty)


def write_context(vantor_home, server, token=TOKEN, mode=0o600):
    vantor_home.write_config(
        {"currentContext": "dev", "contexts": {"dev": {"server": server, "token": token}}})
    os.chmod(vantor_home.config_path, mode)


def doctor(vantor, path, *args, **env):
    result = vantor("doctor", *args, env={"PATH": path, "TERM": "xterm-256color", **env})
    assert TOKEN not in result.stdout + result.stderr
    return result


def lines(result):
    return LATENCY.sub("(N ms)", result.stdout).splitlines()


def server_lines(emulator):
    """The server check's line and the TLS check's after it: a skip over plain http, else what
    the run's authority (tls_switch) makes of the emulator's certificate."""
    server = f"ok    server: {emulator.url} reachable (N ms)"
    if not emulator.url.startswith("https:"):
        return [server, "skip  tls: the server speaks plain http"]
    return [server, f"ok    tls: TLSv1.3, trusting {emulator.ca_file} (from SSL_CERT_FILE), "
                    "certificate valid for 89 more days"]


def local_lines(path, found=True):
    if found:
        return [f"ok    less: {path}/less", f"ok    rclone: {path}/rclone",
                "ok    colour: 256 colours (TERM=xterm-256color); output is not a terminal now, "
                "so no colour"]
    return [
        "warn  less: not found on PATH: the log commands print without a pager",
        "      fix: install less (apt install less) or set PAGER",
        "warn  rclone: not found on PATH: data sync uses its built-in engine",
        "      fix: install rclone for data sync's full rsync features",
        "ok    colour: 256 colours (TERM=xterm-256color); output is not a terminal now, "
        "so no colour",
    ]


def test_a_healthy_set_up_passes_every_check(vantor, vantor_home, emulator_factory, tools):
    emulator = emulator_factory(token=TOKEN)
    write_context(vantor_home, emulator.url)
    result = doctor(vantor, tools)
    assert result.code == 0, result
    assert result.stderr == ""
    assert lines(result) == [
        f"ok    config: {vantor_home.config_path} (mode 0600)",
        *server_lines(emulator),
        "ok    version: client and server are both v0.57.0",
        "ok    token: accepted by the server",
        "ok    clock: within 30 s of the server's",
    ] + local_lines(tools)
    # The token is checked by one small authenticated read.
    reads = emulator.requests(path="/v1/model-placements")
    assert [(r.method, r.query, r.header("Authorization")) for r in reads] == [
        ("GET", "limit=1", f"Bearer {TOKEN}")], reads
    # The version probe goes without the token.
    assert [r.header("Authorization") for r in emulator.requests(path="/v1/version")] == [None]


def test_warnings_alone_exit_zero(vantor, vantor_home, emulator_factory, no_tools):
    emulator = emulator_factory(token=TOKEN, version="v0.58.1")
    result = doctor(vantor, no_tools, "--server", emulator.url, "--token", TOKEN)
    assert result.code == 0, result
    assert lines(result) == [
        f"warn  config: no file at {vantor_home.config_path}",
        "      fix: run 'vantor login' to save a server and token there",
        *server_lines(emulator),
        "warn  version: server v0.58.1 is newer than this client v0.57.0",
        "      fix: run 'vantor update' to get the client of the server's version",
        "ok    token: accepted by the server",
        "ok    clock: within 30 s of the server's",
    ] + local_lines(no_tools, found=False)


@pytest.mark.parametrize("case", ["wrong token", "config 0644", "unreachable", "no server"])
def test_a_broken_set_up_fails_with_the_line_that_says_why(case, vantor, vantor_home,
                                                           emulator_factory, tools):
    emulator = emulator_factory(token=TOKEN)
    server_ok = server_lines(emulator)
    config_ok = f"ok    config: {vantor_home.config_path} (mode 0600)"
    skipped = [f"skip  {name}: the server is not reachable"
               for name in ("tls", "version", "token", "clock")]
    if case == "wrong token":
        write_context(vantor_home, emulator.url, token="t-wrong")
        expected = [config_ok, *server_ok, "ok    version: client and server are both v0.57.0",
                    "fail  token: refused by the server (HTTP 401)",
                    "      fix: run 'vantor login' for a new token",
                    "ok    clock: within 30 s of the server's"]
    elif case == "config 0644":
        write_context(vantor_home, emulator.url, mode=0o644)
        expected = [
            f"fail  config: {vantor_home.config_path} has mode 0644: other users can read the "
            "tokens in it",
            f"      fix: chmod 600 {vantor_home.config_path}",
            *server_ok, "ok    version: client and server are both v0.57.0",
            "ok    token: accepted by the server", "ok    clock: within 30 s of the server's"]
    elif case == "unreachable":
        write_context(vantor_home, DEAD)
        expected = [
            config_ok,
            f'fail  server: {DEAD} is not reachable: Get "{DEAD}/v1/version": Failed to connect '
            "to 127.0.0.1 port 1 after N ms: Couldn't connect to server",
            "      fix: check the URL, the network and the proxy settings (HTTPS_PROXY, "
            "NO_PROXY)",
        ] + skipped
    else:
        expected = [
            f"warn  config: no file at {vantor_home.config_path}",
            "      fix: run 'vantor login' to save a server and token there",
            "fail  server: none configured",
            "      fix: run 'vantor login --server URL', or pass --server or set VANTOR_SERVER",
        ] + [f"skip  {name}: no server to ask" for name in ("tls", "version", "token", "clock")]
    result = doctor(vantor, tools)
    assert result.code == 1, result
    warning = (f"vantor: warning: {vantor_home.config_path} has mode 0644: other users can read "
               f"the tokens in it - run 'chmod 600 {vantor_home.config_path}'\n")
    assert result.stderr == (warning if case == "config 0644" else "")
    got = [re.sub(r"after \d+ ms", "after N ms", line) for line in lines(result)]
    assert got == expected + local_lines(tools)


@pytest.mark.parametrize("offset, level, direction", [
    (-120, "warn", "behind"),
    (600, "fail", "ahead of"),
])
def test_clock_skew_against_the_servers_date(offset, level, direction, vantor, emulator, tools):
    date = email.utils.formatdate(time.time() + offset, usegmt=True)
    emulator.script("GET", "/v1/version", [
        {"status": 200, "body": {"version": "v0.57.0", "apiVersion": "v1"},
         "headers": {"Date": date}}])
    result = doctor(vantor, tools, "--server", emulator.url, "--token", TOKEN)
    found = lines(result)
    at = next(i for i, text in enumerate(found) if text[6:].startswith("clock: "))
    # The Date has whole seconds and the process takes a moment to start: a second either way.
    match = re.fullmatch(rf"{level}  clock: the server's clock is (\d+) s {direction} this "
                         r"machine's", found[at])
    assert match and abs(int(match[1]) - abs(offset)) <= 1, result
    assert found[at + 1].startswith("      fix: set this machine's clock by NTP")
    assert result.code == (1 if level == "fail" else 0), result


def test_a_server_that_does_not_answer_is_given_up_after_five_seconds(vantor, emulator, tools):
    emulator.script("GET", "/v1/version", [{"status": 200, "body": {}, "delay": 15}])
    started = time.monotonic()
    result = doctor(vantor, tools, "--server", emulator.url)
    assert time.monotonic() - started < 12
    assert result.code == 1, result
    server = lines(result)[2]
    assert server.startswith(f"fail  server: {emulator.url} is not reachable: "), result
    assert server.endswith("did not answer within 5 s"), server


def test_status_words_are_coloured_at_a_terminal_unless_no_color(vantor_pty, emulator, tools):
    coloured = vantor_pty("doctor", "--server", emulator.url, env={"PATH": tools})
    assert re.search(r"\x1b\[[0-9;]*mok\x1b\[0m {4}less: ", coloured.text), coloured
    assert re.search(r"\x1b\[[0-9;]*mfail\x1b\[0m  token: none configured", coloured.text)
    plain = vantor_pty("doctor", "--server", emulator.url, env={"PATH": tools, "NO_COLOR": "1"})
    assert "\x1b[" not in plain.text, plain
    assert "ok    colour: off: NO_COLOR is set\n" in plain.text
