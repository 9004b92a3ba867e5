"""`vantor version`: the client line, the server line, the note, and the state file."""
import json
import os
import re
import stat
from datetime import datetime, timedelta, timezone

import pytest

CLIENT_LINE = "client: v0.57.0\n"
SERVER_LINE = "server: v0.57.0 (API v1)\n"
BROKEN_YAML = "contexts: [unclosed\n  server: {\n"
TIMESTAMP = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\.(\d{1,9})(Z|[+-]\d\d:\d\d)$")


def note_line(server_url):
    return (
        "note: client and server versions differ - run 'vantor update' "
        f"(or fetch {server_url}/download/)\n"
    )


def parse_timestamp(text):
    """An RFC 3339 time with fractional seconds; returns (time, zone offset text)."""
    found = TIMESTAMP.match(text)
    assert found, f"not RFC 3339 with fractional seconds: {text!r}"
    zone = "+00:00" if found.group(3) == "Z" else found.group(3)
    micros = found.group(2)[:6].ljust(6, "0")
    return datetime.fromisoformat(f"{found.group(1)}.{micros}{zone}"), found.group(3)


# Cases in which no usable client can be built: version prints the client line and succeeds
# without asking anyone. Each gives (config.yaml text or None, arguments, environment).
NO_CLIENT_CASES = {
    "no server configured": (None, [], {}),
    "broken config": (BROKEN_YAML, [], {}),
    "broken config, server and token given": (
        BROKEN_YAML,
        ["--server", "{url}", "--token", "t"],
        {},
    ),
    "server without scheme": (None, ["--server", "{hostport}"], {}),
}


@pytest.mark.parametrize("config, args, env", NO_CLIENT_CASES.values(), ids=NO_CLIENT_CASES.keys())
def test_version_without_a_client_prints_only_the_client_line(vantor, emulator, config, args, env):
    def fill(text):
        return text.format(url=emulator.url, hostport=emulator.url.split("://", 1)[1])

    if config is not None:
        vantor.write_config(config)
    result = vantor("version", *map(fill, args), env={k: fill(v) for k, v in env.items()})
    assert (result.code, result.stdout, result.stderr) == (0, CLIENT_LINE, ""), result
    assert emulator.requests() == []
    assert vantor.read_state() is None


def test_version_with_a_server_prints_its_version_and_remembers_it(vantor, emulator):
    before = datetime.now(timezone.utc)
    result = vantor("version", "--server", emulator.url + "/", env={"TZ": "Etc/GMT-3"})
    after = datetime.now(timezone.utc)
    assert (result.code, result.stdout, result.stderr) == (0, CLIENT_LINE + SERVER_LINE, ""), result

    [request] = emulator.requests()
    assert (request.method, request.raw_path) == ("GET", "/v1/version")
    assert (request.query, request.body) == ("", "")
    assert request.header("Authorization") is None

    text = open(vantor.state_path).read()
    state = json.loads(text)
    assert text == json.dumps(state, indent=2), "two-space indentation, no trailing newline"
    assert list(state) == ["servers"] and list(state["servers"]) == [emulator.url]
    entry = state["servers"][emulator.url]
    assert list(entry) == ["version", "checkedAt"] and entry["version"] == "v0.57.0"
    checked_at, zone = parse_timestamp(entry["checkedAt"])
    assert zone == "+03:00", "the local zone offset"
    assert before - timedelta(seconds=1) <= checked_at <= after + timedelta(seconds=1)

    assert stat.S_IMODE(os.stat(vantor.state_path).st_mode) == 0o600
    assert stat.S_IMODE(os.stat(vantor.home.config_dir).st_mode) == 0o700


OTHER_SERVER = {"https://other.example": {"version": "v0.1.0", "checkedAt": "2024-01-01T00:00:00Z"}}


@pytest.mark.parametrize(
    "existing, kept",
    [("{not json", {}), (json.dumps({"servers": OTHER_SERVER}), OTHER_SERVER), ("{}", {})],
    ids=["garbage is replaced", "other servers are kept", "no servers"],
)
def test_version_updates_an_existing_state_file(vantor, emulator, existing, kept):
    os.makedirs(vantor.home.config_dir)
    with open(vantor.state_path, "w") as f:
        f.write(existing)
    emulator.set_version("v0.56.2")
    assert vantor("version", "--server", emulator.url).code == 0
    servers = vantor.read_state()["servers"]
    assert {url: entry["version"] for url, entry in servers.items()} == {
        **{url: entry["version"] for url, entry in kept.items()},
        emulator.url: "v0.56.2",
    }
    for url, entry in kept.items():
        assert servers[url] == entry


@pytest.mark.parametrize(
    "server_version, differs",
    [
        ("v0.57.0", False),
        ("0.57.0", False),
        (" v0.57.0 ", False),
        ("v0.57", True),
        ("vv0.57.0", True),
        ("v0.58.0", True),
    ],
)
def test_version_notes_a_different_server_version(vantor, emulator, server_version, differs):
    emulator.set_version(server_version)
    result = vantor("version", "--server", emulator.url)
    assert result.code == 0
    assert result.stdout == CLIENT_LINE + f"server: {server_version} (API v1)\n"
    assert result.stderr == (note_line(emulator.url) if differs else ""), result
    assert vantor.read_state()["servers"][emulator.url]["version"] == server_version


def test_version_reports_an_unreachable_server_and_succeeds(vantor, dead_server_url):
    result = vantor("version", "--server", dead_server_url)
    assert (result.code, result.stdout) == (0, CLIENT_LINE), result
    assert re.fullmatch(r"server: unreachable \(.+\)\n", result.stderr), result
    assert vantor.read_state() is None


@pytest.mark.parametrize(
    "reply, shown",
    [
        ({"status": 404, "body": "  no such route\n"}, "no such route (HTTP 404)"),
        (
            {"status": 500, "body": {"error": "boom", "requestId": "r-1", "code": "internal"}},
            "boom (HTTP 500)",
        ),
        ({"status": 418}, "HTTP 418"),
    ],
)
def test_version_reports_an_error_reply_as_unreachable(vantor, emulator, reply, shown):
    emulator.script("GET", "/v1/version", [reply])
    result = vantor("version", "--server", emulator.url)
    assert (result.code, result.stdout) == (0, CLIENT_LINE), result
    assert result.stderr == f"server: unreachable ({shown})\n"
    assert len(emulator.requests()) == 1, "these statuses are not retried"
    assert vantor.read_state() is None


def test_verbose_version_logs_the_call_but_never_the_token(vantor, emulator):
    result = vantor("version", "-v", "--server", emulator.url, "--token", "tok-very-secret-42")
    [request] = emulator.requests()
    assert request.header("Authorization") == "Bearer tok-very-secret-42"
    assert result.stdout == CLIENT_LINE + SERVER_LINE
    debug_line = r"GET /v1/version -> 200 \(\d+(\.\d+)?(ms|s|µs), request \S+\)\n"
    assert re.fullmatch(debug_line, result.stderr), result
    assert result.stderr.endswith(f", request {request.request_id})\n")
    assert "tok-very-secret-42" not in result.stdout + result.stderr


def test_version_on_a_terminal_prints_plain_lines(vantor_pty, emulator):
    result = vantor_pty("version", "--server", emulator.url, rows=20, cols=90)
    assert result.code == 0, result
    assert result.output == "client: v0.57.0\r\nserver: v0.57.0 (API v1)\r\n"


def test_the_version_flag_prints_the_client_line_without_asking_the_server(vantor, emulator):
    result = vantor("--version", env={"VANTOR_SERVER": emulator.url})
    assert (result.code, result.stdout, result.stderr) == (0, CLIENT_LINE, "")
    assert emulator.requests() == []
    # It belongs to the root alone.
    below = vantor("placement", "list", "--version", env={"VANTOR_SERVER": emulator.url})
    assert (below.code, below.stderr) == (1, "Error: unknown flag: --version\n")
