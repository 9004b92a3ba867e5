"""Threads that must not outlive the command, and a bound on the threads a client can cause.

An exec endpoint that reports the exit at once races the end of the process against the
threads of the session (stdin pump, keep-alive); a crash there turns the remote exit code into
139. `mcp serve` fed calls faster than they finish must not start a thread per call.
"""
import asyncio
import json
import os
import subprocess
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest
from aiohttp import web

from hostile_server import json_reply


class ExecEndpoint:
    """An exec endpoint on a loop of its own: every session of /v1/pods/POD/exec gets the text
    message exits[POD] at once, then waits for the client to close."""

    def __init__(self, exits):
        self.exits = exits
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(ready,), daemon=True)
        self.thread.start()
        assert ready.wait(10), "the exec endpoint did not start"

    def _run(self, ready):
        asyncio.set_event_loop(self.loop)
        app = web.Application()
        app.router.add_get("/v1/pods/{pod}/exec", self._exec)
        self.runner = web.AppRunner(app)
        self.loop.run_until_complete(self.runner.setup())
        site = web.TCPSite(self.runner, "127.0.0.1", 0)
        self.loop.run_until_complete(site.start())
        self.url = f"http://127.0.0.1:{site._server.sockets[0].getsockname()[1]}"
        ready.set()
        self.loop.run_forever()

    async def _exec(self, request):
        ws = web.WebSocketResponse()
        await ws.prepare(request)
        await ws.send_str(self.exits[request.match_info["pod"]])

        async def until_closed():
            async for _ in ws:
                pass

        try:
            await asyncio.wait_for(until_closed(), 5)
        except asyncio.TimeoutError:
            pass
        return ws

    def close(self):
        asyncio.run_coroutine_threadsafe(self.runner.cleanup(), self.loop).result(10)
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(10)


def exit_message(code_json):
    return '{"exit":{"code":' + code_json + "}}"


# What the server reports as the exit code (raw JSON) -> the exit code of `pod exec`.
EXIT_CODES = {
    "0": 0,
    "1": 1,
    "42": 42,
    "255": 255,
    # No process has these: a failure, never success (256 used to wrap around to 0).
    "256": 255,
    "300": 255,
    "-1": 255,
    str(2**40): 255,
    str(2**64): 255,
    "1.5": 255,
    '"3"': 255,
    "true": 255,
}


@pytest.fixture(scope="module")
def exec_endpoint():
    exits = {f"code{i}": exit_message(raw) for i, raw in enumerate(EXIT_CODES)}
    exits["notanobject"] = '{"exit":3}'
    endpoint = ExecEndpoint(exits)
    yield endpoint
    endpoint.close()


def exec_env(endpoint):
    return {"VANTOR_SERVER": endpoint.url, "VANTOR_UPDATE_CHECK": "off"}


def test_remote_exit_codes_become_exit_statuses(vantor, exec_endpoint):
    cases = [(f"code{i}", raw, expected) for i, (raw, expected) in enumerate(EXIT_CODES.items())]
    cases.append(("notanobject", "exit 3 without an object", 255))
    for pod, raw, expected in cases:
        result = vantor("pod", "exec", pod, "--", "true", env=exec_env(exec_endpoint))
        assert (result.code, result.stdout, result.stderr) == (expected, "", ""), raw


RUNS = 300
PARALLEL = 6


def test_the_exit_code_survives_every_run_with_stdin(binary, vantor_home, exec_endpoint):
    """`pod exec -i POD -- cat </dev/null` against an exit that comes at once: the stdin pump
    is still about when the session ends, and must be gone before the process exits."""
    env = vantor_home.environment(exec_env(exec_endpoint))
    pods = {"code0": 0, "code2": 42}

    def run(i):
        pod = "code0" if i % 2 == 0 else "code2"
        with open(os.devnull, "rb") as stdin:
            done = subprocess.run(
                [binary, "pod", "exec", "-i", pod, "--", "cat"],
                stdin=stdin,
                capture_output=True,
                env=env,
                cwd=vantor_home.root,
                timeout=20,
            )
        return pod, done.returncode, done.stderr

    with ThreadPoolExecutor(PARALLEL) as pool:
        outcomes = list(pool.map(run, range(RUNS)))
    wrong = [(pod, code, err) for pod, code, err in outcomes if code != pods[pod]]
    assert not wrong, f"{len(wrong)} of {RUNS} runs ended wrongly, e.g. {wrong[:3]}"


def test_a_stdin_that_never_ends_does_not_hold_the_command(binary, vantor_home, exec_endpoint):
    """The pump waits on a pipe that stays open and silent; the exit still ends the command."""
    read_end, write_end = os.pipe()
    try:
        done = subprocess.run(
            [binary, "pod", "exec", "-i", "code2", "--", "cat"],
            stdin=read_end,
            capture_output=True,
            env=vantor_home.environment(exec_env(exec_endpoint)),
            cwd=vantor_home.root,
            timeout=20,
        )
    finally:
        os.close(read_end)
        os.close(write_end)
    assert done.returncode == 42, done.stderr


# ---- mcp serve ----

PLACEMENT = {
    "name": "slow",
    "model": "Qwen/Qwen3-8B",
    "flavor": "r9700-1",
    "servedName": "slow",
    "status": {"phase": "Ready"},
}
CALLS = 200


def thread_count(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("Threads:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def test_mcp_serve_runs_a_bounded_number_of_calls_and_answers_all(
    hostile, binary, vantor_home, vantor_runs
):
    def slow_placement(conn, request):
        time.sleep(0.05)
        conn.send(json_reply(PLACEMENT))

    server = hostile(routes={"/v1/model-placements/slow": slow_placement})
    process = subprocess.Popen(
        [binary, "mcp", "serve", "--server", server.url],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        env=vantor_home.environment({"VANTOR_UPDATE_CHECK": "off"}),
        cwd=vantor_home.root,
    )
    peak = 0
    sampling = True

    def sample():
        nonlocal peak
        while sampling:
            peak = max(peak, thread_count(process.pid))
            time.sleep(0.005)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    calls = "".join(
        json.dumps(
            {
                "jsonrpc": "2.0",
                "id": i,
                "method": "tools/call",
                "params": {"name": "get_placement", "arguments": {"name": "slow"}},
            }
        )
        + "\n"
        for i in range(CALLS)
    )
    try:
        # All at once, then the end of input: the server must still answer every call.
        stdout, stderr = process.communicate(calls.encode(), timeout=60)
    finally:
        sampling = False
        sampler.join()
        if process.poll() is None:
            process.kill()
            process.wait()
    answers = [json.loads(line) for line in stdout.decode().splitlines()]
    assert process.returncode == 0, stderr
    assert sorted(answer["id"] for answer in answers) == list(range(CALLS))
    for answer in answers:
        result = answer["result"]
        assert not result.get("isError"), result
        assert json.loads(result["content"][0]["text"])["name"] == "slow"
    # Eight calls at a time, plus the main thread and a few helpers of the process.
    assert 0 < peak <= 16, f"{peak} threads"
