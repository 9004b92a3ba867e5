"""`vantor adapter`: hosting LoRA adapters on placements, listing, showing and unhosting them."""
import json

import pytest
import yaml

DIGEST = "0123456789abcdef" * 4


@pytest.fixture
def cli(api):
    return api


@pytest.mark.parametrize(
    "args, body",
    [
        (
            ["lora", "--s3", "s3://b/k.gguf", "--sha256", DIGEST, "--placement", "my-qwen",
             "--s3-endpoint", "https://s3.example.com", "--scale", "0.8", "--no-canary"],
            {"name": "lora", "s3": {"bucket": "b", "key": "k.gguf",
                                    "endpoint": "https://s3.example.com", "sha256": DIGEST},
             "placementRef": "my-qwen", "scale": "0.8", "canary": False},
        ),
        (
            ["lora", "--store", "hf:org/adapter", "--revision", "main", "--placement", "p"],
            {"name": "lora", "store": {"store": "hf", "path": "org/adapter", "revision": "main"},
             "placementRef": "p"},
        ),
        (
            ["lora", "--model", "my-peft", "--revision", "main", "--placement", "p"],
            {"name": "lora", "model": "my-peft", "placementRef": "p"},
        ),
        (
            ["lora", "--s3", "b/k", "--placement", "p"],
            {"name": "lora", "s3": {"bucket": "b", "key": "k", "sha256": ""}, "placementRef": "p"},
        ),
    ],
    ids=["s3 without canary", "store with revision", "model, revision unsent", "s3 no digest"],
)
def test_create_sends_the_source_and_canary_only_when_switched_off(cli, emulator, args, body):
    result = cli("adapter", "create", *args, "--dry-run")
    [request] = emulator.requests()
    assert (request.method, request.path, request.query) == ("POST", "/v1/adapters",
                                                             "dryRun=true")
    assert request.json == body
    if result.code == 0:
        printed = yaml.safe_load(result.stdout)
        assert printed["adapter"]["name"] == "lora"
        assert printed["rendered"]["kind"] == "Adapter"
    else:
        assert result.stderr == "Error: invalid adapter (HTTP 400)\n", "the server judges it"


def test_create_orders_and_the_pipeline_moves_on(cli, emulator):
    emulator.seed("training-jobs", [{"name": "run", "status": {"phase": "Succeeded"}}])
    result = cli("adapter", "create", "lora", "--from-training", "run", "--placement", "p")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == 'adapter "lora" ordered (phase: Validating)\n'
    [request] = emulator.requests()
    assert request.json == {"name": "lora", "trainingJobRef": "run", "placementRef": "p"}
    assert len(request.header("Idempotency-Key")) == 32

    phases = [yaml.safe_load(cli("adapter", "show", "lora").stdout)["status"]
              for _ in range(5)]
    assert [s["phase"] for s in phases] == [
        "Converting", "AwaitingDeploy", "CanaryGate", "Live", "Live"]
    assert phases[-1]["revision"] == "r1" and phases[-1]["alias"] == "p/lora"


def test_the_server_refuses_an_unfinished_training_job(cli, emulator):
    emulator.seed("training-jobs", [{"name": "run", "status": {"phase": "Running"}}])
    result = cli("adapter", "create", "lora", "--from-training", "run", "--placement", "p")
    assert result.code == 1
    assert result.stderr.startswith("Error: invalid adapter"), result


def test_a_spec_file_names_the_adapter_unless_an_argument_does(cli, emulator, tmp_path):
    spec = tmp_path / "a.yaml"
    spec.write_text("name: from-file\nmodel: peft\nplacementRef: p\ncanary: true\n")
    assert cli("adapter", "create", "-f", str(spec), "-o", "json").code == 0
    assert cli("adapter", "create", "renamed", "-f", str(spec), "--no-canary").code == 0
    first, second = [r.json for r in emulator.requests(method="POST")]
    assert first == {"name": "from-file", "model": "peft", "placementRef": "p", "canary": True}
    assert second == {"name": "renamed", "model": "peft", "placementRef": "p", "canary": False}


@pytest.mark.parametrize(
    "args, message",
    [
        (["--s3", "b"], '--s3: want bucket/key, got "b"'),
        (["--store", "hf"], '--store: want STORE:PATH, got "hf"'),
        (["a", "b"], "too many arguments: vantor adapter create takes at most one, got 2"),
    ],
)
def test_create_rejects_bad_flags_before_any_request(cli, emulator, args, message):
    result = cli("adapter", "create", *args)
    assert result.code == 1 and result.stderr.startswith(f"Error: {message}"), result
    assert emulator.requests() == []


def test_list_shows_dashes_for_what_is_not_known(cli, emulator):
    emulator.seed("adapters", [
        {"name": "live", "placementRef": "p",
         "status": {"phase": "Live", "revision": "r3", "alias": "p/live"}},
        {"name": "new", "placementRef": "p"},
        {"name": "half", "placementRef": "q", "status": {"phase": "Converting"}},
    ])
    result = cli("adapter", "ls")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        "NAME  PLACEMENT  PHASE       REVISION  ALIAS\n"
        "live  p          Live        r3        p/live\n"
        "new   p          -           -         -\n"
        "half  q          Converting  -         -\n"
    )
    listed = json.loads(cli("adapter", "list", "-o", "json").stdout)
    assert [a["name"] for a in listed["items"]] == ["live", "new", "half"]
    page = json.loads(cli("adapter", "list", "--limit", "1", "-o", "json").stdout)
    assert [a["name"] for a in page["items"]] == ["live"] and page["hasMore"] is True


def test_delete_asks_first(cli, emulator):
    emulator.seed("adapters", [{"name": "lora", "placementRef": "p"}])
    refused = cli("adapter", "rm", "lora")
    assert refused.code == 1
    assert refused.stderr == (
        'Error: deleting "lora" deregisters its border alias - re-run with --yes\n'
    )
    assert emulator.requests() == []
    result = cli("adapter", "delete", "lora", "--yes")
    assert (result.code, result.stdout) == (0, 'adapter "lora" deleted\n'), result
    [request] = emulator.requests()
    assert (request.method, request.path) == ("DELETE", "/v1/adapters/lora")
    assert emulator.items("adapters") == []
