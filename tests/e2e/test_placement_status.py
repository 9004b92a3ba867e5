"""`vantor placement status`: the live screen under a pseudo-terminal and the plain snapshot."""
import re
import signal
import termios
import time

import pytest

ENTER_ALTERNATE = "\x1b[?1049h"
LEAVE_ALTERNATE = "\x1b[?1049l"
SHOW_CURSOR = "\x1b[?25h"
CLEAR_SCREEN = "\x1b[2J"


@pytest.fixture
def env(emulator):
    return {"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"}


def engine_pod(name, phase="Running"):
    return {
        "name": name,
        "owner": {"kind": "placement", "name": "qwen"},
        "role": "engine",
        "phase": phase,
        "ready": "1/1",
        "gpu": [{"card": "gpu0", "bookedMemoryMiB": 24576}],
    }


@pytest.fixture
def seeded(emulator):
    emulator.seed(
        "model-placements",
        [{"name": "qwen", "model": "qwen3-8b", "status": {"phase": "Ready"}}],
    )
    emulator.seed("pods", [engine_pod("qwen-0"), engine_pod("qwen-1")])
    seed_logs(emulator, zero=["zero first"], one=["one first"])
    return emulator


def seed_logs(emulator, zero, one):
    emulator.seed(
        "pod-logs",
        [{"pod": "qwen-0", "lines": zero}, {"pod": "qwen-1", "lines": one}],
    )


def wait_for(condition, timeout=10.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def log_requests(emulator, pod):
    return emulator.requests(method="GET", path=f"/v1/pods/{pod}/logs")


def placement_gets(emulator):
    return emulator.requests(method="GET", path="/v1/model-placements/qwen")


def quit_and_check_terminal(session, key="q"):
    """Quits with `key`; the terminal is back in cooked mode with the cursor shown."""
    session.send(key)
    session._process.wait(timeout=10)
    # The pty keeps the terminal's mode after the program is gone.
    state = termios.tcgetattr(session._master)
    assert state[3] & termios.ICANON and state[3] & termios.ECHO
    result = session.wait()
    assert result.code == 0, result
    output = result.output
    left = output.rfind(LEAVE_ALTERNATE)
    assert output.find(ENTER_ALTERNATE) < left
    assert SHOW_CURSOR in output[left:]
    return output[left:]


def test_snapshot_off_a_terminal(vantor, seeded, env):
    result = vantor("placement", "status", "qwen", env=env)
    assert result.code == 0, result
    assert result.stdout.endswith("\n\nlog: vantor pod logs qwen-0 -f\n")
    assert "\x1b[" not in result.stdout
    assert [r.path for r in seeded.requests(method="GET")] == [
        "/v1/model-placements/qwen",
        "/v1/pods",
        "/v1/pods/qwen-0/metrics",
    ]
    pods, metrics = seeded.requests(method="GET")[1:]
    assert pods.params["placement"] == ["qwen"]
    assert metrics.params["window"] == ["15m0s"]
    assert not log_requests(seeded, "qwen-0")


def test_snapshot_without_history_and_on_a_terminal_with_watch_off(vantor_pty, seeded, env):
    result = vantor_pty("placement", "status", "qwen", "--watch=false", "--window", "0", env=env)
    assert result.code == 0, result
    assert ENTER_ALTERNATE not in result.output
    assert result.text.endswith("\n\nlog: vantor pod logs qwen-0 -f\n")
    [metrics] = seeded.requests(method="GET", path="/v1/pods/qwen-0/metrics")
    assert "window" not in metrics.params


def test_snapshot_fails_with_the_refresh(vantor, emulator, env):
    result = vantor("placement", "status", "missing", env=env)
    assert result.code == 1
    assert result.stdout == ""
    assert result.stderr.startswith("Error: ")
    assert "log: " not in result.stderr


def test_no_pods_snapshot_has_no_log_hint(vantor, emulator, env):
    emulator.seed("model-placements", [{"name": "qwen", "status": {"phase": "Pending"}}])
    result = vantor("placement", "status", "qwen", env=env)
    assert result.code == 0, result
    assert "log: vantor pod logs" not in result.stdout
    assert not emulator.requests(method="GET", path_prefix="/v1/pods/")


def test_tab_switches_pods_and_the_log_follows(vantor_pty, seeded, env):
    session = vantor_pty.spawn("placement", "status", "qwen", rows=30, cols=100, env=env)
    session.expect(re.escape(ENTER_ALTERNATE))
    wait_for(lambda: log_requests(seeded, "qwen-0"), what="the first pod's log")
    session.expect("zero first")

    session.send("\t")
    [log] = wait_for(lambda: log_requests(seeded, "qwen-1"), what="the second pod's log")
    assert log.params["follow"] == ["true"] and log.params["tail"] == ["200"]
    session.expect("one first")
    # The new pod's history is fetched for its own ring.
    metrics = wait_for(lambda: seeded.requests(method="GET", path="/v1/pods/qwen-1/metrics"))
    assert metrics[0].params["window"] == ["15m0s"]

    shown = session.output.count("zero first")
    session.send("\x1b[Z")  # shift+tab: back to the first pod, its log opened again
    wait_for(lambda: len(log_requests(seeded, "qwen-0")) == 2, what="the first pod's log again")
    # Its lines are drawn again before quitting, however slowly the new stream answers.
    wait_for(lambda: session.output.count("zero first") > shown, what="the first pod's log drawn")
    tail = quit_and_check_terminal(session)
    # The last frame stays on the normal screen.
    assert "zero first" in tail


def test_refresh_keys_do_not_multiply_the_timer(vantor_pty, seeded, env):
    session = vantor_pty.spawn("placement", "status", "qwen", env=env)
    wait_for(lambda: placement_gets(seeded), what="the first refresh")
    time.sleep(0.5)
    for _ in range(5):
        session.send("r")
        time.sleep(0.05)
    time.sleep(1)
    start = len(placement_gets(seeded))
    # One refresh at a time: presses during a refresh become one more.
    assert 2 <= start <= 6
    time.sleep(11)
    # One timer chain: two timed refreshes in 11 seconds, not seven.
    assert len(placement_gets(seeded)) - start in (2, 3)

    session.send("p")  # paused: the timer runs on, but nothing is fetched
    time.sleep(0.3)
    paused_at = len(placement_gets(seeded))
    time.sleep(6)
    assert len(placement_gets(seeded)) == paused_at
    session.send("p")  # unpausing refreshes at once
    wait_for(lambda: len(placement_gets(seeded)) == paused_at + 1, timeout=2, what="unpause")
    quit_and_check_terminal(session, key="\x1b")


def test_f_pauses_the_log(vantor_pty, seeded, env):
    session = vantor_pty.spawn("placement", "status", "qwen", rows=30, cols=100, env=env)
    session.expect("zero first")
    session.send("f")
    time.sleep(0.3)
    seed_logs(seeded, zero=["zero first", "while paused"], one=["one first"])
    time.sleep(0.5)
    session.send("f")
    time.sleep(0.3)
    seed_logs(seeded, zero=["zero first", "while paused", "after the pause"], one=["one first"])
    session.expect("after the pause")
    assert "while paused" not in session.output
    quit_and_check_terminal(session, key="\x03")


def test_resizing_redraws(vantor_pty, seeded, env):
    session = vantor_pty.spawn("placement", "status", "qwen", rows=30, cols=100, env=env)
    session.expect("zero first")
    before = len(session.output)
    session.resize(40, 120)
    session.expect(r"\x1b\[2J[\s\S]*\x1b\[40;1H")
    after = session.output[before:]
    assert CLEAR_SCREEN in after
    # The taller screen has room for the GPU history band.
    assert "GPU gpu0 · " in after
    assert "GPU gpu0 · " not in session.output[:before]
    quit_and_check_terminal(session)


def test_a_missing_placement_stays_on_screen_as_an_error(vantor_pty, emulator, env):
    session = vantor_pty.spawn("placement", "status", "missing", env=env)
    session.expect("error: ")
    quit_and_check_terminal(session)


def test_termination_signal_restores_the_terminal(vantor_pty, seeded, env):
    session = vantor_pty.spawn("placement", "status", "qwen", env=env)
    session.expect("zero first")
    session._process.send_signal(signal.SIGTERM)
    session._process.wait(timeout=10)
    state = termios.tcgetattr(session._master)
    assert state[3] & termios.ICANON and state[3] & termios.ECHO
    result = session.wait()
    left = result.output.rfind(LEAVE_ALTERNATE)
    assert left > result.output.find(ENTER_ALTERNATE)
    assert SHOW_CURSOR in result.output[left:]
    # Ended from outside: the screen goes without leaving a frame, and says why.
    assert result.code == 1
    assert result.text[left:] == LEAVE_ALTERNATE + SHOW_CURSOR + "Error: context canceled\n"


@pytest.mark.parametrize("ending", ["hangup", "second interrupt"])
def test_a_signal_that_ends_the_process_still_restores_the_terminal(vantor_pty, seeded, env,
                                                                     ending):
    session = vantor_pty.spawn("placement", "status", "qwen", env=env)
    session.expect("zero first")
    if ending == "hangup":
        session._process.send_signal(signal.SIGHUP)
    else:
        # The first interrupt starts the orderly way out; the second one ends the process.
        session._process.send_signal(signal.SIGINT)
        session._process.send_signal(signal.SIGINT)
    session._process.wait(timeout=10)
    state = termios.tcgetattr(session._master)
    assert state[3] & termios.ICANON and state[3] & termios.ECHO
