"""`vantor placement update`: the patch sent, the checks before it, the image tag questions."""
import json

import pytest

ITEM = "/v1/model-placements/q"
DIGEST = "sha256:" + "b" * 64


@pytest.fixture
def ordered(emulator):
    """A running placement ordered by tag."""
    emulator.seed("model-placements", [{
        "name": "q",
        "serving": {"image": "repo/engine@" + DIGEST, "imageTag": "repo/engine:v1"},
        "status": {"phase": "Ready"},
    }])  # fmt: skip


# Each case: the arguments after "update q", and the patch the server must receive.
PATCHES = {
    "clear the teams": (["--clear-teams"], {"teams": []}),
    "new teams": (["--team", "a", "--team", "b,c"], {"teams": ["a", "b,c"]}),
    "drop the window": (["--standing"], {"schedule": {}}),
    "a window": (
        ["--start", "2026-09-01T18:00:00Z", "--end", "2026-09-03T18:00:00Z"],
        {"schedule": {"startTime": "2026-09-01T18:00:00Z", "endTime": "2026-09-03T18:00:00Z"}},
    ),
    "an empty dash clears the arguments": (["--"], {"serving": {"args": []}}),
    "new engine arguments": (["--", "--max-model-len=65536", "-v"],
                             {"serving": {"args": ["--max-model-len=65536", "-v"]}}),
    "zero replicas are sent": (["--replicas", "0"], {"replicas": 0}),
    "visibility, flavor and start budget": (
        ["--visibility", "private", "--flavor", "r9700-2", "--startup-deadline", "2m30s"],
        {"visibility": "private", "flavor": "r9700-2", "startupDeadlineSeconds": 150},
    ),
    "an idle rule as typed": (["--idle", "2h"], {"idlePolicy": {"action": "suspend", "after": "2h"}}),
    "idle none": (["--idle", "none"], {"idlePolicy": {"action": "none"}}),
    "the whole engine": (
        ["--image", "repo/engine:v2", "--image-policy", "track", "--env", "A=1", "--env", "B=",
         "--command", "python", "--command", "-m,serve"],
        {"serving": {"image": "repo/engine:v2", "imagePolicy": "track", "command": ["python", "-m,serve"],
                     "env": [{"name": "A", "value": "1"}, {"name": "B", "value": ""}]}},
    ),
}


@pytest.mark.parametrize("args, patch", PATCHES.values(), ids=PATCHES.keys())
def test_each_given_flag_becomes_one_member_of_the_patch(api, emulator, ordered, args, patch):
    result = api("placement", "update", "q", *args)
    assert result.code == 0, result
    (sent,) = emulator.api_requests()
    assert (sent.method, sent.path, sent.json) == ("PATCH", ITEM, patch)
    assert result.stdout.startswith('placement "q" updated (phase: ')
    assert result.stderr == ""


def test_structured_output_prints_the_updated_placement(api, emulator, ordered):
    result = api("placement", "update", "q", "--replicas", "2", "-o", "json")
    assert result.code == 0, result
    assert json.loads(result.stdout)["replicas"] == 2


# Each case: the arguments after "update", and the whole error line.
REFUSALS = {
    "check-image with another flag": (["q", "--check-image", "--replicas", "2"],
                                      "--check-image only asks - pass it alone with NAME"),
    "check-image with a rule": (["q", "--check-image", "--idle", "2h"],
                                "--check-image only asks - pass it alone with NAME"),
    "check-image with arguments": (["q", "--check-image", "--", "a"],
                                   "--check-image only asks - pass it alone with NAME"),
    "check-image without a name": (["--check-image"],
                                   "--check-image only asks - pass it alone with NAME"),
    "image and image-latest": (["q", "--image", "i", "--image-latest"],
                               "--image and --image-latest are mutually exclusive"),
    "no name": ([], "exactly one NAME argument (engine arguments go after --)"),
    "two names": (["q", "r", "--replicas", "1"],
                  "exactly one NAME argument (engine arguments go after --)"),
    "teams and clear-teams": (["q", "--team", "a", "--clear-teams"],
                              "--team and --clear-teams are mutually exclusive"),
    "standing and a window": (["q", "--standing", "--end", "2026-09-03T18:00:00Z"],
                              "--standing and --start/--end are mutually exclusive"),
    "half a window": (["q", "--start", "2026-09-01T18:00:00Z"],
                      "--start and --end must be given together"),
    "a bad environment word": (["q", "--env", "NOPE"], '--env "NOPE": want KEY=VALUE'),
    "a start budget below a minute": (["q", "--startup-deadline", "59s"],
                                      "--startup-deadline must be at least 1m (got 59s)"),
    "nothing to change": (["q"], "nothing to change: pass --team/--clear-teams, --visibility, "
                                 "--start/--end/--standing, --image/--image-latest/--image-policy/"
                                 "--env/--command/-- ARGS, --replicas, --flavor, --startup-deadline "
                                 "or --idle"),
}


@pytest.mark.parametrize("args, message", REFUSALS.values(), ids=REFUSALS.keys())
def test_refusals_before_any_request(api, emulator, ordered, args, message):
    result = api("placement", "update", *args)
    assert (result.code, result.stdout) == (1, ""), result
    assert result.stderr == f"Error: {message}\n"
    assert emulator.api_requests() == []


def test_a_window_end_that_is_no_time(api, emulator, ordered):
    result = api("placement", "update", "q", "--start", "2026-09-01T18:00:00Z", "--end", "later")
    assert result.stderr.startswith('Error: --end: parsing time "later"')
    assert result.stderr.endswith(" (want RFC3339)\n")


@pytest.mark.parametrize(
    "image, warns",
    [
        ("repo/engine", True),
        ("repo/engine:latest", True),
        ("host:5000/engine", True),
        ("repo/engine:v2", False),
        ("repo/engine@sha256:" + "c" * 64, False),
    ],
)
def test_an_image_meaning_latest_is_warned_about_and_still_sent(api, emulator, ordered, image, warns):
    result = api("placement", "update", "q", "--image", image)
    assert result.code == 0, result
    warning = (
        f'warning: {image} means the tag "latest" - it is resolved to today\'s digest and pinned; '
        "prefer a version tag\n"
    )
    assert result.stderr == (warning if warns else "")
    assert emulator.api_requests()[0].json == {"serving": {"image": image}}


def test_image_latest_sends_the_tag_again(api, emulator, ordered):
    emulator.seed("image-tags", [{"tag": "repo/engine:v1", "digest": "sha256:" + "d" * 64}])
    result = api("placement", "update", "q", "--image-latest")
    assert result.code == 0, result
    get, patch = emulator.api_requests()
    assert (get.method, get.path, get.query) == ("GET", ITEM, "")
    assert patch.json == {"serving": {"image": "repo/engine:v1"}}
    stored = emulator.items("model-placements")[0]
    assert stored["serving"]["image"] == "repo/engine@sha256:" + "d" * 64
    assert stored["status"]["previousImage"] == "repo/engine@" + DIGEST


def test_image_latest_of_a_placement_ordered_by_digest(api, emulator):
    emulator.seed("model-placements", [{"name": "q", "serving": {"image": "repo/engine@" + DIGEST}}])
    result = api("placement", "update", "q", "--image-latest")
    assert result.code == 1
    assert result.stderr == (
        'Error: placement "q" was ordered by digest - there is no tag to follow; pass --image\n'
    )
    assert [r.method for r in emulator.api_requests()] == ["GET"]


def test_check_image_when_the_tag_names_a_new_image(api, emulator, ordered):
    emulator.seed("image-tags", [{"tag": "repo/engine:v1", "digest": "sha256:" + "d" * 64}])
    result = api("placement", "update", "q", "--check-image")
    assert result.code == 0, result
    assert result.stdout == (
        f"repo/engine:v1 now names repo/engine@sha256:{'d' * 64} (placement runs "
        f"repo/engine@{DIGEST}).\nTake it: vantor placement update q --image-latest\n"
    )
    (check,) = emulator.api_requests()
    assert (check.method, check.path, check.query) == ("GET", ITEM, "checkImage=true")


def test_check_image_when_the_tag_did_not_move(api, emulator):
    api("placement", "create", "q", "--image", "repo/engine:v1")
    emulator.clear()
    result = api("placement", "update", "q", "--check-image")
    assert result.code == 0, result
    current = emulator.items("model-placements")[0]["serving"]["image"]
    assert result.stdout == f"repo/engine:v1 still names {current} - nothing to take\n"
    assert [r.method for r in emulator.api_requests()] == ["GET"]


def check_reply(image_update):
    status = {"phase": "Ready"}
    if image_update is not None:
        status["imageUpdate"] = image_update
    return [{"body": {"name": "q", "status": status}}]


def test_check_image_without_a_tag_and_with_a_failed_check(api, emulator):
    emulator.script("GET", ITEM, check_reply(None), query={"checkImage": "true"})
    result = api("placement", "update", "q", "--check-image")
    assert (result.code, result.stdout) == (
        0, 'placement "q" was ordered by digest - there is no tag to check\n'
    )
    failed = {"tag": "repo/engine:v1", "current": DIGEST, "available": False,
              "checkedAt": "2026-01-01T00:00:00Z", "error": "registry unreachable"}
    emulator.script("GET", ITEM, check_reply(failed), query={"checkImage": "true"})
    result = api("placement", "update", "q", "--check-image")
    assert (result.code, result.stderr) == (1, "Error: checking repo/engine:v1: registry unreachable\n")
    assert [r.method for r in emulator.api_requests()] == ["GET", "GET"]


def test_check_image_structured_prints_the_placement(api, emulator, ordered):
    result = api("placement", "update", "q", "--check-image", "-o", "json")
    assert result.code == 0, result
    assert json.loads(result.stdout)["status"]["imageUpdate"]["tag"] == "repo/engine:v1"


def test_the_help_gives_the_examples(api):
    result = api("placement", "update", "--help")
    assert result.code == 0
    assert result.stdout.count("vantor placement update my-qwen") == 12
    assert "# drop the booked window" in result.stdout
    assert "Model, served name and secrets are fixed at creation." in result.stdout
