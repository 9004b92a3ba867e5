"""`vantor model-store`: the S3 buckets and Hugging Face accounts the tenant brings."""
import json
import re

import pytest


@pytest.fixture
def cli(api):
    def run(*args, **options):
        return api("model-store", *args, **options)

    return run


def table_cells(text):
    """The rows of a plain table as dicts, cut at the positions of the header words."""
    header, *lines = text.splitlines()
    starts = [m.start() for m in re.finditer(r"\S+(?: \S+)*", header)]
    names = [header[a:b].strip() for a, b in zip(starts, starts[1:] + [None])]
    return [
        {name: line[a:b].strip() for name, a, b in zip(names, starts, starts[1:] + [None])}
        for line in lines
    ]


def test_create_s3_sends_the_location_and_shows_the_probe_in_the_list(cli, emulator):
    emulator.seed("model-store-probes", [{
        "name": "my-bucket", "phase": "Degraded", "message": "bucket is read-only",
        "capabilities": {"read": True, "write": False, "list": True, "immutableRevision": False},
    }])
    result = cli("create", "my-bucket", "--type", "s3", "--credential", "s3-rw",
                 "--endpoint", "https://s3.example.com", "--bucket", "models",
                 "--region", "eu-central", "--prefix", "team/")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == ("model store my-bucket created - `vantor model-store list` "
                             "shows its capabilities once probed\n")
    [request] = emulator.requests(method="POST")
    assert request.path == "/v1/model-stores"
    assert request.header("Idempotency-Key")
    assert request.json == {
        "name": "my-bucket", "type": "s3", "credential": "s3-rw",
        "s3": {"endpoint": "https://s3.example.com", "bucket": "models",
               "region": "eu-central", "prefix": "team/"},
    }

    listed = cli("list")
    assert listed.code == 0, listed
    assert table_cells(listed.stdout) == [{
        "NAME": "my-bucket", "TYPE": "s3", "WHERE": "https://s3.example.com/models/team/",
        "CREDENTIAL": "s3-rw", "CAN": "read,list", "PHASE": "Degraded",
        "MESSAGE": "bucket is read-only",
    }]


@pytest.mark.parametrize("args, sent", [
    (["--type", "huggingface", "--bucket", "b", "--endpoint", "https://x", "--credential", "hf"],
     {"name": "hub", "type": "huggingface", "credential": "hf"}),
    (["--type", "s3", "--endpoint", "https://s3.example.com", "--bucket", "b"],
     {"name": "hub", "type": "s3", "s3": {"endpoint": "https://s3.example.com", "bucket": "b"}}),
])
def test_create_sends_the_s3_part_only_for_s3(cli, emulator, args, sent):
    result = cli("create", "hub", *args, "-o", "json")
    assert result.code == 0, result
    assert emulator.requests(method="POST")[0].json == sent
    created = json.loads(result.stdout)
    assert (created["name"], created["phase"]) == ("hub", "Ready")


def test_create_needs_a_type_and_a_refusal_is_the_api_error(cli, emulator):
    missing = cli("create", "hub")
    assert missing.code == 1
    assert 'required flag(s) "type" not set' in missing.stderr
    assert emulator.requests(path="/v1/model-stores") == []

    refused = cli("create", "hub", "--type", "ftp")
    assert refused.code == 1
    assert refused.stderr.startswith("Error: ")
    assert refused.stdout == ""


def test_list_shows_capabilities_where_and_dashes(cli, emulator):
    emulator.seed("model-stores", [
        {"name": "a", "type": "s3", "credential": "k",
         "s3": {"endpoint": "https://s3.example.com", "bucket": "models"},
         "phase": "Ready",
         "capabilities": {"read": True, "write": True, "list": True, "immutableRevision": True}},
        {"name": "b", "type": "huggingface"},
        {"name": "c", "type": "huggingface", "phase": "Failed", "message": "token rejected",
         "capabilities": {"read": False, "write": False, "list": False,
                          "immutableRevision": False}},
    ])
    result = cli("list")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout.splitlines()[0].split() == [
        "NAME", "TYPE", "WHERE", "CREDENTIAL", "CAN", "PHASE", "MESSAGE"]
    assert table_cells(result.stdout) == [
        {"NAME": "a", "TYPE": "s3", "WHERE": "https://s3.example.com/models/",
         "CREDENTIAL": "k", "CAN": "read,write,list,revisions", "PHASE": "Ready",
         "MESSAGE": "-"},
        {"NAME": "b", "TYPE": "huggingface", "WHERE": "huggingface", "CREDENTIAL": "-",
         "CAN": "-", "PHASE": "-", "MESSAGE": "-"},
        {"NAME": "c", "TYPE": "huggingface", "WHERE": "huggingface", "CREDENTIAL": "-",
         "CAN": "-", "PHASE": "Failed", "MESSAGE": "token rejected"},
    ]


def test_list_pages_for_scripts(cli, emulator):
    emulator.seed("model-stores", [{"name": f"s{i}", "type": "huggingface"} for i in range(3)])
    everything = cli("ls", "-o", "json")
    assert everything.code == 0, everything
    assert [s["name"] for s in json.loads(everything.stdout)["items"]] == ["s0", "s1", "s2"]

    first = cli("list", "--limit", "2", "-o", "json")
    page = json.loads(first.stdout)
    assert [s["name"] for s in page["items"]] == ["s0", "s1"]
    assert page["hasMore"] is True
    rest = cli("list", "--cursor", page["nextCursor"], "-o", "yaml")
    assert rest.code == 0, rest
    assert "name: s2" in rest.stdout and "s0" not in rest.stdout

    table = cli("list", "--limit", "2")
    assert table.code == 1
    assert "--limit/--cursor page structured output" in table.stderr


def test_delete_forgets_the_store(cli, emulator):
    emulator.seed("model-stores", [{"name": "hub", "type": "huggingface"}])
    result = cli("delete", "hub")
    assert (result.code, result.stdout) == (0, "model store hub deleted\n"), result
    assert emulator.requests(method="DELETE")[0].path == "/v1/model-stores/hub"
    assert emulator.items("model-stores") == []

    again = cli("delete", "hub")
    assert again.code == 1
    assert "not found" in again.stderr


def test_store_alias(vantor, emulator):
    result = vantor("store", "ls", "--server", emulator.url, env={"VANTOR_UPDATE_CHECK": "0"})
    assert result.code == 0, result
    assert result.stdout.split() == ["NAME", "TYPE", "WHERE", "CREDENTIAL", "CAN", "PHASE",
                                     "MESSAGE"]
