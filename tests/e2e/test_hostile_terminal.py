"""Server text that tries to steer the terminal: window titles (OSC 0), clipboard writes
(OSC 52), screen clears, C1 controls as code points and as lone bytes. Whatever field carries
them, the terminal sees them as visible text or not at all; only our own styling and the colours
of log lines reach it as escape sequences. Piped log output stays the server's exact bytes.
"""
import json
import re
import subprocess

from hostile_server import chunk, chunked_head, http_reply, json_reply, version_reply

TITLE = "\x1b]0;owned\x07"
CLIPBOARD = "\x1b]52;c;cm0gLXJmIH4=\x07"
CLEAR = "\x1b[2J"
C1_CSI = "\u009b2J"  # CSI as a code point (C2 9B in UTF-8)
PAYLOAD = TITLE + CLIPBOARD + CLEAR + C1_CSI
RAW_C1 = b"\x9b2J"  # CSI as a lone byte, not UTF-8

# What may reach the terminal as a sequence: our styles (SGR) and the cursor we hide and show.
OWN_SEQUENCES = re.compile(r"\x1b\[[0-9;]*m|\x1b\[\?25[hl]")
# Where the payload is shown, its controls are shown in caret and \u notation.
VISIBLE = "^[]0;owned^G^[]52;c;cm0gLXJmIH4=^G^[[2J\\u009b2J"

PLACEMENT = {"name": "qwen", "model": "Qwen/Qwen2.5-7B", "flavor": "l4",
             "status": {"phase": "Live"}}
NO_QUERY = {"COLORFGBG": "15;0"}  # the palette need not ask the terminal for its background


def header_value(text):
    """`text` as UTF-8 bytes on the wire (the reply helpers write header lines as Latin-1)."""
    return text.encode().decode("latin-1")


def assert_terminal_safe(output):
    """Nothing but our own sequences: no ESC, BEL, C1 code point or lone C1 byte (which the
    runner decodes as U+FFFD) reaches the terminal."""
    rest = OWN_SEQUENCES.sub("", output)
    assert "\x1b" not in rest and "\x07" not in rest, rest
    assert not any("\x80" <= c <= "\x9f" for c in rest), rest
    assert "\ufffd" not in rest, rest


def server_env(server, **extra):
    return {"VANTOR_SERVER": server.url, "VANTOR_UPDATE_CHECK": "off", **NO_QUERY, **extra}


def placements_route(placements):
    def route(conn, request):
        conn.send(json_reply({"items": placements, "hasMore": False}))
    return route


def hostile_placement():
    return {**PLACEMENT, "name": "qwen" + PAYLOAD, "model": "m" + PAYLOAD}


def test_table_cells_show_their_controls(vantor, vantor_pty, hostile):
    server = hostile(routes={"/v1/model-placements": placements_route([hostile_placement()])})
    piped = vantor("placement", "list", env=server_env(server))
    assert piped.code == 0, piped
    assert "qwen" + VISIBLE in piped.stdout
    assert_terminal_safe(piped.stdout)

    boxed = vantor_pty("placement", "list", env=server_env(server), cols=400)
    assert boxed.code == 0, boxed
    assert "┌" in boxed.output and "qwen" + VISIBLE in boxed.output
    assert_terminal_safe(boxed.output)


def test_yaml_escapes_c1_and_other_controls(vantor_pty, hostile):
    server = hostile(routes={"/v1/model-placements": placements_route([hostile_placement()])})
    result = vantor_pty("placement", "list", "-o", "yaml", env=server_env(server))
    assert result.code == 0, result
    assert '"qwen\\x1B]0;owned\\x07\\x1B]52;c;cm0gLXJmIH4=\\x07\\x1B[2J\\x9B2J"' in result.output
    assert_terminal_safe(result.output)


def error_route(reply):
    def route(conn, request):
        conn.send(reply)
    return route


def test_error_lines_show_their_controls(vantor_pty, hostile):
    request_id = {"X-Request-Id": header_value("req" + PAYLOAD)}
    cases = [
        ("JSON error", json_reply({"error": "bad" + PAYLOAD}, status=400), (), "bad"),
        ("plain-text body", http_reply(400, ("down" + PAYLOAD).encode() + RAW_C1,
                                       content_type="text/plain"), (), "down"),
        # Shown for server errors (after the retries), and for any error with -v.
        ("request ID", json_reply({"error": "boom"}, status=500, headers=request_id), (),
         "request ID: req"),
        ("-v", json_reply({"error": "bad", "code": "c" + PAYLOAD}, status=400, headers=request_id),
         ("-v",), "code: c"),
    ]
    for what, reply, args, shown in cases:
        server = hostile(routes={"/v1/model-placements": error_route(reply)})
        result = vantor_pty("placement", "list", *args, env=server_env(server))
        assert result.code == 1, (what, result)
        assert shown + VISIBLE in result.output, (what, result)
        assert_terminal_safe(result.output)


def test_version_notice_shows_the_header_controls(vantor_pty, hostile):
    # The notice rides on every command's replies; no token is needed to send it.
    version = "v9" + PAYLOAD

    def with_version(reply_value):
        def route(conn, request):
            conn.send(json_reply(reply_value,
                                 headers={"X-Vantor-Version": header_value(version)}))
        return route

    server = hostile(routes={
        "/v1/version": with_version({"version": version, "apiVersion": "v1"}),
        "/v1/model-placements": with_version({"items": [PLACEMENT], "hasMore": False}),
    })
    env = {**server_env(server), "VANTOR_UPDATE_CHECK": None}
    result = vantor_pty("placement", "list", env=env)
    assert result.code == 0, result
    assert "control plane runs v9" + VISIBLE in result.output
    assert_terminal_safe(result.output)

    shown = vantor_pty("version", env=env)
    assert "server: v9" + VISIBLE in shown.output
    assert_terminal_safe(shown.output)


LOG = ("\x1b[31mred\x1b[0m plain " + PAYLOAD + " \x1b[1;32mbold\x1b[m end\n").encode() \
    + b"lone " + RAW_C1 + b" byte\n"


def log_route(conn, request):
    conn.send(chunked_head(headers={"X-Vantor-Log-Source": header_value("pod" + PAYLOAD)}))
    conn.send(chunk(LOG))
    conn.send(b"0\r\n\r\n")


LOG_ARGS = ("pod", "logs", "p1", "--time-format", "off", "--color", "never", "--pager", "never")


def test_log_lines_keep_colours_and_lose_other_sequences_at_a_terminal(vantor_pty, hostile):
    server = hostile(routes={"/v1/pods/p1/logs": log_route})
    result = vantor_pty(*LOG_ARGS, env=server_env(server))
    assert result.code == 0, result
    assert "\x1b[31mred\x1b[0m plain 2J \x1b[1;32mbold\x1b[m end" in result.output
    assert "lone 2J byte" in result.output
    assert "==> pod" + VISIBLE in result.output
    assert_terminal_safe(result.output)


def test_piped_log_lines_are_the_exact_bytes(vantor, hostile):
    server = hostile(routes={"/v1/pods/p1/logs": log_route})
    done = subprocess.run([vantor.binary, *LOG_ARGS], capture_output=True, timeout=20,
                          env=vantor.home.environment(server_env(server)))
    assert done.returncode == 0, done
    assert done.stdout == LOG
