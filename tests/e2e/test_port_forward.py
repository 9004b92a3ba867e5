"""`vantor pod port-forward` and `vantor pod tunnel` through the emulator's tunnel sessions, which
relay to local TCP servers standing in for the container's ports; and a real OpenSSH session
with `pod tunnel` as its ProxyCommand."""
import os
import re
import shutil
import signal
import socket
import subprocess
import threading
import time

import pytest


class Backend:
    """A TCP server standing in for a container port: reads until the client half-closes,
    then answers "got N <first bytes>" and closes."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen()
        self.port = self.sock.getsockname()[1]
        self.accepted = 0
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.accepted += 1
            threading.Thread(target=self._answer, args=(conn,), daemon=True).start()

    @staticmethod
    def _answer(conn):
        data = bytearray()
        while chunk := conn.recv(65536):
            data.extend(chunk)
        conn.sendall(b"got %d %s" % (len(data), bytes(data[:16])))
        conn.close()

    def close(self):
        self.sock.close()


@pytest.fixture
def backend(emulator):
    server = Backend()
    emulator.seed("pods", [{"name": "p1", "phase": "Running"}])
    emulator.seed("tunnel-ports", [{"pod": "p1", "port": 80, "target": server.port}])
    yield server
    server.close()


@pytest.fixture
def env(emulator):
    return {"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "off"}


def tunnel_requests(emulator):
    return emulator.requests(method="GET", path="/v1/pods/p1/tunnel")


@pytest.mark.parametrize(
    "spec, message",
    [
        ("0", '"0": remote port must be 1-65535'),
        ("70000", '"70000": remote port must be 1-65535'),
        ("80:", '"80:": remote port must be 1-65535'),
        ("abc:80", '"abc:80": local port must be 0-65535'),
        ("65536:80", '"65536:80": local port must be 0-65535'),
    ],
)
def test_bad_port_specs_fail_before_listening(vantor, env, spec, message):
    result = vantor("pod", "port-forward", "p1", spec, env=env)
    assert result.code == 1
    assert result.stderr == f"Error: {message}\n"


def start_forward(vantor, env, *specs):
    process = subprocess.Popen(
        [vantor.binary, "pod", "port-forward", "p1", *specs],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        env=vantor.home.environment(env),
    )
    ports = []
    for _ in specs:
        line = process.stderr.readline().decode()
        found = re.fullmatch(r"forwarding 127\.0\.0\.1:(\d+) -> p1:(\d+)\n", line)
        assert found, line
        ports.append(int(found.group(1)))
    return process, ports


def exchange(port, payload, host="127.0.0.1"):
    with socket.create_connection((host, port), timeout=10) as conn:
        conn.sendall(payload)
        conn.shutdown(socket.SHUT_WR)
        reply = bytearray()
        while chunk := conn.recv(65536):
            reply.extend(chunk)
        return bytes(reply)


def test_two_concurrent_connections_get_their_own_tunnels(vantor, env, emulator, backend):
    process, [port] = start_forward(vantor, env, ":80")
    try:
        first = socket.create_connection(("127.0.0.1", port), timeout=10)
        second = socket.create_connection(("127.0.0.1", port), timeout=10)
        first.sendall(b"alpha ")
        second.sendall(b"beta")
        first.sendall(b"one")
        # Half-closing the local side ends the upload; the answer still comes back.
        for conn in (first, second):
            conn.shutdown(socket.SHUT_WR)
        replies = [conn.recv(100) for conn in (first, second)]
        first.close()
        second.close()
        assert replies == [b"got 9 alpha one", b"got 4 beta"]
        assert [r.params["port"] for r in tunnel_requests(emulator)] == [["80"], ["80"]]
        assert backend.accepted == 2
        # Only the loopback address 127.0.0.1 listens.
        with pytest.raises(OSError):
            socket.create_connection(("127.0.0.2", port), timeout=2)
    finally:
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=10)
    assert process.returncode == 0
    assert out == b""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.mark.parametrize("form", ["REMOTE", "LOCAL:REMOTE"])
def test_port_spec_forms(vantor, env, emulator, backend, form):
    local = free_port()
    remote = local if form == "REMOTE" else 80
    emulator.seed("tunnel-ports", [{"pod": "p1", "port": remote, "target": backend.port}])
    spec = str(remote) if form == "REMOTE" else f"{local}:{remote}"
    process = subprocess.Popen(
        [vantor.binary, "pod", "port-forward", "p1", spec],
        stderr=subprocess.PIPE,
        env=vantor.home.environment(env),
    )
    try:
        notice = process.stderr.readline().decode()
        assert notice == f"forwarding 127.0.0.1:{local} -> p1:{remote}\n"
        assert exchange(local, b"spec") == b"got 4 spec"
        assert [r.params["port"] for r in tunnel_requests(emulator)] == [[str(remote)]]
    finally:
        process.send_signal(signal.SIGINT)
        process.communicate(timeout=10)
    assert process.returncode == 0


def test_interrupt_closes_open_connections_and_ends_with_zero(vantor, env, backend):
    process, [port] = start_forward(vantor, env, ":80")
    conn = socket.create_connection(("127.0.0.1", port), timeout=10)
    conn.sendall(b"held open")
    deadline = time.monotonic() + 10
    while backend.accepted == 0 and time.monotonic() < deadline:
        time.sleep(0.02)
    assert backend.accepted == 1
    process.send_signal(signal.SIGTERM)
    process.communicate(timeout=10)
    assert process.returncode == 0
    # The local connection was closed by the forwarder, not left hanging.
    assert conn.recv(100) == b""
    conn.close()


def test_a_refused_tunnel_closes_that_connection_only(vantor, env, emulator, backend):
    process, [refused, served] = start_forward(vantor, env, ":81", ":80")
    try:
        assert exchange(refused, b"") == b""
        assert exchange(served, b"still here") == b"got 10 still here"
    finally:
        process.send_signal(signal.SIGINT)
        _, err = process.communicate(timeout=10)
    assert process.returncode == 0
    assert b"tunnel to p1:81: port 81 of pod p1 is not reachable (HTTP 403)\n" in err


def test_local_port_in_use_ends_the_command(vantor, env, backend):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        result = vantor("pod", "port-forward", "p1", f"{port}:80", env=env)
    assert result.code == 1
    assert result.stderr.startswith(f"Error: listen tcp 127.0.0.1:{port}: ")


def test_tunnel_carries_stdin_and_stdout_only(vantor, env, emulator, backend):
    result = vantor("pod", "tunnel", "p1", "80", stdin="payload over the tunnel", env=env)
    assert result.code == 0, result.stderr
    assert result.stdout == "got 23 payload over the"
    assert result.stderr == ""
    [request] = tunnel_requests(emulator)
    assert request.params == {"port": ["80"]}
    # The end of standard input was sent as a half close, after which the answer arrived.
    [session] = [s for s in emulator.items("exec-sessions") if s["session"] == "tunnel"]
    assert session["received"] == [{"type": "text", "text": '{"eof":true}'}]


@pytest.mark.parametrize(
    "port, message",
    [("ssh", 'Error: port "ssh" is not a number\n'), ("81", "Error: port 81 of pod p1 is not reachable (HTTP 403)\n")],
)
def test_tunnel_errors(vantor, env, emulator, backend, port, message):
    result = vantor("pod", "tunnel", "p1", port, env=env)
    assert result.code == 1
    assert result.stderr.startswith(message)


# ---- A real OpenSSH session through `pod tunnel` ----

SSHD = "/usr/sbin/sshd"


@pytest.fixture
def sshd(tmp_path, emulator):
    if not (os.path.exists(SSHD) and shutil.which("ssh") and shutil.which("ssh-keygen")):
        pytest.skip("OpenSSH (sshd, ssh, ssh-keygen) is not installed: run scripts/install-deps")
    keys = tmp_path / "ssh"
    keys.mkdir(mode=0o700)
    for name in ("host_key", "client_key"):
        subprocess.run(
            ["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(keys / name)], check=True
        )
    (keys / "authorized_keys").write_text((keys / "client_key.pub").read_text())
    os.chmod(keys / "authorized_keys", 0o600)
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    sftp = next(
        (p for p in ("/usr/lib/openssh/sftp-server", "/usr/libexec/openssh/sftp-server") if os.path.exists(p)),
        None,
    )
    config = keys / "sshd_config"
    config.write_text(
        f"ListenAddress 127.0.0.1:{port}\n"
        f"HostKey {keys / 'host_key'}\n"
        f"AuthorizedKeysFile {keys / 'authorized_keys'}\n"
        f"PidFile {keys / 'sshd.pid'}\n"
        "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
        "PermitRootLogin prohibit-password\nStrictModes no\n"
        + (f"Subsystem sftp {sftp}\n" if sftp else "")
    )
    if os.geteuid() == 0:
        os.makedirs("/run/sshd", exist_ok=True)
    daemon = subprocess.Popen(
        [SSHD, "-D", "-e", "-f", str(config)], stderr=subprocess.PIPE, stdin=subprocess.DEVNULL
    )
    deadline = time.monotonic() + 10
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=5).close()
            break
        except OSError:
            if daemon.poll() is not None or time.monotonic() > deadline:
                daemon.kill()
                reason = daemon.stderr.read().decode()[-400:]
                pytest.skip(f"sshd could not run here: {reason}")
            time.sleep(0.05)
    emulator.seed("pods", [{"name": "p1", "phase": "Running"}])
    emulator.seed("tunnel-ports", [{"pod": "p1", "port": 22, "target": port}])
    yield keys
    daemon.terminate()
    daemon.wait(timeout=10)


def ssh_options(vantor, keys):
    proxy = f"{vantor.binary} pod tunnel %h 22"
    return [
        "-F", "/dev/null",
        "-i", str(keys / "client_key"),
        "-o", f"ProxyCommand={proxy}",
        "-o", "BatchMode=yes",
        "-o", "StrictHostKeyChecking=no",
        "-o", f"UserKnownHostsFile={keys / 'known_hosts'}",
        "-o", "LogLevel=ERROR",
    ]


def test_openssh_session_through_the_tunnel(vantor, env, emulator, sshd, tmp_path):
    user = os.environ.get("USER") or subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
    environment = vantor.home.environment(env)
    command = ssh_options(vantor, sshd)
    ran = subprocess.run(
        ["ssh", *command, f"{user}@p1", "echo remote-$((40+2)); uname -s"],
        capture_output=True, text=True, env=environment, timeout=60,
    )
    assert ran.returncode == 0, ran.stderr
    assert ran.stdout == "remote-42\nLinux\n"

    # A file of a few MiB goes up and comes back unchanged.
    source = tmp_path / "payload.bin"
    source.write_bytes(os.urandom(3 * 1024 * 1024 + 17))
    target = tmp_path / "copied.bin"
    uploaded = subprocess.run(
        ["ssh", *command, f"{user}@p1", f"cat > {target}"],
        stdin=open(source, "rb"), capture_output=True, env=environment, timeout=60,
    )
    assert uploaded.returncode == 0, uploaded.stderr
    assert target.read_bytes() == source.read_bytes()
    # scp (over the sftp subsystem) through the same proxy.
    back = tmp_path / "back.bin"
    copied = subprocess.run(
        ["scp", *command, f"{user}@p1:{target}", str(back)],
        capture_output=True, env=environment, timeout=60,
    )
    assert copied.returncode == 0, copied.stderr
    assert back.read_bytes() == source.read_bytes()
    assert len(tunnel_requests(emulator)) == 3
