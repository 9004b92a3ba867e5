"""Errors of the command line itself: one "Error: " report, no usage dump, exit code 1."""
import os

import pytest

# name: (arguments, text the error line must name, or None where the framework's wording is free)
CASES = {
    "unknown command": (["verison"], '"verison"'),
    "unknown flag": (["version", "--bogus"], "--bogus"),
    "unknown shorthand": (["version", "-z"], "-z"),
    "flag without its value": (["version", "--server"], "--server"),
    "argument to a command that takes none": (["version", "extra"], None),
}


@pytest.mark.parametrize("args, named", CASES.values(), ids=CASES.keys())
def test_framework_error_is_reported_once_with_exit_code_1(vantor, args, named):
    result = vantor(*args)
    assert result.code == 1, result
    assert result.stdout == ""
    first_line = result.stderr.split("\n", 1)[0]
    assert first_line.startswith("Error: ") and (named or "") in first_line, result
    assert result.stderr.count("Error:") == 1
    assert "Usage:" not in result.stderr
    assert not os.path.exists(vantor.home.config_dir), "nothing is written"


def test_unknown_command_suggests_the_nearest_one(vantor):
    result = vantor("verison")
    assert result.code == 1 and "version" in result.stderr, result
