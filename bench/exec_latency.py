#!/usr/bin/python3
"""Keystroke round trip through `vantor pod exec -i POD -- cat` against the same round trip
made by a Python WebSocket client (aiohttp) talking to the emulator directly.

Both send one byte, wait for it to come back from `cat` in the emulator, and repeat N times
(default 300). The difference of the medians is what the vantor process adds per round trip
(its two pipe hops included); target: at most 1 ms.

    bench/exec_latency.py [--count N]
"""
import argparse
import asyncio
import json
import os
import re
import statistics
import subprocess
import sys
import time
import urllib.request

import aiohttp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup import ROOT, VANTOR  # noqa: E402


def control(url, path, body):
    request = urllib.request.Request(
        url + path, data=json.dumps(body).encode(), method="POST",
        headers={"Content-Type": "application/json"},
    )
    urllib.request.build_opener(urllib.request.ProxyHandler({})).open(request).read()


def through_vantor(url, count):
    env = dict(os.environ, VANTOR_SERVER=url, VANTOR_UPDATE_CHECK="off")
    process = subprocess.Popen(
        [VANTOR, "pod", "exec", "-i", "p1", "--", "cat"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, bufsize=0,
    )
    times = []
    for i in range(count + 20):
        start = time.perf_counter()
        process.stdin.write(b"k")
        assert process.stdout.read(1) == b"k"
        if i >= 20:  # the first round trips warm up the session
            times.append(time.perf_counter() - start)
    process.stdin.close()
    process.wait(timeout=10)
    return times


async def direct(url, count):
    ws_url = url.replace("http://", "ws://") + "/v1/pods/p1/exec?cmd=cat&stdin=true&tty=false"
    times = []
    async with aiohttp.ClientSession() as session:
        async with session.ws_connect(ws_url) as ws:
            for i in range(count + 20):
                start = time.perf_counter()
                await ws.send_bytes(b"\x00k")
                while True:
                    msg = await ws.receive()
                    if msg.type == aiohttp.WSMsgType.BINARY and msg.data[:1] == b"\x01":
                        break
                if i >= 20:
                    times.append(time.perf_counter() - start)
            await ws.send_str('{"eof":true}')
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=300)
    args = parser.parse_args()
    emulator = subprocess.Popen(
        [sys.executable, os.path.join(ROOT, "emulator", "run.py"), "--port", "0"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
    )
    url = re.search(r"http://\S+", emulator.stdout.readline().decode()).group(0)
    try:
        control(url, "/_emulator/seed", {"collection": "pods", "items": [{"name": "p1", "phase": "Running"}]})
        base = statistics.median(asyncio.run(direct(url, args.count))) * 1000
        ours = statistics.median(through_vantor(url, args.count)) * 1000
        print(f"direct WebSocket client  median round trip {base:6.3f} ms")
        print(f"vantor pod exec -i       median round trip {ours:6.3f} ms")
        added = ours - base
        print(f"added by vantor: {added:.3f} ms (target <= 1 ms: {'met' if added <= 1 else 'NOT met'})")
    finally:
        emulator.terminate()
        emulator.wait(timeout=10)


if __name__ == "__main__":
    main()
