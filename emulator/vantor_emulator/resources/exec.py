"""Interactive sessions of pods over WebSocket: exec and tunnel.

GET /v1/pods/{name}/exec    ?cmd=...&cmd=...&stdin=BOOL&tty=BOOL[&container=NAME]
    Stands in for the container: the command runs as a local process in a scratch directory
    of its own per pod. Client messages: binary 0x00+data (stdin), text {"eof":true},
    text {"resize":{"cols":C,"rows":R}}. Server messages: binary 0x01+data (stdout),
    0x02+data (stderr), text {"exit":{"code":N}} (a signal gives 128+N), then close 1000.
    With tty=true the command runs on a pseudo-terminal (stdout and stderr both come as 0x01).
    A program that does not exist ends with 127, one that cannot be run with 126.
GET /v1/pods/{name}/tunnel  ?port=N
    Relays bytes between the WebSocket and a local TCP port mapped to (pod, port). Client
    text {"eof":true} half-closes the TCP connection; the end of the TCP stream closes the
    session with 1000.

An exec naming a container that the pod's seeded "containers" ([{"name"}]) lack gets the text
message {"error": ...} after the upgrade. Both answer 404 for an unknown pod (seed "pods"); a refusal (403 and a JSON error) is scripted
like any reply. Documents:
  tunnel-ports    {"pod", "port", "target"}: where a pod's port leads (127.0.0.1:target);
                  an unmapped port is refused with 403
  session-faults  {"pod", "session": "exec"|"tunnel" (default both), "dropAfterSeconds"}: the
                  connection is cut (no close frame) that long after the session opened
  exec-sessions   written by the emulator: one entry per session, {"pod", "session", "query",
                  "received": [...]}, the received messages as {"type": "binary", "size", "stream"}
                  (stdin; first 100 only) or {"type": "text", "text"}
"""
import asyncio
import fcntl
import json
import os
import pty
import re
import shutil
import signal
import struct
import tempfile
import termios

from aiohttp import WSMsgType, web

from vantor_emulator.query import int_param
from vantor_emulator.replies import ApiFailure, bad_request, query_flag
from vantor_emulator.state import app_state, state_of

PODS = "pods"
TUNNEL_PORTS = "tunnel-ports"
FAULTS = "session-faults"
SESSIONS = "exec-sessions"
RECORDED_MESSAGES = 100
READ_CHUNK = 256 * 1024
SCRATCH_KEY = "exec_scratch_root"


def _scratch_dir(request, pod):
    root = request.app[SCRATCH_KEY]
    path = os.path.join(root, re.sub(r"[^A-Za-z0-9._-]", "_", pod))
    os.makedirs(path, exist_ok=True)
    return path


def _fault(store, pod, session):
    for fault in store.document(FAULTS):
        if fault.get("pod") == pod and fault.get("session", session) == session:
            return fault
    return None


class SessionLog:
    """The record of one session in the exec-sessions document."""

    def __init__(self, store, pod, session, request):
        self.store = store
        self.entry = {
            "pod": pod,
            "session": session,
            "query": {k: request.query.getall(k) for k in request.query.keys()},
            "received": [],
        }
        self.index = len(store.document(SESSIONS))
        self._save()

    def _save(self):
        sessions = self.store.document(SESSIONS)
        while len(sessions) <= self.index:
            sessions.append(None)
        sessions[self.index] = self.entry
        self.store.set_document(SESSIONS, sessions)

    def add(self, record):
        if len(self.entry["received"]) < RECORDED_MESSAGES:
            self.entry["received"].append(record)
            self._save()


async def _cut_after(seconds, request, on_cut=None):
    await asyncio.sleep(seconds)
    if request.transport is not None:
        request.transport.abort()
    if on_cut is not None:
        on_cut()


def _exit_code(returncode):
    return 128 - returncode if returncode < 0 else returncode


class LocalProcess:
    """The command of an exec session, on pipes or on a pseudo-terminal."""

    def __init__(self, cmd, tty, with_stdin, cwd):
        self.cmd = cmd
        self.tty = tty
        self.with_stdin = with_stdin
        self.cwd = cwd
        self.proc = None
        self.master = None
        self.start_failure = None  # (exit code, message) when the program could not start

    async def start(self):
        env = dict(os.environ, HOME=self.cwd, TERM="xterm-256color" if self.tty else "dumb")
        try:
            if self.tty:
                self.master, slave = pty.openpty()
                fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
                self.proc = await asyncio.create_subprocess_exec(
                    *self.cmd,
                    stdin=slave,
                    stdout=slave,
                    stderr=slave,
                    cwd=self.cwd,
                    env=env,
                    start_new_session=True,
                    preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0),
                )
                os.close(slave)
            else:
                self.proc = await asyncio.create_subprocess_exec(
                    *self.cmd,
                    stdin=asyncio.subprocess.PIPE if self.with_stdin else asyncio.subprocess.DEVNULL,
                    stdout=asyncio.subprocess.PIPE,
                    stderr=asyncio.subprocess.PIPE,
                    cwd=self.cwd,
                    env=env,
                )
        except FileNotFoundError:
            self.start_failure = (127, f"{self.cmd[0]}: executable file not found\n")
        except PermissionError:
            self.start_failure = (126, f"{self.cmd[0]}: permission denied\n")

    async def feed(self, data):
        if self.tty:
            os.write(self.master, data)
        elif self.proc.stdin is not None:
            try:
                self.proc.stdin.write(data)
                await self.proc.stdin.drain()
            except (BrokenPipeError, ConnectionResetError):
                pass

    def end_input(self):
        if self.tty:
            os.write(self.master, b"\x04")
        elif self.proc.stdin is not None:
            self.proc.stdin.close()

    def resize(self, cols, rows):
        if self.tty:
            fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
            os.killpg(self.proc.pid, signal.SIGWINCH)

    async def pump_output(self, ws):
        """Sends the output until the process has closed it."""
        if self.tty:
            await self._pump_master(ws)
            return
        await asyncio.gather(
            self._pump_pipe(self.proc.stdout, b"\x01", ws),
            self._pump_pipe(self.proc.stderr, b"\x02", ws),
        )

    @staticmethod
    async def _pump_pipe(pipe, stream, ws):
        while True:
            chunk = await pipe.read(READ_CHUNK)
            if not chunk:
                return
            await ws.send_bytes(stream + chunk)

    async def _pump_master(self, ws):
        loop = asyncio.get_running_loop()
        queue = asyncio.Queue()

        def readable():
            try:
                chunk = os.read(self.master, READ_CHUNK)
            except OSError:
                chunk = b""
            if not chunk:
                loop.remove_reader(self.master)
            queue.put_nowait(chunk)

        loop.add_reader(self.master, readable)
        while True:
            chunk = await queue.get()
            if not chunk:
                return
            await ws.send_bytes(b"\x01" + chunk)

    def kill(self):
        if self.proc is not None and self.proc.returncode is None:
            try:
                if self.tty:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                else:
                    self.proc.kill()
            except ProcessLookupError:
                pass

    def close(self):
        if self.master is not None:
            asyncio.get_running_loop().remove_reader(self.master)
            os.close(self.master)
            self.master = None


async def _receive_exec(ws, process, log):
    async for msg in ws:
        if msg.type == WSMsgType.BINARY:
            data = msg.data
            log.add({"type": "binary", "size": len(data), "stream": data[0] if data else None})
            if data and data[0] == 0 and process.proc is not None:
                await process.feed(data[1:])
        elif msg.type == WSMsgType.TEXT:
            log.add({"type": "text", "text": msg.data})
            try:
                control = json.loads(msg.data)
            except ValueError:
                continue
            if not isinstance(control, dict) or process.proc is None:
                continue
            if control.get("eof") is True:
                process.end_input()
            size = control.get("resize")
            if isinstance(size, dict):
                process.resize(int(size.get("cols", 0)), int(size.get("rows", 0)))


async def pod_exec(request):
    name = request.match_info["name"]
    store = state_of(request).store
    pod = store.get(PODS, name)  # 404 for an unknown pod
    cmd = request.query.getall("cmd", [])
    if not cmd:
        raise bad_request("cmd is required")
    process = LocalProcess(
        cmd, query_flag(request, "tty"), query_flag(request, "stdin"), _scratch_dir(request, name)
    )
    ws = web.WebSocketResponse(autoping=True, max_msg_size=8 * 1024 * 1024)
    await ws.prepare(request)
    log = SessionLog(store, name, "exec", request)
    fault = _fault(store, name, "exec")
    cutter = None
    if fault is not None:
        seconds = float(fault.get("dropAfterSeconds", 0))
        cutter = asyncio.create_task(_cut_after(seconds, request, process.kill))
    container = request.query.get("container", "")
    known = [c.get("name") for c in pod.get("containers") or [] if isinstance(c, dict)]
    if container and known and container not in known:
        # The session opened, but the command cannot run: reported in the session.
        await ws.send_str(json.dumps({"error": f'container "{container}" is not in pod {name}'}))
        await ws.close()
        return ws
    await process.start()
    receiver = asyncio.create_task(_receive_exec(ws, process, log))
    try:
        if process.start_failure is not None:
            code, message = process.start_failure
            await ws.send_bytes(b"\x02" + message.encode())
        else:
            await process.pump_output(ws)
            code = _exit_code(await process.proc.wait())
        await ws.send_str(json.dumps({"exit": {"code": code}}))
        await ws.close()
    except (ConnectionError, RuntimeError):
        pass
    finally:
        process.kill()
        process.close()
        receiver.cancel()
        if cutter is not None:
            cutter.cancel()
    return ws


def _tunnel_target(store, pod, port):
    for mapping in store.document(TUNNEL_PORTS):
        if mapping.get("pod") == pod and int(mapping.get("port", 0)) == port:
            return int(mapping["target"])
    return None


async def _uplink(ws, writer, log):
    async for msg in ws:
        if msg.type == WSMsgType.BINARY:
            writer.write(msg.data)
            await writer.drain()
        elif msg.type == WSMsgType.TEXT:
            log.add({"type": "text", "text": msg.data})
            try:
                control = json.loads(msg.data)
            except ValueError:
                continue
            if isinstance(control, dict) and control.get("eof") is True and writer.can_write_eof():
                writer.write_eof()


async def _downlink(ws, reader):
    while True:
        chunk = await reader.read(READ_CHUNK)
        if not chunk:
            await ws.close(code=1000)
            return
        await ws.send_bytes(chunk)


async def pod_tunnel(request):
    name = request.match_info["name"]
    store = state_of(request).store
    store.get(PODS, name)
    port = int_param(request, "port", minimum=1)
    if port is None:
        raise bad_request("port is required")
    target = _tunnel_target(store, name, port)
    if target is None:
        raise ApiFailure(403, f"port {port} of pod {name} is not reachable", code="forbidden")
    try:
        reader, writer = await asyncio.open_connection("127.0.0.1", target)
    except OSError as exc:
        raise ApiFailure(502, f"port {port} of pod {name} refused the connection: {exc}") from None
    ws = web.WebSocketResponse(autoping=True, max_msg_size=8 * 1024 * 1024)
    await ws.prepare(request)
    log = SessionLog(store, name, "tunnel", request)
    fault = _fault(store, name, "tunnel")
    cutter = None
    if fault is not None:
        cutter = asyncio.create_task(_cut_after(float(fault.get("dropAfterSeconds", 0)), request))
    up = asyncio.create_task(_uplink(ws, writer, log))
    down = asyncio.create_task(_downlink(ws, reader))
    try:
        await asyncio.wait({up, down}, return_when=asyncio.FIRST_COMPLETED)
        if up.done() and not down.done():
            # The client closed the session: the TCP connection goes too.
            down.cancel()
        else:
            await asyncio.wait({up}, timeout=5)
    except (ConnectionError, RuntimeError):
        pass
    finally:
        for task in (up, down):
            task.cancel()
        writer.close()
        if cutter is not None:
            cutter.cancel()
    return ws


def register(app):
    state = app_state(app)
    store = state.store
    store.define_document(TUNNEL_PORTS)
    store.define_document(FAULTS)
    store.define_document(SESSIONS)
    root = tempfile.mkdtemp(prefix="vantor-emulator-pods-")
    app[SCRATCH_KEY] = root

    async def remove_scratch(_app):
        shutil.rmtree(root, ignore_errors=True)

    app.on_cleanup.append(remove_scratch)
    app.router.add_get("/v1/pods/{name}/exec", pod_exec)
    app.router.add_get("/v1/pods/{name}/tunnel", pod_tunnel)
