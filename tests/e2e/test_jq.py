"""--jq: the JSON a command prints with -o json, filtered through the jq library."""
import json

import pytest

PLACEMENTS = [
    {"name": "qwen", "model": "Qwen/Qwen3.8-27B", "flavor": "r9700-1", "replicas": 2,
     "status": {"phase": "Ready"}},
    {"name": "llama <3>", "flavor": "r9700-8g", "status": {"phase": "Failed"}},
]


@pytest.fixture
def api(vantor, emulator):
    """vantor against the emulator, the version watch left on: it is a request too."""

    def run(*args, **options):
        return vantor(*args, env={"VANTOR_SERVER": emulator.url}, **options)

    return run


def test_a_list_filtered_prints_strings_raw_and_other_values_as_indented_json(api, emulator):
    emulator.seed("model-placements", PLACEMENTS)
    names = api("placement", "list", "--jq", ".items[].name")
    assert (names.code, names.stderr) == (0, ""), names
    assert names.stdout == "qwen\nllama <3>\n", "raw, unquoted, unescaped, one per line"

    picked = api("placement", "ls", "--jq", '.items[] | select(.status.phase == "Ready") | '
                                            "{name, replicas}, .replicas")
    assert (picked.code, picked.stderr) == (0, ""), picked
    assert picked.stdout == '{\n  "name": "qwen",\n  "replicas": 2\n}\n2\n'


def test_identity_prints_the_same_document_as_o_json(api, emulator):
    emulator.seed("model-placements", PLACEMENTS)
    plain = api("placement", "list", "-o", "json")
    filtered = api("placement", "list", "--jq", ".")
    assert (plain.code, filtered.code) == (0, 0), (plain, filtered)
    assert json.loads(filtered.stdout) == json.loads(plain.stdout)
    assert "\\u003c" in plain.stdout and "llama <3>" in filtered.stdout, "jq prints its own form"


def test_a_show_command_and_one_page_of_a_list(api, emulator):
    emulator.seed("model-placements", PLACEMENTS)
    shown = api("placement", "show", "qwen", "--jq", ".flavor, .replicas, .status")
    assert (shown.code, shown.stderr) == (0, ""), shown
    assert shown.stdout == 'r9700-1\n2\n{\n  "phase": "Ready"\n}\n'

    page = api("placement", "list", "--limit", "1", "--jq", "[.items[].name, .hasMore]")
    assert (page.code, page.stderr) == (0, ""), page
    assert page.stdout == '[\n  "qwen",\n  true\n]\n'


def test_jq_with_o_json_is_allowed(api, emulator):
    emulator.seed("model-placements", PLACEMENTS)
    result = api("placement", "show", "qwen", "-o", "json", "--jq", ".name")
    assert (result.code, result.stdout, result.stderr) == (0, "qwen\n", ""), result


@pytest.mark.parametrize(
    "args, error",
    [
        (["placement", "list", "--jq", ".items["],
         'Error: invalid --jq expression ".items[": syntax error, unexpected $end (Unix shell '
         "quoting issues?) at <top-level>, line 1\n"),
        (["placement", "create", "q", "--flavor", "r9700-1", "--jq", "names"],
         'Error: invalid --jq expression "names": names/0 is not defined at <top-level>, '
         "line 1\n"),
        (["placement", "list", "-o", "yaml", "--jq", ".items"],
         "Error: --jq prints JSON; it does not combine with -o yaml\n"),
        (["placement", "list", "--jq", ".items", "--output", "table"],
         "Error: --jq prints JSON; it does not combine with -o table\n"),
        (["placement", "list", "--jq", ""],
         "Error: --jq needs an expression (for everything: --jq .)\n"),
        (["pod", "logs", "qwen-a", "--jq", "."],
         'Error: --jq filters printed records, and "vantor pod logs" prints none\n'),
        (["placement", "delete", "qwen", "--yes", "--jq", "."],
         'Error: --jq filters printed records, and "vantor placement delete" prints none\n'),
        (["data", "env", "--jq", "."],
         'Error: --jq filters printed records, and "vantor data env" prints none\n'),
        (["version", "--jq", ".client"],
         'Error: --jq filters printed records, and "vantor version" prints none\n'),
    ],
    ids=["syntax error", "unknown function", "with yaml", "with table", "empty",
         "a log stream", "a delete", "a local command", "version"],
)
def test_refused_before_any_request(api, emulator, args, error):
    emulator.seed("model-placements", PLACEMENTS)
    result = api(*args)
    assert (result.code, result.stdout, result.stderr) == (1, "", error), result
    assert emulator.requests() == [], "nothing was sent, not even the version probe"
    assert [p["name"] for p in emulator.items("model-placements")] == ["qwen", "llama <3>"]


def test_a_runtime_error_fails_with_jqs_message(api, emulator):
    emulator.seed("model-placements", PLACEMENTS)
    result = api("placement", "list", "--jq", ".items[] | .name, .status.phase.x")
    assert result.code == 1, result
    assert result.stdout == "qwen\n", "what came before the error is printed"
    assert result.stderr == 'Error: --jq: Cannot index string with string "x"\n'


def test_a_key_shown_once_is_not_lost_to_a_failing_filter(api, emulator):
    result = api("key", "create", "k1", "--jq", ".gatewayKey.value")
    assert result.code == 1, result
    assert result.stderr == (
        'Error: --jq: Cannot index string with string "value" (the reply is shown only once, so it was '
        "printed unfiltered)\n")
    printed = json.loads(result.stdout)
    assert printed["gatewayKey"].startswith("sk-vantor-"), "the key reached standard output"

    good = api("key", "create", "k2", "--jq", ".gatewayKey")
    assert (good.code, good.stderr) == (0, ""), good
    assert good.stdout.startswith("sk-vantor-") and good.stdout.count("\n") == 1
