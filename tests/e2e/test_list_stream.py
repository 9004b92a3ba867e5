"""A whole list printed as its pages arrive: `placement list -o json|yaml` over several pages
writes the bytes that the whole-record printer writes for the same items in one page
(`--limit 500`), and a page that fails after the first ends the command with its error.
"""
import json

import pytest


def placement(i):
    """Placements with what the writers treat specially: multi-line text, characters JSON
    escapes and YAML quotes, maps, lists, empty members."""
    record = {"name": f"p-{i:03}", "model": "Qwen/Qwen3-8B", "replicas": i % 3,
              "labels": {"team": "ml", "yes": "true"}, "teams": ["a", "- b"],
              "status": {"phase": "Live", "message": f"line one\nline {i} <&> ü\u2028\n"}}
    if i % 7 == 0:
        record["status"]["message"] = " edge: #x "
        record["serving"] = {"args": ["--a=1", ""], "env": [{"name": "K", "value": "1.5"}]}
    return record


@pytest.mark.parametrize("output", ["json", "yaml"])
def test_a_list_of_several_pages_prints_the_bytes_of_the_whole_list(api, emulator, output):
    emulator.seed("model-placements", [placement(i) for i in range(250)])
    streamed = api("placement", "list", "-o", output)
    whole = api("placement", "list", "-o", output, "--limit", "500")
    assert (streamed.code, streamed.stderr) == (0, ""), streamed
    assert (whole.code, whole.stderr) == (0, ""), whole
    assert streamed.stdout == whole.stdout
    cursors = [r.params.get("cursor") is not None for r in emulator.api_requests()
               if r.path == "/v1/model-placements"]
    assert cursors == [False, True, True, False], "three pages, then the one page of 500"
    if output == "json":
        assert [p["name"] for p in json.loads(streamed.stdout)["items"]] == [
            f"p-{i:03}" for i in range(250)]


@pytest.mark.parametrize("output", ["json", "yaml"])
def test_an_empty_list_prints_the_empty_record(api, output):
    result = api("placement", "list", "-o", output)
    assert (result.code, result.stdout, result.stderr) == (
        0, '{\n  "items": []\n}\n' if output == "json" else "items: []\n", ""), result


def test_a_failing_later_page_fails_the_command(api, emulator):
    first = {"items": [placement(0)], "nextCursor": "c2", "hasMore": True}
    emulator.script("GET", "/v1/model-placements",
                    [{"status": 200, "body": first}, {"status": 400, "body": {"error": "boom"}}])
    result = api("placement", "list", "-o", "json")
    assert (result.code, result.stderr) == (1, "Error: boom (HTTP 400)\n"), result
    # The first page was printed as it came; the record stays unfinished.
    assert result.stdout.startswith('{\n  "items": [\n    {\n      "name": "p-000"'), result
    assert not result.stdout.endswith("}\n")
