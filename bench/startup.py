#!/usr/bin/python3
"""Times whole-process start-up: vantor's cheapest commands against /bin/true and a Go CLI.

Runs each command N times (default 200) with an isolated HOME and no server configured, and
prints the median and 95th-percentile wall time and the peak resident memory of one run.
Targets for vantor: median <= 5 ms and peak <= 10 MiB.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VANTOR = os.environ.get("VANTOR_BIN", os.path.join(ROOT, "build", "vantor"))


def measure(argv, runs, env):
    walls, peaks = [], []
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL, env=env)
        _, _, usage = os.wait4(proc.pid, 0)
        walls.append((time.perf_counter() - start) * 1000)
        peaks.append(usage.ru_maxrss / 1024)
    walls.sort()
    return statistics.median(walls), walls[int(len(walls) * 0.95) - 1], max(peaks)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    home = tempfile.mkdtemp(prefix="vantor-bench-")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
           "XDG_CONFIG_HOME": os.path.join(home, ".config")}
    commands = [
        ("/bin/true", ["/bin/true"]),
        ("vantor --help", [VANTOR, "--help"]),
        ("vantor version", [VANTOR, "version"]),
    ]
    if shutil.which("rclone"):
        commands.append(("rclone version", ["rclone", "version"]))
    print(f"{'command':<18} {'median ms':>10} {'p95 ms':>8} {'peak MiB':>9}")
    for name, argv in commands:
        median, p95, peak = measure(argv, runs, env)
        print(f"{name:<18} {median:>10.2f} {p95:>8.2f} {peak:>9.1f}")
    shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
