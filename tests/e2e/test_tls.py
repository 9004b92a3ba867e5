"""vantor over TLS: the emulator serves HTTPS and WSS under a throwaway certificate authority.
Checking is always on; the authority to trust comes from --certificate-authority, the
context's certificate-authority, or SSL_CERT_FILE; a certificate problem is one plain line,
exit 1, and nothing reaches the server."""
import re

import pytest

from emulator_process import EmulatorProcess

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


def test_a_token_in_plain_http_to_another_machine_draws_one_warning(vantor, emulator):
    # The emulator stands in as the proxy that carries requests for other hosts.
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
