"""`vantor mcp serve`: the MCP server on stdio, driven by the official TypeScript SDK and by
protocol lines written directly."""
import json
import os
import queue
import subprocess
import threading
import time

import pytest

from emulator_process import REPO
from vantor_runner import RunResult

MCP_CLIENT_DIR = os.path.join(REPO, "tests", "mcp")
VERSION = "v0.57.0"
REPLY_TIMEOUT = 15.0

# The catalogue: name -> (title, description, {property: (type, description)}, required).
CATALOGUE = {
    "list_placements": (
        "List placements",
        "Your model placements (serving instances) with phase, flavor, served name and gateway "
        "URL.",
        {},
        None,
    ),
    "get_placement": (
        "Show a placement",
        "One placement: serving block, resources, schedule, status (phase, message, timeline, "
        "running images, gateway URL).",
        {"name": ("string", "placement name")},
        ["name"],
    ),
    "list_pods": (
        "List pods",
        "The pods of your orders - what logs and metrics are addressed by. Optionally only one "
        "placement's or training job's pods.",
        {
            "placement": ("string", "only this placement's pods"),
            "training": ("string", "only this training job's pods"),
        },
        None,
    ),
    "pod_logs": (
        "Pod log tail",
        "The last lines of one pod's log (diagnosis). At most 64 KiB are returned.",
        {
            "pod": ("string", "pod name from list_pods"),
            "tail": ("integer", "lines from the end (default 200, max 2000)"),
            "container": ("string", "container (default: the main one)"),
            "previous": ("boolean", "the previous (crashed) instance"),
        },
        ["pod"],
    ),
    "pod_metrics": (
        "Pod metrics",
        "What one pod uses next to what it booked: GPU memory per card, CPU/RAM, network, "
        "volumes. Unmeasured values are null with the reason in sources.",
        {"pod": ("string", "pod name from list_pods")},
        ["pod"],
    ),
    "list_flavors": (
        "List flavors",
        "Bookable capacity flavors (cards, memory, compute share, EUR/h, availability now).",
        {},
        None,
    ),
    "flavor_slots": (
        "Free windows of a flavor",
        "The next bookable windows of a flavor for a duration.",
        {
            "flavor": ("string", "flavor name"),
            "hours": ("integer", "window length in hours (default 1)"),
        },
        ["flavor"],
    ),
    "get_pricing": (
        "Price list",
        "Public price list: models (EUR per 1M tokens) and GPU card rates.",
        {},
        None,
    ),
    "list_models": (
        "Model catalog",
        "The platform model catalog plus your own placements and adapters as callable models.",
        {},
        None,
    ),
    "list_engines": (
        "Platform engines",
        "The platform's engine defaults (image, command, args, port) - what an order without a "
        "full serving block starts from.",
        {},
        None,
    ),
    "list_examples": (
        "Measured examples",
        "Measured placement configurations with provenance (measured/transferred, date, "
        "hardware, decode tok/s, TTFT).",
        {},
        None,
    ),
    "get_example": (
        "Show an example",
        "One measured example: the serving block to copy and its measurement.",
        {"name": ("string", "example name")},
        ["name"],
    ),
    "get_usage": (
        "Usage",
        "Tokens and EUR from the billing ledger (completed UTC days), plus held GPU hours per "
        "flavor (gpuHours: quantities, no price).",
        {
            "from": ("string", "first day YYYY-MM-DD (default: first of the month)"),
            "to": ("string", "last day YYYY-MM-DD (default today)"),
            "groupBy": (
                "string",
                "model, day, key, status or two of them comma-separated (default model)",
            ),
            "gpuGroupBy": (
                "string",
                "extra axes of the GPU-hours rows, which are per flavor: day, product, order "
                "(comma-separated)",
            ),
        },
        None,
    ),
    "list_batches": (
        "Batch jobs",
        "Your OpenAI batch jobs, newest first, with duration and throughput.",
        {
            "status": ("string", "only this status"),
            "from": ("string", "created on/after YYYY-MM-DD"),
            "to": ("string", "created on/before YYYY-MM-DD"),
            "limit": ("integer", "at most (default 50, max 200)"),
            "after": ("string", "continue after this id"),
        },
        None,
    ),
    "get_batch": (
        "Show a batch job",
        "One batch job: counts, times, throughput.",
        {"id": ("string", "batch id")},
        ["id"],
    ),
    "batch_summary": (
        "Batch summary",
        "Jobs, requests, tokens, EUR, mean duration and queue wait of a period.",
        {"from": ("string", "YYYY-MM-DD"), "to": ("string", "YYYY-MM-DD")},
        None,
    ),
    "list_training_jobs": (
        "Training jobs",
        "Your training runs with phase and progress.",
        {},
        None,
    ),
    "get_training_job": (
        "Show a training job",
        "One training run: phase, progress (epoch/loss), artifact, publication.",
        {"name": ("string", "training job name")},
        ["name"],
    ),
    "list_adapters": (
        "Adapters",
        "Your hosted LoRA adapters with phase and alias.",
        {},
        None,
    ),
    "list_secrets": (
        "Workspace secrets",
        "Names, keys and users (usedBy) of your workspace secrets - never a value.",
        {},
        None,
    ),
    "get_workspace": (
        "Workspace",
        "Your workspace gateway: gateway URL, team alias, management URL, admin identity state "
        "(never the key).",
        {},
        None,
    ),
    "dry_run_placement": (
        "Preview a placement order",
        "Validates a placement order server-side and returns what WOULD be created (resolved "
        "flavor, serving block). Nothing is ordered - this is a preview, not a deployment.",
        {
            "placement": (
                "object",
                "the Placement as in POST /v1/model-placements (name, model, flavor, serving, ...)",
            )
        },
        ["placement"],
    ),
    "dry_run_adapter": (
        "Preview an adapter order",
        "Validates an adapter order server-side and returns what WOULD be created. Nothing is "
        "ordered.",
        {"adapter": ("object", "the Adapter as in POST /v1/adapters")},
        ["adapter"],
    ),
}

INSTRUCTIONS = (
    "Tools of the Vantor AI control plane for YOUR tenant (the token of the vantor context this "
    "server runs with).\n"
    "All tools read or preview: nothing is ordered, changed or deleted. dry_run_placement "
    "validates an order server-side and shows what WOULD be created - it is not an ordered "
    "deployment.\n"
    "To order, the user runs the vantor CLI (vantor placement create, vantor apply -f) or "
    "Terraform.\n"
    "Placement phases: Pending, AwaitingCapacity, AwaitingMaterializer, Ready, Displaced, "
    "Failed - only Ready serves requests; call it at status.gatewayURL with model = servedName."
)

PLACEMENT = {
    "name": "qwen",
    "model": "Qwen/Qwen3-8B",
    "flavor": "r9700-1",
    "servedName": "qwen",
    "status": {"phase": "Ready", "gatewayURL": "https://acme.gateway.vantor.example/v1"},
}
POD = {
    "name": "qwen-0",
    "owner": {"kind": "ModelPlacement", "name": "qwen"},
    "phase": "Running",
}


def expected_tool(name):
    title, description, properties, required = CATALOGUE[name]
    schema = {
        "type": "object",
        "properties": {
            key: {"type": kind, "description": text} for key, (kind, text) in properties.items()
        },
        "additionalProperties": False,
    }
    if required:
        schema["required"] = required
    return {
        "name": name,
        "title": title,
        "description": description,
        "inputSchema": schema,
        "annotations": {"readOnlyHint": True, "openWorldHint": False},
    }


def serving_line(url):
    return f"vantor mcp: serving 23 tools for {url} on stdio\n"


def tool_text(result):
    """The one text of a tool result."""
    assert [c["type"] for c in result["content"]] == ["text"], result
    return result["content"][0]["text"]


def tool_value(result):
    assert not result.get("isError"), result
    return json.loads(tool_text(result))


def tool_error(result):
    assert result.get("isError") is True, result
    return tool_text(result)


# ---- the real client ----


@pytest.fixture(scope="session")
def sdk_client():
    """The official TypeScript SDK, installed from the committed lock file when needed."""
    installed = os.path.join(MCP_CLIENT_DIR, "node_modules", ".package-lock.json")
    lock = os.path.join(MCP_CLIENT_DIR, "package-lock.json")
    if not os.path.exists(installed) or os.path.getmtime(installed) < os.path.getmtime(lock):
        done = subprocess.run(
            ["npm", "ci", "--no-audit", "--no-fund"],
            cwd=MCP_CLIENT_DIR,
            capture_output=True,
            text=True,
            timeout=600,
        )
        assert done.returncode == 0, f"npm ci failed:\n{done.stdout}\n{done.stderr}"
    return os.path.join(MCP_CLIENT_DIR, "client.mjs")


def run_sdk(sdk_client, binary, vantor_home, vantor_runs, args, calls):
    plan = {
        "command": binary,
        "args": args,
        "env": vantor_home.environment(),
        "calls": calls,
    }
    done = subprocess.run(
        ["node", sdk_client],
        input=json.dumps(plan),
        capture_output=True,
        text=True,
        timeout=90,
        cwd=MCP_CLIENT_DIR,
    )
    vantor_runs.append(RunResult(["(sdk)", *args], done.returncode, done.stdout, done.stderr))
    assert done.returncode == 0, f"the SDK client failed:\n{done.stderr}"
    return json.loads(done.stdout)


def test_sdk_client_lists_the_catalogue_and_calls_tools(
    emulator, binary, vantor_home, vantor_runs, sdk_client
):
    emulator.seed("model-placements", [PLACEMENT])
    emulator.seed("pods", [POD])
    calls = [
        {"name": "list_placements", "arguments": {}},
        {"name": "get_placement", "arguments": {"name": "qwen"}},
        {"name": "list_pods", "arguments": {"placement": "qwen"}},
        {"name": "list_flavors"},
        {"name": "flavor_slots", "arguments": {"flavor": "r9700-1"}},
        {"name": "get_placement", "arguments": {"name": "qwen", "namespace": "default"}},
        {"name": "get_placement", "arguments": {"name": "gone"}},
        {
            "name": "dry_run_placement",
            "arguments": {"placement": {"name": "trial", "model": "m", "flavor": "r9700-1"}},
        },
    ]
    report = run_sdk(
        sdk_client, binary, vantor_home, vantor_runs, ["mcp", "serve", "--server", emulator.url],
        calls,
    )

    assert report["serverVersion"] == {"name": "vantor", "version": VERSION}
    assert report["capabilities"] == {"tools": {"listChanged": False}}
    assert report["instructions"] == INSTRUCTIONS
    assert report["tools"] == [expected_tool(name) for name in sorted(CATALOGUE)]
    assert report["stderr"] == serving_line(emulator.url)

    (placements, placement, pods, flavors, slots, extra, missing, preview) = report["calls"]
    assert [p["name"] for p in tool_value(placements)] == ["qwen"]
    assert tool_value(placement)["status"]["gatewayURL"] == PLACEMENT["status"]["gatewayURL"]
    assert [p["name"] for p in tool_value(pods)] == ["qwen-0"]
    assert "r9700-1" in [f["name"] for f in tool_value(flavors)["items"]]
    assert tool_value(slots)["hours"] == 1
    assert tool_error(extra).startswith("arguments: ")
    assert "HTTP 404" in tool_error(missing)
    previewed = tool_value(preview)
    assert (previewed["preview"], previewed["ordered"]) == (True, False)
    assert previewed["result"]["placement"]["name"] == "trial"

    # The requests behind the calls; the preview ordered nothing.
    assert [r.params["placement"] for r in emulator.requests(path="/v1/pods")] == [["qwen"]]
    assert [r.params for r in emulator.requests(path="/v1/compute/flavors/r9700-1/slots")] == [
        {"hours": ["1"]}
    ]
    posts = emulator.requests(method="POST", path="/v1/model-placements")
    assert [r.params for r in posts] == [{"dryRun": ["true"]}]
    assert [p["name"] for p in emulator.items("model-placements")] == ["qwen"]


# ---- protocol lines written directly ----


class Session:
    """`vantor mcp serve` with pipes, fed line by line."""

    def __init__(self, binary, vantor_home, vantor_runs, args):
        self.args = args
        self.runs = vantor_runs
        self.process = subprocess.Popen(
            [binary, *args],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=vantor_home.environment(),
            cwd=vantor_home.root,
        )
        self.lines = queue.Queue()
        self.stdout = []
        self.stderr = b""
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            text = line.decode("utf-8")
            self.stdout.append(text)
            self.lines.put(text)

    def send(self, message):
        """A message (JSON-encoded) or a raw line of text."""
        line = message if isinstance(message, str) else json.dumps(message)
        self.process.stdin.write(line.encode("utf-8") + b"\n")
        self.process.stdin.flush()

    def raw(self, timeout=REPLY_TIMEOUT):
        """The next output line as it was written (without its newline)."""
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"no response within {timeout} s")
        assert line.endswith("\n")
        return line[:-1]

    def reply(self, timeout=REPLY_TIMEOUT):
        return json.loads(self.raw(timeout))

    def call(self, id, name, arguments=None, omit_arguments=False):
        params = {"name": name}
        if not omit_arguments:
            params["arguments"] = arguments
        self.send({"jsonrpc": "2.0", "id": id, "method": "tools/call", "params": params})

    def call_and_wait(self, name, arguments=None, id=1):
        self.call(id, name, arguments)
        response = self.reply()
        assert response["id"] == id
        return response["result"]

    def finish(self, timeout=REPLY_TIMEOUT):
        """Closes the input and returns the exit code; stdout must hold only protocol lines."""
        self.process.stdin.close()
        code = self.process.wait(timeout=timeout)
        self._reader.join(timeout=timeout)
        self.stderr = self.process.stderr.read()
        self.runs.append(
            RunResult(self.args, code, "".join(self.stdout), self.stderr.decode("utf-8"))
        )
        for line in self.stdout:
            message = json.loads(line)
            assert message["jsonrpc"] == "2.0" and "id" in message, line
            assert ("result" in message) != ("error" in message), line
        return code


@pytest.fixture
def serve(emulator, binary, vantor_home, vantor_runs):
    sessions = []

    def start(*extra):
        session = Session(
            binary, vantor_home, vantor_runs, ["mcp", "serve", "--server", emulator.url, *extra]
        )
        sessions.append(session)
        return session

    yield start
    for session in sessions:
        if session.process.poll() is None:
            session.process.kill()
            session.process.wait()


def test_answers_carry_the_request_id_and_nothing_else_reaches_stdout(serve, emulator):
    session = serve()
    exchanges = [
        (
            '{"jsonrpc":"2.0","id":1,"method":"ping"}',
            '{"jsonrpc":"2.0","id":1,"result":{}}',
        ),
        (
            '{"jsonrpc":"2.0","id":"abc","method":"ping"}',
            '{"jsonrpc":"2.0","id":"abc","result":{}}',
        ),
        ('{"jsonrpc":"2.0","id":7,"method":"ping"}', '{"jsonrpc":"2.0","id":7,"result":{}}'),
        ('{"jsonrpc":"2.0","id":7.50,"method":"ping"}', '{"jsonrpc":"2.0","id":7.50,"result":{}}'),
        (
            '{"jsonrpc":"2.0","id":3,"method":"notifications/initialized"}',
            '{"jsonrpc":"2.0","id":3,"error":{"code":-32601,'
            '"message":"method not found: notifications/initialized"}}',
        ),
        (
            '{"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"no_such_tool"}}',
            '{"jsonrpc":"2.0","id":4,"error":{"code":-32602,'
            '"message":"unknown tool \\"no_such_tool\\""}}',
        ),
    ]
    for request, response in exchanges:
        session.send(request)
        assert session.raw() == response
    # Notifications and empty lines get no answer: the next line answers the ping after them.
    session.send('{"jsonrpc":"2.0","method":"notifications/initialized"}')
    session.send("")
    session.send('{"jsonrpc":"2.0","id":5,"method":"ping"}')
    assert session.raw() == '{"jsonrpc":"2.0","id":5,"result":{}}'

    session.send("this is not JSON")
    error = session.reply()
    assert error["id"] is None and error["error"]["code"] == -32700
    assert error["error"]["message"].startswith("parse error: ")
    assert list(error) == ["jsonrpc", "id", "error"]

    assert session.finish() == 0
    assert session.stderr.decode() == serving_line(emulator.url)


@pytest.mark.parametrize(
    "asked, picked",
    [
        ("2024-11-05", "2024-11-05"),
        ("2025-03-26", "2025-03-26"),
        ("2025-06-18", "2025-06-18"),
        ("2030-01-01", "2025-06-18"),
        (None, "2025-06-18"),
    ],
)
def test_initialize_picks_a_known_protocol_version(serve, asked, picked):
    session = serve()
    params = {"capabilities": {}, "clientInfo": {"name": "t", "version": "1"}}
    if asked:
        params["protocolVersion"] = asked
    session.send({"jsonrpc": "2.0", "id": 0, "method": "initialize", "params": params})
    result = session.reply()["result"]
    assert result == {
        "protocolVersion": picked,
        "capabilities": {"tools": {"listChanged": False}},
        "serverInfo": {"name": "vantor", "version": VERSION},
        "instructions": INSTRUCTIONS,
    }
    assert session.finish() == 0


def test_slow_calls_run_side_by_side_and_a_ping_overtakes_them(serve, emulator):
    for name in ("slow-a", "slow-b"):
        emulator.script(
            "GET",
            f"/v1/model-placements/{name}",
            [{"status": 200, "body": {**PLACEMENT, "name": name}, "delay": 2.0}],
        )
    session = serve()
    session.send({"jsonrpc": "2.0", "id": 0, "method": "ping"})
    assert session.reply()["id"] == 0  # the server is up: time the calls alone
    started = time.monotonic()
    session.call(1, "get_placement", {"name": "slow-a"})
    session.call(2, "get_placement", {"name": "slow-b"})
    session.send({"jsonrpc": "2.0", "id": "p", "method": "ping"})
    assert session.reply()["id"] == "p"
    answered = {}
    for _ in range(2):
        response = session.reply()
        answered[response["id"]] = tool_value(response["result"])["name"]
    elapsed = time.monotonic() - started
    assert answered == {1: "slow-a", 2: "slow-b"}
    # One after the other they would take 4 s.
    assert elapsed < 3.5, f"the calls did not overlap ({elapsed:.1f} s)"
    assert session.finish() == 0


def test_closing_the_input_waits_for_the_running_call(serve, emulator):
    emulator.script(
        "GET", "/v1/model-placements/slow", [{"status": 200, "body": PLACEMENT, "delay": 1.0}]
    )
    session = serve()
    session.call(9, "get_placement", {"name": "slow"})
    assert session.finish() == 0
    assert len(session.stdout) == 1
    response = json.loads(session.stdout[0])
    assert response["id"] == 9 and tool_value(response["result"])["name"] == "qwen"


def test_pod_logs_asks_for_a_bounded_tail_and_cuts_the_log(serve, emulator):
    headers = {"X-Vantor-Log-Source": "qwen-0/engine", "X-Vantor-Log-Window": "since 04:00"}
    long_log = "".join(f"line {i:06d} of the engine log\n" for i in range(3000))
    assert len(long_log) > 64 * 1024
    emulator.script(
        "GET",
        "/v1/pods/qwen-0/logs",
        [{"status": 200, "body": "ready\n", "headers": headers}] * 3
        + [{"status": 200, "body": long_log, "headers": headers}],
    )
    session = serve()
    short = session.call_and_wait("pod_logs", {"pod": "qwen-0"})
    assert tool_value(short) == {
        "source": "qwen-0/engine",
        "window": "since 04:00",
        "log": "ready\n",
    }
    session.call_and_wait("pod_logs", {"pod": "qwen-0", "tail": 0})
    session.call_and_wait(
        "pod_logs", {"pod": "qwen-0", "tail": 5000, "container": "engine", "previous": True}
    )
    cut = tool_value(session.call_and_wait("pod_logs", {"pod": "qwen-0", "tail": 50}))
    assert cut["log"] == long_log[: 64 * 1024]
    assert session.finish() == 0

    asked = [r.params for r in emulator.requests(path="/v1/pods/qwen-0/logs")]
    assert asked == [
        {"tail": ["200"]},
        {"tail": ["200"]},
        {"tail": ["2000"], "container": ["engine"], "previous": ["true"]},
        {"tail": ["50"]},
    ]


def test_arguments_are_checked_strictly(serve, emulator):
    emulator.seed("model-placements", [PLACEMENT])
    session = serve()
    for name, arguments in [
        ("get_placement", {"name": "qwen", "namespace": "default"}),
        ("get_placement", {"name": 42}),
        ("get_placement", {}),
        ("list_flavors", {"verbose": True}),
        ("flavor_slots", {"flavor": "r9700-1", "hours": "two"}),
        ("dry_run_placement", {"placement": {"name": "x", "replicaz": 2}}),
    ]:
        text = tool_error(session.call_and_wait(name, arguments))
        assert text.startswith("arguments: "), (name, arguments, text)

    # No arguments, null arguments and an empty object are all the empty object.
    session.call(2, "list_flavors", omit_arguments=True)
    session.call(3, "list_flavors", None)
    session.call(4, "list_flavors", {})
    for _ in range(3):
        assert tool_value(session.reply()["result"])["items"]
    assert session.finish() == 0
    # Refused arguments never reached the server.
    assert emulator.requests(path_prefix="/v1/model-placements") == []
    assert len(emulator.requests(path="/v1/compute/flavors")) == 3


def test_dry_runs_preview_and_report_the_servers_refusal(serve, emulator):
    session = serve()
    refused = tool_error(
        session.call_and_wait(
            "dry_run_placement", {"placement": {"name": "bad", "visibility": "everyone"}}
        )
    )
    (refusal,) = emulator.requests(method="POST", path="/v1/model-placements")
    assert refusal.status == 400
    # The text is the client's error: the server's message and the status.
    assert refused == "invalid placement (HTTP 400)"
    adapter = tool_value(
        session.call_and_wait(
            "dry_run_adapter",
            {"adapter": {"name": "tone", "placementRef": "qwen", "model": "own/tone"}},
        )
    )
    assert (adapter["preview"], adapter["ordered"]) == (True, False)
    assert "result" in adapter
    assert session.finish() == 0
    assert emulator.items("model-placements") == [] and emulator.items("adapters") == []
    for request in emulator.requests(method="POST"):
        assert request.params == {"dryRun": ["true"]}, request


def test_serve_without_a_server_ends_before_reading(vantor):
    result = vantor("mcp", "serve", stdin='{"jsonrpc":"2.0","id":1,"method":"ping"}\n')
    assert result.code == 1
    assert result.stdout == ""
    assert result.stderr == (
        "Error: no server configured - run 'vantor login' or pass --server\n"
    )
