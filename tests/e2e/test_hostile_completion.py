"""Shell completion offers only names the platform could have given: a name from the server
with shell syntax, blanks, line breaks or escapes is left out, and a description that would
break the protocol's lines is dropped."""
import pytest

HOSTILE_NAMES = [
    "x$(touch /tmp/owned)1",
    "x`id`1",
    "x;rm -rf ~",
    "two\nlines",
    "tab\tname",
    "a b",
    "-rf",
    "x\x1b]0;title\x07",
    "x'quote",
    "x" * 300,
]


@pytest.fixture
def complete(vantor, emulator):
    def run(*words, no_desc=True):
        env = {"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"}
        return vantor("__completeNoDesc" if no_desc else "__complete", *words, env=env)

    return run


@pytest.mark.parametrize("words", [["placement", "show", ""], ["pod", "list", "--placement", ""]])
def test_names_with_anything_but_name_characters_are_not_offered(complete, emulator, words):
    emulator.seed("model-placements",
                  [{"name": name, "spec": {}} for name in HOSTILE_NAMES + ["qwen-main", "a.b_c-1"]])
    result = complete(*words)
    assert (result.code, result.stderr) == (0, "")
    lines = result.stdout.split("\n")
    assert lines[-2:] == [":4", ""]
    assert sorted(lines[:-2]) == ["a.b_c-1", "qwen-main"]


def test_descriptions_that_would_break_the_protocol_are_dropped(complete, emulator):
    emulator.seed("pods", [
        {"name": "p-newline", "phase": "Run\nning"},
        {"name": "p-tab", "phase": "Run\tning"},
        {"name": "p-escape", "phase": "\x1b[2JRunning"},
        {"name": "p-shell", "phase": "$(reboot)"},
        {"name": "p-plain", "phase": "Running"},
        {"name": "p\nsplit", "phase": "Running"},
    ])
    result = complete("pod", "logs", "p-", no_desc=False)
    assert (result.code, result.stderr) == (0, "")
    assert sorted(result.stdout.split("\n")[:-2]) == [
        "p-escape", "p-newline", "p-plain\tRunning", "p-shell", "p-tab"]
    assert result.stdout.endswith("\n:4\n")
