"""vantor over TLS: the emulator serves HTTPS and WSS under a throwaway certificate authority.
Checking is always on; the authority to trust comes from --certificate-authority, the
context's certificate-authority, or SSL_CERT_FILE; a certificate problem is one plain line,
exit 1, and nothing reaches the server."""
import os
import re
import sys
import uuid

import pytest

from connect_proxy import ConnectProxy
from emulator_process import REPO, EmulatorProcess

sys.path.insert(0, os.path.join(REPO, "tests", "s3"))
from s3_stand_in import S3StandIn, install_s3rver, node_missing_reason  # noqa: E402

TOKEN = "tls-test-token-0123456789"


@pytest.fixture
def tls_emulator(tmp_path):
    """tls_emulator(*emulator_args): an emulator serving HTTPS, stopped after the test."""
    started = []

    def start(*args):
        log_dir = tmp_path / f"emulator-{len(started)}"
        log_dir.mkdir()
        emulator = EmulatorProcess(str(log_dir), token=TOKEN, extra_args=["--tls", *args])
        started.append(emulator)
        return emulator

    yield start
    for emulator in started:
        emulator.stop()


def run(vantor, emulator, *args, env=None):
    base = {"VANTOR_SERVER": emulator.url, "VANTOR_TOKEN": TOKEN, "VANTOR_UPDATE_CHECK": "off"}
    return vantor(*args, env={**base, **(env or {})})


def test_the_emulator_speaks_https(tls_emulator):
    emulator = tls_emulator()
    assert emulator.url.startswith("https://127.0.0.1:")
    with open(emulator.ca_file) as f:
        assert f.read().startswith("-----BEGIN CERTIFICATE")


@pytest.mark.parametrize("source", ["flag", "context", "SSL_CERT_FILE"])
def test_rest_over_tls_trusts_the_named_authority(vantor, tls_emulator, source):
    emulator = tls_emulator()
    args, env = [], {}
    if source == "flag":
        args = ["--certificate-authority", emulator.ca_file]
    elif source == "context":
        vantor.write_config(
            {
                "currentContext": "private",
                "contexts": {
                    "private": {
                        "server": emulator.url,
                        "token": TOKEN,
                        "certificate-authority": emulator.ca_file,
                    }
                },
            }
        )
        env = {"VANTOR_SERVER": "", "VANTOR_TOKEN": ""}
    else:
        env = {"SSL_CERT_FILE": emulator.ca_file}
    result = run(vantor, emulator, "flavor", "list", "-o", "json", *args, env=env)
    assert (result.code, result.stderr) == (0, ""), result
    assert '"items"' in result.stdout
    [request] = emulator.requests(path="/v1/compute/flavors")
    assert request.header("Authorization") == f"Bearer {TOKEN}"


def test_the_flag_wins_over_the_environment(vantor, tls_emulator):
    emulator = tls_emulator()
    other = tls_emulator()
    result = run(
        vantor,
        emulator,
        "flavor",
        "list",
        "--certificate-authority",
        emulator.ca_file,
        env={"SSL_CERT_FILE": other.ca_file},
    )
    assert result.code == 0, result


@pytest.mark.parametrize(
    "emulator_args, trust, reason",
    [
        ([], False, "unknown certificate authority"),
        (["--tls-host", "api.example.com"], True, "the certificate is for another host name"),
        (["--tls-valid-days", "-1"], True, "the certificate has expired"),
    ],
)
def test_certificate_problems_end_in_one_plain_line(
    vantor, tls_emulator, emulator_args, trust, reason
):
    emulator = tls_emulator(*emulator_args)
    args = ["--certificate-authority", emulator.ca_file] if trust else []
    result = run(vantor, emulator, "flavor", "list", *args)
    assert result.code == 1
    assert result.stdout == ""
    host = re.sub(r"^https://", "", emulator.url)
    assert f"TLS certificate of {host} not accepted: {reason}" in result.stderr
    assert len(result.stderr.strip().splitlines()) == 1, result.stderr
    # The handshake failed, so no request (and no token) reached the server.
    assert emulator.requests(path="/v1/compute/flavors") == []


def test_a_missing_authority_file_is_an_error_not_the_system_store(vantor, tls_emulator, tmp_path):
    emulator = tls_emulator()
    missing = tmp_path / "nope.pem"
    result = run(vantor, emulator, "flavor", "list", "--certificate-authority", str(missing))
    assert result.code == 1
    assert f'certificate authority "{missing}": No such file or directory' in result.stderr
    assert emulator.requests() == []


def test_exec_over_wss(vantor, tls_emulator):
    emulator = tls_emulator()
    emulator.seed("pods", [{"name": "p1", "phase": "Running"}])
    result = run(
        vantor,
        emulator,
        "pod",
        "exec",
        "p1",
        "--",
        "sh",
        "-c",
        "echo over-tls",
        env={"SSL_CERT_FILE": emulator.ca_file},
    )
    assert (result.code, result.stdout, result.stderr) == (0, "over-tls\n", ""), result


def test_exec_refuses_an_unknown_authority(vantor, tls_emulator):
    emulator = tls_emulator()
    emulator.seed("pods", [{"name": "p1", "phase": "Running"}])
    result = run(vantor, emulator, "pod", "exec", "p1", "--", "true")
    assert result.code == 1
    assert "not accepted: unknown certificate authority" in result.stderr


def test_a_token_in_plain_http_to_another_machine_draws_one_warning(vantor, tmp_path):
    # A plain-http emulator (whatever the bench's switch says) stands in as the proxy that
    # carries requests for other hosts.
    emulator = EmulatorProcess(str(tmp_path))
    try:
        plain_http_warning(vantor, emulator)
    finally:
        emulator.stop()


def plain_http_warning(vantor, emulator):
    env = {
        "VANTOR_SERVER": "http://api.example.test",
        "VANTOR_TOKEN": TOKEN,
        "VANTOR_UPDATE_CHECK": "off",
        "http_proxy": emulator.url,
        "NO_PROXY": "127.0.0.1,localhost",
    }
    result = vantor("flavor", "list", env=env)
    assert result.code == 0, result
    assert result.stderr == (
        "Warning: the API token goes to http://api.example.test in plain http, readable on the "
        "way - use https\n"
    )
    loopback = vantor("flavor", "list", env={**env, "VANTOR_SERVER": emulator.url})
    assert (loopback.code, loopback.stderr) == (0, "")


def test_at_a_terminal_a_certificate_problem_says_how_to_trust_an_authority(
    vantor_pty, tls_emulator
):
    emulator = tls_emulator()
    env = {"VANTOR_SERVER": emulator.url, "VANTOR_TOKEN": TOKEN, "VANTOR_UPDATE_CHECK": "off"}
    result = vantor_pty("flavor", "list", env=env)
    assert result.code == 1
    assert "not accepted: unknown certificate authority" in result.output
    assert "To trust a private certificate authority: --certificate-authority FILE" in result.output


def test_login_stores_the_authority_and_later_runs_use_it(vantor, tls_emulator, tmp_path):
    emulator = tls_emulator()
    # Given relative to the folder login runs in; stored absolute.
    local = tmp_path / "corp-ca.pem"
    local.write_bytes(open(emulator.ca_file, "rb").read())
    quiet = {"VANTOR_UPDATE_CHECK": "off"}
    result = vantor(
        "login", "--server", emulator.url, "--token", TOKEN, "--name", "corp",
        "--certificate-authority", "corp-ca.pem", env=quiet, cwd=str(tmp_path),
    )
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == f'Logged in: context "corp" -> {emulator.url}\n'
    with open(vantor.config_path) as f:
        assert f"certificate-authority: {local}\n" in f.read()

    listed = vantor("flavor", "list", env=quiet)
    assert (listed.code, listed.stderr) == (0, ""), listed

    # A second login to the same context keeps the authority and uses it.
    again = vantor("login", "--server", emulator.url, "--token", TOKEN, "--name", "corp", env=quiet)
    assert (again.code, again.stderr) == (0, ""), again
    with open(vantor.config_path) as f:
        assert f"certificate-authority: {local}\n" in f.read()


def test_rest_and_wss_go_through_a_connect_proxy(vantor, tls_emulator):
    emulator = tls_emulator()
    emulator.seed("pods", [{"name": "p1", "phase": "Running"}])
    proxy = ConnectProxy()
    env = {"SSL_CERT_FILE": emulator.ca_file, "https_proxy": proxy.url, "NO_PROXY": ""}
    try:
        listed = run(vantor, emulator, "flavor", "list", "-o", "json", env=env)
        executed = run(vantor, emulator, "pod", "exec", "p1", "--", "echo", "tunnelled", env=env)
    finally:
        proxy.close()
    assert (listed.code, listed.stderr) == (0, ""), listed
    assert (executed.code, executed.stdout) == (0, "tunnelled\n"), executed
    # Each run opened one tunnel to the server and spoke TLS inside it.
    host_port = emulator.url.split("://", 1)[1]
    assert proxy.targets == [("CONNECT", host_port)] * 2


def test_a_paged_list_shakes_hands_once(vantor, tls_emulator):
    emulator = tls_emulator()
    emulator.seed("model-placements", [{"name": f"p{i:03d}", "model": "m", "flavor": "r9700-1"}
                                 for i in range(250)])
    result = run(vantor, emulator, "placement", "list", "-o", "json",
                 env={"SSL_CERT_FILE": emulator.ca_file})
    assert result.code == 0, result
    pages = emulator.requests(path="/v1/model-placements")
    assert len(pages) >= 3, pages
    assert len({page.connection for page in pages}) == 1, [p.connection for p in pages]


DOCTOR_FIX = ("      fix: a private authority: --certificate-authority FILE, or "
              "certificate-authority in the context (vantor login --certificate-authority FILE)")


@pytest.mark.parametrize("case", ["trusted", "expiring", "unknown authority"])
def test_doctor_reports_the_tls_connection(vantor, tls_emulator, case):
    emulator = tls_emulator(*(["--tls-valid-days", "5"] if case == "expiring" else []))
    env = {"SSL_CERT_FILE": None if case == "unknown authority" else emulator.ca_file}
    result = run(vantor, emulator, "doctor", env=env)
    found = [line for line in result.stdout.splitlines() if "tls:" in line or "fix: a priv" in line
             or "certificate must" in line]
    trusting = f"trusting {emulator.ca_file} (from SSL_CERT_FILE)"
    if case == "trusted":
        assert found == [f"ok    tls: TLSv1.3, {trusting}, certificate valid for 89 more days"]
    elif case == "expiring":
        assert found == [f"warn  tls: TLSv1.3, {trusting}, certificate valid for 4 more days",
                         "      fix: the server's certificate must be renewed soon"]
    else:
        host = emulator.url.split("://", 1)[1]
        assert found == [f"fail  tls: certificate of {host} not accepted: unknown certificate "
                         "authority; trusting the system's authorities", DOCTOR_FIX]
        assert result.code == 1
        assert emulator.requests(path_prefix="/v1/") == []


@pytest.fixture(scope="module")
def shared_authority(tmp_path_factory):
    """One authority for an emulator and the S3 stand-in: what a private platform has."""
    folder = str(tmp_path_factory.mktemp("authority"))
    sys.path.insert(0, os.path.join(REPO, "emulator"))
    from vantor_emulator import tls

    tls.authority(folder)
    return folder


@pytest.fixture(scope="module")
def tls_s3(shared_authority, tmp_path_factory):
    reason = node_missing_reason()
    if reason:
        pytest.skip(reason)
    install_s3rver()
    stand_in = S3StandIn(work_dir=str(tmp_path_factory.mktemp("s3")), tls_authority=shared_authority)
    yield stand_in
    stand_in.stop()


@pytest.mark.parametrize("engine", ["rclone", "built-in"])
def test_both_sync_engines_trust_the_named_authority(vantor, tls_emulator, tls_s3, shared_authority,
                                                     tmp_path, engine):
    assert tls_s3.endpoint.startswith("https://")
    emulator = tls_emulator("--tls-authority", shared_authority)
    bucket = tls_s3.bucket("t-" + uuid.uuid4().hex[:12])
    emulator.seed("datastore", [bucket.datastore_info(region="")])
    local = tmp_path / "d"
    local.mkdir()
    (local / "a.txt").write_bytes(b"over tls\n")
    ca = os.path.join(shared_authority, "ca.pem")
    args = ["--native"] if engine == "built-in" else []
    # Only the flag names the authority: rclone must get it from vantor.
    result = run(vantor, emulator, "data", "sync", str(local), *args, "--certificate-authority", ca,
                 env={"SSL_CERT_FILE": None})
    assert result.code == 0, result
    assert ("sync via rclone" in result.stderr) == (engine == "rclone"), result.stderr
    assert bucket.get("a.txt") == b"over tls\n"
