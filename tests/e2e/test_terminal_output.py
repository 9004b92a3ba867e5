"""Tables, colours, the background query and the teardown prompt on a real pseudo-terminal.

These drive a small probe program (build/tests/unit/term_output_probe) that renders a table or
runs the teardown prompt exactly as the commands do, so the terminal behaviour is tested apart
from any API command.
"""
import os
import re
import signal
import subprocess

import pytest

from emulator_process import REPO
from vantor_runner import PtySession, VantorHome

ESC = "\x1b"
RESET = ESC + "[0m"
BACKGROUND_QUERY = ESC + "]11;?\x07" + ESC + "[c"
SHOW_CURSOR = ESC + "[?25h"
ESCAPES = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)")

# The dark palette at 24-bit colour.
DARK_HINT = ESC + "[2;38;2;202;223;235m"
DARK_TITLE = ESC + "[1;38;2;111;168;208m"
DARK_MUTED = ESC + "[38;2;202;223;235m"
DARK_GOOD = ESC + "[38;2;49;188;113m"
DARK_ACCENT = ESC + "[38;2;111;168;208m"
LIGHT_HINT = ESC + "[2;38;2;68;68;68m"

BOX_TABLE = (
    "┌───────────┬──────────────────┬─────────┐\n"
    "│ NAME      │ PHASE            │ GPU     │\n"
    "├───────────┼──────────────────┼─────────┤\n"
    "│ qwen-7b   │ Live             │ 1x L4   │\n"
    "│ llama-70b │ AwaitingCapacity │ 4x H100 │\n"
    "│ mistral   │ Suspended        │ -       │\n"
    "└───────────┴──────────────────┴─────────┘\n"
)
PLAIN_TABLE = (
    "NAME       PHASE             GPU\n"
    "qwen-7b    Live              1x L4\n"
    "llama-70b  AwaitingCapacity  4x H100\n"
    "mistral    Suspended         -\n"
)
QUESTION = "Delete placement qwen"


def strip_escapes(text):
    return ESCAPES.sub("", text)


@pytest.fixture
def probe():
    path = os.environ.get("VANTOR_TERM_PROBE") or os.path.join(
        REPO, "build", "tests", "unit", "term_output_probe"
    )
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        pytest.fail(
            f"terminal probe not found at {path}: build it first "
            f"(ninja -C {os.path.join(REPO, 'build')} term_output_probe)",
            pytrace=False,
        )
    return path


@pytest.fixture
def home(tmp_path):
    return VantorHome(tmp_path)


@pytest.fixture
def terminal(probe, home):
    """Starts the probe on a pseudo-terminal (TERM=xterm-256color unless env says otherwise)."""
    sessions = []

    def spawn(*args, env=None):
        session = PtySession(
            probe, list(args), home.environment(env, terminal=True), home.root, 24, 100
        )
        sessions.append(session)
        return session

    yield spawn
    for session in sessions:
        session.kill()


def run_piped(probe, home, *args, stdin=subprocess.DEVNULL):
    return subprocess.run(
        [probe, *args],
        stdin=stdin,
        capture_output=True,
        env=home.environment({"TERM": "xterm-256color", "COLORTERM": "truecolor"}),
        cwd=home.root,
        timeout=20,
        text=True,
    )


# ---- tables ----


def test_table_on_a_terminal_is_box_drawn_in_the_dark_palette_when_the_terminal_is_silent(
    terminal,
):
    session = terminal("table", env={"COLORTERM": "truecolor"})
    result = session.wait()
    assert result.code == 0
    out = result.text
    # The background was asked for; nobody answered, so the dark variant applies.
    assert out.startswith(BACKGROUND_QUERY)
    table = out[len(BACKGROUND_QUERY):]
    assert strip_escapes(table) == BOX_TABLE
    assert table.startswith(DARK_HINT + "┌───────────┬")
    assert DARK_HINT + "│" + RESET + " " + DARK_TITLE + "NAME" + RESET + "      " in table
    assert DARK_GOOD + "Live" + RESET in table
    assert DARK_ACCENT + "AwaitingCapacity" + RESET in table
    # A word that is no phase of the table stays a muted data cell.
    assert DARK_MUTED + "Suspended" + RESET in table
    assert DARK_MUTED + "qwen-7b" + RESET in table


def test_table_follows_the_background_the_terminal_reports(terminal):
    session = terminal("table", env={"COLORTERM": "truecolor"})
    session.expect(re.escape(BACKGROUND_QUERY))
    session.send(ESC + "]11;rgb:ffff/ffff/ffff" + ESC + "\\" + ESC + "[?62;22c")
    result = session.wait()
    assert result.code == 0
    assert LIGHT_HINT + "┌" in result.text
    assert DARK_HINT not in result.text
    assert strip_escapes(result.text) == BOX_TABLE


def test_table_degrades_colours_and_honours_colorfgbg(terminal):
    # xterm without COLORTERM: 16 colours; COLORFGBG says light, so no query is sent.
    session = terminal("table", env={"TERM": "xterm", "COLORFGBG": "0;15"})
    result = session.wait()
    assert result.code == 0
    assert "]11;" not in result.output
    assert "38;2;" not in result.output and "38;5;" not in result.output
    assert result.text.startswith(ESC + "[2;90m┌")  # hint: faint dark grey
    assert ESC + "[1;36mNAME" + RESET in result.text  # title: bold cyan
    assert strip_escapes(result.text) == BOX_TABLE


@pytest.mark.parametrize(
    "env", [{"NO_COLOR": "1"}, {"TERM": "dumb"}, {"TERM": None}], ids=["NO_COLOR", "dumb", "no TERM"]
)
def test_table_on_a_terminal_without_colour_is_boxed_but_unstyled(terminal, env):
    result = terminal("table", env=env).wait()
    assert result.code == 0
    assert ESC not in result.output
    assert result.text == BOX_TABLE


def test_table_into_a_pipe_is_plain_aligned_text(probe, home):
    result = run_piped(probe, home, "table")
    assert result.returncode == 0
    assert result.stdout == PLAIN_TABLE


def test_table_with_input_from_a_pipe_is_plain_even_on_a_terminal(probe, home):
    master, slave = os.openpty()
    try:
        process = subprocess.Popen(
            [probe, "table"],
            stdin=subprocess.DEVNULL,
            stdout=slave,
            stderr=slave,
            env=home.environment({"COLORTERM": "truecolor"}, terminal=True),
            cwd=home.root,
        )
        os.close(slave)
        slave = -1
        assert process.wait(timeout=20) == 0
        output = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
    finally:
        if slave >= 0:
            os.close(slave)
        os.close(master)
    assert output.decode().replace("\r\n", "\n") == PLAIN_TABLE


# ---- the background query ----


def test_a_terminal_that_never_answers_the_background_query_costs_little_and_means_dark(terminal):
    result = terminal("palette", env={"COLORTERM": "truecolor"}).wait(timeout=10)
    assert result.code == 0
    assert BACKGROUND_QUERY in result.output
    found = re.search(r"dark=(\w+) level=(\d) ms=(\d+)", result.text)
    assert found, result.text
    assert found.group(1) == "true"
    assert found.group(2) == "3"  # 24-bit colour
    assert int(found.group(3)) < 2000


def test_terminal_input_stays_usable_after_the_background_query(terminal):
    session = terminal("confirm", QUESTION, env={"COLORTERM": "truecolor"})
    session.expect(re.escape(BACKGROUND_QUERY))
    # The terminal answers late parts of nothing; the prompt still gets the keys.
    session.expect(re.escape(QUESTION + "?"))
    session.send("y")
    result = session.wait()
    assert result.code == 0
    assert "agreed" in result.text


# ---- the teardown prompt ----


@pytest.mark.parametrize(
    "keys, agreed",
    [
        ("y", True),
        ("Y", True),
        ("\r", False),  # the negative choice has the focus at the start
        (ESC + "[D\r", True),  # left, then enter
        (ESC + "[C\r", True),  # right
        ("\t\r", True),
        ("h\r", True),
        ("l" + ESC + "[C\r", False),  # moved there and back
        ("\tn", False),
        (ESC, False),  # escape leaves
        ("\t" + ESC, False),  # escape leaves even on the affirmative
        ("\x03", False),  # ctrl+c leaves
    ],
    ids=[
        "y",
        "Y",
        "enter",
        "left-enter",
        "right-enter",
        "tab-enter",
        "h-enter",
        "there-and-back",
        "n",
        "esc",
        "tab-esc",
        "ctrl-c",
    ],
)
def test_teardown_prompt(terminal, keys, agreed):
    session = terminal("confirm", QUESTION, env={"COLORFGBG": "15;0"})
    session.expect(re.escape(QUESTION + "?"))
    session.expect("Abbrechen")
    assert "Ja, löschen" in session.output
    session.send(keys)
    result = session.wait()
    out = result.text
    assert "terminal restored" in out
    assert SHOW_CURSOR in out
    if agreed:
        assert result.code == 0
        assert "agreed" in out
    else:
        assert result.code == 1
        assert "Error: abgebrochen\n" in out
        assert "agreed" not in out


def test_teardown_prompt_marks_the_focused_choice(terminal):
    session = terminal("confirm", QUESTION, env={"NO_COLOR": "1"})
    session.expect(re.escape("[ Abbrechen ]"))
    session.send(ESC + "[D")
    session.expect(re.escape("[ Ja, löschen ]"))
    session.send(ESC)
    result = session.wait()
    assert result.code == 1
    # Each frame replaces the one before: the cursor goes back up to the title line.
    assert ESC + "[1A" + ESC + "[J" in result.output


def test_teardown_prompt_ends_on_sigterm_and_restores_the_terminal(terminal):
    session = terminal("confirm", QUESTION, env={"COLORFGBG": "15;0"})
    session.expect(re.escape(QUESTION + "?"))
    session._process.send_signal(signal.SIGTERM)
    result = session.wait()
    assert result.code == 1
    assert "terminal restored" in result.text
    assert "Error: abgebrochen\n" in result.text


def test_teardown_without_a_terminal_asks_for_yes(probe, home):
    result = run_piped(probe, home, "confirm", QUESTION)
    assert result.returncode == 1
    assert result.stdout == ""
    assert result.stderr == f"Error: {QUESTION} - re-run with --yes\n"


def test_teardown_with_yes_asks_nothing(probe, home, terminal):
    piped = run_piped(probe, home, "confirm", QUESTION, "--yes")
    assert piped.returncode == 0
    assert piped.stdout == "agreed\n"
    on_terminal = terminal("confirm", QUESTION, "--yes").wait()
    assert on_terminal.code == 0
    assert "Ja, löschen" not in on_terminal.text
    assert on_terminal.text.endswith("agreed\n")
