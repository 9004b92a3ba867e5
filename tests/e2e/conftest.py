"""Fixtures of the e2e bench: the platform emulator and the vantor binary.

When a test fails, its report carries the emulator's log and every vantor run of the test.
"""
import os
import socket

import pytest

import tls_switch

from emulator_process import EmulatorPool
from vantor_runner import Vantor, VantorHome, VantorPty, missing_binary_message, vantor_binary


def pytest_addoption(parser):
    parser.addoption(
        "--tls", action="store_true",
        help="serve every emulator and the S3 stand-in over TLS (as VANTOR_E2E_TLS=1 does)",
    )


def pytest_configure(config):
    if config.getoption("--tls"):
        os.environ[tls_switch.VARIABLE] = "1"


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if not report.failed:
        return
    for emulator in getattr(item, "vantor_emulators", []):
        report.sections.append((f"emulator log ({emulator.url})", emulator.log()))
    runs = getattr(item, "vantor_runs", [])
    if runs:
        report.sections.append(("vantor runs", "\n\n".join(repr(run) for run in runs)))


@pytest.fixture(scope="session")
def emulator_pool(tmp_path_factory):
    pool = EmulatorPool(lambda: str(tmp_path_factory.mktemp("emulator")))
    yield pool
    pool.close()


@pytest.fixture
def emulator_factory(request, emulator_pool):
    """Emulators in a fresh state: emulator_factory(token="secret", version="v0.58.0").

    Each call gives another emulator (its own port and store) for the duration of the test.
    """
    taken = []
    request.node.vantor_emulators = taken

    def start(token="", version=None):
        emulator = emulator_pool.acquire(token=token, version=version)
        taken.append(emulator)
        return emulator

    yield start
    for emulator in taken:
        emulator_pool.release(emulator)


@pytest.fixture
def emulator(emulator_factory):
    """A fresh emulator without a token, reporting the default version."""
    return emulator_factory()


@pytest.fixture
def vantor_home(tmp_path):
    return VantorHome(tmp_path)


@pytest.fixture
def binary():
    path = vantor_binary()
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        pytest.fail(missing_binary_message(path), pytrace=False)
    return path


@pytest.fixture
def vantor_runs(request):
    runs = []
    request.node.vantor_runs = runs
    return runs


@pytest.fixture
def vantor(vantor_home, binary, vantor_runs):
    """Runs the binary with pipes: vantor(*args, stdin=None, env=None, timeout=20)."""
    return Vantor(vantor_home, binary, vantor_runs)


@pytest.fixture
def vantor_pty(vantor_home, binary, vantor_runs):
    """Runs the binary under a pseudo-terminal; shares the home of the vantor fixture."""
    runner = VantorPty(vantor_home, binary, vantor_runs)
    yield runner
    runner.close()


@pytest.fixture
def api(vantor, emulator):
    """Runs vantor against the emulator, without the version watch's probe; env= adds to that.
    `.env` is that environment, for runners of other kinds."""
    base = {"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"}

    def run(*args, env=None, **options):
        return vantor(*args, env={**base, **(env or {})}, **options)

    run.env = base
    return run


@pytest.fixture
def dead_server_url():
    """A loopback URL on which nothing listens (connections are refused at once)."""
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        port = sock.getsockname()[1]
    return f"http://127.0.0.1:{port}"


@pytest.fixture
def hostile():
    """Misbehaving loopback servers: hostile(handler) or hostile(routes={path: fn}).

    See hostile_server.py; every server is closed after the test."""
    from hostile_server import HostileServer, serve_routes

    servers = []

    def start(handler=None, routes=None, default=None):
        server = HostileServer(handler or serve_routes(routes or {}, default))
        servers.append(server)
        return server

    yield start
    for server in servers:
        server.close()
