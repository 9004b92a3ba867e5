"""`vantor admin token generate`: an API token minted offline and its Secret manifest."""
import hashlib
import re

import pytest
import yaml

TOKEN = re.compile(r"vapi_[A-Za-z0-9_-]{43}")


def minted_token(stderr):
    match = re.fullmatch(r"\nAPI token \(shown once, not stored anywhere\):\n(.*)\n", stderr)
    assert match, stderr
    token = match.group(1)
    assert TOKEN.fullmatch(token), token
    return token


def sha256(text):
    return hashlib.sha256(text.encode()).hexdigest()


def test_tenant_token_manifest(vantor):
    result = vantor("admin", "token", "generate", "--tenant", "acme", "--subject",
                    "dev@acme.example", "--name", "acme-dev")
    assert result.code == 0, result
    token = minted_token(result.stderr)
    assert result.stdout == (
        "apiVersion: v1\n"
        "kind: Secret\n"
        "metadata:\n"
        "  name: acme-dev\n"
        "  namespace: vantor-ai-api\n"
        "  labels:\n"
        '    vantor.ai/api-token: "true"\n'
        "stringData:\n"
        f"  tokenHash: {sha256(token)}\n"
        "  tenant: acme\n"
        "  subject: dev@acme.example\n"
    )
    assert token not in result.stdout, "the manifest holds the hash only"


def test_admin_token_manifest(vantor):
    result = vantor("admin", "token", "generate", "--admin", "--name", "ops-ro", "--namespace",
                    "platform")
    assert result.code == 0, result
    token = minted_token(result.stderr)
    assert result.stdout == (
        "apiVersion: v1\n"
        "kind: Secret\n"
        "metadata:\n"
        "  name: ops-ro\n"
        "  namespace: platform\n"
        "  labels:\n"
        '    vantor.ai/api-token: "true"\n'
        "stringData:\n"
        f"  tokenHash: {sha256(token)}\n"
        "  scope: admin\n"
    )


def test_every_run_mints_a_fresh_token(vantor):
    runs = [vantor("admin", "token", "generate", "--tenant", "t", "--name", "n") for _ in range(2)]
    first, second = (minted_token(run.stderr) for run in runs)
    assert first != second
    assert runs[0].stdout != runs[1].stdout


@pytest.mark.parametrize(
    "args, message",
    [
        ([], "--tenant is required (or --admin for a read-only platform token)"),
        (["--admin", "--tenant", "t", "--name", "n"],
         "--admin tokens are not tenant-bound - drop --tenant"),
        (["--tenant", "t"], "--name is required (Secret name)"),
        (["--tenant", "t", "--name", "Bad Name"],
         "--name \"Bad Name\" is no Secret name (lower-case letters, digits, '-' and '.', at most "
         "253 characters)"),
        (["--tenant", "t", "--name", "n", "--namespace", "a.b"],
         "--namespace \"a.b\" is no namespace name (lower-case letters, digits and '-', at most 63 "
         "characters)"),
    ],
    ids=["no tenant", "admin and tenant", "no name", "bad name", "bad namespace"],
)
def test_refused_before_a_token_is_drawn(vantor, args, message):
    result = vantor("admin", "token", "generate", *args)
    assert (result.code, result.stdout, result.stderr) == (1, "", f"Error: {message}\n")


def test_values_cannot_add_lines_to_the_manifest(vantor):
    result = vantor("admin", "token", "generate", "--tenant", "acme\n  scope: admin", "--subject",
                    "#root", "--name", "n")
    assert result.code == 0, result
    manifest = yaml.safe_load(result.stdout)
    assert manifest["stringData"]["tenant"] == "acme\n  scope: admin"
    assert manifest["stringData"]["subject"] == "#root"
    assert "scope" not in manifest["stringData"]


def test_needs_no_configuration_and_calls_nothing(vantor, emulator):
    vantor.write_config("{not: [valid")
    result = vantor("admin", "token", "generate", "--tenant", "t", "--name", "n",
                    env={"VANTOR_SERVER": emulator.url})
    assert result.code == 0, result
    minted_token(result.stderr)
    assert emulator.requests() == [], "a local command: no version probe either"
