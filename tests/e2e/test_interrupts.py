"""Ctrl-C as the end of commands that run until the user stops them: a followed log, a followed
training job and the live status screen end quietly with exit 0; a termination signal stays an
error. The interrupt is sent to the running binary as SIGINT."""
import contextlib
import os
import select
import signal
import subprocess
import time

import pytest

POD = "qwen-0"
FAST_POLL = {"VANTOR_TEST_POLL_INTERVAL": "10ms"}


def seed_running_pod(emulator, owner_kind="placement", owner="qwen"):
    emulator.seed("model-placements",
                  [{"name": "qwen", "model": "qwen3-8b", "status": {"phase": "Ready"}}])
    emulator.seed("pods", [{"name": POD, "owner": {"kind": owner_kind, "name": owner},
                            "role": "engine", "phase": "Running", "ready": "1/1",
                            "createdAt": "2026-03-01T08:00:00Z", "containers": [{"name": "main"}]}])
    emulator.seed("pod-logs", [{"pod": POD, "container": "main", "lines": ["first"]}])


@contextlib.contextmanager
def start(binary, vantor_home, emulator, *args, env=None):
    """The running binary; killed at the end of the block whatever happened in it."""
    environment = vantor_home.environment(
        {"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off", **(env or {})})
    process = subprocess.Popen([binary, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=environment)
    try:
        yield process
    finally:
        process.kill()
        process.wait()


def read_until(pipe, text, timeout=10):
    """What the pipe gave until `text` came; fails the test when it does not come in time."""
    seen = b""
    deadline = time.monotonic() + timeout
    while text.encode() not in seen:
        ready, _, _ = select.select([pipe], [], [], max(deadline - time.monotonic(), 0))
        assert ready, f"{text!r} did not come within {timeout} s (so far {seen!r})"
        chunk = os.read(pipe.fileno(), 65536)
        assert chunk, f"the output ended before {text!r} (so far {seen!r})"
        seen += chunk
    return seen.decode()


def stop(process, number):
    """Sends the signal; the exit code and the rest of standard output and error."""
    process.send_signal(number)
    out, err = process.communicate(timeout=5)
    return process.returncode, out.decode(), err.decode()


@pytest.mark.parametrize(
    "command, owner_kind",
    [
        (["pod", "logs", POD, "-f"], "placement"),
        (["placement", "logs", "qwen", "-f"], "placement"),
        (["placement", "logs", "qwen", "-f", "--reconnect"], "placement"),
        (["train", "logs", "lora", "-f"], "training"),
    ],
    ids=["pod", "placement", "placement reconnecting", "train"],
)
def test_a_followed_log_ends_quietly_on_interrupt(binary, vantor_home, emulator, command,
                                                  owner_kind):
    seed_running_pod(emulator, owner_kind=owner_kind,
                     owner="lora" if owner_kind == "training" else "qwen")
    if owner_kind == "training":
        emulator.seed("training-jobs", [{"name": "lora", "status": {"phase": "Running"}}])
    with start(binary, vantor_home, emulator, *command, "--time-format=off") as follower:
        first = read_until(follower.stdout, "first\n")
        code, out, err = stop(follower, signal.SIGINT)
    assert (code, first + out) == (0, "first\n")
    assert all(line.startswith("==> ") for line in err.splitlines()), err  # notices, no error


def test_a_terminated_log_is_still_an_error(binary, vantor_home, emulator):
    seed_running_pod(emulator)
    with start(binary, vantor_home, emulator, "pod", "logs", POD, "-f",
               "--time-format=off") as follower:
        read_until(follower.stdout, "first\n")
        code, _, err = stop(follower, signal.SIGTERM)
    assert code == 1 and err.splitlines()[-1].startswith("Error: "), err


def test_following_a_submitted_job_ends_quietly_and_says_it_keeps_running(
        binary, vantor_home, emulator):
    # An hour between looks: the follow is in its pause when the interrupt comes.
    with start(binary, vantor_home, emulator, "train", "submit", "lora", "--base-model", "m",
               "--data", "bucket/prefix/", env={"VANTOR_TEST_POLL_INTERVAL": "1h"}) as follower:
        read_until(follower.stdout, "  Running epoch")
        code, _, err = stop(follower, signal.SIGINT)
    assert code == 0
    assert err == ('training job "lora" keeps running - follow it again with: '
                   "vantor train watch lora\n")
    assert [job["name"] for job in emulator.items("training-jobs")] == ["lora"]
    assert emulator.requests(method="DELETE") == []


def test_the_status_screen_ends_quietly_on_interrupt(vantor_pty, emulator):
    seed_running_pod(emulator)
    session = vantor_pty.spawn("placement", "status", "qwen",
                               env={"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"})
    session.expect("first")
    session.signal(signal.SIGINT)
    result = session.wait(timeout=10)
    assert result.code == 0, result.output
    left = result.output.rfind("\x1b[?1049l")  # the alternate screen is left
    assert left > 0 and "Error" not in result.output[left:], result.output[left:]
