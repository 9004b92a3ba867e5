"""`--reconnect` of the log commands: a followed log that the emulator cuts mid-way (the
`log-faults` document) is opened again where it stopped, with no line twice and none lost."""
import pytest

POD = "engine-0"
# Lines 3 and 4 share one instant (to the nanosecond): the cut falls between them.
LINES = [
    {"time": "2026-03-01T09:00:01.000000001Z", "text": "INFO one"},
    {"time": "2026-03-01T09:00:02.5Z", "text": "INFO two"},
    {"time": "2026-03-01T09:00:03.123456789Z", "text": "INFO three"},
    {"time": "2026-03-01T09:00:03.123456789Z", "text": "INFO four, same instant"},
    {"time": "2026-03-01T09:00:04Z", "text": "INFO five"},
    {"time": "2026-03-01T09:00:05Z", "text": "INFO six"},
]
TEXTS = [line["text"] for line in LINES]


@pytest.fixture
def api(api):
    """Runs vantor against the emulator; pauses between reconnects shortened."""

    def run(*args, env=None, **options):
        return api(*args, env={"VANTOR_TEST_POLL_INTERVAL": "20ms", **(env or {})}, **options)

    return run


def seed_log(emulator, owner_kind="placement", owner="qwen"):
    """A pod whose log holds LINES and then ends (so the follow ends once all lines are out)."""
    emulator.seed(
        "pods",
        [{"name": POD, "owner": {"kind": owner_kind, "name": owner}, "phase": "Running",
          "containers": [{"name": "main"}]}],
    )  # fmt: skip
    emulator.seed("pod-logs", [{"pod": POD, "container": "main", "lines": LINES, "ended": True}])


def log_reads(emulator, path):
    return emulator.requests(method="GET", path=path)


COMMANDS = [
    ("pod", ["pod", "logs", POD], "placement", f"/v1/pods/{POD}/logs"),
    ("placement", ["placement", "logs", "qwen"], "placement", "/v1/model-placements/qwen/logs"),
    ("train", ["train", "logs", "ft"], "training", "/v1/training-jobs/ft/logs"),
]


@pytest.mark.parametrize("label,command,owner_kind,path", COMMANDS, ids=[c[0] for c in COMMANDS])
def test_a_cut_follow_is_resumed_without_repeated_or_lost_lines(
    api, emulator, label, command, owner_kind, path
):
    seed_log(emulator, owner_kind, "ft" if owner_kind == "training" else "qwen")
    emulator.seed("log-faults", [{"pod": POD, "afterLines": 3}])
    result = api(*command, "-f", "--reconnect", "--time-format", "off")
    assert result.code == 0, result
    assert result.stdout == "".join(text + "\n" for text in TEXTS)
    assert result.stderr.count("==> reconnected\n") == 1, result.stderr
    first, second = log_reads(emulator, path)
    # Timestamps are asked for internally (and stripped again), the reopen starts at the last
    # instant seen, that instant included; the tail is not asked for again.
    assert first.params == {"follow": ["true"], "timestamps": ["true"]}
    assert second.params == {
        "follow": ["true"],
        "timestamps": ["true"],
        "sinceTime": ["2026-03-01T09:00:03.123456789Z"],
    }


def test_with_timestamps_the_lines_keep_them_and_the_tail_is_not_asked_again(api, emulator):
    seed_log(emulator)
    emulator.seed("log-faults", [{"pod": POD, "afterLines": 2}])
    result = api("pod", "logs", POD, "-f", "--reconnect", "--time-format", "full", "--tail", "5")
    assert result.code == 0, result
    assert result.stdout.splitlines() == [
        "2026-03-01T09:00:02.500+00:00  INFO two",
        "2026-03-01T09:00:03.123+00:00  INFO three",
        "2026-03-01T09:00:03.123+00:00  INFO four, same instant",
        "2026-03-01T09:00:04.000+00:00  INFO five",
        "2026-03-01T09:00:05.000+00:00  INFO six",
    ]
    first, second = log_reads(emulator, f"/v1/pods/{POD}/logs")
    assert first.params["tail"] == ["5"]
    assert "tail" not in second.params
    assert second.params["sinceTime"] == ["2026-03-01T09:00:03.123456789Z"]


def test_a_cut_before_any_line_reopens_the_log_as_first_asked(api, emulator):
    seed_log(emulator)
    emulator.seed("log-faults", [{"pod": POD, "afterLines": 0}])
    result = api("pod", "logs", POD, "-f", "--reconnect", "--tail", "2", "--time-format", "off")
    assert result.code == 0, result
    assert result.stdout == "INFO five\nINFO six\n"
    first, second = log_reads(emulator, f"/v1/pods/{POD}/logs")
    assert first.params == second.params


def test_five_failed_reconnects_in_a_row_give_up_with_the_last_error(api, emulator):
    seed_log(emulator)
    emulator.seed(
        "log-faults",
        [{"pod": POD, "afterLines": 2}, {"pod": POD, "afterLines": 0, "times": 9}],
    )
    result = api("pod", "logs", POD, "-f", "--reconnect", "--time-format", "off")
    assert result.code == 1
    assert result.stdout == "INFO one\nINFO two\n"
    assert result.stderr.count("==> reconnected\n") == 5
    last = result.stderr.splitlines()[-1]
    assert last.startswith("Error: the log broke and 5 reconnects in a row failed: Get "), last
    assert "sinceTime=2026-03-01T09%3A00%3A02.5Z" in last
    assert last.endswith("transfer closed with outstanding read data remaining"), last
    assert len(log_reads(emulator, f"/v1/pods/{POD}/logs")) == 6


def test_a_refused_reopen_ends_at_once_and_a_failing_one_is_retried(api, emulator):
    seed_log(emulator)
    # 503 twice, then the log answers again: the run goes on to the end.
    emulator.seed(
        "log-faults",
        [{"pod": POD, "afterLines": 2}, {"pod": POD, "status": 503, "times": 2}],
    )
    result = api("pod", "logs", POD, "-f", "--reconnect", "--time-format", "off")
    assert result.code == 0, result
    assert result.stdout == "".join(text + "\n" for text in TEXTS)
    assert result.stderr.count("==> reconnected\n") == 1

    # A 404 (the pod is gone) is an answer that holds: no second try.
    emulator.seed(
        "log-faults",
        [{"pod": POD, "afterLines": 2}, {"pod": POD, "status": 404, "times": 9}],
    )
    emulator.clear()
    result = api("pod", "logs", POD, "-f", "--reconnect", "--time-format", "off")
    assert result.code == 1
    assert result.stdout == "INFO one\nINFO two\n"
    assert result.stderr.endswith(f"Error: scripted log fault of pod {POD} (HTTP 404)\n")
    assert len(log_reads(emulator, f"/v1/pods/{POD}/logs")) == 2


def test_without_reconnect_a_cut_follow_ends_with_the_error(api, emulator):
    seed_log(emulator)
    emulator.seed("log-faults", [{"pod": POD, "afterLines": 3}])
    result = api("pod", "logs", POD, "-f", "--time-format", "off")
    assert result.code == 1
    assert result.stdout == "INFO one\nINFO two\nINFO three\n"
    assert "reconnected" not in result.stderr
    assert result.stderr.splitlines()[-1].endswith(
        "transfer closed with outstanding read data remaining")
    (read,) = log_reads(emulator, f"/v1/pods/{POD}/logs")
    assert "timestamps" not in read.params  # nothing asked that the flags did not ask


@pytest.mark.parametrize(
    "flags,message",
    [
        (["--reconnect"], "Error: --reconnect needs --follow (-f)\n"),
        (["-f", "--reconnect", "--limit-bytes", "100"],
         "Error: --reconnect and --limit-bytes cannot be combined (the byte limit holds for one "
         "reply)\n"),
    ],
)  # fmt: skip
def test_reconnect_needs_follow_and_no_byte_limit(api, emulator, flags, message):
    seed_log(emulator)
    result = api("pod", "logs", POD, *flags)
    assert (result.code, result.stderr) == (1, message)
    assert log_reads(emulator, f"/v1/pods/{POD}/logs") == []
