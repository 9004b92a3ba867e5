"""`placement create` at a terminal: the hourly price of what it books, on standard error,
before it orders; nothing new for scripts."""
import os
import re
import subprocess
import time

import pytest

FLAVORS_PATH = "/v1/compute/flavors"
ORDER = ["placement", "create", "q", "--flavor", "r9700-1", "--replicas", "2", "--image", "img"]


class TerminalRun:
    def __init__(self, code, stdout, stderr, seconds):
        self.code, self.stdout, self.stderr, self.seconds = code, stdout, stderr, seconds

    def __repr__(self):
        return (f"exit {self.code} after {self.seconds:.1f}s\n--- stdout\n{self.stdout}"
                f"\n--- stderr (terminal)\n{self.stderr}")


@pytest.fixture
def at_terminal(binary, vantor_home, emulator, vantor_runs):
    """Runs vantor with standard error on a pseudo-terminal and standard output into a pipe,
    as a person who pipes the output on does."""

    def run(*args):
        master, slave = os.openpty()
        env = vantor_home.environment(
            {"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "0"}, terminal=True)
        started = time.monotonic()
        process = subprocess.Popen([binary, *args], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=slave, env=env,
                                   cwd=vantor_home.root)
        os.close(slave)
        stdout, _ = process.communicate(timeout=30)
        seconds = time.monotonic() - started
        chunks = []
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # EIO: the terminal's other side is closed and drained
                break
            if not chunk:
                break
            chunks.append(chunk)
        os.close(master)
        stderr = b"".join(chunks).decode().replace("\r\n", "\n")
        result = TerminalRun(process.returncode, stdout.decode(), stderr, seconds)
        vantor_runs.append(result)
        return result

    return run


@pytest.fixture
def piped(vantor, emulator):
    def run(*args):
        return vantor(*args, env={"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "0"})

    return run


def without_times(text):
    return re.sub(r"createdAt: .*", "createdAt: -", text)


def paths(emulator):
    return [(r.method, r.path) for r in emulator.requests(path_prefix="/v1/")]


@pytest.mark.parametrize("dry_run", [False, True], ids=["order", "dry run"])
def test_at_a_terminal_the_price_comes_first_and_stdout_is_unchanged(
        at_terminal, piped, emulator, dry_run):
    extra = ["--dry-run"] if dry_run else []
    seen = at_terminal(*ORDER, *extra)
    assert seen.code == 0, seen
    assert seen.stderr == "about 3.60 EUR/h (r9700-1 x 2)\n", "the emulator's r9700-1: 1.80 EUR/h"
    expected_calls = [("GET", FLAVORS_PATH), ("POST", "/v1/model-placements")]
    assert paths(emulator) == expected_calls, "the price is looked up before the order"

    emulator.reset()
    script = piped(*ORDER, *extra)
    assert (script.code, script.stderr) == (0, ""), script
    assert without_times(script.stdout) == without_times(seen.stdout), "stdout is unchanged"
    assert paths(emulator) == [("POST", "/v1/model-placements")], "no price lookup for scripts"


def test_one_replica_and_the_order_file_flavor(at_terminal, vantor_home, emulator):
    spec = os.path.join(vantor_home.root, "order.yaml")
    with open(spec, "w") as f:
        f.write("name: small\nflavor: r9700-8g\nserving:\n    image: img\n")
    seen = at_terminal("placement", "create", "-f", spec)
    assert (seen.code, seen.stderr) == (0, "about 0.45 EUR/h (r9700-8g x 1)\n"), seen


@pytest.mark.parametrize(
    "case",
    ["flavor without a price", "flavor not listed", "lookup fails", "lookup hangs",
     "no flavor of its own"],
)
def test_an_unknown_price_shows_nothing_and_never_stops_the_order(at_terminal, emulator, case):
    args = list(ORDER)
    if case == "flavor without a price":
        emulator.seed("flavors", [{"name": "r9700-1", "gpuClass": "r9700", "cardCount": 1,
                                   "memoryGiB": 32, "computeShare": 100, "chargeFraction": "1"}])
    elif case == "flavor not listed":
        emulator.seed("flavors", [])
    elif case == "lookup fails":
        emulator.script("GET", FLAVORS_PATH, [{"status": 503, "body": "down"}] * 5)
    elif case == "lookup hangs":
        emulator.script("GET", FLAVORS_PATH,
                        [{"delay": 60, "status": 200, "body": {"items": []}}] * 5)
    else:
        args = ["placement", "create", "q", "--reservation", "room-a", "--image", "img"]
    seen = at_terminal(*args)
    assert (seen.code, seen.stderr) == (0, ""), seen
    assert seen.stdout.startswith('placement "q" ordered'), seen
    assert ("POST", "/v1/model-placements") in paths(emulator)
    if case == "no flavor of its own":
        assert ("GET", FLAVORS_PATH) not in paths(emulator), "nothing to price, nothing asked"
    if case == "lookup hangs":
        assert seen.seconds < 15, "the lookup is bounded well below the scripted delay"
