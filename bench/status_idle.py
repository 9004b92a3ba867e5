#!/usr/bin/python3
"""CPU use of `vantor placement status` while it idles between refreshes.

Starts the emulator with one running placement of two pods (each with a followed log that
stays quiet), runs the live screen on a pseudo-terminal of 120x40, lets it settle, then reads
the process's utime+stime from /proc/PID/stat (all threads) at the start and the end of the
measuring span. Prints the CPU time used and its share of one core. Target: at most 1%.

    bench/status_idle.py [--seconds 60] [--warmup 6]
"""
import argparse
import fcntl
import os
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from emulator_process import EmulatorProcess  # noqa: E402

VANTOR = os.environ.get("VANTOR_BIN", os.path.join(ROOT, "build", "vantor"))
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # Fields 14 and 15 of the whole line (utime, stime) are 12 and 13 after the name.
    return (int(fields[11]) + int(fields[12])) / TICKS


def seed(emulator):
    emulator.seed(
        "model-placements",
        [{"name": "qwen", "model": "qwen3-8b", "status": {"phase": "Ready"}}],
    )
    pods = [
        {
            "name": f"qwen-{i}",
            "owner": {"kind": "placement", "name": "qwen"},
            "phase": "Running",
            "ready": "1/1",
            "gpu": [{"card": "gpu0", "bookedMemoryMiB": 24576}],
        }
        for i in range(2)
    ]
    emulator.seed("pods", pods)
    lines = [f"INFO warm-up line {i}" for i in range(200)]
    emulator.seed("pod-logs", [{"pod": "qwen-0", "lines": lines}, {"pod": "qwen-1", "lines": lines}])


def drain(fd):
    while True:
        try:
            if not os.read(fd, 65536):
                return
        except OSError:
            return


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--warmup", type=float, default=6)
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        emulator = EmulatorProcess(work)
        try:
            seed(emulator)
            master, slave = os.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
            env = {
                "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                "HOME": work,
                "XDG_CONFIG_HOME": os.path.join(work, "config"),
                "TERM": "xterm-256color",
                "LANG": "C.UTF-8",
                "VANTOR_SERVER": emulator.url,
                "VANTOR_UPDATE_CHECK": "off",
            }
            process = subprocess.Popen(
                [VANTOR, "placement", "status", "qwen"],
                stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True,
            )
            os.close(slave)
            threading.Thread(target=drain, args=(master,), daemon=True).start()
            try:
                time.sleep(options.warmup)
                start_cpu, start = cpu_seconds(process.pid), time.monotonic()
                time.sleep(options.seconds)
                used, elapsed = cpu_seconds(process.pid) - start_cpu, time.monotonic() - start
                requests = len(emulator.requests(method="GET", path="/v1/model-placements/qwen"))
            finally:
                os.write(master, b"q")
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                os.close(master)
        finally:
            emulator.stop()

    share = 100 * used / elapsed
    print(f"idle status screen: {used:.2f} s CPU in {elapsed:.1f} s = {share:.2f}% of a core "
          f"({requests} refreshes; target <= 1%)")
    return 0 if share <= 1 else 1


if __name__ == "__main__":
    sys.exit(main())
