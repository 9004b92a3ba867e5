"""`vantor placement` list, delete and the lifecycle actions (suspend, resume, restart, rollback)."""
import json
import re
from datetime import datetime, timedelta, timezone

import pytest

PLACEMENTS = "/v1/model-placements"


def ago(**delta):
    moment = datetime.now(timezone.utc) - timedelta(**delta)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.%fZ")


def pod(name, owner, kind="placement"):
    return {"name": name, "owner": {"kind": kind, "name": owner}, "phase": "Running"}


def seed_fleet(emulator):
    emulator.seed(
        "model-placements",
        [
            {
                "name": "qwen",
                "model": "Qwen/Qwen3.8-27B",
                "servedName": "qwen-chat",
                "flavor": "r9700-1",
                "status": {"phase": "Ready"},
                "createdAt": ago(seconds=90),
            },
            {
                "name": "bench",
                "serving": {"image": "img", "workspace": {"size": "50Gi"}},
                "gpuClass": "a100",
                "units": 4,
                "status": {"phase": "AwaitingCapacity"},
                "createdAt": ago(hours=50),
            },
            {"name": "box", "profile": "workbench"},
            {"name": "plain", "status": {}},
        ],
    )
    emulator.seed(
        "pods",
        [pod(f"qwen-{c}", "qwen") for c in "abcde"]
        + [pod("bench-a", "bench"), pod("bench-b", "bench"), pod("job-a", "qwen", kind="training")],
    )


def test_list_shows_profiles_flavors_ages_and_pods_in_server_order(api, emulator):
    seed_fleet(emulator)
    result = api("placement", "list")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        "NAME   MODEL             SERVED     PROFILE    FLAVOR   PHASE             AGE  PODS\n"
        "qwen   Qwen/Qwen3.8-27B  qwen-chat  serving    r9700-1  Ready             1m   qwen-a,qwen-b +3\n"
        "bench  -                 -          workspace  a100 x4  AwaitingCapacity  2d   bench-a,bench-b\n"
        "box    -                 -          workbench  -        -                 -    -\n"
        "plain  -                 -          generic    -        -                 -    -\n"
    )
    assert [(r.method, r.path, r.query) for r in emulator.api_requests()] == [
        ("GET", PLACEMENTS, "limit=100"),
        ("GET", "/v1/pods", "limit=100"),
    ]


def test_list_without_placements_prints_the_header_and_asks_for_no_pods(api, emulator):
    result = api("placement", "ls")
    assert (result.code, result.stdout) == (0, "NAME  MODEL  SERVED  PROFILE  FLAVOR  PHASE  AGE\n")
    assert [r.path for r in emulator.api_requests()] == [PLACEMENTS]


def test_list_without_the_pods_when_they_cannot_be_listed(api, emulator):
    seed_fleet(emulator)
    emulator.script("GET", "/v1/pods", [{"status": 500, "body": {"error": "metrics down"}}] * 3)
    result = api("placement", "list")
    assert result.code == 0, result
    assert result.stdout.splitlines()[0].split() == [
        "NAME", "MODEL", "SERVED", "PROFILE", "FLAVOR", "PHASE", "AGE"
    ]


@pytest.mark.parametrize("output", ["json", "yaml"])
def test_list_structured_prints_every_placement_and_no_pods(api, emulator, output):
    seed_fleet(emulator)
    result = api("placement", "list", "-o", output)
    assert result.code == 0, result
    if output == "json":
        listed = json.loads(result.stdout)
        assert [p["name"] for p in listed["items"]] == ["qwen", "bench", "box", "plain"]
        assert set(listed) == {"items"}
        assert result.stdout.startswith('{\n  "items": [\n')
    else:
        assert result.stdout.startswith("items:\n    - name: qwen\n")
    assert "/v1/pods" not in [r.path for r in emulator.api_requests()]


def test_list_one_page_for_scripts(api, emulator):
    seed_fleet(emulator)
    result = api("placement", "list", "--limit", "2", "-o", "json")
    page = json.loads(result.stdout)
    assert [p["name"] for p in page["items"]] == ["qwen", "bench"]
    assert page["hasMore"] is True
    follow = api("placement", "list", "--cursor", page["nextCursor"], "-o", "json")
    assert [p["name"] for p in json.loads(follow.stdout)["items"]] == ["box", "plain"]
    queries = [r.params for r in emulator.api_requests()]
    assert queries == [{"limit": ["2"]}, {"cursor": [page["nextCursor"]]}]


@pytest.mark.parametrize(
    "args, message",
    [
        (["--limit", "5"], "--limit/--cursor page structured output - add -o json or -o yaml "
         "(a table always shows everything)"),
        (["--limit", "501", "-o", "json"], "--limit must be 1..500 (got 501)"),
        (["extra"], None),
    ],
)
def test_list_refuses_wrong_paging_and_arguments_before_asking(api, emulator, args, message):
    result = api("placement", "list", *args)
    assert result.code == 1, result
    if message:
        assert result.stderr == f"Error: {message}\n"
    assert emulator.api_requests() == []


def test_list_on_a_terminal_draws_a_box_and_colours_the_phase(vantor_pty, emulator):
    seed_fleet(emulator)
    result = vantor_pty(
        "placement", "list", cols=140,
        env={"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"},
    )
    assert result.code == 0, result
    assert "┌" in result.output and "qwen-a,qwen-b +3" in result.output
    data_style = re.search(r"(\x1b\[[0-9;]*m)qwen-chat", result.output).group(1)
    phase_style = re.search(r"(\x1b\[[0-9;]*m)Ready\x1b\[0m", result.output).group(1)
    assert phase_style != data_style, "the phase cell has its own colour"


def test_delete_asks_first_and_never_calls_without_consent(api, emulator):
    result = api("placement", "delete", "my qwen")
    assert result.code == 1
    assert result.stderr == (
        'Error: deleting "my qwen" tears the serving instance down - re-run with --yes\n'
    )
    assert emulator.api_requests() == []


@pytest.mark.parametrize("output", [[], ["-o", "json"]])
def test_delete_with_yes_tears_down_and_says_so_whatever_the_format(api, emulator, output):
    emulator.seed("model-placements", [{"name": "my qwen"}])
    result = api("placement", "rm", "my qwen", "--yes", *output)
    assert (result.code, result.stdout) == (0, 'placement "my qwen" deleted\n'), result
    (delete,) = emulator.api_requests()
    assert (delete.method, delete.raw_path, delete.body) == ("DELETE", PLACEMENTS + "/my%20qwen", "")
    assert emulator.items("model-placements") == []


def test_delete_of_an_unknown_placement_reports_the_api_error(api, emulator):
    result = api("placement", "delete", "ghost", "--yes")
    assert result.code == 1
    assert result.stderr == 'Error: placement "ghost" not found (HTTP 404)\n'


def test_delete_without_a_name_points_to_the_list(api, emulator):
    result = api("placement", "delete")
    assert result.code == 1
    assert result.stderr == (
        "Error: missing NAME: vantor placement delete needs it as its first argument\n"
        "  usage: vantor placement delete NAME [flags]\n"
        "  the names are in: vantor placement list\n"
    )


@pytest.mark.parametrize(
    "verb, state, sentence",
    [
        ("suspend", "Suspended", "suspending - the capacity is released, GPU hours end"),
        ("resume", "Running", "resuming - capacity is booked again, GPU hours start when it runs"),
    ],
)
def test_suspend_and_resume_patch_only_the_desired_state(api, emulator, verb, state, sentence):
    emulator.seed("model-placements", [{"name": "q", "status": {"phase": "Ready"}}])
    result = api("placement", verb, "q")
    assert result.code == 0, result
    (patch,) = emulator.api_requests()
    assert (patch.method, patch.path, patch.json) == ("PATCH", PLACEMENTS + "/q", {"desiredState": state})
    assert result.stdout == f'placement "q" {sentence} (phase: Ready)\n'


def test_suspend_with_json_prints_the_placement_and_no_sentence(api, emulator):
    emulator.seed("model-placements", [{"name": "q", "status": {"phase": "Ready"}}])
    result = api("placement", "suspend", "q", "-o", "json")
    assert result.code == 0, result
    assert json.loads(result.stdout)["desiredState"] == "Suspended"
    assert "suspending" not in result.stdout


def test_a_living_placement_suspends_resumes_and_restarts(api, emulator):
    ordered = api("placement", "create", "q", "--image", "engine:v1", "--replicas", "2")
    assert ordered.code == 0, ordered
    listed = api("placement", "list")
    assert listed.stdout.splitlines()[1].split()[-1].count("q-") == 2, listed

    suspended = api("placement", "suspend", "q")
    assert suspended.stdout == (
        'placement "q" suspending - the capacity is released, GPU hours end (phase: Suspended)\n'
    )
    api("placement", "list")
    assert emulator.items("pods") == []

    resumed = api("placement", "resume", "q")
    assert resumed.stdout.endswith("(phase: Pending)\n"), resumed

    restarted = api("placement", "restart", "q")
    assert restarted.stdout == 'placement "q" restarting; watch with vantor placement show q\n'
    (restart,) = [r for r in emulator.api_requests() if r.path.endswith("/restart")]
    assert (restart.method, restart.body) == ("POST", "")


def test_rollback_returns_to_the_image_before_the_last_change(api, emulator):
    api("placement", "create", "q", "--image", "repo/engine:v1")
    first = emulator.items("model-placements")[0]["serving"]["image"]
    assert api("placement", "update", "q", "--image", "repo/engine:v2").code == 0
    result = api("placement", "rollback", "q")
    assert result.code == 0, result
    assert result.stdout == f'placement "q" rolled back to {first} (phase: Pending)\n'
    (rollback,) = [r for r in emulator.api_requests() if r.path.endswith("/rollback")]
    assert (rollback.method, rollback.body) == ("POST", "")


def test_rollback_of_a_reply_without_serving_names_no_image(api, emulator):
    emulator.script("POST", PLACEMENTS + "/q/rollback", [{"body": {"name": "q"}}])
    result = api("placement", "rollback", "q")
    assert result.stdout == 'placement "q" rolled back to  (phase: -)\n'


def test_rollback_without_a_previous_image_shows_the_server_refusal(api, emulator):
    api("placement", "create", "q", "--image", "repo/engine:v1")
    result = api("placement", "rollback", "q")
    assert result.code == 1
    assert result.stderr == (
        'Error: placement "q" has no previous image to roll back to (HTTP 409)\n'
    )


def test_a_queued_order_starts_when_its_flavor_frees_up(api, emulator):
    emulator._control("PUT", "/placements/lifecycle", {"startSeconds": 0})
    queued = api("placement", "create", "big", "--flavor", "r9700-8", "--image", "i",
                 "--replicas", "2", "--wait-for-capacity")  # fmt: skip
    assert queued.stdout == 'placement "big" ordered (phase: AwaitingCapacity)\n', queued
    waiting = api("placement", "list").stdout.splitlines()[1].split()
    assert (waiting[5], waiting[-1]) == ("AwaitingCapacity", "-"), waiting
    flavors = emulator.items("flavors")
    emulator.seed("flavors", [dict(f, available=True) for f in flavors])
    row = api("placement", "list").stdout.splitlines()[1].split()
    assert row[5] == "Ready" and row[-1].count("big-") == 2, row
