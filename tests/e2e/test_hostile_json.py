"""JSON nested without bottom, and other broken replies, from a server or an MCP client.

No such input may end the process with a signal: a reply the command needs gives a clean error
(exit 1), the version probe that rides along with every command gives way silently, and
`mcp serve` answers a parse error and keeps serving.
"""
import json
import subprocess

import pytest

from hostile_server import http_reply, json_reply

DEPTH = 100_000
PLACEMENTS = "/v1/model-placements"
HEADER = "NAME  MODEL  SERVED  PROFILE  FLAVOR  PHASE  AGE\n"
TOO_DEEP = "nesting deeper than 512 levels"


def deep_arrays(depth=DEPTH):
    return "[" * depth + "]" * depth


def deep_objects(depth=DEPTH):
    return '{"a":' * (depth - 1) + "{}" + "}" * (depth - 1)


def reply_with(body, status=200):
    def route(conn, request):
        conn.send(http_reply(status, body))

    return route


def empty_page(conn, request):
    conn.send(json_reply({"items": []}))


# Version replies the probe cannot use; the first is the one that crashed every command.
BAD_VERSION_REPLIES = {
    "deep first member": '{"x":' + deep_arrays() + ',"version":"v0.57.0","apiVersion":"v1"}',
    "deep objects": '{"version":"v0.57.0","x":' + deep_objects() + "}",
    "deep, never closed": "[" * DEPTH,
    "not JSON": '{"version":',
    "wrong types": '{"version":["v0.57.0"],"apiVersion":{"v":1}}',
    "beyond the body limit": '{"version":"v0.57.0","pad":"' + "x" * (5 << 20) + '"}',
}


def check_clean(result, code=0):
    assert result.code == code, result  # a signal would show as a negative code
    assert "Traceback" not in result.stderr and "AddressSanitizer" not in result.stderr


@pytest.mark.parametrize("body", BAD_VERSION_REPLIES.values(), ids=BAD_VERSION_REPLIES.keys())
def test_a_bad_version_reply_never_fails_the_command_it_rides_on(vantor, hostile, body):
    server = hostile(routes={"/v1/version": reply_with(body), PLACEMENTS: empty_page})
    env = {"VANTOR_SERVER": server.url}
    for _ in range(2):  # the probe runs again when nothing was remembered: no harm either time
        result = vantor("placement", "list", env=env)
        check_clean(result)
        assert (result.stdout, result.stderr) == (HEADER, "")
    assert [r.path for r in server.requests].count("/v1/version") >= 1


def test_version_reports_a_too_deep_reply_as_unreachable(vantor, hostile):
    body = BAD_VERSION_REPLIES["deep first member"]
    server = hostile(routes={"/v1/version": reply_with(body)})
    result = vantor("version", "--server", server.url)
    check_clean(result)
    assert result.stdout == "client: v0.57.0\n"
    assert result.stderr.startswith("server: unreachable (invalid JSON: line 1, column ")
    assert TOO_DEEP in result.stderr
    # A later command still works.
    later = vantor("version", "--server", server.url, env={"VANTOR_UPDATE_CHECK": "off"})
    check_clean(later)


@pytest.mark.parametrize(
    "page",
    [
        '{"items":' + deep_arrays() + "}",
        '{"items":[{"name":"x","gatewayModel":{"modelInfo":' + deep_objects() + "}}]}",
        '{"items":[{"name":"x","unknownMember":' + deep_arrays() + "}]}",
        '{"items":[{"name":' + deep_arrays() + "}]}",
        '{"nextCursor":' + deep_objects() + ',"items":[]}',
    ],
    ids=["items", "passed-through member", "unknown member", "wrong type", "cursor"],
)
@pytest.mark.parametrize("output", ["table", "json", "yaml"])
def test_a_deep_api_reply_is_a_clean_error(vantor, hostile, page, output):
    server = hostile(routes={PLACEMENTS: reply_with(page)})
    result = vantor("placement", "list", "-o", output,
                    env={"VANTOR_SERVER": server.url, "VANTOR_UPDATE_CHECK": "off"})
    check_clean(result, code=1)
    assert result.stdout == ""
    assert TOO_DEEP in result.stderr, result


def test_mcp_serve_answers_a_too_deep_request_and_keeps_serving(binary, vantor_home, hostile):
    server = hostile(routes={})
    lines = [
        '{"jsonrpc":"2.0","id":' + deep_arrays() + ',"method":"ping"}',
        '{"jsonrpc":"2.0","id":1,"method":"ping"}',
        '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_placements",'
        '"arguments":{"x":' + deep_objects() + "}}}",
        '{"jsonrpc":"2.0","id":3,"method":"ping"}',
    ]
    done = subprocess.run(
        [binary, "mcp", "serve", "--server", server.url],
        input="".join(line + "\n" for line in lines).encode(),
        capture_output=True,
        env=vantor_home.environment({"VANTOR_UPDATE_CHECK": "off"}),
        cwd=vantor_home.root,
        timeout=20,
    )
    assert done.returncode == 0, done
    replies = [json.loads(line) for line in done.stdout.decode().splitlines()]
    assert [reply["id"] for reply in replies] == [None, 1, None, 3]
    for refused in (replies[0], replies[2]):
        assert refused["error"]["code"] == -32700
        assert TOO_DEEP in refused["error"]["message"]
    assert replies[1]["result"] == {} and replies[3]["result"] == {}
