"""`vantor update` offered artifacts that must not replace the binary: empty files, scripts,
random bytes, builds for another machine, programs that report no version or never end, and
bodies far longer than declared. Nothing is replaced and the error says why.
"""
import hashlib
import os
import time

import pytest

import tls_switch
from hostile_server import chunk, chunked_head
from test_update import (  # noqa: F401 (fixtures)
    ARTIFACT,
    NEWER,
    artifact_record,
    build_bytes,
    installed,
    offer,
    paths,
    publish,
)

EM_X86_64, EM_AARCH64 = 62, 183


def elf_patched(data, offset, value):
    patched = bytearray(data)
    patched[offset : offset + len(value)] = value
    return bytes(patched)


def machine_of(data):
    return int.from_bytes(data[18:20], "little")


def arch_name(machine):
    return {EM_X86_64: "amd64", EM_AARCH64: "arm64"}[machine]


def program_bytes(name):
    with open(name, "rb") as f:
        return f.read()


def refused(reason):
    return f"Error: refusing to install {ARTIFACT}: {reason}\n"


def other_machine_case(build):
    host = machine_of(build)
    other = EM_AARCH64 if host == EM_X86_64 else EM_X86_64
    return (
        elf_patched(build, 18, other.to_bytes(2, "little")),
        refused(f"built for 64-bit {arch_name(other)}, this machine runs 64-bit {arch_name(host)}"),
    )


# Each: build bytes -> (offered artifact, expected end of stderr).
BAD_BUILDS = {
    "a shell script": lambda build: (
        b"#!/bin/sh\necho 'client: v0.58.0'\n",
        refused("not an ELF file"),
    ),
    "random bytes": lambda build: (
        b"\0" + hashlib.sha512(b"noise").digest() * 64,
        refused("not an ELF file"),
    ),
    "another processor": other_machine_case,
    "another word size": lambda build: (
        elf_patched(build, 4, b"\x01"),
        refused(f"built for 32-bit {arch_name(machine_of(build))}, this machine runs 64-bit "
                f"{arch_name(machine_of(build))}"),
    ),
    "a program without a version command": lambda build: (
        program_bytes("/bin/sleep"),
        refused("trial run of 'version': exit status 1"),
    ),
    "a program that never ends": lambda build: (
        program_bytes("/usr/bin/yes"),
        refused("trial run of 'version': no version within 5s - stopped"),
    ),
}


@pytest.mark.parametrize("make", BAD_BUILDS.values(), ids=BAD_BUILDS.keys())
def test_a_build_that_does_not_run_here_is_not_installed(installed, emulator, build_bytes, make):
    data, message = make(build_bytes)
    emulator.set_version(NEWER)
    offer(emulator, data)
    result = installed.run("update", "--yes", "--server", emulator.url)
    assert (result.code, result.stdout) == (1, ""), result
    assert result.stderr.endswith(message), result
    assert f"checksum ok ({hashlib.sha256(data).hexdigest()[:16]})\n" in result.stderr
    installed.assert_untouched()


def test_an_empty_artifact_is_refused_before_the_download(installed, emulator):
    emulator.set_version(NEWER)
    offer(emulator, b"")  # size 0 and the digest of the empty input
    result = installed.run("update", "--yes", "--server", emulator.url)
    assert (result.code, result.stdout) == (1, ""), result
    assert result.stderr == (
        f"Error: no size published for {ARTIFACT} - refusing to replace the binary\n"
    )
    assert f"/download/{ARTIFACT}" not in paths(emulator)
    installed.assert_untouched()


@pytest.mark.skipif(tls_switch.enabled(),
                    reason="the hostile server speaks plain http, which a https feed may not name")
def test_a_body_longer_than_declared_stops_the_download_at_once(installed, emulator, hostile):
    sent = []

    def endless_body(conn):
        conn.read_request()
        total = 0
        if conn.send(chunked_head(content_type="application/octet-stream")):
            piece = chunk(b"\x7fELF" + b"\0" * 65532)
            while total < 400 << 20 and conn.send(piece):
                total += len(piece)
        sent.append(total)

    server = hostile(endless_body)
    emulator.set_version(NEWER)
    url = f"{server.url}/download/{ARTIFACT}"
    publish(emulator, artifact_record(emulator, b"0123456789", url=url))

    result = installed.run("update", "--yes", "--server", emulator.url)
    assert (result.code, result.stdout) == (1, ""), result
    assert result.stderr == (
        f"downloading {url}\n"
        f"Error: downloading {ARTIFACT}: the server sends more than the declared 10 bytes\n"
    )
    installed.assert_untouched()
    deadline = time.monotonic() + 10
    while not sent and time.monotonic() < deadline:
        time.sleep(0.05)
    assert sent and sent[0] < 32 << 20, f"{sent} bytes were sent before the client stopped"
