"""Command-line entry: serves the emulator on 127.0.0.1 until SIGINT or SIGTERM.

The first line on standard output is "listening http://127.0.0.1:PORT" (flushed), so a caller
that asked for port 0 learns the port that was chosen. With --tls it serves HTTPS and WSS under
a certificate of a throwaway authority made at start; the first line then reads
"listening https://127.0.0.1:PORT certificate-authority /path/ca.pem". The access log goes to
standard error.
"""
import argparse
import asyncio
import logging
import signal
import socket
import sys
import tempfile

from aiohttp import web

from vantor_emulator import tls
from vantor_emulator.app import make_app
from vantor_emulator.state import DEFAULT_VERSION, EmulatorState

HOST = "127.0.0.1"


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="vantor-emulator", description=__doc__)
    parser.add_argument("--port", type=int, default=0, help="TCP port (0: any free port)")
    parser.add_argument("--token", default="", help="require 'Authorization: Bearer TOKEN'")
    parser.add_argument("--version", default=DEFAULT_VERSION, help="server version to report")
    parser.add_argument(
        "--releases", default="", metavar="DIR",
        help="serve DIR/release.json at /download/ and the files of DIR at /download/NAME "
        "(a release written by scripts/release)",
    )
    parser.add_argument("--tls", action="store_true", help="serve HTTPS and WSS")
    parser.add_argument(
        "--tls-dir", default="", help="where --tls writes its authority and certificate (default: a temporary folder)"
    )
    parser.add_argument(
        "--tls-authority", default="",
        help="issue the certificate by the authority kept in this folder (ca.pem, ca.key; made when missing)",
    )
    parser.add_argument(
        "--tls-host", action="append", default=[],
        help="a name the certificate is valid for (repeatable; default 127.0.0.1 and localhost)",
    )
    parser.add_argument(
        "--tls-valid-days", type=int, default=90,
        help="how long the certificate stays valid; below 0 it expired that many days ago",
    )
    return parser.parse_args(argv)


def bind(port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((HOST, port))
    return sock


async def serve(args):
    app = make_app(EmulatorState(version=args.version, token=args.token, releases_dir=args.releases))
    runner = web.AppRunner(app, access_log_format='%r %s %b %{X-Request-Id}o %Tfs')
    await runner.setup()
    sock = bind(args.port)
    port = sock.getsockname()[1]
    if args.tls:
        directory = args.tls_dir or tempfile.mkdtemp(prefix="vantor-emulator-tls-")
        hosts = tuple(args.tls_host) or ("127.0.0.1", "localhost")
        paths = tls.issue(directory, hosts, args.tls_valid_days, args.tls_authority or None)
        await web.SockSite(runner, sock, ssl_context=tls.server_context(paths)).start()
        print(f"listening https://{HOST}:{port} certificate-authority {paths[tls.CA_FILE]}", flush=True)
    else:
        await web.SockSite(runner, sock).start()
        print(f"listening http://{HOST}:{port}", flush=True)

    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(signum, stop.set)
    await stop.wait()
    await runner.cleanup()


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    logging.basicConfig(stream=sys.stderr, level=logging.INFO, format="%(asctime)s %(message)s")
    asyncio.run(serve(args))
    return 0
