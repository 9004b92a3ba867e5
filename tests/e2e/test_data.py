"""The data commands against a real S3 server (s3rver) behind a gate that checks every request's
SigV4 signature with botocore's signer, and the real rclone for the rclone path.

The emulator's /v1/datastore hands out a fresh bucket of that server per test.
"""
import json
import os
import stat
import subprocess
import sys
import uuid

import pytest

import tls_switch
from emulator_process import REPO

sys.path.insert(0, os.path.join(REPO, "tests", "s3"))
from s3_stand_in import S3StandIn, install_s3rver, node_missing_reason  # noqa: E402

HINT = (
    "Hinweis: Credentials sind jetzt in deiner Shell sichtbar; Rotation nach Leak über die "
    "vantor-Backend-UI.\n"
)
SLOW = 90  # seconds for runs that move many files through the gate


@pytest.fixture(scope="session")
def s3_stand_in(tmp_path_factory):
    reason = node_missing_reason()
    if reason:
        pytest.skip(reason)
    install_s3rver()
    stand_in = S3StandIn(work_dir=str(tmp_path_factory.mktemp("s3")),
                         tls_authority=tls_switch.authority_dir())
    yield stand_in
    stand_in.stop()


@pytest.fixture
def bucket(s3_stand_in, emulator):
    """A fresh bucket that the emulator hands out as the datastore (region left empty)."""
    fresh = s3_stand_in.bucket("t-" + uuid.uuid4().hex[:12])
    emulator.seed("datastore", [fresh.datastore_info(region="")])
    return fresh


@pytest.fixture
def data(vantor, emulator):
    """vantor data ... against the emulator."""

    def run(*args, **kwargs):
        return vantor("data", *args, "--server", emulator.url, **kwargs)

    return run


@pytest.fixture
def no_rclone_path(tmp_path):
    """A search path without rclone."""
    empty = tmp_path / "empty-bin"
    empty.mkdir()
    return {"PATH": str(empty)}


def make_tree(root, files):
    for relative, content in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)


def progress_lines(stderr, action):
    return sorted(line[8:] for line in stderr.splitlines() if line.startswith(f"{action:<7} "))


def assert_no_refusals(stand_in):
    assert stand_in.gate_lines("refused") == [], stand_in.log()


def test_native_sync_uploads_skips_and_deletes(data, bucket, s3_stand_in, tmp_path):
    local = tmp_path / "d"
    files = {
        "a.txt": b"hello\n",
        "sub/ä b c.txt": b"space and umlaut\n",
        "odd/a+b=c&d!(1)'*~.txt": b"reserved characters\n",
        "big.bin": os.urandom(1536 * 1024),
    }
    make_tree(local, files)

    first = data("sync", local, "/x/y/", "--native", timeout=SLOW)
    assert first.code == 0, first
    assert first.stdout == "synced: 4 hochgeladen (1.5 MiB), 0 unverändert, 0 gelöscht\n"
    assert progress_lines(first.stderr, "upload") == sorted(f"x/y/{k}" for k in files)
    assert "rclone" not in first.stderr
    assert {k: bucket.get(k) for k in bucket.objects()} == {f"x/y/{k}": v for k, v in files.items()}

    again = data("sync", local, "x/y", "--native", "--workers", "0", timeout=SLOW)
    assert again.code == 0, again
    assert again.stdout == "synced: 0 hochgeladen (0.0 MiB), 4 unverändert, 0 gelöscht\n"
    assert progress_lines(again.stderr, "skip") == sorted(f"x/y/{k}" for k in files)

    # Same size, other content: found by its checksum. A vanished file is deleted with --delete;
    # objects outside the prefix are never touched.
    (local / "a.txt").write_bytes(b"HELLO\n")
    (local / "big.bin").unlink()
    bucket.put("elsewhere/keep.txt", b"outside the prefix")
    changed = data("sync", local, "x/y/", "--native", "--delete", timeout=SLOW)
    assert changed.code == 0, changed
    assert changed.stdout == "synced: 1 hochgeladen (0.0 MiB), 2 unverändert, 1 gelöscht\n"
    assert progress_lines(changed.stderr, "delete") == ["x/y/big.bin"]
    assert sorted(bucket.objects()) == [
        "elsewhere/keep.txt", "x/y/a.txt", "x/y/odd/a+b=c&d!(1)'*~.txt", "x/y/sub/ä b c.txt"]
    assert bucket.get("x/y/a.txt") == b"HELLO\n"
    assert_no_refusals(s3_stand_in)


def test_native_sync_reads_listings_of_more_than_one_page(data, bucket, s3_stand_in, tmp_path):
    local = tmp_path / "many"
    make_tree(local, {f"f{i:04}.txt": f"file {i}\n".encode() for i in range(1005)})

    first = data("sync", local, "--native", timeout=SLOW)
    assert first.code == 0, first
    assert first.stdout.startswith("synced: 1005 hochgeladen (")
    assert len(bucket.objects()) == 1005

    seen = len(s3_stand_in.gate_lines("passed"))
    rerun = data("sync", local, "--native", timeout=SLOW)
    assert rerun.code == 0, rerun
    assert rerun.stdout == "synced: 0 hochgeladen (0.0 MiB), 1005 unverändert, 0 gelöscht\n"
    lists = [line for line in s3_stand_in.gate_lines("passed")[seen:]
             if f"GET /{bucket.name}?" in line]
    assert len(lists) == 2, lists
    assert "continuation-token=" in lists[1]

    listed = data("ls")
    assert listed.code == 0, listed
    assert len(listed.stdout.splitlines()) == 1 + 1005
    assert_no_refusals(s3_stand_in)


def test_sync_falls_back_to_the_builtin_engine_without_rclone(data, bucket, tmp_path,
                                                              no_rclone_path):
    make_tree(tmp_path / "d", {"one.txt": b"1"})
    result = data("sync", tmp_path / "d", "p", env=no_rclone_path, timeout=SLOW)
    assert result.code == 0, result
    assert result.stderr == "rclone not found - using the built-in engine\nupload  p/one.txt\n"
    assert result.stdout == "synced: 1 hochgeladen (0.0 MiB), 0 unverändert, 0 gelöscht\n"
    assert sorted(bucket.objects()) == ["p/one.txt"]


RCLONE_SHIM = """#!/usr/bin/python3
# Records how vantor runs rclone, then runs the real one.
import json, os, sys
with open(os.environ["RCLONE_RECORD"], "a") as f:
    env = [[k, v] for k, v in os.environ.items() if k.startswith("RCLONE_CONFIG_VANTOR_")]
    f.write(json.dumps({"args": sys.argv[1:], "env": env}) + "\\n")
os.execv("/usr/bin/rclone", ["rclone"] + sys.argv[1:])
"""


def test_sync_prefers_rclone_copy_and_syncs_with_delete(data, bucket, s3_stand_in, tmp_path):
    shim_dir = tmp_path / "bin"
    shim_dir.mkdir()
    shim = shim_dir / "rclone"
    shim.write_text(RCLONE_SHIM)
    shim.chmod(shim.stat().st_mode | stat.S_IXUSR)
    record = tmp_path / "rclone-runs.jsonl"
    env = {"PATH": f"{shim_dir}:{os.environ.get('PATH', '/usr/bin:/bin')}",
           "RCLONE_RECORD": str(record), "RCLONE_CONFIG_VANTOR_TYPE": "left-over"}
    workdir = tmp_path / "work"
    make_tree(workdir / "d", {"a.txt": b"alpha", "sub/b c.txt": b"beta"})
    bucket.put("remote-only.txt", b"stays with copy")

    copied = data("sync", "./d", env=env, cwd=workdir, timeout=SLOW)
    assert copied.code == 0, copied
    assert copied.stderr.startswith(f"sync via rclone ({shim})\n")
    assert "synced:" not in copied.stdout  # rclone reports for itself
    assert sorted(bucket.objects()) == ["a.txt", "remote-only.txt", "sub/b c.txt"]
    assert bucket.get("sub/b c.txt") == b"beta"

    (workdir / "d" / "a.txt").unlink()
    synced = data("sync", "./d", "/in/here/", "--delete", "--workers", "3", env=env, cwd=workdir,
                  timeout=SLOW)
    assert synced.code == 0, synced
    assert sorted(bucket.objects("in/")) == ["in/here/sub/b c.txt"]

    runs = [json.loads(line) for line in record.read_text().splitlines()]
    info = bucket.datastore_info(region="")
    assert [run["args"] for run in runs] == [
        ["copy", "./d", f"vantor:{bucket.name}", "--s3-no-check-bucket", "--progress"],
        ["sync", "./d", f"vantor:{bucket.name}/in/here", "--s3-no-check-bucket", "--progress"],
    ]
    assert runs[0]["env"] == [
        ["RCLONE_CONFIG_VANTOR_TYPE", "s3"],
        ["RCLONE_CONFIG_VANTOR_PROVIDER", "Ceph"],
        ["RCLONE_CONFIG_VANTOR_ACCESS_KEY_ID", info["accessKey"]],
        ["RCLONE_CONFIG_VANTOR_SECRET_ACCESS_KEY", info["secretKey"]],
        ["RCLONE_CONFIG_VANTOR_ENDPOINT", info["endpoint"]],
        ["RCLONE_CONFIG_VANTOR_REGION", ""],
        ["RCLONE_CONFIG_VANTOR_FORCE_PATH_STYLE", "true"],
    ]
    # rclone signs with its own SigV4 code: the gate let every request through.
    assert_no_refusals(s3_stand_in)


def test_rclone_failure_is_the_commands_error(data, bucket, tmp_path):
    shim_dir = tmp_path / "bin"
    shim_dir.mkdir()
    shim = shim_dir / "rclone"
    shim.write_text("#!/bin/sh\necho 'rclone: cannot reach the datastore' >&2\nexit 3\n")
    shim.chmod(0o755)
    result = data("sync", tmp_path, env={"PATH": str(shim_dir)})
    assert result.code == 1, result
    assert result.stderr == (f"sync via rclone ({shim})\n"
                             "rclone: cannot reach the datastore\nError: exit status 3\n")


def test_ls_lists_under_a_prefix_as_a_table(data, bucket):
    bucket.put("models/qwen/weights.bin", b"w" * (3 * 1024 * 1024 + 300 * 1024))
    bucket.put("models/readme.md", b"# readme")
    bucket.put("datasets/x.jsonl", b"{}")

    under = data("ls", "/models/")
    assert under.code == 0, under
    assert under.stdout == (
        "KEY                      SIZE\n"
        "models/qwen/weights.bin  3.3 MiB\n"
        "models/readme.md         0.0 MiB\n"
    )
    whole = data("ls", "-o", "json")  # always the table
    assert whole.code == 0, whole
    assert [line.split()[0] for line in whole.stdout.splitlines()] == [
        "KEY", "datasets/x.jsonl", "models/qwen/weights.bin", "models/readme.md"]

    too_many = data("ls", "a", "b")
    assert too_many.code == 1
    assert too_many.stderr.startswith(
        "Error: too many arguments: vantor data ls takes at most one, got 2\n")


def test_rm_asks_first_and_accepts_a_missing_key(data, bucket, emulator):
    bucket.put("old run/checkpoint.bin", b"x")
    emulator.clear()
    refused = data("rm", "old run/checkpoint.bin")
    assert refused.code == 1
    assert refused.stderr == (
        'Error: delete "old run/checkpoint.bin" from the datastore - re-run with --yes\n')
    assert emulator.requests(path="/v1/datastore") == []
    assert "old run/checkpoint.bin" in bucket.objects()

    for _ in range(2):  # the second time the key is already gone
        done = data("rm", "old run/checkpoint.bin", "--yes")
        assert done.code == 0, done
        assert done.stdout == "deleted old run/checkpoint.bin\n"
    assert bucket.objects() == {}

    missing = data("rm")
    assert missing.code == 1
    assert missing.stderr.startswith(
        "Error: missing KEY: vantor data rm needs it as its first argument\n")


def test_env_exports_evaluate_in_a_posix_shell(vantor, emulator, tmp_path):
    tricky = 'se"cr\\et$(touch pwned)`touch pwned2`$HOME'
    info = {"endpoint": "http://127.0.0.1:9", "bucket": "tenant-data", "region": "",
            "accessKey": "VKPLAIN123", "secretKey": tricky}
    emulator.seed("datastore", [info])
    result = vantor("data", "env", "--server", emulator.url)
    assert result.code == 0, result
    assert result.stderr == HINT
    lines = result.stdout.splitlines()
    assert lines[0] == 'export AWS_ACCESS_KEY_ID="VKPLAIN123"'
    assert [line.split("=", 1)[0] for line in lines] == [
        "export AWS_ACCESS_KEY_ID", "export AWS_SECRET_ACCESS_KEY", "export AWS_ENDPOINT_URL",
        "export AWS_S3_FORCE_PATH_STYLE", "export VANTOR_DATASTORE_BUCKET",
        "export RCLONE_CONFIG_VANTOR_TYPE", "export RCLONE_CONFIG_VANTOR_PROVIDER",
        "export RCLONE_CONFIG_VANTOR_ACCESS_KEY_ID",
        "export RCLONE_CONFIG_VANTOR_SECRET_ACCESS_KEY",
        "export RCLONE_CONFIG_VANTOR_ENDPOINT", "export RCLONE_CONFIG_VANTOR_REGION",
        "export RCLONE_CONFIG_VANTOR_FORCE_PATH_STYLE"]
    assert lines[3] == "export AWS_S3_FORCE_PATH_STYLE=true"

    names = ["AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_ENDPOINT_URL",
             "AWS_S3_FORCE_PATH_STYLE", "VANTOR_DATASTORE_BUCKET", "RCLONE_CONFIG_VANTOR_TYPE",
             "RCLONE_CONFIG_VANTOR_PROVIDER", "RCLONE_CONFIG_VANTOR_SECRET_ACCESS_KEY",
             "RCLONE_CONFIG_VANTOR_REGION", "RCLONE_CONFIG_VANTOR_FORCE_PATH_STYLE"]
    script = 'eval "$EXPORTS"\n' + "".join(f'printf "%s\\0" "${n}"\n' for n in names)
    shell = subprocess.run(["/bin/sh", "-c", script], cwd=tmp_path, capture_output=True,
                           env={"EXPORTS": result.stdout, "PATH": "/usr/bin:/bin"})
    assert shell.returncode == 0, shell
    values = shell.stdout.decode().split("\0")[:-1]
    assert dict(zip(names, values)) == {
        "AWS_ACCESS_KEY_ID": "VKPLAIN123", "AWS_SECRET_ACCESS_KEY": tricky,
        "AWS_ENDPOINT_URL": "http://127.0.0.1:9", "AWS_S3_FORCE_PATH_STYLE": "true",
        "VANTOR_DATASTORE_BUCKET": "tenant-data", "RCLONE_CONFIG_VANTOR_TYPE": "s3",
        "RCLONE_CONFIG_VANTOR_PROVIDER": "Ceph", "RCLONE_CONFIG_VANTOR_SECRET_ACCESS_KEY": tricky,
        "RCLONE_CONFIG_VANTOR_REGION": "", "RCLONE_CONFIG_VANTOR_FORCE_PATH_STYLE": "true"}
    assert not any(p.name.startswith("pwned") for p in tmp_path.iterdir())


def test_a_refused_signature_fails_listing_and_sync_without_changes(data, bucket, emulator,
                                                                     s3_stand_in, tmp_path):
    emulator.seed("datastore", [bucket.datastore_info(secret_key="not-the-secret")])
    listed = data("ls")
    assert listed.code == 1
    assert listed.stderr.startswith(
        'Error: list: HTTP 403: <?xml version="1.0" encoding="UTF-8"?>\n'
        "<Error><Code>SignatureDoesNotMatch</Code>"), listed
    make_tree(tmp_path / "d", {"a.txt": b"a"})
    synced = data("sync", tmp_path / "d", "--native")
    assert synced.code == 1
    assert synced.stderr.startswith("Error: list: HTTP 403: "), synced
    assert bucket.objects() == {}


def test_an_unreadable_local_file_ends_the_sync_and_deletes_nothing(data, bucket, tmp_path):
    bucket.put("remote-only.txt", b"r")
    local = tmp_path / "d"
    make_tree(local, {"a.txt": b"a"})
    (local / "broken").symlink_to(tmp_path / "nowhere")
    result = data("sync", local, "--native", "--delete")
    assert result.code == 1
    assert result.stderr == f"Error: stat {local}/broken: No such file or directory\n"
    assert sorted(bucket.objects()) == ["remote-only.txt"]


def test_without_a_datastore_the_api_error_is_reported(data, emulator, tmp_path):
    emulator.seed("datastore", [])
    for args in (["ls"], ["env"], ["sync", str(tmp_path), "--native"], ["rm", "k", "--yes"]):
        result = data(*args)
        assert result.code == 1, result
        assert result.stderr.startswith("Error: the workspace has no datastore"), result


MiB = 1024 * 1024
# Lowers the size above which files go up in parts (a test hook; normally 5 GiB).
MULTIPART = {"VANTOR_TEST_MULTIPART_THRESHOLD": str(MiB)}


def uploads_of(stand_in, bucket):
    """The gate's record of the multipart uploads into `bucket`: {state: sorted keys}."""
    return {state: sorted(name.split("/", 1)[1] for name in found.values()
                          if name.startswith(bucket.name + "/"))
            for state, found in stand_in.multipart_uploads().items()}


def bucket_lines(stand_in, word, bucket, needle=""):
    return [line for line in stand_in.gate_lines(word)
            if f" /{bucket.name}/" in line and needle in line]


def test_large_files_go_up_in_parts_and_survive_a_failed_part(data, bucket, s3_stand_in,
                                                              tmp_path):
    # 200 MiB in parts of 64 MiB: 64 + 64 + 64 + 8. The small file stays a single PUT.
    local = tmp_path / "d"
    big = os.urandom(200 * MiB)
    make_tree(local, {"big file.bin": big, "small.txt": b"small\n"})
    s3_stand_in.inject_fault("PUT", "partNumber", "2", status=500, times=1)

    result = data("sync", local, "m", "--native", "--workers", "2", env=MULTIPART, timeout=SLOW)
    assert result.code == 0, (result, s3_stand_in.log())
    assert result.stdout == "synced: 2 hochgeladen (200.0 MiB), 0 unverändert, 0 gelöscht\n"
    assert bucket.get("m/big file.bin") == big
    assert bucket.get("m/small.txt") == b"small\n"

    assert len(bucket_lines(s3_stand_in, "injected", bucket, "partNumber=2")) == 1
    parts = bucket_lines(s3_stand_in, "passed", bucket, "partNumber=")
    assert sorted(line.split("partNumber=")[1].split("&")[0] for line in parts) == [
        "1", "2", "3", "4"]
    assert len(bucket_lines(s3_stand_in, "passed", bucket, "small.txt")) == 1
    assert uploads_of(s3_stand_in, bucket) == {
        "open": [], "completed": ["m/big file.bin"], "aborted": []}
    assert bucket_lines(s3_stand_in, "refused", bucket) == []

    again = data("sync", local, "m", "--native", env=MULTIPART, timeout=SLOW)
    assert again.code == 0, again
    assert again.stdout == "synced: 0 hochgeladen (0.0 MiB), 2 unverändert, 0 gelöscht\n"


@pytest.mark.parametrize("status, attempts, reason", [
    (500, 4, "HTTP 500: <?xml"),  # a server error is retried three times
    (403, 1, "HTTP 403: <?xml"),  # a refusal is not retried
])
def test_a_part_that_keeps_failing_aborts_the_upload(data, bucket, s3_stand_in, tmp_path,
                                                     status, attempts, reason):
    local = tmp_path / "d"
    make_tree(local, {"big.bin": os.urandom(70 * MiB)})  # parts of 64 and 6 MiB
    # Exactly the attempts expected fail: one attempt too many would succeed.
    s3_stand_in.inject_fault("PUT", "partNumber", "2", status=status, times=attempts)

    result = data("sync", local, "--native", "--delete", env=MULTIPART, timeout=SLOW)
    assert result.code == 1, result
    assert result.stderr.startswith(f"Error: upload part 2 of big.bin: {reason}"), result
    assert ("(gave up after 4 attempts)" in result.stderr) == (attempts == 4)
    assert result.stdout == ""
    assert len(bucket_lines(s3_stand_in, "injected", bucket, "partNumber=2")) == attempts
    assert uploads_of(s3_stand_in, bucket) == {"open": [], "completed": [], "aborted": ["big.bin"]}
    assert bucket.objects() == {}
