"""Hint lines under an error: at a terminal one line says what to try next; piped, the error
stands alone exactly as before (scripts parse it)."""
import pytest

from hostile_server import http_reply, json_reply

QUIET = {"NO_COLOR": "1", "COLORFGBG": "15;0", "VANTOR_UPDATE_CHECK": "off"}

UNREACHABLE = "  is the server reachable? vantor doctor checks the set-up\n"
REFUSED = "  the token was refused - vantor login\n"
FOREIGN = "  this server does not look like the platform's API - check --server\n"
RCLONE = "  the built-in engine: --native\n"

HTML_404 = "<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>"


def both_ways(vantor, vantor_pty, *args, env=None):
    """The run piped and at a terminal: (piped result, terminal text)."""
    env = {**QUIET, **(env or {})}
    piped = vantor(*args, env=env)
    at_terminal = vantor_pty(*args, env=env, cols=200)
    assert at_terminal.code == piped.code == 1, (piped, at_terminal)
    return piped, at_terminal.text


def assert_hint(piped, terminal_text, hint):
    """Piped: the error line is the last line. At a terminal: the same line, then the hint."""
    error = piped.stderr.splitlines(keepends=True)[-1]
    assert error.startswith("Error: ") and hint not in piped.stderr, piped
    assert terminal_text.endswith(error + hint), terminal_text


@pytest.mark.parametrize("args, typed, hint", [
    (["placement", "list", "--outptu", "json"], "--outptu", "--output"),
    (["placement", "list", "--OUTPUT", "json"], "--OUTPUT", "--output"),
    (["placement", "create", "x", "--flavr", "r9700-1"], "--flavr", "--flavor"),
    (["pod", "logs", "p", "--foll"], "--foll", "--follow"),  # the start of a flag
    (["--verbos", "version"], "--verbos", "--verbose"),
])
def test_an_unknown_flag_near_a_known_one(vantor, vantor_pty, args, typed, hint):
    piped, text = both_ways(vantor, vantor_pty, *args)
    assert piped.stderr == f"Error: unknown flag: {typed}\n"
    assert_hint(piped, text, f"  did you mean {hint}?\n")


def test_an_unknown_flag_far_from_every_flag_gets_no_hint(vantor, vantor_pty):
    piped, text = both_ways(vantor, vantor_pty, "placement", "list", "--zebra")
    assert piped.stderr == "Error: unknown flag: --zebra\n"
    assert text.endswith("Error: unknown flag: --zebra\n")


def test_a_closed_port(vantor, vantor_pty, dead_server_url):
    piped, text = both_ways(vantor, vantor_pty, "placement", "list", "--server", dead_server_url)
    assert "Failed to connect" in piped.stderr
    assert_hint(piped, text, UNREACHABLE)


def test_a_name_that_does_not_resolve(vantor, vantor_pty):
    piped, text = both_ways(vantor, vantor_pty, "secret", "list",
                            "--server", "http://no-such-host.invalid")
    assert_hint(piped, text, UNREACHABLE)


def test_a_refused_token(vantor, vantor_pty, emulator_factory):
    emulator = emulator_factory(token="right")
    piped, text = both_ways(vantor, vantor_pty, "placement", "list",
                            "--server", emulator.url, "--token", "wrong")
    assert "(HTTP 401)" in piped.stderr
    assert_hint(piped, text, REFUSED)


def html_page(status):
    return lambda conn, request: conn.send(
        http_reply(status, HTML_404, content_type="text/html"))


@pytest.mark.parametrize("status", [404, 200])
def test_a_web_site_instead_of_the_api(vantor, vantor_pty, hostile, status):
    site = hostile(routes={"/v1/model-placements": html_page(status)})
    piped, text = both_ways(vantor, vantor_pty, "placement", "list", "--server", site.url)
    assert_hint(piped, text, FOREIGN)


def test_the_platforms_own_errors_get_no_foreign_hint(vantor, vantor_pty, hostile):
    # A JSON error record is the platform's; a bare 5xx page may be its gateway's.
    site = hostile(routes={
        "/v1/model-placements": lambda c, r: c.send(json_reply({"error": "gone"}, status=404)),
        "/v1/secrets": html_page(502),
    })
    for path_args in (["placement", "list"], ["secret", "list"]):
        piped, text = both_ways(vantor, vantor_pty, *path_args, "--server", site.url)
        error = piped.stderr.splitlines(keepends=True)[-1]
        assert error.startswith("Error: ") and text.endswith(error), text


def test_an_rclone_failure_points_at_the_built_in_engine(vantor, vantor_pty, emulator, tmp_path):
    shim_dir = tmp_path / "bin"
    shim_dir.mkdir()
    shim = shim_dir / "rclone"
    shim.write_text("#!/bin/sh\necho 'rclone: cannot reach the datastore' >&2\nexit 3\n")
    shim.chmod(0o755)
    env = {"PATH": str(shim_dir)}
    piped, text = both_ways(vantor, vantor_pty, "data", "sync", tmp_path,
                            "--server", emulator.url, env=env)
    assert piped.stderr.endswith("rclone: cannot reach the datastore\nError: exit status 3\n")
    assert_hint(piped, text, RCLONE)
