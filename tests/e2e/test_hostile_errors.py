"""Secrets and sizes in what a server makes vantor print: a server that echoes the token, one
that answers with megabytes, a password in the server URL, a config file others can read, and
the core-file limit of the process.
"""
import json
import os
import re
import select
import subprocess
import time

import pytest

from hostile_server import http_reply, json_reply

TOKEN = "vt_live_0123456789abcdefghij"
API_KEY = "sk-gateway-0123456789abcdef"
PASSWORD = "s3cretPassw0rd"
NEWER = "v0.58.0"


def echoed_head(request):
    return "\n".join(f"{name}: {value}" for name, value in request.headers.items())


def answer(status, body, headers=None, content_type="text/plain"):
    """A route answering every request with `status` and `body(request)`."""

    def route(conn, request):
        conn.send(http_reply(status, body(request), headers=headers(request) if headers else None,
                             content_type=content_type))

    return route


def no_token_in(result, secret=TOKEN):
    text = result.stdout + result.stderr
    assert secret not in text, result
    # Nor a good part of it (the start of a secret cut in the middle).
    assert secret[:12] not in text, result


ECHOES = {
    "plain text echo of the request": (
        400, [],
        answer(400, lambda r: f"refused: Authorization: {r.header('authorization')}\n{echoed_head(r)}"),
        r"Error: refused: Authorization: Bearer \*\*\* … \(\d+ more bytes\) \(HTTP 400\)\n",
    ),
    "JSON error and request ID carrying the token": (
        500, [],
        answer(500, lambda r: json.dumps({"error": f"bad {r.header('authorization')}",
                                          "requestId": r.header("authorization")}),
               content_type="application/json"),
        r"Error: bad Bearer \*\*\* \(HTTP 500\)\n"
        r"  request ID: Bearer \*\*\* \(name it when reporting this\)\n",
    ),
    "request ID header under -v": (
        400, ["-v"],
        answer(400, lambda r: '{"error":"nope","code":"x"}',
               headers=lambda r: {"X-Request-Id": r.header("authorization")},
               content_type="application/json"),
        r"GET /v1/model-placements\S* -> 400 \(\S+, request Bearer \*\*\*\)\n"
        r"Error: nope \(HTTP 400\)\n  code: x\n  request ID: Bearer \*\*\*\n",
    ),
}


@pytest.mark.parametrize("status, flags, route, shown", ECHOES.values(), ids=ECHOES.keys())
def test_a_server_echoing_the_token_sees_it_masked(vantor, hostile, status, flags, route, shown):
    server = hostile(default=route)
    result = vantor("placement", "list", *flags,
                    env={"VANTOR_SERVER": server.url, "VANTOR_TOKEN": TOKEN,
                         "VANTOR_UPDATE_CHECK": "off"})
    assert result.code == 1, result
    assert server.requests[0].header("authorization") == f"Bearer {TOKEN}"
    assert re.fullmatch(shown, result.stderr), result
    no_token_in(result)


def test_a_gateway_echoing_the_api_key_sees_it_masked(vantor, hostile):
    gateway = hostile(default=answer(401, lambda r: f"invalid key {r.header('authorization')}"))
    result = vantor("batch", "cancel", "batch_1", "--yes", "--gateway-url", gateway.url,
                    "--api-key", API_KEY, env={"VANTOR_UPDATE_CHECK": "off"})
    assert (result.code, result.stderr) == (1, "Error: gateway: HTTP 401: invalid key Bearer ***\n")
    assert gateway.requests[0].header("authorization") == f"Bearer {API_KEY}"
    no_token_in(result, API_KEY)


BIG = 4 << 20

LONG_BODIES = {
    "4 MiB of one line": (
        "x" * BIG, "x" * 300 + f" … ({BIG - 300} more bytes) (HTTP 500)"),
    "an HTML error page": (
        "<html>\n<body>" + "y" * 5000 + "</body>\n</html>\n",
        "<html> … (5022 more bytes) (HTTP 500)"),
}


@pytest.mark.parametrize("body, shown", LONG_BODIES.values(), ids=LONG_BODIES.keys())
def test_a_long_error_body_is_cut_to_a_short_line(api, hostile, body, shown):
    server = hostile(default=answer(500, lambda r: body))
    result = api("placement", "list", env={"VANTOR_SERVER": server.url})
    assert (result.code, result.stdout, result.stderr) == (1, "", f"Error: {shown}\n"), result



def padded_page(size):
    """An empty page of exactly `size` bytes."""
    start, end = '{"items":[],"pad":"', '"}'
    return start + "x" * (size - len(start) - len(end)) + end


def test_a_reply_beyond_4_mib_is_named_as_too_large_and_one_of_4_mib_is_read(api, hostile):
    for size, code, stderr in [
        (BIG + 1, 1, r'Error: reply of GET "http://127\.0\.0\.1:\d+/v1/model-placements\S*" '
                     r"exceeds the 4 MiB limit\n"),
        (BIG, 0, ""),
    ]:
        server = hostile(default=answer(200, lambda r: padded_page(size),
                                        content_type="application/json"))
        result = api("placement", "list", "-o", "json", env={"VANTOR_SERVER": server.url})
        assert result.code == code and re.fullmatch(stderr, result.stderr), result
        # A reply that is too large is not asked for again.
        assert len(server.requests) == 1, server.requests

# ---- a password in the server URL ----


def with_password(url):
    return url.replace("http://", f"http://user:{PASSWORD}@")


def redacted(url):
    return url.replace("http://", "http://user:xxxxx@")


def newer_server(hostile):
    """A server of another version that lists no CLI binaries."""
    version = lambda conn, request: conn.send(
        json_reply({"version": NEWER, "apiVersion": "v1"}, headers={"X-Vantor-Version": NEWER}))
    placements = lambda conn, request: conn.send(
        json_reply({"items": []}, headers={"X-Vantor-Version": NEWER}))
    return hostile(routes={"/v1/version": version, "/v1/model-placements": placements})


def assert_no_password(vantor, *results):
    for result in results:
        assert PASSWORD not in result.stdout + result.stderr, result
    state = vantor.home.state_text()
    assert state is not None and PASSWORD not in state, state


def test_a_password_in_the_server_url_is_never_shown_nor_stored(vantor, hostile):
    server = newer_server(hostile)
    url = with_password(server.url)

    shown = vantor("version", "--server", url)
    assert shown.code == 0, shown
    assert shown.stderr == (
        "note: client and server versions differ - run 'vantor update' "
        f"(or fetch {redacted(server.url)}/download/)\n"
    )

    check = vantor("update", "--check", "--server", url)
    assert check.code == 10, check
    assert f"server: {NEWER} ({redacted(server.url)})\n" in check.stdout, check
    assert check.stderr == (
        f"note: listing the CLI binaries of {redacted(server.url)}: not found (HTTP 404)\n"
    )
    as_json = vantor("update", "--check", "--server", url, "-o", "json")
    assert json.loads(as_json.stdout)["serverUrl"] == redacted(server.url), as_json

    assert_no_password(vantor, shown, check, as_json)
    assert list(vantor.read_state()["servers"]) == [server.url]


def test_the_version_notice_and_an_older_state_file_keep_no_password(vantor, hostile):
    server = newer_server(hostile)
    url = with_password(server.url)
    os.makedirs(vantor.home.config_dir, exist_ok=True)
    with open(vantor.state_path, "w") as f:
        json.dump({"servers": {url: {"version": "v0.57.0", "checkedAt": "2020-01-01T00:00:00Z"}}},
                  f)

    listed = vantor("placement", "list", env={"VANTOR_SERVER": url})
    assert listed.code == 0, listed
    assert listed.stderr == (
        f"vantor: control plane runs {NEWER}, this client is v0.57.0 - run 'vantor update'\n"
    )
    assert_no_password(vantor, listed)
    servers = vantor.read_state()["servers"]
    assert list(servers) == [server.url] and servers[server.url]["version"] == NEWER


# ---- the config file and the process ----


def test_a_config_file_others_can_read_draws_a_warning_and_is_used(vantor, emulator):
    config = {"currentContext": "dev", "contexts": {"dev": {"server": emulator.url}}}
    warning = (f"vantor: warning: {vantor.config_path} has mode 0644: other users can read the "
               f"tokens in it - run 'chmod 600 {vantor.config_path}'\n")
    vantor.write_config(config, mode=0o644)
    loose = vantor("placement", "list", env={"VANTOR_UPDATE_CHECK": "off"})
    assert (loose.code, loose.stderr) == (0, warning), loose
    assert len(emulator.requests(path="/v1/model-placements")) == 1, "the file is still used"

    vantor.write_config(config)
    private = vantor("placement", "list", env={"VANTOR_UPDATE_CHECK": "off"})
    assert (private.code, private.stderr) == (0, ""), private


def read_line(stream, timeout=10):
    deadline = time.monotonic() + timeout
    line = b""
    while not line.endswith(b"\n"):
        ready, _, _ = select.select([stream], [], [], max(0.0, deadline - time.monotonic()))
        assert ready, f"no line within {timeout} s: {line!r}"
        byte = os.read(stream.fileno(), 1)
        assert byte, f"the stream ended: {line!r}"
        line += byte
    return line.decode()


def test_a_running_command_writes_no_core_and_names_no_password(vantor, hostile):
    server = newer_server(hostile)
    process = subprocess.Popen(
        [vantor.binary, "mcp", "serve", "--server", with_password(server.url)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        env=vantor.home.environment({"VANTOR_UPDATE_CHECK": "off"}))
    try:
        banner = read_line(process.stderr)
        assert re.fullmatch(
            rf"vantor mcp: serving \d+ tools for {re.escape(redacted(server.url))} on stdio\n",
            banner), banner
        with open(f"/proc/{process.pid}/limits") as f:
            core = next(line for line in f if line.startswith("Max core file size"))
        assert core.split()[4:6] == ["0", "0"], core
    finally:
        process.stdin.close()
        process.wait(timeout=10)
        process.stdout.close()
        process.stderr.close()
    assert process.returncode == 0
