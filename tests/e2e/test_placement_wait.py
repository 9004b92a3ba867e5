"""`--wait`/`--timeout` of placement create, update, restart, resume and apply: polling the
placements until they start, fail or the time runs out, against the emulator's lifecycle."""
import os
import signal
import subprocess
import textwrap
import time

import pytest

PLACEMENTS = "/v1/model-placements"
ORDER = ["--image", "repo/engine:v1", "--model", "Qwen/Qwen3-8B", "--flavor", "r9700-1"]


@pytest.fixture
def api(api):
    """Runs vantor against the emulator with polls every 20 ms."""

    def run(*args, env=None, **options):
        return api(*args, env={"VANTOR_TEST_POLL_INTERVAL": "20ms", **(env or {})}, **options)

    return run


def start_seconds(emulator, seconds):
    emulator._control("PUT", "/placements/lifecycle", {"startSeconds": seconds})


def reads_of(emulator, name):
    return emulator.requests(method="GET", path=f"{PLACEMENTS}/{name}")


def test_create_waits_until_ready(api, emulator):
    start_seconds(emulator, 0.3)
    result = api("placement", "create", "q", *ORDER, "--wait")
    assert result.code == 0, result
    assert result.stdout.splitlines() == [
        'placement "q" ordered (phase: Pending)',
        'call it at https://acme.gateway.vantor.example/v1 with model "q" (this environment\'s '
        "gateway)",
        'placement "q" is ready (phase: Ready)',
    ]
    assert result.stderr == ""  # no terminal: no progress line
    assert len(reads_of(emulator, "q")) >= 2  # Pending first, then Ready


def test_the_first_look_comes_at_once(api, emulator):
    # A placement that starts at once is seen Ready by the first look: with a pause of an hour
    # between looks, the wait ends only if it does not pause before the first one.
    start_seconds(emulator, 0)
    result = api("placement", "create", "q", *ORDER, "--wait", timeout=20,
                 env={"VANTOR_TEST_POLL_INTERVAL": "1h"})  # fmt: skip
    assert result.code == 0, result
    assert result.stdout.splitlines()[-1] == 'placement "q" is ready (phase: Ready)'
    assert len(reads_of(emulator, "q")) == 1


def test_structured_output_is_the_order_reply_alone(api, emulator):
    start_seconds(emulator, 0.1)
    result = api("placement", "create", "q", *ORDER, "--wait", "-o", "json")
    assert result.code == 0, result
    assert result.stdout.startswith("{\n") and result.stdout.endswith("}\n")
    assert '"phase": "Pending"' in result.stdout and "started" not in result.stdout


def test_progress_line_at_a_terminal(vantor_pty, emulator):
    start_seconds(emulator, 1.5)
    result = vantor_pty(
        "placement", "create", "q", *ORDER, "--wait", cols=200,
        env={"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off",
             "VANTOR_TEST_POLL_INTERVAL": "100ms", "NO_COLOR": "1"},
    )  # fmt: skip
    assert result.code == 0, result.output
    output = result.output
    # Rewritten in place: phase, status message and download line, then cleared.
    assert "\r\x1b[2Kq: Pending - capacity reserved - pulling the image and starting the engine · " \
        in output, output
    assert "GiB / 54 GiB (" in output and "1.2 GB/s, ETA " in output
    assert output.rstrip("\r\n").endswith('placement "q" is ready (phase: Ready)')


def test_a_failed_start_exits_1_with_the_status_message(api, emulator):
    start_seconds(emulator, 0.1)
    emulator.seed("placement-failures",
                  [{"placement": "bad", "message": "image pull failed: manifest unknown"}])
    result = api("placement", "create", "bad", "--image", "repo/engine:v1", "--wait")
    assert result.code == 1
    assert result.stdout == 'placement "bad" ordered (phase: Pending)\n'
    assert result.stderr == 'Error: placement "bad" failed: image pull failed: manifest unknown\n'


def test_time_out_names_the_last_phase_and_leaves_the_order(api, emulator):
    start_seconds(emulator, 60)
    started = time.monotonic()
    result = api("placement", "create", "slow", "--image", "repo/engine:v1", "--wait",
                 "--timeout", "400ms")  # fmt: skip
    assert result.code == 1
    assert result.stderr == (
        'Error: timed out after 400ms waiting for placement "slow" (last phase: Pending)\n'
    )
    assert time.monotonic() - started < 10
    assert [p["name"] for p in emulator.items("model-placements")] == ["slow"]
    assert emulator.requests(method="DELETE") == []


@pytest.mark.parametrize(
    "command",
    [
        ["placement", "create", "q", "--image", "repo/engine:v1"],
        ["placement", "update", "q", "--replicas", "2"],
        ["placement", "restart", "q"],
        ["placement", "resume", "q"],
        ["apply", "-f", "stack.yaml"],
    ],
    ids=lambda c: " ".join(c[:2]),
)
def test_timeout_without_wait_is_refused_before_any_request(api, emulator, command):
    result = api(*command, "--timeout", "5m")
    assert result.code == 1
    assert result.stderr == (
        "Error: --timeout needs --wait (it bounds the wait for the placement to start)\n"
    )
    assert emulator.requests(path_prefix=PLACEMENTS) == []


def test_dry_run_does_not_wait(api, emulator):
    result = api("placement", "create", "q", "--image", "repo/engine:v1", "--dry-run", "--wait")
    assert result.code == 0, result
    assert reads_of(emulator, "q") == []


def test_update_restart_and_resume_wait_for_the_new_start(api, emulator):
    start_seconds(emulator, 0)
    assert api("placement", "create", "q", "--image", "repo/engine:v1").code == 0
    start_seconds(emulator, 0.3)
    for action, said in [
        (["update", "q", "--image", "repo/engine:v2"], 'placement "q" updated (phase: Pending)'),
        (["restart", "q"], 'placement "q" restarting; watch with vantor placement show q'),
        (["suspend", "q"], None),
        (["resume", "q"], 'placement "q" resuming - capacity is booked again, GPU hours start '
                          "when it runs (phase: Pending)"),
    ]:  # fmt: skip
        if said is None:
            assert api("placement", *action).code == 0
            continue
        emulator.clear()
        result = api("placement", *action, "--wait")
        assert result.code == 0, result
        assert result.stdout.splitlines() == [said, 'placement "q" is ready (phase: Ready)'], action
        assert len(reads_of(emulator, "q")) >= 2, action  # it looked again after Pending


def test_update_of_a_suspended_placement_does_not_wait_forever(api, emulator):
    start_seconds(emulator, 0)
    assert api("placement", "create", "q", "--image", "repo/engine:v1").code == 0
    assert api("placement", "suspend", "q").code == 0
    result = api("placement", "update", "q", "--replicas", "2", "--wait")
    assert result.code == 1
    assert result.stderr == (
        'Error: placement "q" is suspended (phase: Suspended) - it does not start until it is '
        "resumed: vantor placement resume q\n"
    )


STACK = """\
placements:
  - name: chat
    model: Qwen/Qwen3-8B
    flavor: r9700-1
    serving:
      image: repo/engine:v1
  - name: embed
    flavor: r9700-1
    serving:
      image: repo/embed:v1
"""


def test_apply_waits_for_every_placement_of_the_stack(api, emulator, tmp_path):
    (tmp_path / "stack.yaml").write_text(STACK)
    start_seconds(emulator, 0.3)
    result = api("apply", "-f", str(tmp_path / "stack.yaml"), "--wait")
    assert result.code == 0, result
    assert result.stdout.splitlines()[-2:] == [
        'placement "chat" is ready (phase: Ready)',
        'placement "embed" is ready (phase: Ready)',
    ]
    for name in ("chat", "embed"):
        assert len(reads_of(emulator, name)) >= 2, name


def test_apply_progress_at_a_terminal_shows_every_placement_short(vantor_pty, emulator, tmp_path):
    (tmp_path / "stack.yaml").write_text(STACK)
    start_seconds(emulator, 1.5)
    result = vantor_pty(
        "apply", "-f", str(tmp_path / "stack.yaml"), "--wait", cols=80,
        env={"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off",
             "VANTOR_TEST_POLL_INTERVAL": "100ms", "NO_COLOR": "1"},
    )  # fmt: skip
    assert result.code == 0, result.output
    assert "\r\x1b[2K0/2 ready · chat Pending (" in result.output, result.output
    assert "%) · embed Pending\r" in result.output, result.output


def test_apply_wait_ends_at_a_failed_placement_and_times_out_naming_each(api, emulator, tmp_path):
    (tmp_path / "stack.yaml").write_text(STACK)
    start_seconds(emulator, 0.1)
    emulator.seed("placement-failures", [{"placement": "embed", "message": "out of memory"}])
    result = api("apply", "-f", str(tmp_path / "stack.yaml"), "--wait")
    assert result.code == 1
    assert result.stderr == 'Error: placement "embed" failed: out of memory\n'

    emulator.reset()
    start_seconds(emulator, 60)
    result = api("apply", "-f", str(tmp_path / "stack.yaml"), "--wait", "--timeout", "300ms")
    assert result.code == 1
    assert result.stderr == (
        'Error: timed out after 300ms waiting for placements "chat" (last phase: Pending), '
        '"embed" (last phase: Pending)\n'
    )


def test_interrupt_stops_waiting_and_leaves_the_order(binary, vantor_home, emulator):
    start_seconds(emulator, 60)
    env = vantor_home.environment({"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off",
                                   "VANTOR_TEST_POLL_INTERVAL": "50ms"})  # fmt: skip
    waiter = subprocess.Popen(
        [binary, "placement", "create", "q", "--image", "repo/engine:v1", "--wait"],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
    )  # fmt: skip
    try:
        deadline = time.monotonic() + 10
        while not reads_of(emulator, "q") and time.monotonic() < deadline:
            time.sleep(0.05)
        waiter.send_signal(signal.SIGINT)
        out, err = waiter.communicate(timeout=5)
    finally:
        waiter.kill()
        waiter.wait()
    assert waiter.returncode == 1
    assert out.decode() == 'placement "q" ordered (phase: Pending)\n'
    assert err.decode() == (
        'Error: stopped waiting for placement "q" (last phase: Pending) - the order stands\n'
    )
    assert [p["name"] for p in emulator.items("model-placements")] == ["q"]
