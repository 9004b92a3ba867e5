"""`vantor history`: the audit trail of the tenant's orders."""
import datetime as dt
import json
import re

import pytest

SINCE_HINT = "(RFC 3339 or a duration like 7d, 12h)"


@pytest.fixture
def cli(api):
    def run(*args, **options):
        return api("history", *args, **options)

    return run


def sent_since(emulator):
    [request] = emulator.requests(path="/v1/history")
    return request.params["since"][0]


def utc(text):
    return dt.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=dt.timezone.utc)


@pytest.mark.parametrize("flag, back", [("7d", dt.timedelta(days=7)), ("12h", dt.timedelta(hours=12))])
def test_relative_since_is_sent_in_utc_whole_seconds(cli, emulator, flag, back):
    before = dt.datetime.now(dt.timezone.utc).replace(microsecond=0)
    result = cli("--since", flag, env={"TZ": "America/New_York"})
    after = dt.datetime.now(dt.timezone.utc)
    assert result.code == 0, result
    since = sent_since(emulator)
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", since), since
    assert before - back <= utc(since) <= after - back


@pytest.mark.parametrize(
    "flag, sent",
    [("2025-03-01T10:00:00Z", "2025-03-01T10:00:00Z"),
     ("2025-03-01T10:00:00+01:00", "2025-03-01T09:00:00Z")],
    ids=["Z unchanged", "offset in UTC"],
)
def test_an_rfc3339_since_is_sent_as_that_moment(cli, emulator, flag, sent):
    result = cli("--since", flag)
    assert result.code == 0, result
    assert sent_since(emulator) == sent
    assert result.stdout == f"no changes since {sent}\n"


@pytest.mark.parametrize(
    "flag, reason",
    [
        ("7days", 'time: unknown unit "days" in duration "7days"'),
        ("1w", 'time: unknown unit "w" in duration "1w"'),
        ("xd", '"xd" is not a whole number of days'),
    ],
)
def test_a_bad_since_fails_before_any_request(cli, emulator, flag, reason):
    result = cli("--since", flag)
    assert (result.code, result.stdout) == (1, ""), result
    assert result.stderr == f"Error: --since: {reason} {SINCE_HINT}\n"
    assert emulator.requests() == []


def test_filters_become_the_query(cli, emulator):
    result = cli("my-qwen", "--kind", "ModelPlacement", "--limit", "5")
    assert result.code == 0, result
    [request] = emulator.requests()
    assert (request.path, request.params) == (
        "/v1/history", {"kind": ["ModelPlacement"], "object": ["my-qwen"], "limit": ["5"]})


def test_without_filters_nothing_is_sent_and_the_servers_start_is_named(cli, emulator):
    result = cli()
    assert result.code == 0, result
    [request] = emulator.requests()
    assert request.query == ""
    assert re.fullmatch(r"no changes since \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\n", result.stdout)


def test_more_than_one_name_is_refused(cli, emulator):
    result = cli("a", "b")
    assert result.code == 1
    assert result.stderr == (
        "Error: too many arguments: vantor history takes at most one, got 2\n"
        "  usage: history [NAME]\n"
    )
    assert emulator.requests() == []


EVENTS = [
    {"at": "2025-03-01T08:15:00Z", "actorKind": "user", "actorSubject": "dev@acme.example",
     "actorIP": "203.0.113.7", "verb": "create", "kind": "ModelPlacement", "name": "my-qwen",
     "diff": {"replicas": 1, "flavor": "r9700-2"}},
    {"at": "2025-03-01T08:20:00Z", "actorKind": "platform", "verb": "update",
     "kind": "ModelPlacement", "name": "my-qwen", "phase": "Ready"},
    {"at": "2025-03-01T09:00:00.5Z", "actorKind": "cluster", "verb": "update",
     "kind": "ModelPlacement", "name": "my-qwen",
     "diff": {"serving": {"image": "registry.example/engines/vllm:v0.9.2-with-a-long-tag"}}},
]


def test_events_as_a_table_in_local_time(cli, emulator):
    emulator.seed("history", EVENTS)
    result = cli("--since", "2025-02-01T00:00:00Z", env={"TZ": "Europe/Berlin"})
    assert result.code == 0, result
    # The diffs as the emulator writes them (json.dumps: ", " and ": "), not written again.
    long_diff = '{"serving": {"image": "registry.example/engines/vllm:v0.9.2-with-a-long-tag"}}'
    assert len(long_diff) > 60
    what = "update " + long_diff[:57] + "..."
    assert result.stdout.splitlines() == [
        "WHEN                 ORDER                   WHAT" + " " * (len(what) - 4 + 2) + "WHO",
        "2025-03-01 09:15:00  ModelPlacement/my-qwen  "
        + 'create {"replicas": 1, "flavor": "r9700-2"}'.ljust(len(what) + 2)
        + "user dev@acme.example from 203.0.113.7",
        "2025-03-01 09:20:00  ModelPlacement/my-qwen  "
        + "update -> Ready".ljust(len(what) + 2) + "platform",
        "2025-03-01 10:00:00  ModelPlacement/my-qwen  " + what + "  cluster",
    ]


def test_the_what_column_is_the_diff_as_sent_on_one_line(cli, emulator):
    reply = ('{"items": [{"at": "2025-03-01T08:15:00Z", "actorKind": "user", "verb": "update",'
             ' "kind": "ModelPlacement", "name": "q", "diff": {"flavor":   "r9700-1",\n'
             ' "replicas": 2}}, {"at": "2025-03-01T08:16:00Z", "actorKind": "user",'
             ' "verb": "update", "kind": "ModelPlacement", "name": "q",'
             ' "diff": {"note":\t"\\u001b[31m  red",   "image": "registry.example/engine:v1"}}],'
             ' "since": "2025-02-01T00:00:00Z"}')
    emulator.script("GET", "/v1/history", [{"status": 200, "body": reply}])
    result = cli(env={"TZ": "UTC"})
    assert result.code == 0, result
    rows = [line.split("  ", 2)[2].rsplit("  ", 1)[0].rstrip() for line in
            result.stdout.splitlines()[1:]]
    # White space runs become one blank; the escape stays six characters; the cut comes after.
    assert rows == ['update {"flavor": "r9700-1", "replicas": 2}',
                    'update {"note": "\\u001b[31m red", "image": "registry.example/engine:v1"}'[:64]
                    + "..."]
    assert "\x1b" not in result.stdout


def test_json_keeps_the_diff_as_the_server_sent_it(cli, emulator):
    emulator.seed("history", EVENTS[:1])
    result = cli("--since", "2025-02-01T00:00:00Z", "-o", "json")
    assert result.code == 0, result
    listed = json.loads(result.stdout)
    assert list(listed["items"][0]["diff"]) == ["replicas", "flavor"]
    assert listed["since"] == "2025-02-01T00:00:00Z"
