#!/usr/bin/python3
"""Times `vantor data sync --native` against `rclone copy` on the same local S3 server.

Scenarios: (a) 10,000 files of 4 KiB, (b) 20 files of 50 MiB, (c) (a) again with nothing
changed; and for reference (d) only the listing of (a)'s bucket (`vantor data ls` and
`rclone lsf`), the share of (c) that the server's ListObjects pages take.

Each tool uploads into a bucket of its own on one s3rver (tests/s3, no signature gate in front,
so the gate's cost is not measured), with its default parallelism. The local files are read
once before timing so both tools start from a warm page cache. Prints a Markdown table of wall
times. Targets for vantor: at most rclone's time in (a) and (b), (c) under 1 s.

    bench/datastore_sync.py [--small 10000] [--large 20] [--large-mib 50]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "s3"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from emulator_process import EmulatorProcess  # noqa: E402
from s3_stand_in import S3StandIn, install_s3rver, node_missing_reason  # noqa: E402

VANTOR = os.environ.get("VANTOR_BIN", os.path.join(ROOT, "build", "vantor"))


def make_files(directory, count, size):
    os.makedirs(directory)
    for i in range(count):
        with open(os.path.join(directory, f"part-{i:05}.bin"), "wb") as f:
            f.write(os.urandom(size))


def warm(directory):
    for name in os.listdir(directory):
        with open(os.path.join(directory, name), "rb") as f:
            while f.read(1 << 20):
                pass


def timed(command, env):
    started = time.monotonic()
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.monotonic() - started
    if done.returncode != 0:
        raise RuntimeError(f"{command[0]} failed ({done.returncode}):\n{done.stderr.decode()}")
    return elapsed


class Tools:
    """Runs each tool against its own bucket of the stand-in."""

    def __init__(self, stand_in, emulator, home):
        self.stand_in = stand_in
        self.emulator = emulator
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                    "XDG_CONFIG_HOME": os.path.join(home, ".config"), "LANG": "C.UTF-8"}

    def vantor(self, bucket_name, *args):
        bucket = self.stand_in.bucket(bucket_name)
        self.emulator.seed("datastore", [bucket.datastore_info()])
        return timed([VANTOR, "data", *args, "--server", self.emulator.url], self.env)

    def rclone(self, bucket_name, *args):
        info = self.stand_in.bucket(bucket_name).datastore_info()
        env = dict(self.env,
                   RCLONE_CONFIG_VANTOR_TYPE="s3", RCLONE_CONFIG_VANTOR_PROVIDER="Ceph",
                   RCLONE_CONFIG_VANTOR_ACCESS_KEY_ID=info["accessKey"],
                   RCLONE_CONFIG_VANTOR_SECRET_ACCESS_KEY=info["secretKey"],
                   RCLONE_CONFIG_VANTOR_ENDPOINT=info["endpoint"],
                   RCLONE_CONFIG_VANTOR_REGION=info["region"],
                   RCLONE_CONFIG_VANTOR_FORCE_PATH_STYLE="true")
        return timed(["rclone", *args], env)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--small", type=int, default=10_000, help="files in (a)")
    parser.add_argument("--large", type=int, default=20, help="files in (b)")
    parser.add_argument("--large-mib", type=int, default=50, help="MiB per file in (b)")
    args = parser.parse_args(argv)
    reason = node_missing_reason()
    if reason:
        sys.exit(f"datastore bench: {reason}")
    if shutil.which("rclone") is None:
        sys.exit("datastore bench: rclone is not installed")
    install_s3rver()

    work = tempfile.mkdtemp(prefix="vantor-bench-s3-")
    stand_in = emulator = None
    try:
        small, large = os.path.join(work, "small"), os.path.join(work, "large")
        make_files(small, args.small, 4 * 1024)
        make_files(large, args.large, args.large_mib * 1024 * 1024)
        stand_in = S3StandIn(work_dir=os.path.join(work, "s3"), gate=False)
        emulator = EmulatorProcess(work)
        tools = Tools(stand_in, emulator, os.path.join(work, "home"))
        rows = []
        for label, directory, bucket in (
            (f"(a) {args.small:,} files of 4 KiB", small, "small"),
            (f"(b) {args.large} files of {args.large_mib} MiB", large, "large"),
            ("(c) (a) again, nothing changed", small, "small"),
        ):
            warm(directory)
            ours, theirs = "vantor-" + bucket, "rclone-" + bucket
            rows.append((label, tools.vantor(ours, "sync", directory, "--native"),
                         tools.rclone(theirs, "copy", directory, f"vantor:{theirs}",
                                      "--s3-no-check-bucket")))
        rows.append(("(d) listing (a)'s bucket only (ls / lsf)", tools.vantor("vantor-small", "ls"),
                     tools.rclone("rclone-small", "lsf", "vantor:rclone-small")))
        print("| scenario | vantor data sync --native | rclone copy |")
        print("|---|---:|---:|")
        for label, vantor_s, rclone_s in rows:
            print(f"| {label} | {vantor_s:.2f} s | {rclone_s:.2f} s |")
    finally:
        if emulator is not None:
            emulator.stop()
        if stand_in is not None:
            stand_in.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
