"""`vantor examples` and `vantor engine`: the catalogues of measured examples and engines."""
import copy
import json
import re

import pytest

ESCAPES = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)")

QWEN = {
    "name": "qwen38-27b-q8-llamacpp",
    "description": "  Qwen3.8 27B, Q8_0 GGUF on one R9700 with llama.cpp\n",
    "model": "Qwen/Qwen3.8-27B-GGUF",
    "flavor": "r9700-1",
    "serving": {
        "image": "ghcr.io/ggml-org/llama.cpp:server-rocm-b6500",
        "args": ["--ctx-size", "32768", "--n-gpu-layers", "999"],
        "endpoint": {"port": 8080},
        "health": {"path": "/health"},
    },
    "provenance": {
        "kind": "transferred",
        "measuredAt": "2026-01-20",
        "method": "closed-loop load test",
        "hardware": "Radeon AI PRO R9700",
        "cards": 1,
        "engine": "llamacpp",
        "engineVersion": "b6500",
        "path": "gateway",
        "replicas": 1,
        "loadProfile": "chat 2k/256",
        "source": "bench-lab",
        "notes": " measured on the Q6_K build \n",
        "measurements": [
            {"contextTokens": 2048, "concurrency": 1, "decodeTokensPerSecond": 30.96,
             "ttftMilliseconds": 850},
            {"contextTokens": 32768, "concurrency": 4, "decodeTokensPerSecond": 12.04},
        ],
    },
}

QWEN_TEXT = (
    "qwen38-27b-q8-llamacpp\n"
    "  Qwen3.8 27B, Q8_0 GGUF on one R9700 with llama.cpp\n"
    "\n"
    "model:     Qwen/Qwen3.8-27B-GGUF\n"
    "flavor:    r9700-1\n"
    "replicas:  1\n"
    "\n"
    "provenance: transferred, 2026-01-20\n"
    "  hardware:  1 x Radeon AI PRO R9700\n"
    "  engine:    llamacpp b6500\n"
    "  model rev: -\n"
    "  method:    closed-loop load test\n"
    "  path:      gateway, 1 replica(s), chat 2k/256\n"
    "  source:    vantor-ai bench-lab\n"
    "  notes:     measured on the Q6_K build\n"
    "\n"
    "  CONTEXT  CONCURRENCY  DECODE TOK/S  TTFT\n"
    "  2048     1            31.0          0.8 s\n"
    "  32768    4            12.0          -\n"
    "\n"
    "serving:\n"
    "    image: ghcr.io/ggml-org/llama.cpp:server-rocm-b6500\n"
    "    args:\n"
    "        - --ctx-size\n"
    '        - "32768"\n'
    "        - --n-gpu-layers\n"
    '        - "999"\n'
    "    endpoint:\n"
    "        port: 8080\n"
    "    health:\n"
    "        path: /health\n"
    "\n"
    "copy it: vantor placement create NAME --from-example qwen38-27b-q8-llamacpp\n"
)

DIGEST = "sha256:" + "0123456789abcdef" * 4  # 71 characters


@pytest.fixture
def cli(api):
    return api


def example(name, decode_rates, **fields):
    record = copy.deepcopy(QWEN)
    record["name"] = name
    record["provenance"]["measurements"] = [
        {"contextTokens": 2048, "concurrency": 1, "decodeTokensPerSecond": rate}
        for rate in decode_rates
    ]
    record.update(fields)
    return record


def test_examples_list_shows_the_decode_range(cli, emulator):
    emulator.seed(
        "examples",
        [
            example("range", [30.96, 12.04]),
            example("single", [20], model="m/one", flavor="r9700-4"),
            example("unmeasured", []),
        ],
    )
    result = cli("example", "ls")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        "NAME        MODEL                  FLAVOR   PROVENANCE   MEASURED    DECODE TOK/S\n"
        "range       Qwen/Qwen3.8-27B-GGUF  r9700-1  transferred  2026-01-20  12.0-31.0\n"
        "single      m/one                  r9700-4  transferred  2026-01-20  20.0\n"
        "unmeasured  Qwen/Qwen3.8-27B-GGUF  r9700-1  transferred  2026-01-20  -\n"
    )
    [request] = emulator.requests()
    assert (request.method, request.raw_path, request.query) == ("GET", "/v1/examples", "")


def test_examples_list_stays_plain_text_on_a_terminal(vantor_pty, emulator):
    emulator.seed("examples", [example("single", [20])])
    result = vantor_pty("examples", "list", "--server", emulator.url,
                        env={"VANTOR_UPDATE_CHECK": "0"})
    assert result.code == 0, result
    assert ESCAPES.sub("", result.text) == (
        "NAME    MODEL                  FLAVOR   PROVENANCE   MEASURED    DECODE TOK/S\n"
        "single  Qwen/Qwen3.8-27B-GGUF  r9700-1  transferred  2026-01-20  20.0\n"
    )


def test_examples_list_structured(cli, emulator):
    result = cli("examples", "list", "-o", "json")
    assert result.code == 0, result
    printed = json.loads(result.stdout)
    assert list(printed) == ["items"]
    assert [e["name"] for e in printed["items"]] == [
        "qwen38-27b-q8-llamacpp",
        "llama41-70b-fp8-vllm",
    ]


def test_examples_show_prints_provenance_measurements_and_serving(cli, emulator):
    emulator.seed("examples", [QWEN])
    result = cli("examples", "show", "qwen38-27b-q8-llamacpp")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == QWEN_TEXT
    [request] = emulator.requests()
    assert (request.method, request.raw_path) == ("GET", "/v1/examples/qwen38-27b-q8-llamacpp")


def test_examples_show_structured_is_the_record(cli, emulator):
    emulator.seed("examples", [QWEN])
    result = cli("examples", "show", "qwen38-27b-q8-llamacpp", "-o", "json")
    assert result.code == 0, result
    printed = json.loads(result.stdout)
    assert printed["serving"] == QWEN["serving"]
    assert printed["provenance"]["measurements"][1] == {
        "contextTokens": 32768, "concurrency": 4, "decodeTokensPerSecond": 12.04
    }
    assert "replicas" not in printed, "0 replicas is left out"


def test_examples_show_unknown_or_missing_name(cli, emulator):
    result = cli("examples", "show", "no/such")
    assert (result.code, result.stdout) == (1, ""), result
    assert result.stderr.startswith("Error: ") and "(HTTP 404)" in result.stderr, result
    [request] = emulator.requests()
    assert request.raw_path == "/v1/examples/no%2Fsuch"

    emulator.clear()
    result = cli("examples", "show")
    assert result.stderr == (
        "Error: missing NAME: vantor examples show needs it as its first argument\n"
        "  usage: vantor examples show NAME [flags]\n"
        "  the names are in: vantor examples list\n"
    ), result
    assert emulator.requests() == []


def engine(name, **fields):
    return {"name": name, "image": f"docker.io/x/{name}:v1", "pinned": True, "port": 8000,
            "modelMountPath": "/mnt/models", "healthPath": "/health", **fields}


def test_engine_list_shows_the_table_and_the_own_image_contract(cli, emulator):
    emulator.seed(
        "engines",
        [
            engine("vllm", image=f"docker.io/rocm/vllm:v0.23.0@{DIGEST}", digest=DIGEST,
                   gpuVendors=["amd", "nvidia"], formats=["safetensors", "gguf"]),
            engine("llamacpp", digest=DIGEST, pinned=False, port=8080, healthPath="/healthz",
                   formats=["gguf"]),
            engine("short", digest="sha256:0123456789ab", gpuVendors=["amd"]),
        ],
    )
    emulator.seed(
        "engine-contract",
        [{"portField": "serving.endpoint.port", "defaultPort": 8000,
          "modelMountPath": "/mnt/models", "healthPathField": "serving.health.path",
          "defaultHealthPath": "/health", "env": ["MODEL_PATH", "PORT"],
          "registries": "any registry the cluster can pull from"}],
    )
    result = cli("engines", "ls")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        "ENGINE    IMAGE                        DIGEST                    PORT  HEALTH    "
        "GPU         FORMATS\n"
        "vllm      docker.io/rocm/vllm:v0.23.0  sha256:0123456789ab...    8000  /health   "
        "amd,nvidia  safetensors,gguf\n"
        "llamacpp  docker.io/x/llamacpp:v1      - (tag only, not pinned)  8080  /healthz  "
        "any         gguf\n"
        "short     docker.io/x/short:v1         sha256:0123456789ab       8000  /health   "
        "amd         -\n"
        "\n"
        "Own image (--image): port serving.endpoint.port (default 8000), model under "
        "/mnt/models, health serving.health.path (default /health), env MODEL_PATH, PORT.\n"
        "Registries: any registry the cluster can pull from.\n"
    )
    [request] = emulator.requests()
    assert (request.method, request.raw_path) == ("GET", "/v1/engines")


def test_engine_list_structured_is_the_record(cli, emulator):
    result = cli("engine", "list", "-o", "yaml")
    assert result.code == 0, result
    assert result.stdout.startswith("items:\n    - name: vllm\n"), result
    assert "\ncustom:\n    portField: serving.endpoint.port\n" in result.stdout
