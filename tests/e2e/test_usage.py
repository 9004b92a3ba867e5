"""`vantor usage`: tokens and EUR from the billing ledger, and the GPU hours held."""
import json

import pytest

BY_MESSAGE = (
    "Error: --by must be model, day, key, status or two of them "
    "(key,model / key,day / model,day / model,status)\n"
)
PERIOD = ["--from", "2025-03-01", "--to", "2025-03-31"]


@pytest.fixture
def cli(vantor, emulator):
    def run(*args):
        return vantor("usage", *args, "--server", emulator.url, env={"VANTOR_UPDATE_CHECK": "0"})

    return run


def usage_row(model, day, key="ci", requests=10, **extra):
    return {
        "model": model,
        "day": day,
        "keyAlias": key,
        "requests": requests,
        "promptTokens": requests * 100,
        "completionTokens": requests * 10,
        "costEUR": requests * 0.001,
        **extra,
    }


@pytest.mark.parametrize(
    "args, message",
    [
        (["--by", "model,"], BY_MESSAGE),
        (["--by", "model,tenant"], BY_MESSAGE),
        (["--by", "model,day,key"], "Error: --by takes at most two of model, day, key, status\n"),
        (
            ["--gpu-by", "day,gpus"],
            "Error: --gpu-by takes day, product, order (comma-separated); rows are always per "
            "flavor\n",
        ),
    ],
    ids=["trailing comma", "unknown axis", "three axes", "unknown gpu axis"],
)
def test_bad_axes_fail_before_any_request(cli, emulator, args, message):
    result = cli(*args)
    assert (result.code, result.stdout, result.stderr) == (1, "", message), result
    assert emulator.requests() == []


@pytest.mark.parametrize(
    "args, query",
    [
        ([], {"groupBy": ["model"]}),
        (
            [*PERIOD, "--by", "day,model", "--tenant", "beta", "--gpu-by", "flavor"],
            {"from": ["2025-03-01"], "to": ["2025-03-31"], "groupBy": ["day,model"],
             "tenant": ["beta"]},
        ),
        (["--by", "model,model", "--gpu-by", "order, day,order"],
         {"groupBy": ["model,model"], "gpuGroupBy": ["order,day"]}),
    ],
    ids=["defaults", "flavor adds no gpuGroupBy", "flag text and cleaned gpu axes"],
)
def test_the_query_carries_the_flags(cli, emulator, args, query):
    result = cli(*args, "-o", "json")
    assert result.code == 0, result
    [request] = emulator.requests()
    assert (request.method, request.path) == ("GET", "/v1/usage")
    assert request.params == query


def test_two_axes_give_their_columns_in_order_with_the_german_summary(cli, emulator):
    emulator.seed(
        "usage-rows",
        [
            usage_row("qwen", "2025-03-01", requests=10),
            usage_row("qwen", "2025-03-01", key="ops", requests=5, failedRequests=2,
                      kvReroutes=1, kvLostTokens=340),
            usage_row("flux", "2025-03-02", requests=3),
        ],
    )
    result = cli(*PERIOD, "--by", "day,model")
    assert result.code == 0, result
    assert result.stdout == (
        "DAY         MODEL  REQUESTS  FAILED  TOKENS IN  TOKENS OUT  QUANTITY  COST (EUR)\n"
        "2025-03-01  qwen   15        2       1500       150         -         0.0150\n"
        "2025-03-02  flux   3         0       300        30          -         0.0030\n"
    )
    assert result.stderr == (
        "Zeitraum 2025-03-01..2025-03-31 (Ledger bis: 2025-03-31) — gesamt: 18 Requests, "
        "1800 in / 180 out Tokens, 0.0180 €\n"
        "davon fehlgeschlagen: 2 Requests (nicht berechnet); KV-Verlust durch Umleitung bei uns: "
        "1 Requests, 340 Tokens neu gerechnet\n"
    )


def test_quantity_and_gpu_hours_from_a_full_report(cli, emulator):
    report = {
        "tenant": "acme",
        "from": "2025-03-01",
        "to": "2025-03-31",
        "totals": {"requests": 0, "promptTokens": 0, "completionTokens": 0, "costEUR": 0},
        "rows": [
            {"model": "flux", "requests": 3, "promptTokens": 0, "completionTokens": 0,
             "unit": "image", "quantity": 12, "costEUR": 0.36},
            {"model": "tts", "requests": 1, "promptTokens": 0, "completionTokens": 0,
             "unit": "second", "costEUR": 0},
        ],
        "gpuHours": {
            "totals": {"seconds": 9000, "hours": 2.5, "segments": 3},
            "rows": [
                {"flavor": "r9700-2", "order": "placement/qwen", "day": "2025-03-01",
                 "gpus": "2", "replicas": 1, "seconds": 7200, "hours": 2, "segments": 2,
                 "open": True},
                {"order": "training-job/ft", "day": "2025-03-02", "replicas": 1,
                 "seconds": 1800, "hours": 0.5, "segments": 1},
            ],
        },
    }
    emulator.script("GET", "/v1/usage", [{"body": report}])
    result = cli("--gpu-by", "order,day")
    assert result.code == 0, result
    assert result.stdout == (
        "MODEL  REQUESTS  FAILED  TOKENS IN  TOKENS OUT  QUANTITY     COST (EUR)\n"
        "flux   3         0       0          0           12.00 image  0.3600\n"
        "tts    1         0       0          0           -            0.0000\n"
        "\n"
        "GPU-Stunden (gehaltene Kapazität, Mengen ohne Preis)\n"
        "FLAVOR         ORDER            DAY         GPUS  REPLICAS  HOURS  SECONDS  SEGMENTS  HELD\n"
        "r9700-2        placement/qwen   2025-03-01  2     1         2.00   7200     2         yes\n"
        "(freie Größe)  training-job/ft  2025-03-02  -     1         0.50   1800     1         -\n"
    )
    # A report without "through" says so in both summary lines.
    assert result.stderr == (
        "Zeitraum 2025-03-01..2025-03-31 (Ledger bis: keine Daten im Zeitraum) — gesamt: "
        "0 Requests, 0 in / 0 out Tokens, 0.0000 €\n"
        "GPU-Stunden (Ledger bis: keine Daten im Zeitraum) — gesamt: 2.50 h (9000 "
        "Flavor-Sekunden) in 3 Segmenten; HELD = am Ende des letzten Ledger-Tags noch gehalten\n"
    )


def test_an_unreadable_gpu_ledger_is_a_note_and_no_failure(cli, emulator):
    report = {
        "from": "2025-03-01",
        "to": "2025-03-31",
        "through": "2025-03-30",
        "totals": {"requests": 1, "promptTokens": 2, "completionTokens": 3, "costEUR": 0.5},
        "rows": [{"tenant": "acme", "model": "qwen", "requests": 1, "promptTokens": 2,
                  "completionTokens": 3, "costEUR": 0.5}],
        "gpuHours": {"totals": {"seconds": 0, "hours": 0, "segments": 0}, "rows": [],
                     "error": "capacity ledger unavailable"},
    }
    emulator.script("GET", "/v1/usage", [{"body": report}])
    result = cli()
    assert result.code == 0, result
    assert result.stdout == (
        "TENANT  MODEL  REQUESTS  FAILED  TOKENS IN  TOKENS OUT  QUANTITY  COST (EUR)\n"
        "acme    qwen   1         0       2          3           -         0.5000\n"
    )
    assert result.stderr.endswith(
        'GPU-Stunden: nicht lesbar (capacity ledger unavailable) - das heißt nicht '
        '"nichts gehalten"\n'
    )


def test_json_prints_the_report_and_nothing_else(cli, emulator):
    emulator.seed("usage-rows", [usage_row("qwen", "2025-03-01")])
    emulator.seed("gpu-hours-rows", [{"flavor": "r9700-2", "day": "2025-03-01", "replicas": 1,
                                      "seconds": 3600, "hours": 1, "segments": 1}])
    result = cli(*PERIOD, "--gpu-by", "day", "-o", "json")
    assert (result.code, result.stderr) == (0, ""), result
    report = json.loads(result.stdout)
    assert [row["model"] for row in report["rows"]] == ["qwen"]
    assert report["gpuHours"]["totals"]["seconds"] == 3600
