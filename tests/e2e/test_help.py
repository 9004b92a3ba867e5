"""The help layout: sections, the subcommand column, global flags."""
import os

import pytest

import help_text

ROOT_LONG = (
    "vantor talks to the Vantor AI API: order model placements,\n"
    "inspect their state, and tear them down - without kubectl."
)

GLOBAL_FLAGS = {
    "server": (None, "API server URL (default: active context)"),
    "token": (None, "API token (default: active context)"),
    "context": (None, "named context from the config file"),
    "output": ("o", "output format: table, json, yaml"),
    "jq": (
        None,
        "filter the JSON output through a jq expression (implies -o json; string results print "
        "raw, like jq -r)",
    ),
    "verbose": (
        "v",
        "log every API call (method, path, status, request ID) to stderr and show error codes",
    ),
    "idempotency-key": (
        None,
        "Idempotency-Key for this command's create: running the SAME command again with the same "
        "key returns what the first run ordered instead of ordering twice (24 h)",
    ),
}

# Top-level commands that exist today, with their short help (the listed use of a command
# begins with its name; framework commands may add their arguments, as in "help [command]").
KNOWN_COMMANDS = {
    "completion": "Generate the autocompletion script for the specified shell",
    "help": "Help about any command",
    "version": "Print client (and, if reachable, server) version",
}


def assert_flags_listed(lines, expected):
    entries = help_text.flag_entries(lines)
    for line in lines:
        assert line == line.rstrip(), f"trailing white space: {line!r}"
    for name, (shorthand, help_line) in expected.items():
        assert name in entries, f"--{name} missing from {lines}"
        listed_shorthand, entry = entries[name]
        assert listed_shorthand == shorthand, f"--{name}: shorthand {listed_shorthand!r}"
        assert help_line in entry, f"--{name}: help text not in {entry!r}"


@pytest.mark.parametrize("args", [["--help"], ["help"], []])
def test_root_help(vantor, args):
    result = vantor(*args)
    assert (result.code, result.stderr) == (0, ""), result
    out = result.stdout
    assert out.startswith(ROOT_LONG + "\n\nUsage:\n  vantor [command]\n\nAvailable Commands:\n")
    assert out.endswith('\n\nUse "vantor [command] --help" for more information about a command.\n')
    assert help_text.titles(out) == ["Usage:", "Available Commands:", "Flags:"]

    pad, rows = help_text.command_rows(help_text.block(out, "Available Commands:"))
    uses = [use for use, _ in rows]
    assert uses == sorted(uses, key=lambda use: use.split()[0])
    assert not any(use.startswith("__") for use in uses)
    listed = {use.split()[0]: short for use, short in rows}
    assert {name: listed.get(name) for name in KNOWN_COMMANDS} == KNOWN_COMMANDS

    assert_flags_listed(help_text.block(out, "Flags:"), GLOBAL_FLAGS)
    assert not os.path.exists(vantor.home.config_dir)


@pytest.mark.parametrize("args", [["version", "--help"], ["help", "version"]])
def test_subcommand_help_lists_inherited_flags_as_global(vantor, args):
    result = vantor(*args)
    assert (result.code, result.stderr) == (0, ""), result
    out = result.stdout
    assert out.startswith(KNOWN_COMMANDS["version"] + "\n\nUsage:\n  vantor version")
    assert help_text.block(out, "Usage:") in (["  vantor version"], ["  vantor version [flags]"])
    assert help_text.titles(out)[-1] == "Global Flags:"
    assert "Available Commands:" not in out and "for more information about a command" not in out
    assert_flags_listed(help_text.block(out, "Global Flags:"), GLOBAL_FLAGS)
