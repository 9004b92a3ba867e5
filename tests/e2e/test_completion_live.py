"""Shell completion with live names: `vantor __complete ...` proposes the names of the
platform's objects (and the config file's contexts), and stays silent and quick when the
server cannot answer."""
import socket
import time

import pytest


@pytest.fixture
def complete(vantor, emulator):
    def run(*words, server=None, no_desc=True):
        env = {"VANTOR_SERVER": server or emulator.url, "VANTOR_UPDATE_CHECK": "off"}
        entry = "__completeNoDesc" if no_desc else "__complete"
        return vantor(entry, *words, env=env)

    return run


def seed_objects(emulator):
    emulator.seed("model-placements", [
        {"name": "qwen-main", "spec": {}}, {"name": "qwen-canary", "spec": {}},
        {"name": "llama", "spec": {}},
    ])
    emulator.seed("pods", [{"name": "qwen-main-0", "phase": "Running"},
                           {"name": "llama-0", "phase": "Running"}])
    emulator.seed("secrets", [{"name": "hf-token"}, {"name": "gate"}])


@pytest.mark.parametrize(
    "words, want",
    [
        (["placement", "show", ""], ["llama", "qwen-canary", "qwen-main"]),
        (["placement", "logs", "qwen-"], ["qwen-canary", "qwen-main"]),
        (["placement", "show", "qwen-main", ""], []),  # only the first argument names one
        (["pod", "logs", ""], ["llama-0", "qwen-main-0"]),
        (["pod", "exec", "ll"], ["llama-0"]),
        (["secret", "get", ""], ["gate", "hf-token"]),
        (["pod", "list", "--placement", "q"], ["qwen-canary", "qwen-main"]),
        (["pod", "list", "--placement=l"], ["--placement=llama"]),
        (["placement", "create", "--flavor", "r9700-1"], ["r9700-16g", "r9700-1"]),
        (["placement", "create", "--secret", ""], ["gate", "hf-token"]),
    ],
)
def test_candidates_come_from_the_server(complete, emulator, words, want):
    seed_objects(emulator)
    result = complete(*words)
    assert (result.code, result.stderr) == (0, "")
    lines = result.stdout.splitlines()
    assert lines[-1] == ":4"
    assert sorted(lines[:-1]) == sorted(want)


def test_descriptions_carry_the_phase(complete, emulator):
    seed_objects(emulator)
    result = complete("pod", "shell", "q", no_desc=False)
    assert result.stdout == "qwen-main-0\tRunning\n:4\n"
    result = complete("pod", "shell", "q")
    assert result.stdout == "qwen-main-0\n:4\n"


def test_server_and_token_typed_on_the_line_are_used(vantor, emulator_factory):
    emulator = emulator_factory(token="s3cret")
    emulator.seed("secrets", [{"name": "only-with-token"}])
    env = {"VANTOR_UPDATE_CHECK": "off"}
    result = vantor("__completeNoDesc", "--server", emulator.url, "--token", "s3cret",
                    "secret", "delete", "", env=env)
    assert result.stdout == "only-with-token\n:4\n"
    result = vantor("__completeNoDesc", "--server", emulator.url, "--token", "wrong",
                    "secret", "delete", "", env=env)
    assert (result.code, result.stdout, result.stderr) == (0, ":4\n", "")


def test_contexts_come_from_the_config_file(vantor, dead_server_url):
    vantor.write_config({
        "currentContext": "dev",
        "contexts": {"dev": {"server": dead_server_url, "token": "t"},
                     "prod": {"server": dead_server_url, "token": "t"}},
    })
    result = vantor("__complete", "--context", "", env={"VANTOR_UPDATE_CHECK": "off"})
    assert (result.code, result.stdout, result.stderr) == (0, "dev\nprod\n:4\n", "")
    result = vantor("__complete", "pod", "list", "--context=p", env={"VANTOR_UPDATE_CHECK": "off"})
    assert result.stdout == "--context=prod\n:4\n"


def assert_silent_and_quick(result, started):
    elapsed = time.monotonic() - started
    assert (result.code, result.stdout, result.stderr) == (0, ":4\n", "")
    assert elapsed < 5, f"took {elapsed:.1f} s"


def test_unreachable_server_gives_no_candidates(complete, dead_server_url):
    started = time.monotonic()
    result = complete("-v", "placement", "show", "", server=dead_server_url)
    assert_silent_and_quick(result, started)


def test_a_server_that_never_answers_is_given_up_after_two_seconds(complete):
    with socket.socket() as silent:
        silent.bind(("127.0.0.1", 0))
        silent.listen(8)  # accepts connections into the backlog, never replies
        url = f"http://127.0.0.1:{silent.getsockname()[1]}"
        started = time.monotonic()
        result = complete("pod", "logs", "", server=url)
        assert_silent_and_quick(result, started)
        assert time.monotonic() - started >= 1.5


def test_a_slow_reply_is_given_up(complete, emulator):
    emulator.script("GET", "/v1/secrets", [{"status": 200, "body": {"items": []}, "delay": 8}])
    started = time.monotonic()
    result = complete("secret", "get", "")
    assert_silent_and_quick(result, started)


def test_an_error_reply_gives_no_candidates(complete, emulator):
    emulator.script("GET", "/v1/model-placements",
                    [{"status": 500, "body": {"error": "boom"}}] * 3)
    result = complete("placement", "show", "")
    assert (result.code, result.stdout, result.stderr) == (0, ":4\n", "")
