"""`vantor placement show`: the record off a terminal, the boxed picture at one."""
import json
import re
import unicodedata

import pytest

PLACEMENT = {
    "name": "qwen",
    "model": "Qwen/Qwen3.8-27B",
    "servedName": "qwen-chat",
    "serving": {
        "image": "ghcr.io/acme/engine:v2",
        "imageTag": "v2",
        "imagePolicy": "track",
        "args": ["--max-model-len", "8192"],
        "endpoint": {"port": 8000},
        "metrics": {"path": "/prom"},
    },
    "replicas": 2,
    "flavor": "r9700-1",
    "resources": {
        "flavor": "r9700-1",
        "gpuClass": "r9700",
        "cardCount": 1,
        "memoryGiB": 32,
        "computeShare": 0,
        "chargeFraction": "1",
    },
    "teams": ["ml", "ops"],
    "status": {
        "phase": "Ready",
        "message": "serving",
        "timeline": {"reservedAt": "2026-03-01T10:00:00Z", "runningAt": "2026-03-01T10:05:00Z"},
        "runningImages": [
            {"pod": "qwen-0", "container": "main", "image": "img", "digest": "sha256:bbb"},
            {"pod": "qwen-1", "container": "main", "image": "img", "digest": "sha256:aaa"},
            {"pod": "qwen-1", "container": "sidecar", "image": "x", "digest": "sha256:zzz"},
        ],
        "warnings": ["the tag moved"],
    },
    "createdAt": "2026-03-01T09:59:00Z",
}

PODS = [
    {"name": "qwen-0", "owner": {"kind": "placement", "name": "qwen"}, "phase": "Succeeded"},
    {
        "name": "qwen-1",
        "owner": {"kind": "placement", "name": "qwen"},
        "phase": "Running",
        "ready": "1/1",
        "gpu": [{"card": "gpu0", "bookedMemoryMiB": 32768, "usedMemoryMiB": 16384}],
    },
    {"name": "other-0", "owner": {"kind": "placement", "name": "other"}, "phase": "Running"},
]

METRICS = {
    "pod": "qwen-1",
    "owner": {"kind": "placement", "name": "qwen"},
    "gpus": [
        {"card": "gpu0", "bookedMemoryMiB": 32768, "usedMemoryMiB": 16384, "computePercent": 40}
    ],
    "cpu": {"usedMilliCores": 1500, "requestMilliCores": 2000, "limitMilliCores": 4000},
    "memory": {"usedMiB": 8192, "requestMiB": 16384},
    "network": {"rxBytesPerSecond": 2048, "txBytesPerSecond": 1048576, "windowSeconds": 10},
    "history": {
        "start": "2026-03-01T10:00:00Z",
        "windowSeconds": 900,
        "stepSeconds": 60,
        "series": [
            {"key": "gpu0.compute", "unit": "percent", "values": [10, None, 40, 90, 40]},
            {"key": "gpu0.memory", "unit": "MiB", "values": [8000, 16384, None, 16384, 16384]},
            {"key": "cpu", "unit": "millicores", "values": [1000, 1500, 1500]},
        ],
    },
    "sources": [
        {"name": "kubelet", "state": "ok"},
        {"name": "gpu-exporter", "state": "stale", "message": "last reply 5m ago"},
    ],
}


@pytest.fixture
def api(api, vantor_pty):
    """Runs vantor against the emulator with pipes (api) or on a terminal (api.terminal)."""

    def terminal(*args, env=None, cols=100, rows=60, **options):
        environment = {**api.env, "NO_COLOR": "1", **(env or {})}
        return vantor_pty(*args, env=environment, cols=cols, rows=rows, **options)

    api.terminal = terminal
    return api


def seed(emulator, placement=PLACEMENT, pods=PODS, metrics=METRICS):
    emulator.seed("model-placements", [placement])
    emulator.seed("pods", pods)
    if metrics is not None:
        emulator.seed("pod-metrics", [metrics])


def cells(line):
    """Display columns of a line without escape sequences."""
    line = re.sub(r"\x1b\[[0-9;]*m", "", line)
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


def test_off_a_terminal_prints_the_record_as_yaml_and_lists_nothing_else(api, emulator):
    emulator.seed(
        "model-placements",
        [{"name": "tiny", "model": "org/m", "replicas": 2, "status": {"phase": "Ready"}}],
    )
    result = api("placement", "show", "tiny")
    assert result.code == 0, result
    assert result.stdout == (
        "name: tiny\n" "model: org/m\n" "replicas: 2\n" "status:\n" "    phase: Ready\n"
    )
    assert [(r.method, r.path) for r in emulator.api_requests()] == [
        ("GET", "/v1/model-placements/tiny")
    ]


def test_structured_output_and_alias(api, emulator):
    seed(emulator)
    result = api("placement", "get", "qwen", "-o", "json")
    assert result.code == 0, result
    record = json.loads(result.stdout)
    assert record["name"] == "qwen"
    assert record["status"]["runningImages"][0]["digest"] == "sha256:bbb"
    assert [r.path for r in emulator.api_requests()] == ["/v1/model-placements/qwen"]


def test_unknown_placement_fails_and_names_escape_the_path(api, emulator):
    result = api("placement", "show", "no such")
    assert result.code != 0
    assert result.stdout == ""
    assert "not found" in result.stderr.lower()
    [request] = emulator.api_requests()
    assert request.raw_path == "/v1/model-placements/no%20such"


def test_terminal_picture_with_history(api, emulator):
    seed(emulator)
    result = api.terminal("placement", "show", "qwen")
    assert result.code == 0, result
    lines = result.text.rstrip("\n").split("\n")
    for line in lines:
        assert cells(line) == 100, line

    text = result.text
    assert lines[0] == "┌" + "─" * 98 + "┐"
    assert lines[1] == "│ " + "qwen  Ready".ljust(96) + " │"
    for row in [
        "Model       Qwen/Qwen3.8-27B",
        "Alias       qwen-chat",
        "Capacity    r9700-1 · 2 replica(s)",
        "Mode        chat",
        "Profile     serving",
        "Desired     Running - the flavor is booked and billed by the hour",
        "Per replica 1 GPU · 32.0 GiB",
        "Reservation -",
        "Service     -",
        "Status      serving",
        "Created     2026-03-01T09:59:00Z",
        "Reserved    2026-03-01T10:00:00Z",
        "Running     2026-03-01T10:05:00Z",
        "Teams       ml, ops",
        "Schedule    standing",
        "- the tag moved",
        "Image       ghcr.io/acme/engine:v2",
        "From tag    v2 (track)",
        "Running     (rollout) sha256:aaa, sha256:bbb",
        "Command     -",
        "Arguments   --max-model-len 8192",
        "Endpoint    port 8000",
        "Metrics     port 8000 · /prom",
    ]:
        assert "│ " + row in text, row
    # Boxes in order: header, warnings, engine, resources.
    order = [text.index(t) for t in ("qwen  Ready", "WARNINGS", "ENGINE", "RESOURCES")]
    assert order == sorted(order)

    # The first running pod is selected; its usage sits over the history of the window.
    assert "RESOURCES · used / booked · qwen-1" in text
    assert "GPU gpu0 · compute ▲ 40% · memory ▼ 16.0 GiB · last 15m" in text
    assert re.search(r"[\u2801-\u28ff]", text), "braille graph"
    assert re.search(r"gpu0 mem  \[█+[▏▎▍▌▋▊▉]?░+\] [▁▂▃▄▅▆▇█ ]{8,16} 16.0 GiB / 32.0 GiB \(50%\)", text)
    assert "40% load / 100% booked" in text
    assert "1.50 cores / 2.00 cores booked (75%) · limit 4.00 cores" in text
    assert "↓ 2 kB/s ↑ 1.0 MB/s (10s avg)" in text
    assert "│ gpu-exporter: stale last reply 5m ago" in text
    assert "kubelet:" not in text

    calls = [(r.path, r.params) for r in emulator.api_requests()]
    assert calls == [
        ("/v1/model-placements/qwen", {}),
        ("/v1/pods", {"placement": ["qwen"], "limit": ["100"]}),
        ("/v1/pods/qwen-1/metrics", {"window": ["15m0s"]}),
    ]


def test_window_zero_asks_for_no_history_and_draws_no_graph(api, emulator):
    seed(emulator)
    result = api.terminal("placement", "show", "qwen", "--window", "0")
    assert result.code == 0, result
    assert "GPU gpu0 ·" not in result.text
    assert not re.search(r"[\u2801-\u28ff▁▂▃▄▅▆▇]", result.text)
    assert re.search(r"│ gpu0 mem  \[█+[▏▎▍▌▋▊▉]?░+\] 16.0 GiB / 32.0 GiB \(50%\)", result.text)
    [metrics] = emulator.requests(path="/v1/pods/qwen-1/metrics")
    assert metrics.query == ""


def test_metrics_without_history_give_the_bars_the_sparklines_room(api, emulator):
    seed(emulator)
    without_history = {k: v for k, v in METRICS.items() if k != "history"}
    emulator.script("GET", "/v1/pods/qwen-1/metrics", [{"status": 200, "body": without_history}])

    def resource_rows(*args):
        result = api.terminal("placement", "show", "qwen", *args)
        assert result.code == 0, result
        return [line for line in result.text.split("\n")
                if re.match(r"│ (gpu0 mem|  compute|cpu|memory|pv|network) ", line)]

    rows = resource_rows()
    assert len(rows) == 6, rows
    assert not re.search(r"[▁▂▃▄▅▆▇]", "".join(rows))
    # Laid out as without any window: no blank sparkline column between bar and text.
    assert rows == resource_rows("--window", "0")
    assert re.search(r"│ gpu0 mem  \[█+[▏▎▍▌▋▊▉]?░+\] 16.0 GiB / 32.0 GiB \(50%\)", rows[0])


def test_failures_after_the_placement_show_in_the_resources_box(api, emulator):
    seed(emulator)
    emulator.script("GET", "/v1/pods/qwen-1/metrics", [{"status": 503, "body": {"message": "down"}}] * 5)
    result = api.terminal("placement", "show", "qwen")
    assert result.code == 0, result
    assert re.search(r"│ Unavailable: metrics: .*down", result.text)
    assert "- (not measured)" in result.text

    emulator.script("GET", "/v1/pods", [{"status": 403, "body": {"message": "no access"}}])
    result = api.terminal("placement", "show", "qwen")
    assert result.code == 0, result
    assert re.search(r"│ Unavailable: pods: .*no access", result.text)
    assert "RESOURCES · used / booked " in result.text
    assert "qwen-1" not in result.text.split("RESOURCES")[1]


def test_a_placement_without_pods_or_status(api, emulator):
    seed(emulator, placement={"name": "bare", "replicas": 0, "runtime": "vllm"}, pods=[], metrics=None)
    result = api.terminal("placement", "show", "bare", cols=60)
    assert result.code == 0, result
    text = result.text
    assert "│ bare  -" in text
    assert "│ Capacity     · 1 replica(s)" in text
    assert "│ Runtime     vllm" in text
    assert "│ no pods yet" in text
    assert "WARNINGS" not in text
    for label in ("Reservation", "Service ", "Status ", "Download", "Mode "):
        assert "│ " + label not in text, label
    assert not emulator.requests(path_prefix="/v1/pods/")


def test_long_values_fold_under_their_label_and_tiny_terminals_get_no_border(api, emulator):
    placement = dict(PLACEMENT, teams=["team-" + str(i) for i in range(12)])
    seed(emulator, placement=placement)
    result = api.terminal("placement", "show", "qwen", cols=50)
    assert result.code == 0, result
    lines = result.text.rstrip("\n").split("\n")
    assert all(cells(line) == 50 for line in lines)
    at = next(i for i, line in enumerate(lines) if line.startswith("│ Teams       "))
    assert lines[at] == "│ " + "Teams       team-0, team-1, team-2, team-3,".ljust(46) + " │"
    assert lines[at + 1] == "│ " + "            team-4, team-5, team-6, team-7,".ljust(46) + " │"

    result = api.terminal("placement", "show", "qwen", cols=6)
    assert result.code == 0, result
    lines = result.text.rstrip("\n").split("\n")
    assert "┌" not in result.text and "│" not in result.text
    assert all(0 < cells(line) <= 6 for line in lines if line)
    assert lines[0] == "qwen  "
    assert lines[1] == "Ready"


def test_colour_at_a_terminal(api, emulator):
    seed(emulator)
    result = api.terminal("placement", "show", "qwen", env={"NO_COLOR": None})
    assert result.code == 0, result
    assert "\x1b[" in result.text
    plain = re.sub(r"\x1b\[[0-9;]*m", "", result.text)
    assert "│ Model       Qwen/Qwen3.8-27B" in plain
    assert all(cells(line) == 100 for line in plain.rstrip("\n").split("\n") if "\x1b]" not in line)
