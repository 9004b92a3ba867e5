"""The emulator checks orders as the platform does and keeps their history: both seen through
vantor (placement create/update, history)."""
import re
import time

import pytest

ORDER = ["--image", "repo/engine:v1", "--flavor", "r9700-1"]


@pytest.mark.parametrize(
    "args, detail",
    [
        (["q", *ORDER, "--replicas", "-1"],
         "field replicas: invalid replicas -1: a whole number, 1 or more (0: the default 1)"),
        (["My_Qwen", *ORDER], "field name: invalid name 'My_Qwen': lowercase letters, digits and '-', 1-63 "
                              "characters, a letter or digit at both ends"),
        (["q", "--image", "Repo/Engine:v1", "--flavor", "r9700-1"],
         "field serving.image: invalid image 'Repo/Engine:v1' is not an image reference "
         "(registry/repository:tag or @sha256:digest)"),
    ],
    ids=["negative replicas", "name", "image"],
)
def test_orders_the_platform_refuses_are_refused(api, emulator, args, detail):
    result = api("placement", "create", *args)
    assert result.code == 1
    assert result.stderr == "Error: invalid placement (HTTP 400)\n"
    assert emulator.items("model-placements") == []
    verbose = api("placement", "create", *args, "-v")
    assert detail in verbose.stderr, verbose.stderr


def test_a_change_is_checked_as_an_order_is(api, emulator):
    assert api("placement", "create", "q", *ORDER).code == 0
    result = api("placement", "update", "q", "--replicas", "-2")
    assert (result.code, result.stderr) == (1, "Error: invalid placement (HTTP 400)\n")
    assert emulator.items("model-placements")[0]["replicas"] == 1


def test_history_shows_the_trail_of_an_order(api, emulator):
    emulator._control("PUT", "/placements/lifecycle", {"startSeconds": 0.2})
    assert api("placement", "create", "q", *ORDER).code == 0
    deadline = time.monotonic() + 10
    while '"phase": "Ready"' not in api("placement", "show", "q", "-o", "json").stdout:
        assert time.monotonic() < deadline, "the placement never became Ready"
        time.sleep(0.1)
    assert api("placement", "update", "q", "--replicas", "2").code == 0
    assert api("placement", "delete", "q", "--yes").code == 0

    result = api("history", "q", env={"TZ": "UTC"})
    assert result.code == 0, result
    rows = [re.split(r"\s{2,}", line) for line in result.stdout.splitlines()[1:]]
    who = "user dev@acme.example from 127.0.0.1"
    assert rows[0][1] == "ModelPlacement/q" and rows[0][3] == who
    assert rows[0][2].startswith('create -> Pending {"name": "q", ') and rows[0][2].endswith("...")
    assert [row[1:] for row in rows[1:]] == [
        ["ModelPlacement/q", "status -> Ready", "platform"],
        ["ModelPlacement/q", 'update -> Pending {"replicas": 2}', who],
        ["ModelPlacement/q", "delete", who],
    ]
    events = api("history", "q", "-o", "json").stdout
    assert '"requestID": "req-' in events and '"tenant": "acme"' in events
    assert '"generation": 3' in events
