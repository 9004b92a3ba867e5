"""GET /v1/engines: the platform's engine defaults and the contract of an own engine image.

The engines are the document "engines", the contract the single-record document
"engine-contract"; both start with the platform's defaults.
"""
from vantor_emulator.registry import derived_digest
from vantor_emulator.replies import json_reply
from vantor_emulator.state import app_state, state_of

ENGINES = "engines"
CONTRACT = "engine-contract"
MODEL_MOUNT_PATH = "/mnt/models"


def _engine(name, image, port, command, args, adapter_protocol, formats, notes):
    engine = {
        "name": name,
        "image": image,
        "digest": derived_digest(image),
        "pinned": True,
        "port": port,
        "command": command,
        "defaultArgs": args,
        "modelMountPath": MODEL_MOUNT_PATH,
        "healthPath": "/health",
        "gpuVendors": ["amd"],
        "formats": formats,
        "notes": notes,
    }
    if adapter_protocol:
        engine["adapterProtocol"] = adapter_protocol
    return engine


def default_engines():
    return [
        _engine(
            "vllm", "docker.io/rocm/vllm:v0.23.0", 8000, ["vllm", "serve", MODEL_MOUNT_PATH],
            ["--host=0.0.0.0", "--port=8000"], "vllm-lora", ["safetensors"],
            "OpenAI server of vLLM built for ROCm",
        ),
        _engine(
            "llamacpp", "ghcr.io/ggml-org/llama.cpp:server-rocm-b6500", 8080, ["llama-server"],
            ["--host", "0.0.0.0", "--port", "8080", "--model", MODEL_MOUNT_PATH],
            "llamacpp-gguf", ["gguf"], "llama.cpp server; one GGUF file per model",
        ),
        _engine(
            "sglang", "docker.io/lmsysorg/sglang:v0.5.3-rocm", 30000,
            ["python3", "-m", "sglang.launch_server"],
            ["--host=0.0.0.0", "--port=30000", f"--model-path={MODEL_MOUNT_PATH}"], "",
            ["safetensors"], "SGLang runtime built for ROCm",
        ),
    ]


def default_contract():
    return [
        {
            "portField": "serving.endpoint.port",
            "defaultPort": 8000,
            "modelMountPath": MODEL_MOUNT_PATH,
            "healthPathField": "serving.health.path",
            "defaultHealthPath": "/health",
            "env": ["MODEL_PATH", "SERVED_MODEL_NAME", "PORT"],
            "registries": "any registry the cluster can pull from anonymously",
            "notes": "serve an OpenAI-compatible API on the port; answer the health path with "
            "200 once ready",
        }
    ]


async def list_engines(request):
    store = state_of(request).store
    return json_reply({"items": store.document(ENGINES), "custom": store.single(CONTRACT) or {}})


def register(app):
    store = app_state(app).store
    store.define_document(ENGINES, default_engines)
    store.define_document(CONTRACT, default_contract)
    app.router.add_get("/v1/engines", list_engines)
