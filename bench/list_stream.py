#!/usr/bin/python3
"""`vantor placement list` over many pages, against curl fetching the same pages.

Seeds COUNT placements (default 10,000; about 1.9 KB each as JSON) into the emulator, walks
their pages of 100 once to learn the cursors, then times, through the C launcher of
bench/peak_rss.c (output to /dev/null):

- curl fetching every page in one process (the wire and the server's share of the work);
- `vantor placement list -o json`, `-o yaml` and the table, for every binary given.

Prints the best wall time of RUNS runs (default 3) and the peak resident memory. Targets for
vantor: json at most 2x curl, yaml at most 1.5x json, peak memory at most 24 MiB for json and
yaml whatever the count (run with --count 100000 to see that it does not grow).

    bench/list_stream.py [--count 10000] [--runs 3] [--vantor BIN]...

--vantor may be given several times (before/after builds side by side); the default is
build/vantor (or VANTOR_BIN).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e"))
from startup import VANTOR, build_launcher  # noqa: E402
from emulator_process import EmulatorProcess  # noqa: E402

PAGE = 100


def placement(i):
    """One placement as the platform keeps it: serving block, resources, status, labels."""
    digest = f"sha256:{i:064}"
    return {
        "name": f"qwen-{i:06}", "model": "Qwen/Qwen3.8-27B", "servedName": f"qwen-{i:06}",
        "serving": {
            "image": f"registry.example/vllm/vllm-openai@{digest}", "imageTag": "v0.23.0",
            "args": ["--tensor-parallel-size=1", "--max-model-len=32768",
                     "--gpu-memory-utilization=0.92"],
            "env": [{"name": "HF_HUB_OFFLINE", "value": "1"},
                    {"name": "VLLM_LOGGING_LEVEL", "value": "INFO"}],
            "endpoint": {"port": 8000}, "health": {"path": "/health", "timeoutSeconds": 5},
            "metrics": {"port": 8000, "path": "/metrics"},
        },
        "replicas": 2, "flavor": "r9700-1",
        "resources": {"flavor": "r9700-1", "gpuClass": "r9700", "cardCount": 1, "memoryGiB": 32,
                      "computeShare": 0, "chargeFraction": "1", "cpu": "8", "memory": "48Gi"},
        "teams": ["ml", f"qwen-{i}-users"], "labels": {"stack": "demo", "team": "ml"},
        "profile": "serving",
        "status": {
            "phase": "Live", "message": "serving", "gatewayURL": "https://gw.example/v1",
            "timeline": {"reservedAt": "2026-12-01T10:00:00Z",
                         "runningAt": "2026-12-01T10:03:12.5Z"},
            "runningImages": [{"pod": f"qwen-{i}-0", "container": "engine", "image": "vllm",
                               "digest": digest}],
        },
        "createdAt": "2026-12-01T09:59:58.123456789+01:00",
    }


def page_urls(base):
    """The URLs of every page of 100, as vantor asks for them."""
    urls, cursor = [], ""
    while True:
        query = {"limit": str(PAGE)}
        if cursor:
            query["cursor"] = cursor
        url = f"{base}/v1/model-placements?{urllib.parse.urlencode(query)}"
        urls.append(url)
        with urllib.request.urlopen(url, timeout=60) as reply:
            cursor = json.load(reply).get("nextCursor", "")
        if not cursor:
            return urls


def measure(launcher, argv, runs, env):
    out = subprocess.run([launcher, str(runs), *argv], env=env, check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    samples = [line.split() for line in out.splitlines()]
    return (min(float(wall) for wall, _ in samples) / 1000,
            max(int(rss) for _, rss in samples) / 1024)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--count", type=int, default=10_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--vantor", action="append", help="a vantor binary (repeatable)")
    args = parser.parse_args()
    binaries = args.vantor or [VANTOR]

    work = tempfile.mkdtemp(prefix="vantor-bench-list-")
    emulator = None
    try:
        launcher = build_launcher(work)
        emulator = EmulatorProcess(work)
        for start in range(0, args.count, 5000):
            emulator.seed("model-placements",
                          [placement(i) for i in range(start, min(args.count, start + 5000))])
        urls = page_urls(emulator.url)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work,
               "XDG_CONFIG_HOME": os.path.join(work, ".config"), "TZ": "UTC",
               "VANTOR_UPDATE_CHECK": "off"}
        curl = shutil.which("curl") or "/usr/bin/curl"
        rows = [("curl, every page in one process", measure(launcher, [curl, "-s", *urls],
                                                             args.runs, env))]
        for binary in binaries:
            for output in ("json", "yaml", "table"):
                argv = [binary, "--server", emulator.url, "placement", "list", "-o", output]
                rows.append((f"{binary} -o {output}", measure(launcher, argv, args.runs, env)))
        print(f"{args.count:,} placements, {len(urls)} pages")
        print("| command | best wall | peak memory |")
        print("|---|---:|---:|")
        for label, (wall_ms, peak_mib) in rows:
            print(f"| {label} | {wall_ms:.0f} ms | {peak_mib:.1f} MiB |")
    finally:
        if emulator is not None:
            emulator.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
