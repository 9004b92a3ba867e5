"""`vantor update` and the version watch, run on a copy of the binary in a temporary directory.

The emulator's release listing ("release" document) points at artifacts whose bytes the tests
upload: a stripped copy of the built binary with its real digest, a wrong digest, a short body,
a transfer that breaks off, missing fields. The installed copy carries a few extra bytes, so the
old and the new executable can be told apart on disk (both run).
"""
import hashlib
import json
import os
import platform
import re
import shutil
import stat
import subprocess
import time
import urllib.request
from datetime import datetime, timedelta, timezone

import pytest

from vantor_runner import Vantor, VantorPty, vantor_binary

CLIENT = "v0.57.0"
NEWER = "v0.58.0"
ARTIFACT = "vantor-test-build"
NOTICE = f"vantor: control plane runs {NEWER}, this client is {CLIENT} - run 'vantor update'\n"

HOST_OS = {"Linux": "linux", "Darwin": "darwin", "Windows": "windows"}[platform.system()]
HOST_ARCH = {"x86_64": "amd64", "amd64": "amd64", "aarch64": "arm64", "arm64": "arm64"}[
    platform.machine().lower()
]

_no_proxy = urllib.request.build_opener(urllib.request.ProxyHandler({}))


# ---- fixtures ----


@pytest.fixture(scope="session")
def build_bytes(tmp_path_factory):
    """The built binary, stripped when strip is at hand (what the release listing hands out)."""
    source = vantor_binary()
    if not os.access(source, os.X_OK):
        pytest.fail(f"no vantor binary at {source}", pytrace=False)
    copy = tmp_path_factory.mktemp("build") / "vantor"
    shutil.copyfile(source, copy)
    if shutil.which("strip"):
        subprocess.run(["strip", str(copy)], check=True)
    return copy.read_bytes()


class Installed:
    """A copy of the binary in its own directory, and runners that start that copy."""

    OLD_MARK = b"\0installed copy"

    def __init__(self, directory, data, home, runs):
        self.dir = str(directory)
        self.path = os.path.join(self.dir, "vantor")
        self.old_bytes = data + self.OLD_MARK
        with open(self.path, "wb") as f:
            f.write(self.old_bytes)
        os.chmod(self.path, 0o755)
        self.run = Vantor(home, self.path, runs)
        self.pty = VantorPty(home, self.path, runs)

    def content(self, suffix=""):
        with open(self.path + suffix, "rb") as f:
            return f.read()

    def names(self):
        return sorted(os.listdir(self.dir))

    def assert_untouched(self):
        assert self.content() == self.old_bytes, "the executable was changed"
        assert self.names() == ["vantor"], "a temporary file or .old copy was left behind"


@pytest.fixture
def installed(tmp_path, build_bytes, vantor_home, vantor_runs):
    os.makedirs(tmp_path / "bin")
    copy = Installed(tmp_path / "bin", build_bytes, vantor_home, vantor_runs)
    yield copy
    copy.pty.close()


def upload(emulator, name, data, cut_after=None):
    query = "" if cut_after is None else f"?cutAfter={cut_after}"
    request = urllib.request.Request(
        f"{emulator.url}/_emulator/artifacts/{name}{query}", data=data, method="PUT"
    )
    with _no_proxy.open(request, timeout=30) as reply:
        assert reply.status == 204


def artifact_record(emulator, data, **fields):
    record = {
        "name": ARTIFACT,
        "os": HOST_OS,
        "arch": HOST_ARCH,
        "size": len(data),
        "sha256": hashlib.sha256(data).hexdigest(),
        "url": f"{emulator.url}/download/{ARTIFACT}",
    }
    record.update(fields)
    return {k: v for k, v in record.items() if v is not None}


def publish(emulator, *artifacts, version=NEWER):
    emulator.seed("release", [{"version": version, "artifacts": list(artifacts)}])


def offer(emulator, data, served=None, cut_after=None, **fields):
    """Publishes `data` as this host's artifact; `served` are the bytes actually downloaded."""
    upload(emulator, ARTIFACT, data if served is None else served, cut_after)
    record = artifact_record(emulator, data, **fields)
    publish(emulator, record)
    return record


def head(emulator, path, server_version):
    """The three lines every human-readable report starts with."""
    return f"client: {CLIENT}\nserver: {server_version} ({emulator.url})\npath:   {path}\n"


def paths(emulator):
    return [r.path for r in emulator.requests()]


# ---- update: nothing to do ----


@pytest.mark.parametrize("server_version", ["v0.57.0", "0.57.0", " v0.57.0"])
def test_same_version_is_up_to_date_and_removes_the_previous_old_copy(
    installed, emulator, server_version
):
    emulator.set_version(server_version)
    with open(installed.path + ".old", "wb") as f:
        f.write(b"left by an earlier update")

    result = installed.run("update", "--server", emulator.url)
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == head(emulator, installed.path, server_version) + (
        "up to date: this client matches the control plane\n"
    )
    assert paths(emulator) == ["/v1/version"], "no release listing is read"
    installed.assert_untouched()
    entry = installed.run.home.read_state()["servers"][emulator.url]
    assert entry["version"] == server_version

    structured = installed.run("update", "--server", emulator.url, "-o", "json")
    assert structured.code == 0, structured
    assert json.loads(structured.stdout) == {
        "client": CLIENT,
        "server": server_version,
        "serverUrl": emulator.url,
        "updateAvailable": False,
        "path": installed.path,
        "action": "none",
    }


def test_the_path_is_the_file_behind_a_symbolic_link(installed, emulator, build_bytes, tmp_path):
    link = tmp_path / "vantor-link"
    os.symlink(installed.path, link)
    emulator.set_version(NEWER)
    offer(emulator, build_bytes)
    result = Vantor(installed.run.home, str(link), installed.run.runs)(
        "update", "--server", emulator.url, "--yes"
    )
    assert result.code == 0, result
    assert f"path:   {installed.path}\n" in result.stdout
    assert os.path.islink(link) and os.readlink(link) == installed.path
    assert installed.content() == build_bytes


# ---- update --check ----


def test_check_reports_an_available_update_with_exit_10_and_writes_nothing(
    installed, emulator, build_bytes
):
    emulator.set_version(NEWER)
    offer(emulator, build_bytes)
    mib = f"{len(build_bytes) / 1048576:.1f}"

    result = installed.run("update", "--check", "--server", emulator.url)
    assert (result.code, result.stderr) == (10, ""), result
    assert result.stdout == head(emulator, installed.path, NEWER) + (
        f"update available: {ARTIFACT} ({mib} MiB)\nrun 'vantor update' to install it\n"
    )

    structured = installed.run("update", "--check", "--server", emulator.url, "-o", "json")
    assert structured.code == 10, structured
    assert '"action": ""' in structured.stdout
    report = json.loads(structured.stdout)
    assert report["updateAvailable"] is True and report["action"] == ""
    assert report["artifact"] == artifact_record(emulator, build_bytes)

    assert paths(emulator) == ["/v1/version", "/download/"] * 2, "the artifact is never fetched"
    installed.assert_untouched()


def test_check_without_a_matching_artifact_notes_it_and_still_exits_10(installed, emulator):
    emulator.set_version(NEWER)
    other = "windows" if HOST_OS != "windows" else "linux"
    publish(emulator, artifact_record(emulator, b"x", os=other, arch="arm64"))
    result = installed.run("update", "--check", "--server", emulator.url)
    assert result.code == 10, result
    assert result.stderr == (
        f"note: no matching artifact for {HOST_OS}/{HOST_ARCH} (available: {other}/arm64)\n"
    )
    assert result.stdout.endswith("update available\nrun 'vantor update' to install it\n")

    emulator.set_version(CLIENT)
    up_to_date = installed.run("update", "--check", "--server", emulator.url)
    assert (up_to_date.code, up_to_date.stderr) == (0, ""), up_to_date
    assert up_to_date.stdout.endswith("up to date: this client matches the control plane\n")


# ---- update --yes ----


def test_yes_installs_the_verified_build_and_keeps_the_old_one_until_the_next_update(
    installed, emulator, build_bytes
):
    emulator.set_version(NEWER)
    record = offer(emulator, build_bytes, sha256=hashlib.sha256(build_bytes).hexdigest().upper())
    os.chmod(installed.path, 0o750)

    result = installed.run("update", "--yes", "--server", emulator.url, "--token", "t-secret")
    assert result.code == 0, result
    assert result.stdout == head(emulator, installed.path, NEWER) + (
        f"updated: {CLIENT} -> {NEWER} - run 'vantor version' to confirm\n"
    )
    digest = hashlib.sha256(build_bytes).hexdigest()
    assert result.stderr == f"downloading {record['url']}\nchecksum ok ({digest[:16]})\n"

    assert installed.content() == build_bytes
    assert installed.content(".old") == installed.old_bytes
    assert installed.names() == ["vantor", "vantor.old"]
    assert stat.S_IMODE(os.stat(installed.path).st_mode) == 0o750

    version, listing, download = emulator.requests()
    assert (version.path, listing.path, download.path) == (
        "/v1/version",
        "/download/",
        f"/download/{ARTIFACT}",
    )
    assert listing.header("Authorization") == "Bearer t-secret"
    assert download.header("Authorization") is None, "the token never goes to the download"

    # The new file runs; the next update removes the old copy.
    ran = subprocess.run([installed.path, "version"], capture_output=True, text=True, timeout=20)
    assert (ran.returncode, ran.stdout) == (0, f"client: {CLIENT}\n")
    emulator.set_version(CLIENT)
    again = installed.run("update", "--server", emulator.url)
    assert again.code == 0, again
    assert installed.names() == ["vantor"]


def test_force_reinstalls_the_same_version(installed, emulator, build_bytes):
    offer(emulator, build_bytes)
    result = installed.run("update", "--force", "--yes", "--server", emulator.url, "-o", "json")
    assert result.code == 0, result
    report = json.loads(result.stdout)
    assert (report["updateAvailable"], report["action"]) == (False, "updated")
    assert installed.content() == build_bytes


# Each: (how the artifact is offered, the error line). Nothing may change on disk.
BROKEN_DOWNLOADS = {
    "wrong digest": (
        dict(sha256="0" * 64),
        "Error: checksum mismatch for {name}: got {digest}, expected " + "0" * 64 + "\n",
    ),
    "short body": (
        dict(served_cut=1000),
        "Error: {name}: got 1000 bytes, expected {size}\n",
    ),
    "transfer breaks off": (
        dict(cut_after=100000),
        "Error: downloading {name}: Get \"{url}\": transfer closed with {rest} bytes remaining "
        "to read\n",
    ),
    "no digest published": (
        dict(sha256=None),
        "Error: no SHA256 published for {name} - refusing to replace the binary\n",
    ),
    "no url": (dict(url=None), "Error: artifact carries no download URL\n"),
    "download missing": (dict(missing=True), "Error: downloading {name}: HTTP 404\n"),
}


@pytest.mark.parametrize("case", BROKEN_DOWNLOADS.values(), ids=BROKEN_DOWNLOADS.keys())
def test_a_broken_download_leaves_the_executable_untouched(installed, emulator, build_bytes, case):
    how, message = case
    how = dict(how)
    emulator.set_version(NEWER)
    served = build_bytes
    if "served_cut" in how:
        served = build_bytes[: how.pop("served_cut")]
    cut_after = how.pop("cut_after", None)
    if how.pop("missing", False):
        publish(emulator, artifact_record(emulator, build_bytes))
    else:
        offer(emulator, build_bytes, served=served, cut_after=cut_after, **how)

    result = installed.run("update", "--yes", "--server", emulator.url)
    assert result.code == 1, result
    expected = message.format(
        name=ARTIFACT,
        digest=hashlib.sha256(served).hexdigest(),
        size=len(build_bytes),
        url=f"{emulator.url}/download/{ARTIFACT}",
        rest=len(build_bytes) - (cut_after or 0),
    )
    assert result.stderr.endswith(expected), result
    assert result.stdout == ""
    installed.assert_untouched()


def test_no_matching_artifact_is_an_error_when_installing(installed, emulator):
    emulator.set_version(NEWER)
    publish(emulator)
    result = installed.run("update", "--yes", "--server", emulator.url)
    assert (result.code, result.stdout) == (1, ""), result
    assert result.stderr == (
        "Error: no matching artifact: this control plane bundles no CLI binaries\n"
    )
    installed.assert_untouched()


def test_an_unreachable_release_listing_is_named(installed, emulator):
    emulator.set_version(NEWER)
    emulator.script("GET", "/download/", [{"status": 500, "body": {"error": "boom"}}] * 3)
    result = installed.run("update", "--yes", "--server", emulator.url)
    assert result.code == 1, result
    assert result.stderr.startswith(
        f"Error: listing the CLI binaries of {emulator.url}: boom (HTTP 500)\n"
    ), result
    installed.assert_untouched()


def test_an_unreachable_server_is_named(installed, dead_server_url):
    result = installed.run("update", "--server", dead_server_url)
    assert result.code == 1, result
    assert result.stderr.startswith(
        f"Error: asking {dead_server_url} for its version: Get \"{dead_server_url}/v1/version\": "
    ), result
    installed.assert_untouched()


# ---- the question ----


def test_without_a_terminal_and_without_yes_nothing_is_installed(installed, emulator, build_bytes):
    emulator.set_version(NEWER)
    offer(emulator, build_bytes)
    result = installed.run("update", "--server", emulator.url)
    assert (result.code, result.stdout) == (1, ""), result
    assert result.stderr == (
        f"Error: update {CLIENT} -> {NEWER} available, but there is no terminal to confirm on "
        "- re-run with --yes\n"
    )
    assert f"/download/{ARTIFACT}" not in paths(emulator)
    installed.assert_untouched()


@pytest.mark.parametrize("key, action", [("y", "updated"), ("n", "cancelled"), ("\x1b", None)])
def test_on_a_terminal_the_update_is_asked_for(installed, emulator, build_bytes, key, action):
    emulator.set_version(NEWER)
    offer(emulator, build_bytes)
    session = installed.pty.spawn("update", "--server", emulator.url, env={"NO_COLOR": "1"})
    session.expect(re.escape(f"Update {CLIENT} -> {NEWER} installieren ({ARTIFACT})?"))
    session.expect(re.escape("Abbrechen"))
    assert "Ja, updaten" in session.output
    assert installed.path in session.output, "the executable is named with the question"
    session.send(key)
    result = session.wait()
    if action == "updated":
        assert result.code == 0, result
        assert f"updated: {CLIENT} -> {NEWER}" in result.text
        assert installed.content() == build_bytes
    elif action == "cancelled":
        assert result.code == 0, result
        assert "cancelled: binary unchanged\n" in result.text
        installed.assert_untouched()
    else:
        assert result.code == 1, result
        assert "Error: abgebrochen\n" in result.text
        installed.assert_untouched()


# ---- the version watch ----

API_COMMAND = ("placement", "list", "-o", "json")


def write_state(vantor, server, version, age=timedelta(minutes=1)):
    checked = (datetime.now(timezone.utc) - age).isoformat(timespec="microseconds")
    os.makedirs(os.path.dirname(vantor.state_path), exist_ok=True)
    with open(vantor.state_path, "w") as f:
        json.dump({"servers": {server: {"version": version, "checkedAt": checked}}}, f)


def test_a_known_skew_is_told_from_the_state_file_without_a_request(vantor, emulator):
    write_state(vantor, emulator.url, NEWER)
    result = vantor(*API_COMMAND, "--server", emulator.url)
    assert result.code == 0, result
    assert result.stderr == NOTICE
    assert paths(emulator) == ["/v1/model-placements"], "no probe"
    # The reply's header reports the server's real version, which is remembered.
    assert vantor.read_state()["servers"][emulator.url]["version"] == CLIENT


def test_a_recent_matching_entry_means_no_probe_and_no_notice(vantor, emulator):
    write_state(vantor, emulator.url, CLIENT, age=timedelta(hours=1))
    before = open(vantor.state_path).read()
    result = vantor(*API_COMMAND, "--server", emulator.url)
    assert (result.code, result.stderr) == (0, ""), result
    assert paths(emulator) == ["/v1/model-placements"]
    assert open(vantor.state_path).read() == before, "nothing new to write"


def test_without_an_entry_the_server_is_probed_and_the_skew_told_once(vantor, emulator):
    emulator.set_version(NEWER)
    result = vantor(*API_COMMAND, "--server", emulator.url)
    assert result.code == 0, result
    assert result.stderr == NOTICE, "told once although the reply header says it again"
    [probe, command] = emulator.requests()
    assert (probe.path, command.path) == ("/v1/version", "/v1/model-placements")
    assert probe.header("Authorization") is None
    assert vantor.read_state()["servers"][emulator.url]["version"] == NEWER


def test_an_old_entry_is_probed_again(vantor, emulator):
    write_state(vantor, emulator.url, CLIENT, age=timedelta(hours=25))
    result = vantor(*API_COMMAND, "--server", emulator.url)
    assert (result.code, result.stderr) == (0, ""), result
    assert paths(emulator) == ["/v1/version", "/v1/model-placements"]


@pytest.mark.parametrize(
    "env, probes",
    [
        ({"VANTOR_UPDATE_CHECK": "OFF"}, False),
        ({"VANTOR_UPDATE_CHECK": "Off"}, False),
        ({"VANTOR_UPDATE_CHECK": "false"}, False),
        ({"VANTOR_UPDATE_CHECK": "no"}, False),
        ({"VANTOR_UPDATE_CHECK": "0"}, False),
        ({"VANTOR_UPDATE_CHECK": "1"}, False),
        ({"VANTOR_UPDATE_CHECK_INTERVAL": "30s"}, True),
        ({"VANTOR_UPDATE_CHECK_INTERVAL": "2h"}, False),
        ({"VANTOR_UPDATE_CHECK_INTERVAL": "tomorrow"}, False),
        ({"VANTOR_UPDATE_CHECK_INTERVAL": "-5m"}, False),
    ],
    ids=lambda v: json.dumps(v) if isinstance(v, dict) else str(v),
)
def test_the_environment_switches_and_paces_the_watch(vantor, emulator, env, probes):
    emulator.set_version(NEWER)
    write_state(vantor, emulator.url, CLIENT, age=timedelta(minutes=1))
    disabled = env.get("VANTOR_UPDATE_CHECK", "").lower() in ("off", "false", "no", "0")
    result = vantor(*API_COMMAND, "--server", emulator.url, env=env)
    assert result.code == 0, result
    expected = ["/v1/version"] if probes else []
    assert paths(emulator) == expected + ["/v1/model-placements"]
    # Without a probe, the reply header reveals the skew unless the watch is off.
    assert result.stderr == ("" if disabled else NOTICE)


def test_an_interval_of_zero_probes_on_every_run(vantor, emulator):
    for _ in range(3):
        emulator.clear()
        result = vantor(*API_COMMAND, "--server", emulator.url,
                        env={"VANTOR_UPDATE_CHECK_INTERVAL": "0"})
        assert (result.code, result.stderr) == (0, ""), result
        assert paths(emulator) == ["/v1/version", "/v1/model-placements"]


def test_a_server_that_does_not_answer_delays_a_command_by_at_most_one_and_a_half_seconds(
    vantor, emulator
):
    emulator.script("GET", "/v1/version", [{"delay": 10, "body": {"version": NEWER}}])
    started = time.monotonic()
    result = vantor(*API_COMMAND, "--server", emulator.url)
    elapsed = time.monotonic() - started
    assert (result.code, result.stderr) == (0, ""), result
    assert 1.4 <= elapsed < 3.0, elapsed
    assert paths(emulator)[-1] == "/v1/model-placements"


def test_a_refused_probe_is_silent(vantor, dead_server_url):
    result = vantor(*API_COMMAND, "--server", dead_server_url)
    assert result.code == 1
    assert result.stderr.startswith("Error: ") and "control plane runs" not in result.stderr
    assert result.stderr.count("\n") == 1, "only the command's own error line"


@pytest.mark.parametrize(
    "args", [("help",), ("completion", "bash"), ("version",), ("update", "--check")],
    ids=lambda a: " ".join(a),
)
def test_local_commands_never_start_the_watch(vantor, emulator, args):
    emulator.set_version(NEWER)
    write_state(vantor, emulator.url, NEWER, age=timedelta(days=3))
    result = vantor(*args, "--server", emulator.url)
    assert "control plane runs" not in result.stderr, result
    # Only the command's own version request, never a probe.
    own = ["/v1/version"] if args[0] in ("version", "update") else []
    assert [p for p in paths(emulator) if p == "/v1/version"] == own
