"""The contexts of config.yaml: `context list|use|rename|delete` and `logout`, which change the
file the way login writes it (whole, private) and never show a token."""
import json
import os
import re
import stat

import pytest
import yaml

QUIET_TERMINAL = {"NO_COLOR": "1", "COLORFGBG": "15;0", "VANTOR_UPDATE_CHECK": "off"}

TWO = {
    "currentContext": "dev",
    "contexts": {
        "dev": {"server": "http://127.0.0.1:1", "token": "tok-dev"},
        "prod": {
            "server": "https://user:pw@api.example.com",
            "token": "tok-prod",
            "certificate-authority": "/etc/ca.pem",
        },
    },
    "logTimeFormat": "kitchen",
}


def read_config(vantor):
    with open(vantor.config_path) as f:
        return yaml.safe_load(f)


def config_mode(vantor):
    return stat.S_IMODE(os.stat(vantor.config_path).st_mode)


def test_list_marks_the_active_context(vantor):
    vantor.write_config(TWO)
    result = vantor("context", "list")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        "CURRENT  NAME  SERVER\n"
        "*        dev   http://127.0.0.1:1\n"
        "         prod  https://user:xxxxx@api.example.com\n"
    )
    assert vantor("contexts", "ls").stdout == result.stdout


@pytest.mark.parametrize("fmt", ["json", "yaml"])
def test_structured_list_shows_no_token(vantor, fmt):
    vantor.write_config(TWO)
    result = vantor("context", "list", "-o", fmt)
    assert (result.code, result.stderr) == (0, ""), result
    assert "tok-" not in result.stdout and "pw" not in result.stdout
    items = json.loads(result.stdout) if fmt == "json" else yaml.safe_load(result.stdout)
    assert items == [
        {"name": "dev", "server": "http://127.0.0.1:1", "active": True},
        {"name": "prod", "server": "https://user:xxxxx@api.example.com",
         "certificateAuthority": "/etc/ca.pem", "active": False},
    ]


def test_list_without_contexts(vantor):
    result = vantor("context", "list")
    assert (result.code, result.stdout) == (0, "")
    assert "vantor login" in result.stderr
    assert vantor("context", "list", "-o", "json").stdout == "[]\n"


def test_use_switches_and_keeps_the_rest(vantor):
    vantor.write_config(TWO)
    result = vantor("context", "use", "prod")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == 'Switched to context "prod" (https://user:xxxxx@api.example.com)\n'
    config = read_config(vantor)
    assert config["currentContext"] == "prod"
    assert config["contexts"] == TWO["contexts"]
    assert config["logTimeFormat"] == "kitchen"
    assert config_mode(vantor) == 0o600


def test_rename_moves_the_entry_and_the_current_mark(vantor):
    vantor.write_config(TWO)
    result = vantor("context", "rename", "dev", "local")
    assert (result.code, result.stdout) == (0, 'Context "dev" renamed to "local"\n'), result
    config = read_config(vantor)
    assert config["currentContext"] == "local"
    assert config["contexts"] == {"local": TWO["contexts"]["dev"], "prod": TWO["contexts"]["prod"]}


def test_rename_refuses_a_taken_name(vantor):
    vantor.write_config(TWO)
    result = vantor("context", "rename", "dev", "prod")
    assert result.code == 1
    assert result.stderr.startswith('Error: context "prod" already exists')
    assert read_config(vantor)["contexts"] == TWO["contexts"]


@pytest.mark.parametrize("args", [
    ["context", "use", "stage"],
    ["context", "rename", "stage", "x"],
    ["context", "delete", "stage", "--yes"],
    ["logout", "--context", "stage"],
    ["placement", "list", "--context", "stage"],
])
def test_unknown_context_names_the_known_ones_at_a_terminal(vantor, vantor_pty, args):
    vantor.write_config(TWO)
    piped = vantor(*args, env={"VANTOR_UPDATE_CHECK": "off"})
    assert (piped.code, piped.stderr) == (1, 'Error: context "stage" not found in config\n')
    at_terminal = vantor_pty(*args, env=QUIET_TERMINAL)
    assert at_terminal.code == 1
    assert at_terminal.text.endswith(
        'Error: context "stage" not found in config\n  the contexts are: dev, prod\n'
    )
    assert read_config(vantor) == TWO


def test_delete_asks_at_a_terminal_and_needs_yes_in_scripts(vantor, vantor_pty):
    vantor.write_config(TWO)
    refused = vantor("context", "delete", "prod")
    assert refused.code == 1
    assert refused.stderr == 'Error: delete context "prod" and its token - re-run with --yes\n'

    session = vantor_pty.spawn("context", "delete", "prod", env=QUIET_TERMINAL)
    session.expect(re.escape("Abbrechen"))
    session.send("n")
    assert session.wait().code == 1
    assert read_config(vantor) == TWO

    session = vantor_pty.spawn("context", "rm", "prod", env=QUIET_TERMINAL)
    session.expect(re.escape("Abbrechen"))
    session.send("y")
    result = session.wait()
    assert result.code == 0
    assert 'Context "prod" deleted' in result.text
    config = read_config(vantor)
    assert list(config["contexts"]) == ["dev"]
    assert config["currentContext"] == "dev"


def test_deleting_the_active_context_leaves_none_active(vantor):
    vantor.write_config(TWO)
    result = vantor("context", "delete", "dev", "--yes")
    assert (result.code, result.stdout) == (0, 'Context "dev" deleted\n'), result
    config = read_config(vantor)
    assert "currentContext" not in config
    assert list(config["contexts"]) == ["prod"]
    assert config_mode(vantor) == 0o600


def raw_config(vantor):
    with open(vantor.config_path) as f:
        return f.read()


@pytest.mark.parametrize("args, env, emptied", [
    (["logout"], {}, ["dev"]),
    (["logout"], {"VANTOR_CONTEXT": "prod"}, ["prod"]),
    (["logout", "--context", "prod"], {}, ["prod"]),
    (["logout", "--all"], {}, ["dev", "prod"]),
])
def test_logout_removes_tokens_and_keeps_the_contexts(vantor, args, env, emptied):
    vantor.write_config(TWO)
    result = vantor(*args, env=env)
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == "".join(
        f'Logged out of context "{name}" (token removed)\n' for name in emptied
    )
    config = read_config(vantor)
    for name, entry in TWO["contexts"].items():
        kept = {k: v for k, v in entry.items() if k != "token" or name not in emptied}
        assert config["contexts"][name] == kept
    assert config["currentContext"] == "dev"
    for name in emptied:
        assert f"tok-{name}" not in raw_config(vantor)
    assert config_mode(vantor) == 0o600
    # Nothing else in the folder holds the old text (no backup or temporary file).
    assert os.listdir(os.path.dirname(vantor.config_path)) == ["config.yaml"]


def test_logout_then_commands_send_no_token(vantor, emulator):
    vantor.write_config({"currentContext": "dev",
                         "contexts": {"dev": {"server": emulator.url, "token": "tok-dev"}}})
    assert vantor("logout").code == 0
    again = vantor("logout")
    assert (again.code, again.stdout) == (0, 'Context "dev" holds no token\n')
    assert vantor("placement", "list", env={"VANTOR_UPDATE_CHECK": "off"}).code == 0
    [request] = emulator.api_requests()
    assert request.headers("Authorization") == []


def test_logout_without_an_active_context(vantor):
    result = vantor("logout")
    assert result.code == 1
    assert result.stderr == "Error: no active context - name one with --context NAME, or use --all\n"
    vantor.write_config(TWO)
    result = vantor("logout", "--all", "--context", "dev")
    assert (result.code, result.stderr) == (1, "Error: --all and --context do not combine\n")


def test_logout_mentions_a_token_from_the_environment(vantor):
    vantor.write_config(TWO)
    result = vantor("logout", env={"VANTOR_TOKEN": "tok-env"})
    assert result.code == 0
    assert result.stderr == "note: VANTOR_TOKEN is set: commands still send that token\n"


def test_context_commands_need_no_server(vantor, dead_server_url):
    # Local commands: no version probe, no request, even with a server that is down.
    vantor.write_config({"currentContext": "a", "contexts": {"a": {"server": dead_server_url}}})
    for args in (["context", "list"], ["context", "use", "a"], ["logout"]):
        result = vantor(*args)
        assert result.code == 0 and "unreachable" not in result.stderr, result


def test_context_names_complete(vantor):
    vantor.write_config(TWO)
    for words in (["context", "use", ""], ["context", "delete", "p"], ["context", "rename", ""]):
        result = vantor("__completeNoDesc", *words)
        want = [n for n in ("dev", "prod") if n.startswith(words[-1])]
        assert result.stdout.splitlines() == want + [":4"], result
