"""Completion of flag values through `__complete`: keywords where a flag has them, file names
(directive 0, the shell's own) only where a flag reads a file, nothing for free text
(directive 4: no candidates and no file names)."""
import pytest

FILES = 0
NO_FILES = 4


@pytest.fixture
def complete(vantor):
    def run(*words):
        result = vantor("__completeNoDesc", *words, env={"VANTOR_UPDATE_CHECK": "off"})
        assert (result.code, result.stderr) == (0, ""), result
        *candidates, directive = result.stdout.splitlines()
        return candidates, int(directive.lstrip(":"))

    return run


GATEWAY_MODES = ["chat", "completion", "embedding", "rerank", "responses", "moderation"]


@pytest.mark.parametrize("words, want", [
    (["placement", "list", "-o", ""], ["table", "json", "yaml"]),
    (["placement", "list", "-o", "j"], ["json"]),
    (["placement", "list", "--output=y"], ["--output=yaml"]),
    (["pod", "logs", "p", "--color", ""], ["auto", "always", "never"]),
    (["placement", "status", "p", "--color", "n"], ["never"]),
    (["placement", "logs", "p", "--time-format", ""], ["iso", "full", "time", "off"]),
    (["train", "logs", "t", "--pager", ""], ["auto", "never"]),
    (["usage", "--gpu-by", "day,"], ["day,product", "day,order"]),
    (["usage", "--by", "key,"], ["key,model", "key,day"]),
    (["placement", "create", "x", "--image-policy", ""], ["pinned", "track"]),
    (["model-store", "create", "s", "--type", ""], ["s3", "huggingface"]),
    (["batch", "list", "--status", "c"], ["completed", "cancelling", "cancelled"]),
    (["domain", "bind", "h", "--product", "p"], ["portal"]),
])
def test_keywords(complete, words, want):
    assert complete(*words) == (want, NO_FILES)


def test_gateway_modes_come_from_the_validation_rule(complete):
    candidates, directive = complete("placement", "create", "x", "--gateway-mode", "")
    assert directive == NO_FILES
    assert candidates[:len(GATEWAY_MODES)] == GATEWAY_MODES


@pytest.mark.parametrize("words", [
    ["apply", "-f", ""],
    ["placement", "create", "x", "--file", "sp"],
    ["describe", "--env-file", ""],
    ["secret", "create", "s", "--from-env-file", ""],
    ["placement", "list", "--certificate-authority", ""],
])
def test_files_only_where_a_file_is_read(complete, words):
    assert complete(*words) == ([], FILES)


@pytest.mark.parametrize("words", [
    ["placement", "create", "x", "--model", ""],
    ["placement", "create", "x", "--replicas", ""],
    ["placement", "logs", "p", "--since", ""],
    ["placement", "list", "--server", ""],
    ["placement", "list", "--jq", ""],
    ["login", "--name", ""],
    ["key", "create", "k", "--expires", ""],
    # train submit's own --output names a store path, not a format
    ["train", "submit", "--output", ""],
])
def test_nothing_for_free_text(complete, words):
    assert complete(*words) == ([], NO_FILES)


def test_flag_names_still_complete(complete):
    candidates, directive = complete("placement", "list", "--ou")
    assert (candidates, directive) == (["--output"], NO_FILES)
