"""The log commands (`pod logs`, `placement logs`): what they ask for, what they print where,
the screen default and the pager at a terminal, and following a live log."""
import os
import re
import select
import subprocess
import time

import pytest

POD = "qwen-0"
POD_LOGS = f"/v1/pods/{POD}/logs"
ESC = "\x1b"


@pytest.fixture
def term(vantor_pty, emulator):
    """Runs vantor at a terminal against the emulator; COLORFGBG spares the background query."""

    def run(*args, env=None, **options):
        base = {
            "VANTOR_SERVER": emulator.url,
            "VANTOR_UPDATE_CHECK": "off",
            "COLORFGBG": "0;15",
            "NO_COLOR": "1",
        }
        return vantor_pty(*args, env={**base, **(env or {})}, **options)

    run.spawn = lambda *args, env=None, **options: vantor_pty.spawn(
        *args,
        env={"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off", **(env or {})},
        **options,
    )
    return run


def seed_pod(emulator, lines, name=POD, owner="qwen", kind="placement", **log):
    emulator.seed(
        "pods",
        [
            {
                "name": name,
                "owner": {"kind": kind, "name": owner},
                "phase": "Running",
                "createdAt": "2026-03-01T08:00:00Z",
                "containers": [{"name": "main"}, {"name": "storage-initializer"}],
            }
        ],
    )
    emulator.seed("pod-logs", [{"pod": name, "container": "main", "lines": lines, **log}])


def stamped(count, start_minute=0):
    """`count` lines one minute apart from 09:00 UTC on 2026-03-01."""
    return [
        {"time": f"2026-03-01T{9 + (start_minute + i) // 60:02d}:{(start_minute + i) % 60:02d}:00Z",
         "text": f"line {i + 1}"}
        for i in range(count)
    ]


def log_requests(emulator, path=POD_LOGS):
    return emulator.requests(method="GET", path=path)


def params(request):
    return {k: v[0] for k, v in request.params.items()}


def test_redirected_output_is_the_whole_window_rendered_with_notices_on_stderr(api, emulator):
    seed_pod(
        emulator,
        [
            {"time": "2026-03-01T09:15:02.123456789Z", "text": "hello"},
            {"time": "2026-03-01T09:15:03Z", "text": "ERROR: disk full"},
            "no timestamp in the log itself\r",
        ],
        window="last 10 MiB of the running container",
    )
    result = api("pod", "logs", POD, env={"TZ": "Europe/Berlin"})
    assert result.code == 0, result
    lines = result.stdout.splitlines(keepends=True)
    assert lines[:2] == ["2026-03-01 10:15:02  hello\n", "2026-03-01 10:15:03  ERROR: disk full\n"]
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  no timestamp in the log itself\n", lines[2])
    assert ESC not in result.stdout  # no colour into a pipe
    assert result.stderr == (
        f"==> pod {POD}, container main\n==> window: last 10 MiB of the running container\n"
    )
    [request] = log_requests(emulator)
    assert params(request) == {"timestamps": "true"}  # no tail: the whole window


def test_options_become_the_query(api, emulator):
    seed_pod(emulator, stamped(3))
    emulator.seed(
        "pod-logs",
        [
            {"pod": POD, "container": "main", "lines": stamped(3), "ended": True},
            {"pod": POD, "container": "main", "previous": True, "lines": ["it died"]},
        ],
    )
    runs = [
        (["--tail", "2", "--container", "main", "--since", "15m", "--limit-bytes", "4096"],
         {"tail": "2", "container": "main", "since": "15m0s", "limitBytes": "4096",
          "timestamps": "true"}),
        (["--tail=-1", "--previous", "--time-format", "off"], {"previous": "true"}),
        (["--tail", "0", "--since-time", "2026-03-01T10:01:00+01:00", "-f"],
         {"sinceTime": "2026-03-01T09:01:00Z", "follow": "true", "timestamps": "true"}),
    ]
    for flags, want in runs:
        emulator.clear()
        result = api("pod", "logs", POD, *flags)
        assert result.code == 0, result
        [request] = log_requests(emulator)
        assert params(request) == want, flags
    # The server's filters took effect: the previous run, and lines from 09:01 on.
    assert api("pod", "logs", POD, "--previous", "--time-format=off").stdout == "it died\n"
    since = api("pod", "logs", POD, "--since-time", "2026-03-01T09:01:00Z", "--time-format=off")
    assert since.stdout == "line 2\nline 3\n"


@pytest.mark.parametrize(
    "flags, message",
    [
        (["--since", "1h", "--since-time", "2026-09-10T15:00:00Z"],
         "--since and --since-time are mutually exclusive"),
        (["--since-time", "yesterday"],
         '--since-time must be RFC3339 (e.g. 2026-09-10T15:00:00Z): parsing time "yesterday" as '
         '"2006-01-02T15:04:05Z07:00": cannot parse "yesterday" as "2006"'),
        (["--time-format", "hello"],
         '--time-format "hello" is neither a keyword (iso, full, time, off) nor a reference time '
         "layout like 15:04:05.000"),
        (["--color", "blue"], 'unknown --color "blue" (want auto, always, or never)'),
    ],
)
def test_bad_time_and_colour_options_fail_before_any_request(api, emulator, flags, message):
    seed_pod(emulator, ["x"])
    result = api("pod", "logs", POD, *flags)
    assert result.code == 1
    assert result.stderr == f"Error: {message}\n"
    assert result.stdout == ""
    assert log_requests(emulator) == []


def test_time_format_sources_and_custom_layouts(api, vantor, emulator):
    seed_pod(emulator, [{"time": "2026-03-01T09:15:02.5Z", "text": "hello"}])
    run = lambda *flags, env=None: api("pod", "logs", POD, *flags, env=env).stdout
    assert run("--time-format", "15:04") == "09:15  hello\n"
    assert run("--time-format", "full") == "2026-03-01T09:15:02.500+00:00  hello\n"
    assert run(env={"VANTOR_LOG_TIME_FORMAT": "time"}) == "09:15:02  hello\n"
    vantor.write_config({"logTimeFormat": "off"})
    assert run() == "hello\n"
    assert params(log_requests(emulator)[-1]) == {}  # off: the server adds no timestamps
    assert run("--time-format", "   ") == "2026-03-01 09:15:02  hello\n"


def test_colour_always_into_a_pipe_uses_the_light_palette(api, emulator):
    seed_pod(emulator, ["DEBUG detail", "in warning: slow", "fine"])
    result = api("pod", "logs", POD, "--color=always", "--time-format=off")
    assert result.code == 0, result
    assert result.stdout == (
        f"{ESC}[2;38;2;68;68;68mDEBUG detail{ESC}[m\n"
        f"in {ESC}[38;2;177;7;58mwarning{ESC}[m: slow\n"
        "fine\n"
    )


def test_api_errors_come_through(api, emulator):
    result = api("pod", "logs", "gone-0")
    assert result.code == 1
    assert result.stderr == 'Error: pod "gone-0" not found (HTTP 404)\n'


def test_a_long_line_is_rendered_whole(api, emulator):
    long_text = "x" * (200 * 1024) + " ERROR at the end"
    seed_pod(emulator, [long_text, "after"])
    result = api("pod", "logs", POD, "--time-format=off")
    assert result.stdout == long_text + "\nafter\n"


# ---- placement logs ---------------------------------------------------------------------------


def test_placement_logs_sends_replica_only_when_given(api, emulator):
    emulator.seed(
        "pods",
        [
            {"name": "qwen-a", "owner": {"kind": "placement", "name": "qwen"},
             "createdAt": "2026-03-01T08:00:00Z"},
            {"name": "qwen-b", "owner": {"kind": "placement", "name": "qwen"},
             "createdAt": "2026-03-01T09:00:00Z"},
        ],
    )
    emulator.seed(
        "pod-logs",
        [{"pod": "qwen-a", "lines": ["from a"]}, {"pod": "qwen-b", "lines": ["from b"]}],
    )
    path = "/v1/model-placements/qwen/logs"
    newest = api("placement", "logs", "qwen", "--time-format=off")
    assert (newest.code, newest.stdout) == (0, "from b\n"), newest
    assert newest.stderr.startswith("==> pod qwen-b, container main\n")
    first = api("placement", "logs", "qwen", "--replica", "0", "--time-format=off")
    assert first.stdout == "from a\n", first
    sent = [params(r) for r in log_requests(emulator, path)]
    assert sent == [{}, {"replica": "0"}]


def test_placement_without_pods_answers_with_the_snapshot(api, emulator):
    emulator.seed(
        "log-snapshots",
        [{"placement": "gone", "capturedAt": "2026-03-01T09:30:00Z",
          "lines": [f"engine line {i}" for i in range(60)]}],
    )
    result = api("placement", "logs", "gone", "--time-format=off")
    assert result.code == 0, result
    assert result.stdout.splitlines() == [f"engine line {i}" for i in range(10, 60)]
    assert result.stderr.splitlines()[0] == "==> snapshot"
    assert "2026-03-01T09:30:00Z" in result.stderr.splitlines()[1]


# ---- following --------------------------------------------------------------------------------


def _follow(binary, env, *args):
    return subprocess.Popen(
        [binary, "pod", "logs", POD, "-f", "--time-format=off", *args],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        env=env,
    )


class LineReader:
    """Reads lines from a pipe as they come, failing the test when none comes in time."""

    def __init__(self, pipe):
        self.fd = pipe.fileno()
        self.pending = b""

    def line(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([self.fd], [], [], max(remaining, 0))
            assert ready, f"no line within {timeout} s (so far {self.pending!r})"
            chunk = os.read(self.fd, 65536)
            assert chunk, f"the stream ended (so far {self.pending!r})"
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode() + "\n"


def test_follow_delivers_lines_as_they_come_and_outlives_the_call_time_limit(
    binary, vantor_home, emulator
):
    """Ordinary calls end after 30 seconds; a followed stream stays open until it is stopped."""
    seed_pod(emulator, ["first"])
    env = vantor_home.environment({"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"})
    follower = _follow(binary, env)
    lines = LineReader(follower.stdout)
    try:
        assert lines.line(10) == "first\n"
        emulator.seed("pod-logs", [{"pod": POD, "container": "main", "lines": ["first", "second"]}])
        assert lines.line(10) == "second\n"
        time.sleep(31)
        assert follower.poll() is None, "the followed stream was cut off"
        emulator.seed(
            "pod-logs",
            [{"pod": POD, "container": "main", "lines": ["first", "second", "third"],
              "ended": True}],
        )
        assert lines.line(10) == "third\n"
        assert follower.wait(timeout=10) == 0  # the server ended the log: the command ends
    finally:
        follower.kill()
        follower.wait()


def test_interrupt_ends_a_followed_stream(binary, vantor_home, emulator):
    seed_pod(emulator, ["first"])
    env = vantor_home.environment({"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"})
    follower = _follow(binary, env)
    try:
        assert LineReader(follower.stdout).line(10) == "first\n"
        started = time.monotonic()
        follower.send_signal(2)  # SIGINT
        follower.wait(timeout=5)
        assert time.monotonic() - started < 2
    finally:
        follower.kill()
        follower.wait()


# ---- at a terminal: screen default and pager ---------------------------------------------------

FAKE_PAGER = """#!/bin/sh
printf '%s\\n' "$@" > "$PAGER_ARGS"
echo PAGED-BEGIN
cat
echo PAGED-END
"""


@pytest.fixture
def fake_pager(tmp_path):
    """A folder with a `less` and a `fakepager` that record their arguments and mark the output."""
    folder = tmp_path / "bin"
    folder.mkdir()
    for name in ("less", "fakepager"):
        path = folder / name
        path.write_text(FAKE_PAGER)
        path.chmod(0o755)
    args_file = tmp_path / "pager-args"

    class Pager:
        env = {"PATH": f"{folder}:{os.environ.get('PATH', '/usr/bin:/bin')}",
               "PAGER_ARGS": str(args_file)}

        @staticmethod
        def args():
            return args_file.read_text().splitlines() if args_file.exists() else None

    return Pager


@pytest.mark.parametrize("rows, tail", [(30, "60"), (10, "40"), (0, "100")])
def test_screen_default_at_a_terminal(term, emulator, fake_pager, rows, tail):
    seed_pod(emulator, stamped(5))
    result = term("pod", "logs", POD, rows=rows, env=fake_pager.env)
    assert result.code == 0, result
    [request] = log_requests(emulator)
    assert params(request) == {"tail": tail, "timestamps": "true"}
    assert (
        f"==> last {tail} lines; --tail=-1 pages through the whole window, --since 1h narrows by "
        "time, -f follows\n"
    ) in result.text
    assert "PAGED-BEGIN" not in result.text
    assert "2026-03-01 09:04:00  line 5" in result.text


@pytest.mark.parametrize(
    "flags, want",
    [
        (["--tail=-1"], {"timestamps": "true"}),
        (["--tail", "0"], {"timestamps": "true"}),
        (["--limit-bytes", "100000"], {"limitBytes": "100000", "timestamps": "true"}),
        (["--since", "1000000h"], {"since": "1000000h0m0s", "timestamps": "true"}),
        (["--since-time", "2026-03-01T00:00:00Z"],
         {"sinceTime": "2026-03-01T00:00:00Z", "timestamps": "true"}),
    ],
)
def test_a_given_amount_turns_the_screen_default_off_and_pages(
    term, emulator, fake_pager, flags, want
):
    seed_pod(emulator, stamped(5))
    result = term("pod", "logs", POD, *flags, rows=30, env=fake_pager.env)
    assert result.code == 0, result
    assert params(log_requests(emulator)[0]) == want
    assert "==> last" not in result.text
    assert re.search(r"PAGED-BEGIN\n.*line 1\n.*line 5\nPAGED-END", result.text, re.S), result
    assert fake_pager.args() == ["-R", "-F", "-X", "+G"]


def test_follow_at_a_terminal_uses_the_screen_default_and_never_pages(term, emulator, fake_pager):
    seed_pod(emulator, stamped(3), ended=True)
    result = term("pod", "logs", POD, "-f", rows=30, env=fake_pager.env)
    assert result.code == 0, result
    assert params(log_requests(emulator)[0]) == {"follow": "true", "tail": "60",
                                                 "timestamps": "true"}
    assert "==> last 60 lines" in result.text
    assert "PAGED-BEGIN" not in result.text and fake_pager.args() is None


@pytest.mark.parametrize(
    "pager_env, paged, args",
    [
        ("cat", False, None),
        ("fakepager -S", True, ["-S"]),
        ("no-such-pager --x", False, None),
    ],
)
def test_pager_from_the_environment(term, emulator, fake_pager, pager_env, paged, args):
    seed_pod(emulator, ["one", "two"])
    env = {**fake_pager.env, "PAGER": pager_env}
    result = term("pod", "logs", POD, "--tail=-1", "--time-format=off", env=env)
    assert result.code == 0, result
    assert ("PAGED-BEGIN" in result.text) == paged
    assert "one\ntwo\n" in result.text
    assert fake_pager.args() == args


def test_pager_never_and_a_bad_pager_value(term, emulator, fake_pager):
    seed_pod(emulator, ["one"])
    never = term("pod", "logs", POD, "--tail=-1", "--pager", "never", env=fake_pager.env)
    assert never.code == 0 and "PAGED-BEGIN" not in never.text
    bad = term("pod", "logs", POD, "--tail=-1", "--pager", "most", env=fake_pager.env)
    assert bad.code == 1
    assert 'Error: unknown --pager "most" (want auto or never)' in bad.text
    assert len(log_requests(emulator)) == 2  # noticed only after the stream was opened


def test_bad_pager_value_is_ignored_where_no_pager_would_run(api, emulator):
    seed_pod(emulator, ["one"])
    result = api("pod", "logs", POD, "--pager", "most", "--time-format=off")
    assert (result.code, result.stdout) == (0, "one\n")


def test_colour_at_a_terminal_follows_no_color(term, emulator):
    seed_pod(emulator, ["ERROR: x"])
    plain = term("pod", "logs", POD, "--pager=never", "--tail=-1", "--time-format=off",
                 env={"NO_COLOR": "1"})
    assert "ERROR: x" in plain.text and ESC + "[38;2" not in plain.text
    coloured = term("pod", "logs", POD, "--pager=never", "--tail=-1", "--time-format=off",
                    env={"NO_COLOR": None})
    assert f"{ESC}[38;2;177;7;58mERROR: x{ESC}[m" in coloured.text


# ---- the real less ------------------------------------------------------------------------------


def test_real_less_pages_from_the_end_and_quits_on_q(term, emulator):
    seed_pod(emulator, [f"entry {i:03d}" for i in range(1, 201)])
    session = term.spawn("pod", "logs", POD, "--tail=-1", "--time-format=off", rows=12, cols=60,
                         env={"COLORFGBG": "0;15"})
    session.expect(r"entry 200")  # +G: less starts at the end
    assert "entry 001" not in session.output
    session.send("g")  # to the top
    session.expect(r"entry 001")
    session.send("q")
    result = session.wait()
    assert result.code == 0, result
    assert "Error" not in result.output


def test_quitting_less_early_ends_the_command_successfully(term, emulator):
    """The log is far bigger than a pipe holds: vantor is still writing when less goes."""
    seed_pod(emulator, [f"entry {i:06d} " + "x" * 100 for i in range(20000)])
    session = term.spawn("pod", "logs", POD, "--tail=-1", "--time-format=off", rows=12, cols=80,
                         env={"COLORFGBG": "0;15", "PAGER": "less"})
    session.expect(r"entry 0000\d\d")  # plain less starts at the top
    session.send("q")
    result = session.wait(timeout=30)
    assert result.code == 0, result
    assert "Error" not in result.output


def test_less_shows_what_fits_on_one_screen_and_quits_by_itself(term, emulator):
    seed_pod(emulator, ["short", "log"])
    result = term("pod", "logs", POD, "--tail=-1", "--time-format=off", rows=24,
                  env={"COLORFGBG": "0;15"})
    assert result.code == 0, result  # no key was pressed: less quit by itself
    assert re.search(r"short(\x1b\[m)?\r\nlog(\x1b\[m)?\r\n", result.output), result
