"""`vantor pod list` and `vantor pod metrics`: requests, tables, messages and number formats."""
import json
from datetime import datetime, timedelta, timezone

import pytest


def ago(**delta):
    return (datetime.now(timezone.utc) - timedelta(**delta)).strftime("%Y-%m-%dT%H:%M:%SZ")


def pods_requests(emulator):
    return emulator.requests(method="GET", path="/v1/pods")


def seed_pods(emulator):
    emulator.seed(
        "pods",
        [
            {
                "name": "qwen-0",
                "owner": {"kind": "placement", "name": "qwen"},
                "role": "engine",
                "phase": "Running",
                "ready": "1/1",
                "restarts": 2,
                "createdAt": ago(minutes=5),
                "gpu": [
                    {"card": "gpu0", "bookedMemoryMiB": 24576, "usedMemoryMiB": 12288},
                    {"card": "gpu1", "bookedMemoryMiB": 24576, "usedMemoryMiB": 12288},
                ],
            },
            {
                "name": "job-w0",
                "owner": {"kind": "training", "name": "job"},
                "phase": "Pending",
                "message": "waiting for a card",
                "createdAt": ago(hours=50),
                "gpu": [{"card": "gpu0", "bookedMemoryMiB": 24576}],
            },
            {
                "name": "old-0",
                "owner": {"kind": "placement", "name": "old"},
                "phase": "Running",
                "terminating": True,
                "message": "being replaced",
            },
        ],
    )


def test_pod_list_table_with_messages_on_stderr(api, emulator):
    seed_pods(emulator)
    result = api("pod", "list")
    assert result.code == 0, result
    assert result.stdout == (
        "NAME    ORDER  ROLE    PHASE        READY  RESTARTS  GPU MEM                    AGE\n"
        "qwen-0  qwen   engine  Running      1/1    2         24.0 GiB / 48.0 GiB (50%)  5m\n"
        "job-w0  job            Pending      -      0         - / 24.0 GiB               2d\n"
        "old-0   old            Terminating  -      0         -                          -\n"
    )
    assert result.stderr == "job-w0: waiting for a card\nold-0: being replaced\n"
    [request] = pods_requests(emulator)
    assert request.query == "limit=100"


def test_pod_list_filters_and_structured_output(api, emulator):
    seed_pods(emulator)
    result = api("pods", "ls", "--placement", "qwen", "--training", "job", "-o", "json")
    assert result.code == 0, result
    assert json.loads(result.stdout)["items"] == []  # no pod is owned by both
    [request] = pods_requests(emulator)
    assert {k: v[0] for k, v in request.params.items()} == {
        "placement": "qwen", "training": "job", "limit": "100"}

    only = api("pod", "list", "--training", "job", "-o", "json")
    items = json.loads(only.stdout)["items"]
    assert [p["name"] for p in items] == ["job-w0"]
    assert items[0]["gpu"] == [{"card": "gpu0", "bookedMemoryMiB": 24576}]
    assert only.stderr == ""  # messages belong to the table


def test_pod_list_one_page(api, emulator):
    seed_pods(emulator)
    result = api("pod", "list", "--placement", "qwen", "--limit", "1", "-o", "yaml")
    assert result.code == 0, result
    assert "name: qwen-0" in result.stdout and "job-w0" not in result.stdout
    [request] = pods_requests(emulator)
    assert {k: v[0] for k, v in request.params.items()} == {"placement": "qwen", "limit": "1"}
    refused = api("pod", "list", "--limit", "1")
    assert refused.code == 1
    assert refused.stderr.startswith("Error: --limit/--cursor page structured output")


METRICS = {
    "pod": "qwen-0",
    "owner": {"kind": "placement", "name": "qwen"},
    "phase": "Running",
    "gpus": [
        {"card": "gpu0", "bookedMemoryMiB": 24576, "usedMemoryMiB": 12288,
         "cardMemoryMiB": 32768, "computePercent": 41},
        {"card": "gpu1", "bookedMemoryMiB": 32768, "cardMemoryMiB": 32768, "shared": True},
    ],
    "cpu": {"usedMilliCores": 999, "requestMilliCores": 1500},
    "memory": {"usedMiB": 143360, "limitMiB": 81920},
    "network": {"rxBytesPerSecond": 1023, "txBytesPerSecond": 1024, "windowSeconds": 30},
    "volumes": [{"claim": "cache", "requestedBytes": 53687091200}],
    "sources": [
        {"name": "gpu", "state": "timeout", "message": "no reply"},
        {"name": "kubelet", "state": "ok"},
    ],
}


def test_pod_metrics_breakdown(api, emulator):
    seed_pods(emulator)
    emulator.seed("pod-metrics", [METRICS])
    result = api("pod", "metrics", "qwen-0")
    assert result.code == 0, result
    assert result.stdout == (
        "qwen-0  Running  placement qwen\n"
        "\n"
        "CARD  GPU MEMORY USED / BOOKED   BOOKED SHARE                    CARD COMPUTE\n"
        "gpu0  12.0 GiB / 24.0 GiB (50%)  slice of 32.0 GiB, sole tenant  41%\n"
        "gpu1  - / 32.0 GiB               whole card (32.0 GiB)           - (card shared)\n"
        "\n"
        "RESOURCE           USED                 REQUEST / LIMIT\n"
        "cpu                999m                 1.50 cores / -\n"
        "memory             140 GiB              - / 80.0 GiB\n"
        "network (30s avg)  rx 1023 B/s          tx 1 kB/s\n"
        "pv cache           - (no volume stats)  claim 50.0 GiB\n"
        "\n"
        "not measured - gpu: timeout (no reply)\n"
    )
    [request] = emulator.requests(method="GET", path="/v1/pods/qwen-0/metrics")
    assert request.query == ""


def test_pod_metrics_structured_and_errors(api, emulator):
    seed_pods(emulator)
    emulator.seed("pod-metrics", [METRICS])
    result = api("pod", "top", "qwen-0", "-o", "json")
    assert result.code == 0, result
    assert json.loads(result.stdout) == METRICS
    missing = api("pod", "metrics", "nope")
    assert (missing.code, missing.stderr) == (1, 'Error: pod "nope" not found (HTTP 404)\n')
    no_arg = api("pod", "metrics")
    assert no_arg.stderr == (
        "Error: missing POD: vantor pod metrics needs it as its first argument\n"
        "  usage: vantor pod metrics POD [flags]\n"
        "  the names are in: vantor pod list\n"
    )


def test_pod_metrics_at_a_terminal_is_styled(vantor_pty, emulator):
    seed_pods(emulator)
    emulator.seed("pod-metrics", [METRICS])
    result = vantor_pty("pod", "metrics", "qwen-0",
                        env={"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off",
                             "COLORFGBG": "0;15", "COLORTERM": "truecolor"})
    assert result.code == 0, result
    assert "\x1b[1;38;2;1;76;106mqwen-0\x1b[0m" in result.output  # the title style
    assert "┌" in result.output
