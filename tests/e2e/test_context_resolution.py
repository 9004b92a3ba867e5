"""Which server and token a command uses, seen through `vantor version` and the journal.

EMU stands for the emulator's URL, DEAD for a URL on which nothing listens: a run that picks
the wrong server reports it unreachable instead of reaching the emulator.
"""
import pytest

CLIENT_LINE = "client: v0.57.0\n"
SERVER_LINE = "server: v0.57.0 (API v1)\n"

TWO_CONTEXTS = {
    "currentContext": "prod",
    "contexts": {
        "prod": {"server": "DEAD", "token": "t-prod"},
        "dev": {"server": "EMU", "token": "t-dev"},
    },
}
DEV_CURRENT = {"currentContext": "dev", "contexts": {"dev": {"server": "EMU", "token": "t-dev"}}}
MISSING_CURRENT = {
    "currentContext": "ghost",
    "contexts": {"dev": {"server": "DEAD", "token": "t-dev"}},
}
NO_TOKEN = {"currentContext": "dev", "contexts": {"dev": {"server": "EMU"}}}

# name: (config, arguments, environment, Authorization header the emulator must see)
REACHED = {
    "current context": (DEV_CURRENT, [], {}, "Bearer t-dev"),
    "--context picks another": (TWO_CONTEXTS, ["--context", "dev"], {}, "Bearer t-dev"),
    "VANTOR_CONTEXT picks another": (
        TWO_CONTEXTS, [], {"VANTOR_CONTEXT": "dev"}, "Bearer t-dev"
    ),
    "--context beats VANTOR_CONTEXT": (
        TWO_CONTEXTS, ["--context", "dev"], {"VANTOR_CONTEXT": "ghost"}, "Bearer t-dev"
    ),
    "empty --context is not given": (
        TWO_CONTEXTS, ["--context", ""], {"VANTOR_CONTEXT": "dev"}, "Bearer t-dev"
    ),
    "missing current context is no error": (MISSING_CURRENT, ["--server", "EMU"], {}, None),
    "missing current context, env token": (
        MISSING_CURRENT, ["--server", "EMU"], {"VANTOR_TOKEN": "t-env"}, "Bearer t-env"
    ),
    "--server beats VANTOR_SERVER": (None, ["--server", "EMU"], {"VANTOR_SERVER": "DEAD"}, None),
    "empty --server is not given": (None, ["--server", ""], {"VANTOR_SERVER": "EMU"}, None),
    "VANTOR_SERVER beats the context, its token stays": (
        TWO_CONTEXTS, [], {"VANTOR_SERVER": "EMU"}, "Bearer t-prod"
    ),
    "--token beats VANTOR_TOKEN": (
        DEV_CURRENT, ["--token", "t-flag"], {"VANTOR_TOKEN": "t-env"}, "Bearer t-flag"
    ),
    "VANTOR_TOKEN beats the context": (
        DEV_CURRENT, [], {"VANTOR_TOKEN": "t-env"}, "Bearer t-env"
    ),
    "empty --token is not given": (
        DEV_CURRENT, ["--token", ""], {"VANTOR_TOKEN": "t-env"}, "Bearer t-env"
    ),
    "context without token sends none": (NO_TOKEN, [], {}, None),
}


def substitute(value, urls):
    if isinstance(value, dict):
        return {k: substitute(v, urls) for k, v in value.items()}
    if isinstance(value, list):
        return [substitute(v, urls) for v in value]
    return urls.get(value, value)


@pytest.mark.parametrize("config, args, env, authorization", REACHED.values(), ids=REACHED.keys())
def test_server_and_token_resolution(
    vantor, emulator, dead_server_url, config, args, env, authorization
):
    urls = {"EMU": emulator.url, "DEAD": dead_server_url}
    if config is not None:
        vantor.write_config(substitute(config, urls))
    result = vantor("version", *substitute(args, urls), env=substitute(env, urls))
    assert (result.code, result.stdout, result.stderr) == (0, CLIENT_LINE + SERVER_LINE, ""), result
    [request] = emulator.requests()
    assert request.headers("Authorization") == ([authorization] if authorization else [])


@pytest.mark.parametrize(
    "args, env",
    [
        (["--context", "ghost"], {}),
        (["--context", "ghost", "--server", "EMU", "--token", "t"], {}),
        ([], {"VANTOR_CONTEXT": "ghost"}),
    ],
    ids=["--context", "--context with --server", "VANTOR_CONTEXT"],
)
def test_a_named_context_that_does_not_exist_stops_the_call(vantor, emulator, args, env):
    urls = {"EMU": emulator.url}
    vantor.write_config(substitute(DEV_CURRENT, urls))
    result = vantor("version", *substitute(args, urls), env=env)
    assert (result.code, result.stdout, result.stderr) == (0, CLIENT_LINE, ""), result
    assert emulator.requests() == []


def test_the_config_file_is_read_but_never_written(vantor, emulator):
    text = (
        "# hand-written\ncurrentContext: dev\ncontexts:\n"
        f"  dev:\n    server: {emulator.url}\n    extra: kept\n"
    )
    vantor.write_config(text)
    assert vantor("version").stdout == CLIENT_LINE + SERVER_LINE
    assert open(vantor.config_path).read() == text
