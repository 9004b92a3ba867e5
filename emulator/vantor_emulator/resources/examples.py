"""Measured placement configurations.

GET /v1/examples          ExampleList (document "examples")
GET /v1/examples/{name}   Example
"""
from vantor_emulator.replies import json_reply, not_found
from vantor_emulator.state import app_state, state_of

DOCUMENT = "examples"
MEASURED_AT = "2026-01-20T09:30:00Z"


def _example(name, description, model, flavor, engine, serving, hardware, cards, measurements):
    return {
        "name": name,
        "description": description,
        "model": model,
        "flavor": flavor,
        "replicas": 1,
        "serving": serving,
        "provenance": {
            "kind": "measured",
            "measuredAt": MEASURED_AT,
            "method": "closed-loop load test against the endpoint",
            "hardware": hardware,
            "cards": cards,
            "engine": engine,
            "path": f"examples/{name}.yaml",
            "replicas": 1,
            "loadProfile": "chat: 2k tokens in, 256 out",
            "source": "vantor benchmark lab",
            "measurements": measurements,
        },
    }


def _measurement(context, concurrency, decode, ttft):
    return {
        "contextTokens": context,
        "concurrency": concurrency,
        "decodeTokensPerSecond": decode,
        "ttftMilliseconds": ttft,
    }


def default_examples():
    return [
        _example(
            "qwen38-27b-q8-llamacpp",
            "Qwen3.8 27B, Q8_0 GGUF on one R9700 with llama.cpp",
            "Qwen/Qwen3.8-27B-GGUF",
            "r9700-1",
            "llamacpp",
            {
                "image": "ghcr.io/ggml-org/llama.cpp:server-rocm-b6500",
                "args": ["--ctx-size", "32768", "--n-gpu-layers", "999", "--parallel", "4"],
                "endpoint": {"port": 8080},
                "health": {"path": "/health"},
            },
            "1x Radeon AI PRO R9700 (32 GiB)",
            1,
            [_measurement(2048, 1, 21.4, 310.0), _measurement(2048, 4, 58.2, 690.0)],
        ),
        _example(
            "llama41-70b-fp8-vllm",
            "Llama 4.1 70B FP8 on four R9700 with vLLM tensor parallelism",
            "meta-llama/Llama-4.1-70B-FP8",
            "r9700-4",
            "vllm",
            {
                "image": "docker.io/rocm/vllm:v0.23.0",
                "args": ["--tensor-parallel-size=4", "--max-model-len=32768"],
                "endpoint": {"port": 8000},
                "health": {"path": "/health"},
                "adapters": {"protocol": "vllm-lora"},
            },
            "4x Radeon AI PRO R9700 (128 GiB)",
            4,
            [_measurement(2048, 1, 24.9, 420.0), _measurement(2048, 16, 210.5, 1350.0)],
        ),
    ]


async def list_examples(request):
    return json_reply({"items": state_of(request).store.document(DOCUMENT)})


async def get_example(request):
    name = request.match_info["name"]
    for example in state_of(request).store.document(DOCUMENT):
        if example.get("name") == name:
            return json_reply(example)
    raise not_found("example", name)


def register(app):
    app_state(app).store.define_document(DOCUMENT, default_examples)
    app.router.add_get("/v1/examples", list_examples)
    app.router.add_get("/v1/examples/{name}", get_example)
