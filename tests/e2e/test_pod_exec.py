"""`vantor pod exec` and `vantor pod shell` against the emulator's exec sessions, which run the
command as a local process (on a pseudo-terminal with -t)."""
import json
import os
import re
import subprocess
import time

import pytest

from connect_proxy import ConnectProxy

LOST = "\r\nconnection to the session lost - the command may still be running; not retried\n"
SHELL_CMD = ["/bin/sh", "-c", "exec bash 2>/dev/null || exec sh"]


@pytest.fixture
def api(api, emulator):
    """The shared runner, with a running pod p1 seeded."""
    emulator.seed("pods", [{"name": "p1", "phase": "Running"}])
    return api


@pytest.fixture
def pty_api(vantor_pty, emulator):
    emulator.seed("pods", [{"name": "p1", "phase": "Running"}])

    def spawn(*args, **options):
        env = {"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"}
        return vantor_pty.spawn(*args, env=env, **options)

    return spawn


def exec_requests(emulator):
    return emulator.requests(method="GET", path="/v1/pods/p1/exec")


def sessions(emulator):
    return [s for s in emulator.items("exec-sessions") if s and s["session"] == "exec"]


def resizes(emulator):
    """The terminal sizes the exec sessions received, in order."""
    texts = [m["text"] for s in sessions(emulator) for m in s["received"] if m["type"] == "text"]
    return [json.loads(t)["resize"] for t in texts if "resize" in t]


def wait_for_resize(emulator, size, timeout=10.0):
    deadline = time.monotonic() + timeout
    while size not in resizes(emulator):
        assert time.monotonic() < deadline, f"no resize to {size}: {resizes(emulator)}"
        time.sleep(0.05)


@pytest.mark.parametrize(
    "command, code, stdout, stderr",
    [
        (["sh", "-c", "echo hi; echo oops >&2; exit 3"], 3, "hi\n", "oops\n"),
        (["false"], 1, "", ""),
        (["sh", "-c", "kill -9 $$"], 137, "", ""),
        (["printf", "%s|", "a b", "-la", "c"], 0, "a b|-la|c|", ""),
        # Not started through /bin/sh and no terminal: no hint about missing shells.
        (["no-such-program"], 127, "", "no-such-program: executable file not found\n"),
    ],
)
def test_exec_runs_the_argv_and_ends_with_its_exit_code(api, emulator, command, code, stdout, stderr):
    result = api("pod", "exec", "p1", "--", *command)
    assert (result.code, result.stdout, result.stderr) == (code, stdout, stderr)
    [request] = exec_requests(emulator)
    assert request.status == 101
    assert request.params["cmd"] == command
    assert request.params["stdin"] == ["false"]
    assert request.params["tty"] == ["false"]
    assert "container" not in request.params
    assert request.header("Upgrade") == "websocket"
    # Without -i nothing is ever sent, not even the end of input.
    assert sessions(emulator)[0]["received"] == []


def test_exec_sends_container_and_token(vantor, emulator_factory):
    emulator = emulator_factory(token="s3cret")
    emulator.seed("pods", [{"name": "p1", "phase": "Running"}])
    env = {"VANTOR_SERVER": emulator.url, "VANTOR_TOKEN": "s3cret", "VANTOR_UPDATE_CHECK": "off"}
    result = vantor("pod", "exec", "-c", "engine", "p1", "--", "true", env=env)
    assert result.code == 0, result.stderr
    [request] = exec_requests(emulator)
    assert request.params["container"] == ["engine"]
    assert request.header("Authorization") == "Bearer s3cret"


def test_server_error_during_the_session_ends_the_command(vantor, emulator):
    emulator.seed("pods", [{"name": "p1", "phase": "Running", "containers": [{"name": "engine"}]}])
    env = {"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"}
    result = vantor("pod", "exec", "-c", "sidecar", "p1", "--", "true", env=env)
    assert result.code == 1
    assert result.stderr == 'Error: exec: container "sidecar" is not in pod p1\n'


def test_session_goes_through_the_environments_proxy(vantor, emulator):
    emulator.seed("pods", [{"name": "p1", "phase": "Running"}])
    proxy = ConnectProxy()
    try:
        env = {
            "VANTOR_SERVER": emulator.url,
            "VANTOR_UPDATE_CHECK": "off",
            "http_proxy": proxy.url,
            "https_proxy": proxy.url,
            "NO_PROXY": "",
        }
        result = vantor("pod", "exec", "p1", "--", "echo", "via proxy", env=env)
    finally:
        proxy.close()
    assert (result.code, result.stdout) == (0, "via proxy\n"), result.stderr
    host_port = emulator.url.split("://", 1)[1]
    assert proxy.targets == [("CONNECT", host_port)]


@pytest.mark.parametrize("args", [["p1", "ls"], ["p1", "x", "--", "ls"], ["--", "p1", "ls"]])
def test_exec_needs_the_dash_dash_right_after_the_pod(api, emulator, args):
    result = api("pod", "exec", *args)
    assert result.code == 1
    assert result.stderr == "Error: usage: vantor pod exec POD -- COMMAND [ARG...]\n"
    assert exec_requests(emulator) == []


def test_stdin_is_pumped_in_stream_zero_messages_then_eof(api, emulator):
    data = "x" * 250
    result = api("pod", "exec", "-i", "p1", "--", "wc", "-c", stdin=data)
    assert (result.code, result.stdout.strip()) == (0, "250")
    [request] = exec_requests(emulator)
    assert request.params["stdin"] == ["true"]
    received = sessions(emulator)[0]["received"]
    *pieces, last = received
    assert last == {"type": "text", "text": '{"eof":true}'}
    assert pieces and all(p["type"] == "binary" and p["stream"] == 0 for p in pieces)
    assert sum(p["size"] - 1 for p in pieces) == 250


def test_empty_stdin_sends_only_the_end_of_input(api, emulator):
    result = api("pod", "exec", "-i", "p1", "--", "cat", stdin="")
    assert (result.code, result.stdout) == (0, "")
    assert sessions(emulator)[0]["received"] == [{"type": "text", "text": '{"eof":true}'}]


def test_tty_without_a_terminal_fails_before_any_request(api, emulator):
    result = api("pod", "exec", "-t", "p1", "--", "cat", stdin="text\n")
    assert result.code == 1
    assert result.stderr == "Error: -t needs a terminal on stdin (drop -t for pipes)\n"
    assert exec_requests(emulator) == []


def test_lost_connection_ends_with_255_and_is_not_retried(api, emulator):
    emulator.seed("session-faults", [{"pod": "p1", "dropAfterSeconds": 0.5}])
    result = api("pod", "exec", "p1", "--", "sh", "-c", "echo started; sleep 20")
    assert result.code == 255
    assert result.stdout == "started\n"
    assert result.stderr == LOST
    assert len(exec_requests(emulator)) == 1


def test_refused_session_shows_the_servers_message(api, emulator):
    body = {"error": "exec is not allowed for this key", "code": "forbidden", "requestId": "req-9"}
    emulator.script("GET", "/v1/pods/p1/exec", [{"status": 403, "body": body}])
    result = api("pod", "exec", "p1", "--", "true")
    assert result.code == 1
    assert result.stderr.startswith("Error: exec is not allowed for this key (HTTP 403)\n")
    unknown = api("pod", "exec", "nope", "--", "true")
    assert unknown.code == 1
    assert unknown.stderr.startswith('Error: pod "nope" not found (HTTP 404)\n')


def test_missing_program_through_bin_sh_prints_the_hint(api):
    result = api("pod", "exec", "p1", "--", "/bin/sh", "-c", "no-such-program")
    assert result.code == 127
    assert result.stderr.endswith(
        "\r\nexit 127: the image has no such program (no shell in the image?)\n"
    )


def test_terminal_session_sends_sizes_and_restores_the_terminal(pty_api, emulator):
    session = pty_api("pod", "exec", "-it", "p1", "--", "sh", rows=30, cols=100)
    session.send("stty size\r")
    session.expect(r"30 100")
    session.resize(40, 120)
    # The new size travels as its own message; the shell is asked once it has arrived.
    wait_for_resize(emulator, {"cols": 120, "rows": 40})
    session.send("stty size\r")
    session.expect(r"40 120")
    session.send("exit 5\r")
    result = session.wait()
    assert result.code == 5
    [request] = exec_requests(emulator)
    assert request.params["tty"] == ["true"] and request.params["stdin"] == ["true"]
    assert resizes(emulator)[0] == {"cols": 100, "rows": 30}


def run_on_terminal(script, env):
    """Runs a shell script on a fresh pseudo-terminal; returns everything it printed."""
    master, slave = os.openpty()
    process = subprocess.Popen(
        ["/bin/sh", "-c", script], stdin=slave, stdout=slave, stderr=slave, env=env,
        start_new_session=True,
    )
    os.close(slave)
    output = bytearray()
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        output.extend(chunk)
    process.wait(timeout=20)
    os.close(master)
    return output.decode(errors="replace")


@pytest.mark.parametrize("drop, code", [(False, 3), (True, 255)])
def test_terminal_mode_is_restored_on_every_way_out(vantor, binary, emulator, drop, code):
    emulator.seed("pods", [{"name": "p1", "phase": "Running"}])
    if drop:
        emulator.seed("session-faults", [{"pod": "p1", "dropAfterSeconds": 0.5}])
    env = vantor.home.environment(
        {"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off", "V": binary}, terminal=True
    )
    script = 'stty -g; "$V" pod exec -it p1 -- sh -c "sleep 1; exit 3"; echo "rc=$?"; stty -g'
    lines = [l for l in run_on_terminal(script, env).replace("\r", "").split("\n") if l]
    modes = [l for l in lines if re.fullmatch(r"[0-9a-f:]+", l)]
    assert f"rc={code}" in lines, lines
    assert len(modes) == 2 and modes[0] == modes[1], lines


def test_shell_runs_a_login_shell_on_a_terminal(pty_api, emulator):
    session = pty_api("pod", "shell", "p1")
    session.send("echo shell-$((6*7))\r")
    session.expect(r"shell-42")
    session.send("exit 7\r")
    assert session.wait().code == 7
    [request] = exec_requests(emulator)
    assert request.params["cmd"] == SHELL_CMD
    assert request.params["tty"] == ["true"] and request.params["stdin"] == ["true"]


def test_shell_without_a_terminal_fails(api, emulator):
    result = api("pod", "shell", "p1")
    assert result.code == 1
    assert result.stderr == "Error: -t needs a terminal on stdin (drop -t for pipes)\n"
    assert exec_requests(emulator) == []
