"""`vantor model`: the model catalogue and the tenant's own models."""
import json
import re

import pytest

FAST_POLL = {"VANTOR_TEST_POLL_INTERVAL": "10ms"}
REV = "84ab0f3c9d2e7a61b5c4d3e2f1a0b9c8d7e6f5a4"
GIB = 1 << 30


@pytest.fixture
def cli(api):
    def run(*args, **options):
        return api("model", *args, **options)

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


def own_model(name="m", **fields):
    return {"name": name, "ref": f"vantor://models/{name}", "mode": "chat", **fields}


CATALOGUE = [
    {"name": "pub-ready", "mode": "chat", "visibility": "public", "source": "catalog",
     "phase": "Ready", "contextTokens": 8192, "tools": True, "runtime": "vllm", "size": "27B",
     "modalities": {"input": ["text", "image"], "output": ["text"]},
     "pricing": {"inputPer1MTokensEUR": 0.5, "outputPer1MTokensEUR": 1.5},
     "priceSource": "Liste 2026-12"},
    {"name": "pub-loading", "mode": "audio", "visibility": "public", "phase": "Loading",
     "contextTokens": 200000, "tools": False, "pricing": {"perSecondEUR": 0.001}},
    {"name": "my-place", "source": "placement", "visibility": "private", "phase": "Running",
     "contextTokens": 512, "pricing": {"perCharacterEUR": 0.000015}},
    {"name": "my-lora", "source": "adapter", "visibility": "tenant", "baseModel": "qwen",
     "contextTokens": 131072, "pricing": {"perImageEUR": 0.04}},
    {"name": "search", "visibility": "tenant", "phase": "Ready", "contextTokens": 32000,
     "pricing": {"perQueryEUR": 0.0025}},
    {"name": "free", "visibility": "public", "pricing": {}},
]

CATALOGUE_ROWS = [
    {"NAME": "pub-ready", "SOURCE": "public", "MODE": "chat", "CONTEXT": "8k", "TOOLS": "yes",
     "IN>OUT": "text,image>text", "RUNTIME": "vllm", "BASE": "",
     "PRICE (EUR)": "0.50 in / 1.50 out per 1M tok", "SIZE": "27B"},
    {"NAME": "pub-loading", "SOURCE": "public (Loading)", "MODE": "audio", "CONTEXT": "200k",
     "TOOLS": "no", "IN>OUT": "-", "RUNTIME": "", "BASE": "",
     "PRICE (EUR)": "0.0600 per min audio", "SIZE": ""},
    {"NAME": "my-place", "SOURCE": "placement (Running)", "MODE": "", "CONTEXT": "512",
     "TOOLS": "-", "IN>OUT": "-", "RUNTIME": "", "BASE": "", "PRICE (EUR)": "15.00 per 1M chars",
     "SIZE": ""},
    {"NAME": "my-lora", "SOURCE": "adapter", "MODE": "", "CONTEXT": "128k", "TOOLS": "-",
     "IN>OUT": "-", "RUNTIME": "", "BASE": "qwen", "PRICE (EUR)": "0.040 per image",
     "SIZE": ""},
    {"NAME": "search", "SOURCE": "tenant (Ready)", "MODE": "", "CONTEXT": "32k", "TOOLS": "-",
     "IN>OUT": "-", "RUNTIME": "", "BASE": "", "PRICE (EUR)": "0.0025 per query", "SIZE": ""},
    {"NAME": "free", "SOURCE": "public", "MODE": "", "CONTEXT": "-", "TOOLS": "-",
     "IN>OUT": "-", "RUNTIME": "", "BASE": "", "PRICE (EUR)": "-", "SIZE": ""},
]


def test_catalogue_table_with_prices_context_and_modalities(cli, emulator):
    emulator.seed("models", CATALOGUE)
    result = cli("list")
    assert result.code == 0, result
    assert result.stderr == "Preisquelle: Liste 2026-12\n"
    assert table_cells(result.stdout) == CATALOGUE_ROWS, "ten columns, no ENDS"
    [request] = emulator.requests()
    assert (request.method, request.raw_path) == ("GET", "/v1/models")


def test_one_deprecated_model_adds_the_ends_column(cli, emulator):
    emulator.seed("models", CATALOGUE + [
        {"name": "old", "visibility": "public", "deprecation": {"at": "2027-03-31",
                                                                "successor": "pub-ready"}},
        {"name": "older", "visibility": "public", "deprecation": {}},
    ])
    result = cli("ls")
    assert result.code == 0, result
    rows = table_cells(result.stdout)
    assert [row["ENDS (SUCCESSOR)"] for row in rows] == [""] * 6 + ["2027-03-31 (pub-ready)", "?"]
    assert [{k: v for k, v in row.items() if k != "ENDS (SUCCESSOR)"}
            for row in rows[:6]] == CATALOGUE_ROWS


def test_catalogue_structured_and_without_price_source(cli, emulator):
    emulator.seed("models", [{"name": "x", "visibility": "public", "tools": False}])
    result = cli("list", "-o", "json")
    assert (result.code, result.stderr) == (0, ""), result
    assert json.loads(result.stdout) == {"items": [{"name": "x", "visibility": "public",
                                                    "tools": False}]}
    table = cli("list")
    assert table.stderr == "", "no price source, no notice"


def test_own_models_table_and_structured_list(cli, emulator):
    emulator.seed("own-models", [
        own_model("a", phase="Ready", format="gguf", sizeBytes=4831838208, revision=REV,
                  origin="hf://Qwen/Qwen3-8B-GGUF"),
        own_model("b", phase="Importing"),
    ])
    result = cli("list", "--own")
    assert (result.code, result.stderr) == (0, ""), result
    assert table_cells(result.stdout) == [
        {"NAME": "a", "PHASE": "Ready", "MODE": "chat", "FORMAT": "gguf", "SIZE": "4.5 GiB",
         "REVISION": REV[:12], "ORIGIN": "hf://Qwen/Qwen3-8B-GGUF", "REF": "vantor://models/a"},
        {"NAME": "b", "PHASE": "Importing", "MODE": "chat", "FORMAT": "-", "SIZE": "-",
         "REVISION": "-", "ORIGIN": "-", "REF": "vantor://models/b"},
    ]
    [request] = emulator.requests()
    assert (request.path, request.params["scope"]) == ("/v1/models", ["own"])

    structured = cli("list", "--own", "-o", "json")
    assert [m["name"] for m in json.loads(structured.stdout)["items"]] == ["a", "b"]


def test_show_prints_every_fact_of_a_model(cli, emulator):
    emulator.seed("own-models", [own_model(
        "qwen", visibility="tenant", phase="Ready", message="pinned to the commit",
        origin="hf://Qwen/Qwen3-8B@main", store="my-hf", path="acme/qwen",
        requestedRevision="main", revision=REV, format="safetensors", fileCount=5,
        sizeBytes=15 * GIB, flavors=["r9700-1", "r9700-2"], warnings=["no chat template"],
        originAvailable=False, originMessage="repository is gone",
        publications=[
            {"store": "s", "path": "p", "state": "Published", "revision": REV,
             "publishedAt": "2026-12-01T10:00:00Z"},
            {"store": "t", "path": "q", "state": "Failed", "reason": "Forbidden",
             "message": "credential cannot write", "publishedAt": None},
        ],
        revisions=[{"revision": REV, "sizeBytes": 1536, "cached": True},
                   {"revision": "77aa", "sizeBytes": 512}],
    )])
    result = cli("show", "qwen")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        "model:     qwen (chat, tenant)\n"
        "ref:       vantor://models/qwen\n"
        "phase:     Ready\n"
        "message:   pinned to the commit\n"
        "origin:    hf://Qwen/Qwen3-8B@main\n"
        "store:     my-hf:acme/qwen\n"
        f"revision:  {REV} (asked: main)\n"
        "format:    safetensors, 5 files, 15.0 GiB\n"
        "fits:      r9700-1, r9700-2\n"
        "warning:   no chat template\n"
        "warning:   repository is gone\n"
        "copy:      s:p  Published\n"
        "copy:      t:q  Failed (Forbidden: credential cannot write)\n"
        f"rev:       {REV}  1.5 KiB  cached\n"
        "rev:       77aa  512 B  not cached\n"
    )
    assert emulator.requests()[0].path == "/v1/models/own/qwen"


def test_show_leaves_out_what_is_not_there(cli, emulator):
    emulator.seed("own-models", [own_model(phase="Importing", revision="r1",
                                           requestedRevision="r1", originAvailable=True)])
    result = cli("show", "m")
    assert result.stdout == ("model:     m (chat, -)\n"
                             "ref:       vantor://models/m\n"
                             "phase:     Importing\n"
                             "revision:  r1\n")
    missing = cli("show", "nope")
    assert missing.code == 1
    assert "not found" in missing.stderr


def test_import_sends_every_flag_and_the_token_only_in_the_request(cli, emulator):
    token = "hf_ONETIME_4711"
    result = cli("import", "qwen", "--from", "hf://Qwen/Qwen3-8B", "--revision", "main",
                 "--credential", "hf-read", "--files", "a.gguf,b.gguf", "--files", "c.gguf",
                 "--engine", "llamacpp", "--flavor", "r9700-1", "--visibility", "tenant",
                 "--token-stdin", "-v", stdin=f"  {token}  \nnext line\n")
    assert result.code == 0, result
    [request] = emulator.requests(method="POST")
    assert request.path == "/v1/models/import"
    assert request.header("Idempotency-Key")
    assert list(request.json.items()) == [
        ("name", "qwen"), ("source", "hf://Qwen/Qwen3-8B"), ("revision", "main"),
        ("credential", "hf-read"), ("accessToken", token),
        ("files", ["a.gguf", "b.gguf", "c.gguf"]), ("engine", "llamacpp"),
        ("flavor", "r9700-1"), ("visibility", "tenant"),
    ]
    assert token not in result.stdout + result.stderr
    assert result.stdout.startswith("model:     qwen (chat, tenant)\n")
    assert "phase:     Ready\n" in result.stdout
    assert [r.path for r in emulator.requests() if token in (r.body or "")] == [request.path]


def test_import_with_an_s3_key_pair(cli, emulator):
    result = cli("import", "m", "--from", "s3://s3.example.com/b/models/m",
                 "--access-key-id", "AKIA1", "--secret-access-key-stdin", stdin="s3cr3t\n")
    assert result.code == 0, result
    body = emulator.requests(method="POST")[0].json
    assert (body["accessKeyId"], body["secretAccessKey"]) == ("AKIA1", "s3cr3t")
    assert "s3cr3t" not in result.stdout + result.stderr

    alone = cli("import", "n", "--from", "s3://s3.example.com/b/n", "--access-key-id", "AKIA2")
    assert alone.code == 0, alone
    body = emulator.requests(method="POST")[-1].json
    assert "accessKeyId" not in body and "secretAccessKey" not in body


@pytest.mark.parametrize("args, stdin, message", [
    (["import", "x", "--secret-access-key-stdin"], "secret\n",
     "Error: --secret-access-key-stdin needs --access-key-id\n"),
    (["import", "x", "--from", "hf://a/b", "--token-stdin"], "", "Error: no token on stdin\n"),
    (["import", "x", "--from", "hf://a/b", "--token-stdin"], " \t \n", "Error: no token on stdin\n"),
    (["import", "x", "--from", "s3://h/b/p", "--access-key-id", "AK",
      "--secret-access-key-stdin"], "\n", "Error: no secret access key on stdin\n"),
    (["register", "x", "--store", "s", "--path", "p", "--token-stdin"], "t\n",
     "Error: unknown flag: --token-stdin\n"),
])
def test_order_flag_errors_send_nothing(cli, emulator, args, stdin, message):
    result = cli(*args, stdin=stdin)
    assert result.code == 1
    assert result.stderr.startswith(message), result
    assert result.stdout == ""
    assert emulator.requests(method="POST") == []


def test_register_keeps_the_model_in_the_store(cli, emulator):
    result = cli("register", "qwen-support", "--store", "my-hf", "--path", "acme/private-qwen",
                 "--revision", "v2")
    assert result.code == 0, result
    [request] = emulator.requests(method="POST")
    assert request.path == "/v1/models"
    assert request.header("Idempotency-Key")
    assert request.json == {"name": "qwen-support", "store": "my-hf",
                            "path": "acme/private-qwen", "revision": "v2"}
    assert "store:     my-hf:acme/private-qwen\n" in result.stdout
    assert "(asked: v2)" in result.stdout

    refused = cli("register", "bad")
    assert refused.code == 1
    assert refused.stderr.startswith("Error: invalid model")


def test_wait_reports_each_change_until_ready(cli, emulator):
    size = 4 * GIB
    emulator.seed("model-import-plans", [{"name": "qwen", "steps": [
        {"phase": "Verifying"},
        {"phase": "Verifying"},
        {"phase": "Importing", "sizeBytes": size, "importedBytes": GIB},
        {"phase": "Importing", "sizeBytes": size, "importedBytes": GIB},
        {"phase": "Importing", "sizeBytes": size, "importedBytes": 3 * GIB},
        {"phase": "Ready", "importedBytes": size},
    ]}])
    result = cli("import", "qwen", "--from", "hf://Qwen/Qwen3-8B", "--wait", env=FAST_POLL)
    assert result.code == 0, result
    assert result.stderr == ("qwen: Verifying\n"
                             "qwen: Importing 1.0 GiB / 4.0 GiB\n"
                             "qwen: Importing 3.0 GiB / 4.0 GiB\n"
                             "qwen: Ready\n")
    assert "phase:     Ready\n" in result.stdout
    polls = emulator.requests(method="GET", path="/v1/models/own/qwen")
    assert len(polls) == 5


def test_wait_ending_in_failed_prints_the_model_and_exits_1(cli, emulator):
    emulator.seed("model-import-plans", [{"name": "qwen", "steps": [
        {"phase": "Verifying"},
        {"phase": "Failed", "message": "no file matches *.gguf"},
    ]}])
    result = cli("import", "qwen", "--from", "hf://Qwen/Qwen3-8B", "--wait", "-o", "json",
                 env=FAST_POLL)
    assert result.code == 1
    assert json.loads(result.stdout)["phase"] == "Failed"
    assert result.stderr == ("qwen: Failed\n"
                             "Error: model qwen failed: no file matches *.gguf\n")


def test_a_model_failed_at_once_fails_without_wait(cli, emulator):
    emulator.seed("model-import-plans", [{"name": "m", "steps": [
        {"phase": "Failed", "message": "flavor r9700-1 is too small"}]}])
    result = cli("register", "m", "--store", "s", "--path", "p")
    assert result.code == 1
    assert "phase:     Failed\nmessage:   flavor r9700-1 is too small\n" in result.stdout
    assert result.stderr == "Error: model m failed: flavor r9700-1 is too small\n"
    assert emulator.requests(method="GET") == [], "no wait without --wait"


def test_delete_and_refusal_while_a_placement_uses_it(cli, emulator):
    emulator.seed("own-models", [own_model("a"), own_model("b")])
    emulator.seed("model-placements", [{"name": "p", "model": "vantor://models/b"}])
    result = cli("delete", "a")
    assert (result.code, result.stdout) == (0, "model a deleted\n"), result
    assert emulator.requests(method="DELETE")[0].path == "/v1/models/own/a"

    refused = cli("delete", "b")
    assert refused.code == 1
    assert refused.stdout == ""
    assert 'used by placement "p"' in refused.stderr
    assert [m["name"] for m in emulator.items("own-models")] == ["b"]


def test_copy_checks_a_pinned_revision_first(cli, emulator):
    emulator.seed("own-models", [own_model(phase="Ready", revision=REV)])
    result = cli("copy", "vantor://models/m@84ab", "--to", "s:p")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == "copy of m to s:p ordered - `vantor model show m` reports it\n"
    check, copy = emulator.requests()
    assert (check.method, check.path) == ("GET", "/v1/models/own/m")
    assert (copy.method, copy.path, copy.json) == (
        "POST", "/v1/models/own/m/copy", {"store": "s", "path": "p"})

    emulator.clear()
    stale = cli("copy", "m@ffff", "--to", "s:p")
    assert stale.code == 1
    assert stale.stderr == (f"Error: model m is at revision {REV} - copy takes the current "
                            "revision only\n")
    assert emulator.requests(method="POST") == []


@pytest.mark.parametrize("to", ["sp", ":p", "s:"])
def test_copy_target_must_be_store_and_path(cli, emulator, to):
    result = cli("copy", "m", "--to", to)
    assert result.code == 1
    assert result.stderr == f'Error: --to: want STORE:PATH, got "{to}"\n'
    assert emulator.requests() == []


def test_copy_needs_to(cli, emulator):
    result = cli("copy", "m")
    assert result.code == 1
    assert 'required flag(s) "to" not set' in result.stderr
    assert emulator.requests() == []


def test_copy_wait_until_published(cli, emulator):
    emulator.seed("own-models", [own_model(phase="Ready", revision=REV)])
    emulator.seed("model-copy-plans", [{"name": "m", "store": "acme-hf", "path": "acme/m",
                                        "states": [{"state": "Pending"}, {"state": "Pending"},
                                                   {"state": "Published"}]}])
    result = cli("copy", "m", "--to", "acme-hf:acme/m", "--wait", env=FAST_POLL)
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == f"copied m@{REV} to acme-hf:acme/m\n"
    assert len(emulator.requests(method="GET", path="/v1/models/own/m")) == 2


def test_copy_wait_ending_in_failure(cli, emulator):
    emulator.seed("own-models", [own_model(phase="Ready", revision=REV)])
    emulator.seed("model-copy-plans", [{"name": "m", "store": "b", "path": "x", "states": [
        {"state": "Pending"},
        {"state": "Failed", "reason": "Forbidden", "message": "credential cannot write"}]}])
    result = cli("copy", "m", "--to", "b:x", "--wait", env=FAST_POLL)
    assert result.code == 1
    assert result.stdout == ""
    assert result.stderr == "Error: copy to b:x failed (Forbidden): credential cannot write\n"
