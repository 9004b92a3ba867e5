"""Runs the built vantor binary as a user would: with pipes, or under a pseudo-terminal.

Every run gets an isolated HOME and XDG_CONFIG_HOME and a small, clean environment (no VANTOR_*
variables, no proxies, TZ=UTC, LANG=C.UTF-8); a test adds what it needs with env={...}, where a
value of None removes a variable.
"""
import fcntl
import json
import os
import re
import struct
import subprocess
import termios
import threading
import time

import yaml

import tls_switch
from emulator_process import REPO

DEFAULT_TIMEOUT = 20.0
SANITIZER_SETTINGS = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS")


def vantor_binary():
    return os.environ.get("VANTOR_BIN") or os.path.join(REPO, "build", "vantor")


def missing_binary_message(path):
    return (
        f"vantor binary not found or not executable at {path}: build it first "
        f"(ninja -C {os.path.join(REPO, 'build')} vantor) or point VANTOR_BIN at it"
    )


class VantorHome:
    """The isolated home of the runs of one test, with its config.yaml and state.json."""

    def __init__(self, root):
        self.root = str(root)
        self.home = os.path.join(self.root, "home")
        self.config_home = os.path.join(self.root, "config")
        os.makedirs(self.home, exist_ok=True)
        os.makedirs(self.config_home, exist_ok=True)
        self.config_dir = os.path.join(self.config_home, "vantor")
        self.config_path = os.path.join(self.config_dir, "config.yaml")
        self.state_path = os.path.join(self.config_dir, "state.json")

    def environment(self, overrides=None, terminal=False):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "LANG": "C.UTF-8",
            "TZ": "UTC",
        }
        if terminal:
            env["TERM"] = "xterm-256color"
        if tls_switch.enabled():
            env["SSL_CERT_FILE"] = tls_switch.authority_file()
        # A sanitizer build reports into files that the sanitizer run checks afterwards.
        for name in SANITIZER_SETTINGS:
            if name in os.environ:
                env[name] = os.environ[name]
        for name, value in (overrides or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def write_config(self, config, mode=0o600):
        """Writes config.yaml: text as given, or a mapping dumped as YAML; private, as
        `vantor login` writes it, unless `mode` says otherwise."""
        text = config if isinstance(config, str) else yaml.safe_dump(config, sort_keys=False)
        os.makedirs(self.config_dir, mode=0o700, exist_ok=True)
        with open(self.config_path, "w") as f:
            f.write(text)
        os.chmod(self.config_path, mode)

    def state_text(self):
        """The raw text of state.json, or None when the file does not exist."""
        try:
            with open(self.state_path) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def read_state(self):
        text = self.state_text()
        return None if text is None else json.loads(text)


class RunResult:
    def __init__(self, args, code, stdout, stderr):
        self.args = args
        self.code = code
        self.stdout = stdout
        self.stderr = stderr

    def __repr__(self):
        return (
            f"vantor {' '.join(self.args)}\n  exit code: {self.code}\n"
            f"  stdout: {self.stdout!r}\n  stderr: {self.stderr!r}"
        )


class Vantor:
    """Runs the binary with pipes: vantor("version", "--server", url) -> RunResult."""

    def __init__(self, home, binary, runs):
        self.home = home
        self.binary = binary
        self.runs = runs

    def __call__(self, *args, stdin=None, env=None, timeout=DEFAULT_TIMEOUT, cwd=None):
        args = [str(a) for a in args]
        try:
            done = subprocess.run(
                [self.binary, *args],
                input=(stdin or "").encode(),
                capture_output=True,
                env=self.home.environment(env),
                cwd=cwd or self.home.root,
                timeout=timeout,
            )
        except subprocess.TimeoutExpired as exc:
            result = RunResult(args, None, _text(exc.stdout), _text(exc.stderr))
            self.runs.append(result)
            raise AssertionError(f"vantor did not finish within {timeout} s:\n{result!r}")
        result = RunResult(args, done.returncode, _text(done.stdout), _text(done.stderr))
        self.runs.append(result)
        return result

    # The home's files, at hand on the runner.
    def write_config(self, config, mode=0o600):
        self.home.write_config(config, mode)

    def read_state(self):
        return self.home.read_state()

    @property
    def config_path(self):
        return self.home.config_path

    @property
    def state_path(self):
        return self.home.state_path


def _text(data):
    return (data or b"").decode("utf-8", errors="replace")


def _set_window_size(fd, rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def _take_controlling_terminal():
    # Runs in the child after setsid: standard input is the terminal's slave side.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class PtyResult:
    def __init__(self, args, code, output, stderr):
        self.args = args
        self.code = code
        self.output = output
        self.stderr = stderr

    @property
    def text(self):
        """The terminal output with the terminal's CR LF line ends turned into LF."""
        return self.output.replace("\r\n", "\n")

    def __repr__(self):
        return (
            f"vantor {' '.join(self.args)} (terminal)\n  exit code: {self.code}\n"
            f"  output: {self.output!r}"
        )


class PtySession:
    """A running vantor whose standard input and output (and by default error) are a terminal."""

    def __init__(self, binary, args, env, cwd, rows, cols, stderr_path=None):
        self.args = args
        self._stderr_path = stderr_path
        master, slave = os.openpty()
        _set_window_size(slave, rows, cols)
        stderr = open(stderr_path, "wb") if stderr_path else slave
        try:
            self._process = subprocess.Popen(
                [binary, *args],
                stdin=slave,
                stdout=slave,
                stderr=stderr,
                env=env,
                cwd=cwd,
                start_new_session=True,
                preexec_fn=_take_controlling_terminal,
            )
        finally:
            os.close(slave)
            if stderr_path:
                stderr.close()
        self._master = master
        self._master_open = True
        self._buffer = bytearray()
        self._changed = threading.Condition()
        self._closed = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:  # EIO once the child side is closed
                chunk = b""
            with self._changed:
                if not chunk:
                    self._closed = True
                    self._changed.notify_all()
                    return
                self._buffer.extend(chunk)
                self._changed.notify_all()

    @property
    def output(self):
        with self._changed:
            return _text(bytes(self._buffer))

    def send(self, keys):
        """Types keys: text, or bytes such as b"\\x1b[B" (arrow down) or b"\\x03" (Ctrl-C)."""
        os.write(self._master, keys.encode() if isinstance(keys, str) else keys)

    def resize(self, rows, cols):
        _set_window_size(self._master, rows, cols)

    def signal(self, number):
        """Sends a signal to the process itself (not through the terminal's keys)."""
        self._process.send_signal(number)

    def expect(self, pattern, timeout=DEFAULT_TIMEOUT):
        """Waits until the output so far matches the regular expression; returns the match."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                found = regex.search(_text(bytes(self._buffer)))
                if found:
                    return found
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self._closed:
                    raise AssertionError(
                        f"terminal output never matched {pattern!r}; output so far:\n"
                        f"{_text(bytes(self._buffer))!r}"
                    )
                self._changed.wait(remaining)

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the exit and the last output; returns a PtyResult."""
        try:
            code = self._process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            output = self.output
            self.kill()
            raise AssertionError(f"vantor did not finish within {timeout} s; output:\n{output!r}")
        self._reader.join(timeout=5)
        self._close_master()
        stderr = None
        if self._stderr_path:
            with open(self._stderr_path, "rb") as f:
                stderr = _text(f.read())
        return PtyResult(self.args, code, self.output, stderr)

    def kill(self):
        if self._process.poll() is None:
            self._process.kill()
            self._process.wait()
        self._close_master()

    def _close_master(self):
        if self._master_open:
            self._master_open = False
            os.close(self._master)


class VantorPty:
    """Runs the binary under a pseudo-terminal of a given size.

    vantor_pty("version", rows=20, cols=90, keys=["q"]) runs to the end and returns a PtyResult;
    vantor_pty.spawn(...) returns the PtySession for step-by-step interaction.
    """

    def __init__(self, home, binary, runs):
        self.home = home
        self.binary = binary
        self.runs = runs
        self._sessions = []

    def spawn(self, *args, rows=24, cols=80, env=None, cwd=None, separate_stderr=False):
        stderr_path = None
        if separate_stderr:
            stderr_path = os.path.join(self.home.root, f"pty-stderr-{len(self._sessions)}")
        session = PtySession(
            self.binary,
            [str(a) for a in args],
            self.home.environment(env, terminal=True),
            cwd or self.home.root,
            rows,
            cols,
            stderr_path,
        )
        self._sessions.append(session)
        return session

    def __call__(self, *args, keys=(), timeout=DEFAULT_TIMEOUT, **spawn_options):
        session = self.spawn(*args, **spawn_options)
        for key in keys:
            session.send(key)
        result = session.wait(timeout=timeout)
        self.runs.append(result)
        return result

    def close(self):
        for session in self._sessions:
            session.kill()
