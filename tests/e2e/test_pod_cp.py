"""`vantor pod cp` against the emulator's exec sessions, whose commands run as local processes:
the container's side is the machine's real tar, and the pod's files are files of the test."""
import io
import os
import re
import stat
import sys
import tarfile

import pytest

from emulator_process import EmulatorProcess

LONG = "n" * 120  # a name longer than the 100 bytes of a ustar name field


@pytest.fixture
def api(api, emulator):
    """The shared runner, with a running pod p1 seeded."""
    emulator.seed("pods", [{"name": "p1", "phase": "Running", "containers": [{"name": "engine"}]}])
    return api


def tar_commands(emulator):
    return [r.params["cmd"] for r in emulator.requests(method="GET", path="/v1/pods/p1/exec")]


def make_tree(root):
    """a directory with a file with spaces, a dash name, a long name, a nested file and links."""
    os.makedirs(os.path.join(root, "sub", "deeper"))
    files = {
        "a b.txt": b"spaces\n",
        "-dash": b"dash\n",
        os.path.join("sub", LONG): b"long\n" * 1000,
        os.path.join("sub", "deeper", "run.sh"): b"#!/bin/sh\n",
    }
    for name, content in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(content)
    os.chmod(os.path.join(root, "sub", "deeper", "run.sh"), 0o750)
    os.symlink("deeper/run.sh", os.path.join(root, "sub", "link"))
    return files


def assert_same_tree(want, got):
    def listing(root):
        out = {}
        for dirpath, dirnames, filenames in os.walk(root):
            for name in dirnames + filenames:
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                info = os.lstat(path)
                if stat.S_ISLNK(info.st_mode):
                    out[rel] = ("link", os.readlink(path))
                elif stat.S_ISDIR(info.st_mode):
                    out[rel] = ("dir",)
                else:
                    with open(path, "rb") as f:
                        out[rel] = ("file", f.read(), stat.S_IMODE(info.st_mode) & 0o700)
        return out

    assert listing(got) == listing(want)


def test_download_a_file_into_a_directory_and_to_a_new_name(api, emulator, tmp_path):
    remote = tmp_path / "pod"
    remote.mkdir()
    (remote / "my report.txt").write_bytes(b"hello\x00world\n")
    local = tmp_path / "local"
    local.mkdir()

    result = api("pod", "cp", f"p1:{remote}/my report.txt", str(local))
    assert (result.code, result.stdout, result.stderr) == (0, "", "")
    assert (local / "my report.txt").read_bytes() == b"hello\x00world\n"

    result = api("pod", "cp", f"p1:{remote}/my report.txt", str(local / "renamed"))
    assert result.code == 0, result.stderr
    assert (local / "renamed").read_bytes() == b"hello\x00world\n"
    # The path reaches tar as its own words: no shell, "--" before the name.
    assert tar_commands(emulator)[0] == ["tar", "cf", "-", "-C", str(remote), "--", "my report.txt"]


def test_download_a_directory_recursively(api, tmp_path):
    remote = tmp_path / "pod" / "results"
    remote.mkdir(parents=True)
    make_tree(remote)
    into = tmp_path / "into"
    into.mkdir()

    result = api("pod", "cp", f"p1:{remote}", str(into))
    assert result.code == 0, result.stderr
    assert_same_tree(remote, into / "results")

    result = api("pod", "cp", f"p1:{remote}/", str(tmp_path / "fresh"))
    assert result.code == 0, result.stderr
    assert_same_tree(remote, tmp_path / "fresh")


def test_upload_a_file_and_a_directory(api, emulator, tmp_path):
    local = tmp_path / "local"
    local.mkdir()
    make_tree(local)
    remote = tmp_path / "pod"
    remote.mkdir()

    # Into an existing directory (a relative local path with spaces and a leading dash).
    result = api("pod", "cp", "-c", "engine", "--", "-dash", f"p1:{remote}", cwd=str(local))
    assert (result.code, result.stderr) == (0, "")
    assert (remote / "-dash").read_bytes() == b"dash\n"
    result = api("pod", "cp", "a b.txt", f"p1:{remote}/new name.txt", cwd=str(local))
    assert result.code == 0, result.stderr
    assert (remote / "new name.txt").read_bytes() == b"spaces\n"

    # A directory into an existing directory lands inside it under its own name.
    result = api("pod", "cp", str(local / "sub"), f"p1:{remote}")
    assert result.code == 0, result.stderr
    assert_same_tree(local / "sub", remote / "sub")

    # A whole tree to a new name; long names and links arrive as they are.
    result = api("pod", "cp", str(local), f"p1:{remote}/tree")
    assert result.code == 0, result.stderr
    assert_same_tree(local, remote / "tree")

    commands = tar_commands(emulator)
    probe = ["tar", "cf", "-", "--no-recursion", "-C"]
    assert commands[0] == probe + [str(remote), "--", "."]
    assert commands[1] == ["tar", "xf", "-", "-C", str(remote)]
    assert commands[6] == probe + [f"{remote}/tree", "--", "."]
    assert commands[7] == ["tar", "xf", "-", "-C", str(remote)]
    requests = emulator.requests(method="GET", path="/v1/pods/p1/exec")
    assert requests[0].params["container"] == ["engine"]
    assert requests[1].params["container"] == ["engine"]
    assert requests[1].params["stdin"] == ["true"]
    assert "container" not in requests[2].params


@pytest.mark.parametrize("direction", ["download", "upload"])
def test_a_failing_tar_fails_the_copy_with_its_messages(api, tmp_path, direction):
    missing = tmp_path / "no such dir" / "x"
    if direction == "download":
        result = api("pod", "cp", f"p1:{missing}", str(tmp_path))
    else:
        (tmp_path / "f").write_text("x")
        result = api("pod", "cp", str(tmp_path / "f"), f"p1:{missing}")
    assert result.code == 1
    assert "No such file or directory" in result.stderr
    assert result.stderr.endswith("Error: tar in the container failed (exit 2)\n")
    assert not os.path.exists(tmp_path / "x")


@pytest.mark.parametrize(
    "args, message",
    [
        (["a", "b"], "one side of pod cp must be POD:PATH"),
        (["p1:a", "p2:b"], "one side of pod cp must be a local path"),
        (["p1:", "."], "p1:: a path in the pod is required"),
        (["p1:a/..", "."], "cannot copy a/..: name the directory itself"),
        (["./missing", "p1:/tmp"], "./missing: No such file or directory"),
    ],
)
def test_bad_operands_are_clear_errors_before_any_session(api, emulator, args, message):
    result = api("pod", "cp", *args)
    assert (result.code, result.stderr) == (1, f"Error: {message}\n")
    assert tar_commands(emulator) == []


@pytest.fixture
def emulator_with_path(tmp_path):
    """An emulator whose exec sessions find programs only in the returned directory."""
    started = []

    def start(bin_dir):
        env = {k: v for k, v in os.environ.items() if not k.startswith("VANTOR")}
        env["PATH"] = str(bin_dir)
        log_dir = tmp_path / f"emulator-{len(started)}"
        log_dir.mkdir()
        emulator = EmulatorProcess(str(log_dir), env=env)
        started.append(emulator)
        emulator.seed("pods", [{"name": "p1", "phase": "Running"}])
        return emulator

    yield start
    for emulator in started:
        emulator.stop()


def test_an_image_without_tar(vantor, emulator_with_path, tmp_path):
    empty = tmp_path / "bin"
    empty.mkdir()
    emulator = emulator_with_path(empty)
    env = {"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"}
    (tmp_path / "f").write_text("x")
    for args in (["p1:/etc/hostname", str(tmp_path)], [str(tmp_path / "f"), "p1:/tmp"]):
        result = vantor("pod", "cp", *args, env=env)
        assert (result.code, result.stderr) == (
            1,
            "Error: the container has no tar; pod cp needs tar in the image\n",
        )


def hostile_archive():
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.GNU_FORMAT) as archive:
        for name, kind in [("x/", tarfile.DIRTYPE), ("x/ok", tarfile.REGTYPE),
                           ("x/../../evil", tarfile.REGTYPE)]:
            info = tarfile.TarInfo(name)
            info.type = kind
            data = b"pwned" if kind == tarfile.REGTYPE else b""
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))
    return out.getvalue()


def test_a_hostile_archive_writes_nothing_outside(vantor, emulator_with_path, tmp_path):
    # The container's "tar" answers with an archive that climbs out with "..".
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (tmp_path / "archive.tar").write_bytes(hostile_archive())
    fake = bin_dir / "tar"
    fake.write_text(f"#!{sys.executable}\nimport sys\n"
                    f"sys.stdout.buffer.write(open({str(tmp_path / 'archive.tar')!r}, 'rb').read())\n")
    fake.chmod(0o755)
    emulator = emulator_with_path(bin_dir)
    dest = tmp_path / "a" / "b"
    dest.mkdir(parents=True)
    env = {"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"}
    result = vantor("pod", "cp", "p1:/x", str(dest), env=env)
    assert result.code == 1
    assert result.stderr == (
        'Error: refusing archive entry "x/../../evil": it points outside the destination\n'
    )
    assert not (tmp_path / "a" / "evil").exists()
    assert not (tmp_path / "evil").exists()
    assert (dest / "x" / "ok").read_bytes() == b"pwned"


def test_progress_line_only_at_a_terminal(api, vantor_pty, emulator, tmp_path):
    remote = tmp_path / "pod"
    remote.mkdir()
    (remote / "big").write_bytes(os.urandom(3 * 1024 * 1024))
    env = {"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"}
    result = vantor_pty("pod", "cp", f"p1:{remote}/big", str(tmp_path / "got"), env=env)
    assert result.code == 0, result.output
    # Rewritten in place: each draw starts with a carriage return, the last one ends the line.
    assert re.search(r"\rcopied 3\.0 MiB *\r\n$", result.output), result.output
    assert result.output.startswith("\rcopied ")
    assert (tmp_path / "got").read_bytes() == (remote / "big").read_bytes()

    piped = api("pod", "cp", f"p1:{remote}/big", str(tmp_path / "again"))
    assert (piped.code, piped.stderr) == (0, "")


@pytest.mark.parametrize("direction", ["download", "upload"])
def test_a_pipe_is_left_out_and_fails_the_copy_after_the_rest(api, tmp_path, direction):
    source = tmp_path / "src"
    source.mkdir()
    (source / "keep.txt").write_text("kept\n")
    os.mkfifo(source / "pipe")
    dest = tmp_path / "dest"
    if direction == "download":
        result = api("pod", "cp", f"p1:{source}", str(dest))
    else:
        result = api("pod", "cp", str(source), f"p1:{dest}")
    assert result.code == 1
    assert "pipe: not a file, directory or link" in result.stderr
    assert result.stderr.endswith("Error: 1 of the entries were not copied (see above)\n")
    assert (dest / "keep.txt").read_text() == "kept\n"
    assert not os.path.exists(dest / "pipe")
