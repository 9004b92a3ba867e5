#!/usr/bin/python3
"""Times whole-process start-up: vantor's cheapest commands against /bin/true and a Go CLI.

Runs each command N times (default 200) with an isolated HOME and no server configured, and
prints the median and 95th-percentile wall time and the peak resident memory of the runs.
Targets for vantor: median <= 5 ms and peak <= 10 MiB. Two more rows run `vantor version`
against a local emulator, over plain http and over TLS (trusting the emulator's authority):
the TLS handshake should cost at most 10 ms more than the plain run.

The runs are made by a tiny C launcher (bench/peak_rss.c, compiled here with cc): a child's
peak memory includes the pages of whoever forked it, so spawning from Python would add
Python's own ~12 MiB to every figure.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VANTOR = os.environ.get("VANTOR_BIN", os.path.join(ROOT, "build", "vantor"))
LAUNCHER_SOURCE = os.path.join(ROOT, "bench", "peak_rss.c")


def build_launcher(workdir):
    launcher = os.path.join(workdir, "peak_rss")
    compiler = os.environ.get("CC", "cc")
    subprocess.run([compiler, "-O2", "-o", launcher, LAUNCHER_SOURCE], check=True)
    return launcher


def measure(launcher, argv, runs, env):
    out = subprocess.run([launcher, str(runs), *argv], env=env, check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    walls, peaks = [], []
    for line in out.splitlines():
        wall_us, rss_kib = line.split()
        walls.append(float(wall_us) / 1000)
        peaks.append(int(rss_kib) / 1024)
    walls.sort()
    p95 = walls[max(0, int(len(walls) * 0.95) - 1)]
    return statistics.median(walls), p95, max(peaks)


def server_rows(work, env):
    """`vantor version` against a plain and a TLS emulator: (name, argv, env, emulator)."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
    from emulator_process import EmulatorProcess

    rows = []
    for name, args in (("http", []), ("https", ["--tls"])):
        log_dir = os.path.join(work, f"emulator-{name}")
        os.makedirs(log_dir)
        emulator = EmulatorProcess(log_dir, extra_args=args)
        server_env = {**env, "VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"}
        if emulator.ca_file:
            server_env["SSL_CERT_FILE"] = emulator.ca_file
        rows.append((f"vantor version {name}", [VANTOR, "version"], server_env, emulator))
    return rows


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    home = tempfile.mkdtemp(prefix="vantor-bench-")
    try:
        launcher = build_launcher(home)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "XDG_CONFIG_HOME": os.path.join(home, ".config")}
        commands = [
            ("/bin/true", ["/bin/true"]),
            ("vantor --help", [VANTOR, "--help"]),
            ("vantor version", [VANTOR, "version"]),
        ]
        rclone = shutil.which("rclone")
        if rclone:
            commands.append(("rclone version", [rclone, "version"]))
        rows = [(name, argv, env, None) for name, argv in commands] + server_rows(home, env)
        print(f"{'command':<22} {'median ms':>10} {'p95 ms':>8} {'peak MiB':>9}")
        try:
            for name, argv, row_env, _ in rows:
                median, p95, peak = measure(launcher, argv, runs, row_env)
                print(f"{name:<22} {median:>10.2f} {p95:>8.2f} {peak:>9.1f}")
        finally:
            for *_, emulator in rows:
                if emulator:
                    emulator.stop()
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
