"""`vantor batch`: list, show, summary, and cancel at the tenant's own gateway."""
import json

import pytest

GATEWAY_KEY = "sk-acme-gateway-key"  # the emulated gateway's default key
TOKEN = "control-plane-token"
NO_KEY = (
    "Error: a gateway API key is needed: --api-key or VANTOR_API_KEY "
    "(vantor key list shows yours)\n"
)


@pytest.fixture
def cli(api):
    def run(*args, env=None):
        return api("batch", *args, "--token", TOKEN, env=env)

    return run


@pytest.fixture
def gateway(emulator):
    """The workspace names the emulator's gateway; returns its base URL."""
    url = emulator.url + "/gateway/v1"
    emulator.seed("workspace", [{"tenant": "acme", "gatewayURL": url, "adminIdentity": "Ready"}])
    return url


def batch(batch_id, created, status="completed", **extra):
    return {"id": batch_id, "status": status, "createdAt": created,
            "requestCounts": {"total": 12, "completed": 12, "failed": 0}, **extra}


def test_list_pages_with_after(cli, emulator):
    emulator.seed(
        "batches",
        [
            batch("batch_a", "2025-03-01T08:00:05Z", status="in_progress",
                  requestCounts={"total": 12, "completed": 10, "failed": 2},
                  durationSeconds=3723.4, metadata={"team": "ml", "env": "prod"},
                  usage={"inputTokens": 200, "outputTokens": 100, "totalTokens": 300}),
            batch("batch_b", "2025-03-02T08:00:00Z"),
            batch("batch_c", "2025-03-03T08:00:00Z"),
        ],
    )
    first = cli("list", "--limit", "2")
    assert first.code == 0, first
    assert first.stdout == (
        "ID       STATUS     REQUESTS  CREATED               DURATION  TOKENS  METADATA\n"
        "batch_c  completed  12/12     2025-03-03 08:00:00Z  -         -       -\n"
        "batch_b  completed  12/12     2025-03-02 08:00:00Z  -         -       -\n"
        "more: --after batch_b\n"
    )
    rest = cli("list", "--limit", "2", "--after", "batch_b")
    assert rest.stdout == (
        "ID       STATUS       REQUESTS          CREATED               DURATION  "
        "TOKENS                 METADATA\n"
        "batch_a  in_progress  10/12 (2 failed)  2025-03-01 08:00:05Z  1h2m3s    "
        "300 (in 200, out 100)  env=prod,team=ml\n"
    )
    assert [r.params for r in emulator.requests(path="/v1/batches")] == [
        {"limit": ["2"]},
        {"limit": ["2"], "after": ["batch_b"]},
    ]


def test_list_filters_become_the_query(cli, emulator):
    emulator.seed("batches", [batch("batch_a", "2025-03-01T08:00:00Z", status="in_progress"),
                              batch("batch_b", "2025-03-02T08:00:00Z")])
    result = cli("list", "--status", "in_progress", "--from", "2025-03-01", "--to", "2025-03-31")
    assert result.code == 0, result
    assert [line.split()[0] for line in result.stdout.splitlines()] == ["ID", "batch_a"]
    [request] = emulator.requests()
    assert request.params == {"status": ["in_progress"], "from": ["2025-03-01"],
                              "to": ["2025-03-31"]}


def test_show_of_a_failed_job_and_of_one_still_running(cli, emulator):
    emulator.seed(
        "batches",
        [
            batch("batch_f", "2025-03-01T08:00:00Z", status="failed",
                  endpoint="/v1/chat/completions", inProgressAt="2025-03-01T08:00:30Z",
                  failedAt="2025-03-01T08:10:00Z", waitSeconds=30, durationSeconds=570,
                  requestsPerSecond=0.021, costEUR=0.0123, inputFileId="file-1",
                  metadata={"run": "7"}),
            batch("batch/r", "2025-03-02T08:00:00Z", status="validating",
                  costNote="not in the ledger yet"),
        ],
    )
    failed = cli("show", "batch_f")
    assert failed.code == 0, failed
    assert failed.stdout == (
        "id:          batch_f\n"
        "status:      failed\n"
        "endpoint:    /v1/chat/completions\n"
        "requests:    12/12\n"
        "created:     2025-03-01 08:00:00Z\n"
        "in progress: 2025-03-01 08:00:30Z\n"
        "ended:       2025-03-01 08:10:00Z\n"
        "wait:        30s\n"
        "duration:    9m30s\n"
        "throughput:  0.02 requests/s\n"
        "tokens:      -\n"
        "cost:        0.0123 EUR\n"
        "files:       input file-1, output -, errors -\n"
        "metadata:    run=7\n"
    )
    running = cli("show", "batch/r")
    assert running.code == 0, running
    assert "ended:       -\nwait:        -\nduration:    -\nthroughput:  -\n" in running.stdout
    assert "cost:        - (not in the ledger yet)\n" in running.stdout
    assert emulator.requests()[-1].raw_path == "/v1/batches/batch%2Fr"


def test_show_needs_one_id(cli, emulator):
    result = cli("show")
    assert result.code == 1
    assert result.stderr == (
        "Error: missing ID: vantor batch show needs it as its first argument\n"
        "  usage: vantor batch show ID [flags]\n"
        "  the names are in: vantor batch list\n"
    )
    assert emulator.requests() == []


def test_summary_of_a_period(cli, emulator):
    emulator.seed(
        "batches",
        [
            batch("batch_a", "2025-03-01T08:00:00Z", waitSeconds=10, durationSeconds=100,
                  usage={"inputTokens": 1, "outputTokens": 2, "totalTokens": 3}, costEUR=0.25),
            batch("batch_b", "2025-03-02T08:00:00Z", status="failed", waitSeconds=50,
                  durationSeconds=200,
                  requestCounts={"total": 4, "completed": 2, "failed": 2}),
        ],
    )
    result = cli("summary", "--from", "2025-03-01", "--to", "2025-03-31")
    assert result.code == 0, result
    assert result.stdout == (
        "period:     2025-03-01 .. 2025-03-31\n"
        "jobs:       2 (completed 1, failed 1)\n"
        "requests:   14/16 (2 failed)\n"
        "duration:   mean 2m30s\n"
        "queue wait: p50 10s, p95 50s\n"
        "tokens:     3\n"
        "cost:       0.2500 EUR (ledger through 2025-03-31)\n"
    )
    [request] = emulator.requests()
    assert request.params == {"from": ["2025-03-01"], "to": ["2025-03-31"]}


def test_cancel_goes_to_the_gateway_with_the_gateway_key_only(cli, emulator, gateway):
    emulator.seed("batches", [batch("batch_1", "2025-03-01T08:00:00Z", status="in_progress")])
    result = cli("cancel", "batch_1", "--yes", env={"VANTOR_API_KEY": GATEWAY_KEY})
    assert (result.code, result.stdout, result.stderr) == (0, "batch batch_1: cancelling\n", "")

    lookup, cancel = emulator.requests()
    assert (lookup.method, lookup.path) == ("GET", "/v1/workspace")
    assert lookup.header("Authorization") == f"Bearer {TOKEN}"
    assert (cancel.method, cancel.path) == ("POST", "/gateway/v1/batches/batch_1/cancel")
    assert cancel.header("Authorization") == f"Bearer {GATEWAY_KEY}"
    assert cancel.body in ("", None)
    assert GATEWAY_KEY not in result.stdout + result.stderr
    assert emulator.items("batches")[0]["status"] == "cancelling"


@pytest.mark.parametrize(
    "env, args",
    [
        ({"OPENAI_API_KEY": GATEWAY_KEY}, []),
        ({"VANTOR_API_KEY": GATEWAY_KEY, "OPENAI_API_KEY": "sk-other"}, []),
        ({"VANTOR_API_KEY": "sk-other"}, ["--api-key", GATEWAY_KEY]),
    ],
    ids=["OPENAI_API_KEY", "VANTOR_API_KEY first", "flag first"],
)
def test_cancel_key_sources(cli, emulator, gateway, env, args):
    emulator.seed("batches", [batch("batch_1", "2025-03-01T08:00:00Z", status="in_progress")])
    result = cli("cancel", "batch_1", "--yes", *args, env=env)
    assert result.code == 0, result
    [cancel] = emulator.requests(method="POST")
    assert cancel.header("Authorization") == f"Bearer {GATEWAY_KEY}"


def test_cancel_with_a_gateway_url_skips_the_workspace(cli, emulator):
    emulator.seed("batches", [batch("batch_1", "2025-03-01T08:00:00Z", status="in_progress")])
    result = cli("cancel", "batch_1", "--yes", "--api-key", GATEWAY_KEY,
                 "--gateway-url", emulator.url + "/gateway/v1/")
    assert result.code == 0, result
    [cancel] = emulator.requests()
    assert cancel.raw_path == "/gateway/v1/batches/batch_1/cancel", "no double slash"
    assert cancel.header("Authorization") == f"Bearer {GATEWAY_KEY}"


def test_cancel_without_a_key_fails_before_any_request(cli, emulator, gateway):
    result = cli("cancel", "batch_1", "--yes")
    assert (result.code, result.stdout, result.stderr) == (1, "", NO_KEY)
    assert emulator.requests() == []


def test_cancel_refusals(cli, emulator, gateway):
    emulator.seed("batches", [batch("batch_done", "2025-03-01T08:00:00Z")])
    finished = cli("cancel", "batch_done", "--yes", "--api-key", GATEWAY_KEY)
    assert finished.code == 1
    body = {"error": {"message": "Cannot cancel a batch with status 'completed'.",
                      "type": "invalid_request_error", "code": None}}
    assert finished.stderr == f"Error: gateway: HTTP 400: {json.dumps(body)}\n"

    wrong = cli("cancel", "batch_done", "--yes", "--api-key", "sk-wrong")
    assert wrong.code == 1
    assert wrong.stderr.startswith("Error: gateway: HTTP 401: ")
    assert "sk-wrong" not in wrong.stderr

    unconfirmed = cli("cancel", "batch_done", "--api-key", GATEWAY_KEY)
    assert unconfirmed.stderr == (
        "Error: cancelling batch batch_done stops its remaining requests - re-run with --yes\n"
    )
    assert len(emulator.requests(method="POST")) == 2, "the unconfirmed cancel sent nothing"


def test_cancel_reports_where_the_gateway_is_missing(cli, emulator):
    emulator.seed("workspace", [{"tenant": "acme", "adminIdentity": "None"}])
    empty = cli("cancel", "batch_1", "--yes", "--api-key", GATEWAY_KEY)
    assert empty.stderr == (
        "Error: your workspace reports no gateway URL yet - pass --gateway-url\n"
    )
    emulator.seed("workspace", [])
    missing = cli("cancel", "batch_1", "--yes", "--api-key", GATEWAY_KEY)
    assert missing.stderr.startswith("Error: finding your gateway: ")
    assert missing.stderr.endswith("(HTTP 404) (or pass --gateway-url)\n")
    assert emulator.requests(method="POST") == []


def test_cancel_does_not_log_the_key_under_verbose(cli, emulator, gateway):
    emulator.seed("batches", [batch("batch_1", "2025-03-01T08:00:00Z", status="in_progress")])
    result = cli("cancel", "batch_1", "--yes", "-v", env={"VANTOR_API_KEY": GATEWAY_KEY})
    assert result.code == 0, result
    assert "/v1/workspace" in result.stderr, "the API call is logged"
    assert GATEWAY_KEY not in result.stderr


@pytest.mark.parametrize(
    "reply, message",
    [
        ({"status": 200, "body": "<html>maintenance</html>"}, "Error: gateway answer: "),
        ({"status": 502, "body": "  bad gateway\n"}, "Error: gateway: HTTP 502: bad gateway\n"),
    ],
    ids=["not JSON", "error text trimmed"],
)
def test_cancel_reports_what_the_gateway_answered(cli, emulator, reply, message):
    emulator.script("POST", "/gateway/v1/batches/batch_1/cancel", [reply])
    result = cli("cancel", "batch_1", "--yes", "--api-key", GATEWAY_KEY,
                 "--gateway-url", emulator.url + "/gateway/v1")
    assert (result.code, result.stdout) == (1, ""), result
    assert result.stderr.startswith(message)
    assert len(emulator.requests(method="POST")) == 1, "a cancel is sent once"
