"""`vantor placement create`: the order sent (the emulator's journal is the evidence), the local
checks that fail before any request, dry runs, workbenches and refusals."""
import base64
import json
import re

import pytest

PLACEMENTS = "/v1/model-placements"
DEFAULT_WORKBENCH_IMAGE = (
    "registry.vantor.ai/platform/workbench@sha256:"
    "fe25fefce94f24258ee49a59af7a9955a2a5026c9b54911ba0cbb8c94050ed23"
)


def order_sent(emulator):
    (post,) = [r for r in emulator.api_requests() if r.method == "POST"]
    return post


def test_an_order_from_flags_with_engine_arguments(api, emulator):
    result = api(
        "placement", "create", "my-qwen",
        "--model", "Qwen/Qwen3.8-27B", "--flavor", "r9700-1",
        "--image", "vllm/vllm-openai:v0.23.0", "--adapters", "vllm-lora",
        "--", "--tensor-parallel-size=1", "--max-model-len=32768",
    )  # fmt: skip
    assert result.code == 0, result
    post = order_sent(emulator)
    assert (post.path, post.query) == (PLACEMENTS, "")
    assert post.body == json.dumps(
        {
            "name": "my-qwen",
            "model": "Qwen/Qwen3.8-27B",
            "serving": {
                "image": "vllm/vllm-openai:v0.23.0",
                "args": ["--tensor-parallel-size=1", "--max-model-len=32768"],
                "endpoint": {"port": 8000},
                "adapters": {"protocol": "vllm-lora"},
            },
            "flavor": "r9700-1",
        },
        separators=(",", ":"),
    )
    assert re.fullmatch(r"[0-9a-f]{32}", post.header("Idempotency-Key"))
    assert result.stdout == (
        'placement "my-qwen" ordered (phase: Pending)\n'
        'call it at https://acme.gateway.vantor.example/v1 with model "my-qwen" '
        "(this environment's gateway)\n"
    )


# Each case: the arguments after "create", and the order the server must receive.
ORDERS = {
    "an empty dash sends no arguments": (["x", "--image", "img", "--"], {"serving": {"image": "img"}}),
    "a model alone brings no serving block": (["x", "--model", "m"], {"model": "m"}),
    "environment values keep everything after the first =": (
        ["x", "--image", "i", "--env", "FOO=", "--env", "A=b=c", "--env", "B=x,y"],
        {"serving": {"image": "i", "env": [
            {"name": "FOO", "value": ""}, {"name": "A", "value": "b=c"}, {"name": "B", "value": "x,y"},
        ]}},
    ),
    "engine flags land in the serving block": (
        ["x", "--image", "i", "--port", "9000", "--health-path", "/ready", "--health-timeout", "5",
         "--metrics-port", "9100", "--secret", "hf", "--secret", "db",
         "--routing-telemetry", "llm-d", "--model-mount-path", "/models", "--image-policy", "track"],
        {"serving": {
            "image": "i", "imagePolicy": "track", "secretRefs": ["hf", "db"],
            "endpoint": {"port": 9000}, "health": {"path": "/ready", "timeoutSeconds": 5},
            "modelMountPath": "/models", "metrics": {"port": 9100}, "routing": {"telemetry": "llm-d"},
        }},
    ),
    "idle none switches the rule off": (["x", "--idle", "none"], {"idlePolicy": {"action": "none"}}),
    "an empty idle switches it off too": (["x", "--idle", ""], {"idlePolicy": {"action": "none"}}),
    "an idle duration suspends as typed": (
        ["x", "--idle", "3h"], {"idlePolicy": {"action": "suspend", "after": "3h"}}
    ),
    "the start budget in whole seconds": (
        ["x", "--startup-deadline", "90.7s"], {"startupDeadlineSeconds": 90}
    ),
    "one part of an outside reference": (["x", "--external-ref", "coder"], {"externalRef": {"system": "coder"}}),
    "three parts of an outside reference": (
        ["x", "--external-ref", "coder/ws-7f2a/u-velmor"],
        {"externalRef": {"system": "coder", "id": "ws-7f2a", "owner": "u-velmor"}},
    ),
    "a share of a room": (
        ["x", "--reservation", "ft", "--gpu-memory", "20", "--gpu-compute", "30", "--cpu", "4",
         "--memory", "48Gi"],
        {"reservation": "ft",
         "sizes": {"gpuMemoryGiB": 20, "gpuComputeShare": 30, "cpu": "4", "memory": "48Gi"}},
    ),
    "access, capacity and queueing": (
        ["x", "--served-name", "chat", "--replicas", "2", "--team", "ops", "--team", "ml",
         "--visibility", "private", "--same-fabric-domain", "--wait-for-capacity",
         "--profile", "generic", "--gateway-mode", "embedding"],
        {"servedName": "chat", "replicas": 2, "sameFabricDomain": True, "teams": ["ops", "ml"],
         "visibility": "private", "waitForCapacity": True, "profile": "generic",
         "gatewayModel": {"mode": "embedding"}},
    ),
    "a workspace and a gated port on an own image": (
        ["x", "--image", "i", "--workspace", "50Gi", "--expose", "8080", "--expose-secret", "gate"],
        {"serving": {"image": "i", "expose": {"kind": "http", "port": 8080, "authSecretRef": "gate"},
                     "workspace": {"size": "50Gi"}}},
    ),
    "a booked window": (
        ["x", "--start", "2026-09-01T18:00:00Z", "--end", "2026-09-03T18:00:00+02:00"],
        {"schedule": {"startTime": "2026-09-01T18:00:00Z", "endTime": "2026-09-03T18:00:00+02:00"}},
    ),
}


@pytest.mark.parametrize("args, order", ORDERS.values(), ids=ORDERS.keys())
def test_the_flags_become_the_order(api, emulator, args, order):
    result = api("placement", "create", *args)
    assert result.code == 0, result
    assert order_sent(emulator).json == {"name": "x", **order}


def test_deprecated_flags_are_sent_and_named(api, emulator):
    result = api("placement", "create", "x", "--runtime", "vllm", "--gpu-class", "a100", "--units", "2")
    assert result.code == 0, result
    assert order_sent(emulator).json == {"name": "x", "runtime": "vllm", "gpuClass": "a100", "units": 2}
    assert "Flag --runtime has been deprecated, bring your engine image with --image" in result.stderr
    assert "Flag --units has been deprecated, use --flavor (vantor flavor list)" in result.stderr


SPEC = """\
name: from-file
model: Qwen/Qwen3.8-27B
flavor: r9700-1
reservation: team-room
unknownKey: ignored
serving:
  image: engine@sha256:{digest}
  health:
    path: /ready
  endpoint:
    port: 7000
gatewayModel:
  mode: chat
  modelInfo:
    contextLength: 32768
    vision: false
""".replace("{digest}", "a" * 64)


def test_flags_override_a_spec_file(api, emulator, tmp_path):
    spec = tmp_path / "placement.yaml"
    spec.write_text(SPEC)
    result = api(
        "placement", "create", "named-here", "-f", str(spec),
        "--gpu-memory", "16", "--health-timeout", "5", "--gateway-mode", "completion",
    )  # fmt: skip
    assert result.code == 0, result
    assert order_sent(emulator).json == {
        "name": "named-here",
        "model": "Qwen/Qwen3.8-27B",
        "serving": {
            "image": "engine@sha256:" + "a" * 64,
            "endpoint": {"port": 7000},
            "health": {"path": "/health", "timeoutSeconds": 5},
        },
        "flavor": "r9700-1",
        "sizes": {"gpuMemoryGiB": 16},
        "gatewayModel": {"mode": "completion", "modelInfo": {"contextLength": 32768, "vision": False}},
    }


def test_an_order_from_a_measured_example(api, emulator):
    emulator.seed("examples", [{
        "name": "qwen-llamacpp", "description": "d", "model": "Qwen/Qwen3.8-27B-GGUF",
        "flavor": "r9700-1", "replicas": 2,
        "serving": {"image": "ghcr.io/ggml-org/llama.cpp:server", "args": ["-c", "32768"]},
        "provenance": {"kind": "measured"},
    }])  # fmt: skip
    result = api("placement", "create", "q", "--from-example", "qwen-llamacpp", "--replicas", "1")
    assert result.code == 0, result
    get, post = emulator.api_requests()
    assert (get.method, get.path) == ("GET", "/v1/examples/qwen-llamacpp")
    assert post.json == {
        "name": "q",
        "model": "Qwen/Qwen3.8-27B-GGUF",
        "serving": {"image": "ghcr.io/ggml-org/llama.cpp:server", "args": ["-c", "32768"],
                    "endpoint": {"port": 8000}},
        "replicas": 1,
        "flavor": "r9700-1",
    }


def write_broken_spec(tmp_path):
    spec = tmp_path / "broken.yaml"
    spec.write_text("name: [unclosed\n")
    return str(spec)


# Each case: the arguments after "create", and the whole error line.
LOCAL_FAILURES = {
    "two names": (["a", "b"], "at most one NAME argument (engine arguments go after --)"),
    "file and example": (["x", "-f", "p.yaml", "--from-example", "e"],
                         "--file and --from-example are mutually exclusive"),
    "a missing file": (["x", "-f", "missing.yaml"], "open missing.yaml: no such file or directory"),
    "the removed command flag": (["x", "--command", "sh"],
                                 "--command was removed: use --image and put the argv after -- "
                                 "(engine arguments)"),
    "a start budget below a minute": (["x", "--startup-deadline", "59s"],
                                      "--startup-deadline must be at least 1m (got 59s)"),
    "four parts of a reference": (["x", "--external-ref", "a/b/c/d"],
                                  '--external-ref wants SYSTEM[/ID[/OWNER]] (got "a/b/c/d")'),
    "a workspace without an image": (["x", "--workspace", "50Gi"],
                                     "--workspace needs --image (a placement without a model runs "
                                     "your image)"),
    "an unknown gateway mode": (["x", "--gateway-mode", "voice"],
                                "gatewayModel.mode must be one of chat, completion, embedding, "
                                "rerank, responses, moderation, audio_speech, audio_transcription, "
                                'image_generation (got "voice")'),
    "a workbench with a model": (["x", "--workbench", "--model", "m"],
                                 "--workbench runs without a model - drop --model (models are "
                                 "called through OPENAI_BASE_URL)"),
    "a workbench without a name": (["--workbench"],
                                   "--workbench needs a NAME (the gate secret is named after it)"),
    "environment without an image": (["x", "--env", "A=1"],
                                     "--image is required with engine arguments/env (the engine "
                                     "image)"),
    "environment without =": (["x", "--image", "i", "--env", "FOO"],
                              '--env "FOO": want KEY=VALUE'),
    "a port without a container": (["x", "--expose", "8080"],
                                   "--expose needs --image (the container that serves the port)"),
    "a start that is no time": (["x", "--start", "tomorrow"],
                                '--start: parsing time "tomorrow"'),
}


@pytest.mark.parametrize("args, message", LOCAL_FAILURES.values(), ids=LOCAL_FAILURES.keys())
def test_local_checks_fail_before_any_request(api, emulator, tmp_path, args, message):
    result = api("placement", "create", *args, cwd=str(tmp_path))
    assert result.code == 1, result
    assert result.stdout == ""
    assert result.stderr.startswith(f"Error: {message}"), result
    assert emulator.api_requests() == []


def test_a_start_that_is_no_time_names_the_wanted_form(api, emulator):
    result = api("placement", "create", "x", "--end", "soon")
    assert result.stderr.startswith("Error: --end: parsing time ")
    assert result.stderr.endswith(" (want RFC3339, e.g. 2026-09-03T18:00:00Z)\n")


def test_a_spec_file_that_does_not_parse_is_named(api, emulator, tmp_path):
    path = write_broken_spec(tmp_path)
    result = api("placement", "create", "-f", path)
    assert result.code == 1
    assert result.stderr.startswith(f"Error: parsing {path}: yaml: line "), result
    assert emulator.api_requests() == []


@pytest.mark.parametrize("output", [[], ["-o", "yaml"], ["-o", "json"]])
def test_a_dry_run_prints_what_would_be_created(api, emulator, output):
    result = api("placement", "create", "x", "--image", "i", "--dry-run", *output)
    assert result.code == 0, result
    post = order_sent(emulator)
    assert (post.path, post.query) == (PLACEMENTS, "dryRun=true")
    assert "ordered" not in result.stdout
    if output == ["-o", "json"]:
        assert set(json.loads(result.stdout)) == {"placement", "rendered"}
    else:
        assert result.stdout.startswith("placement:\n    name: x\n"), result
        assert "\nrendered:\n" in result.stdout
    assert emulator.items("model-placements") == []


def test_a_full_flavor_refuses_the_order(api, emulator):
    result = api("placement", "create", "big", "--flavor", "r9700-8", "--image", "i")
    assert result.code == 1
    assert result.stdout == ""
    assert result.stderr == 'Error: flavor "r9700-8" has no free capacity (HTTP 409)\n'
    verbose = api("placement", "create", "big", "--flavor", "r9700-8", "--image", "i", "-v")
    assert "  code: no_capacity\n" in verbose.stderr
    assert re.search(r"  request ID: req-\w+\n$", verbose.stderr), verbose
    assert emulator.items("model-placements") == []


def test_waiting_for_capacity_queues_the_order(api, emulator):
    result = api("placement", "create", "big", "--flavor", "r9700-8", "--image", "i",
                 "--wait-for-capacity")  # fmt: skip
    assert result.code == 0, result
    assert result.stdout == 'placement "big" ordered (phase: AwaitingCapacity)\n'
    assert order_sent(emulator).json["waitForCapacity"] is True


def test_structured_output_prints_the_returned_placement(api, emulator):
    result = api("placement", "create", "x", "--image", "i", "-o", "yaml")
    assert result.code == 0, result
    assert result.stdout.startswith("name: x\n")
    assert "ordered" not in result.stdout


def test_the_idempotency_key_of_the_command_is_sent(api, emulator):
    api("placement", "create", "x", "--image", "i", "--idempotency-key", "order-7")
    assert order_sent(emulator).header("Idempotency-Key") == "order-7"


def gate_password(result):
    found = re.fullmatch(
        r"gate of the workbench: user vantor, password ([A-Za-z0-9_-]{24}) \(shown once; "
        r"workspace secret ws-gate - rotate with: vantor secret create ws-gate --from-stdin "
        r"EXPOSE_PASSWORD\)\n",
        result.stderr,
    )
    assert found, result
    return found.group(1)


def test_a_workbench_gets_its_image_and_a_fresh_gate(api, emulator):
    result = api("placement", "create", "ws", "--workbench")
    assert result.code == 0, result
    password = gate_password(result)
    assert len(base64.urlsafe_b64decode(password)) == 18
    check, put, post = emulator.api_requests()
    assert (check.method, check.path, check.status) == ("GET", PLACEMENTS + "/ws", 404)
    assert (put.method, put.path) == ("PUT", "/v1/secrets/ws-gate")
    assert put.json == {"name": "ws-gate", "data": {"EXPOSE_PASSWORD": password}}
    assert post.json == {
        "name": "ws",
        "serving": {
            "image": DEFAULT_WORKBENCH_IMAGE,
            "expose": {"kind": "http", "port": 8443, "authSecretRef": "ws-gate"},
        },
        "profile": "workbench",
    }
    assert password not in result.stdout

    again = api("placement", "create", "ws2", "--workbench")
    assert re.search(r"password (\S+) ", again.stderr).group(1) != password


def test_a_workbench_image_from_the_environment_and_an_own_gate(api, emulator):
    result = api(
        "placement", "create", "ws", "--workbench", "--expose-secret", "my-gate", "--expose", "8888",
        env={"VANTOR_WORKBENCH_IMAGE": "mirror.example/bench:v3"},
    )  # fmt: skip
    assert (result.code, result.stderr) == (0, ""), result
    assert [r.method for r in emulator.api_requests()] == ["POST"]
    assert order_sent(emulator).json["serving"] == {
        "image": "mirror.example/bench:v3",
        "expose": {"kind": "http", "port": 8888, "authSecretRef": "my-gate"},
    }


def test_a_workbench_dry_run_stores_no_gate(api, emulator):
    result = api("placement", "create", "ws", "--workbench", "--dry-run", "-o", "json")
    assert (result.code, result.stderr) == (0, ""), result
    assert [r.method for r in emulator.api_requests()] == ["POST"]
    expose = json.loads(result.stdout)["placement"]["serving"]["expose"]
    assert expose["authSecretRef"] == "ws-gate"
    assert emulator.items("secrets") == []


def test_ordering_an_existing_workbench_again_keeps_its_gate(api, emulator):
    emulator.seed("model-placements", [{"name": "ws", "profile": "workbench"}])
    result = api("placement", "create", "ws", "--workbench")
    assert result.code == 1
    assert result.stderr == (
        'Error: creating the gate secret ws-gate: placement "ws" already exists - its workbench '
        "keeps the gate it has\n"
    )
    assert [r.method for r in emulator.api_requests()] == ["GET"]


def test_the_help_names_the_three_starts_and_hides_removed_flags(api):
    result = api("placement", "create", "--help")
    assert result.code == 0
    for text in (
        "vantor placement create -f placement.yaml",
        "--from-example qwen38-27b-q8-llamacpp",
        "-- --tensor-parallel-size=1 --max-model-len=32768",
        "Flags override values from --file.",
        "409 NoCapacity",
        "--gateway-mode string",
        "audio_transcription, image_generation (default chat; fixed at creation)",
    ):
        assert text in result.stdout, text
    flags = result.stdout.split("\nFlags:\n", 1)[1]
    for hidden in ("--command", "--runtime", "--gpu-class", "--units"):
        assert f"  {hidden} " not in flags, hidden
