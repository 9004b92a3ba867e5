"""`vantor workspace` and `vantor access`: the gateway, its admin key and the allowlist."""
import json

import pytest

OPEN_PATHS = "/healthz, /.well-known/"  # the emulator's public paths
EMPTIES = (
    "Error: that empties the list and opens chat and admin UI to everyone - use "
    "'vantor access clear' if you mean it\n"
)


@pytest.fixture
def cli(api):
    return api


def seed_access(emulator, ranges, revision="7"):
    emulator.seed("workspace-access", [
        {"sourceRanges": ranges, "revision": revision, "publicPaths": ["/healthz", "/.well-known/"]}
    ])


def writes(emulator):
    return [r.json for r in emulator.requests(method="PUT", path="/v1/workspace/access")]


def test_workspace_show_with_dashes_for_what_is_missing(cli, emulator):
    emulator.seed("workspace", [{"tenant": "beta", "gatewayURL": "https://beta.gw/v1",
                                 "adminIdentity": "None"}])
    result = cli("workspace", "show")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        "tenant:          beta\n"
        "team alias:      -\n"
        "gateway:         https://beta.gw/v1\n"
        "management:      -\n"
        "admin identity:  None \n"
    )


def test_admin_key_is_alone_on_stdout(cli, emulator):
    emulator.seed("workspace-admin-key", [{"managementURL": "https://acme.gw/admin",
                                           "userId": "vantor-admin-acme", "apiKey": "sk-admin-1"}])
    result = cli("workspace", "admin-key")
    assert (result.code, result.stdout) == (0, "sk-admin-1\n"), result
    assert result.stderr == "management URL https://acme.gw/admin, user vantor-admin-acme\n"

    emulator.seed("workspace-admin-key", [])
    missing = cli("workspace", "admin-key")
    assert (missing.code, missing.stdout) == (1, "")
    assert "(HTTP 404)" in missing.stderr


def test_show_an_open_list(cli, emulator):
    result = cli("access", "show")
    assert result.code == 0, result
    assert result.stdout == (
        "allowed:   everyone (no allowlist)\n"
        f"open:      {OPEN_PATHS} (your key protects it)\n"
        "you:       127.0.0.1 (inside)\n"
    )


def test_add_writes_the_whole_list_at_the_revision_read(cli, emulator):
    seed_access(emulator, ["203.0.113.0/24"])
    result = cli("access", "add", "198.51.100.7", "203.0.113.9/24")
    assert result.code == 0, result
    assert writes(emulator) == [{"sourceRanges": ["203.0.113.0/24", "198.51.100.7/32"],
                                 "revision": "7", "callerAllowed": False}]
    assert result.stdout == (
        "allowed:   203.0.113.0/24, 198.51.100.7/32\n"
        f"open:      {OPEN_PATHS} (your key protects it)\n"
        "you:       127.0.0.1 (OUTSIDE - your browser here no longer reaches chat and admin UI)\n"
    )


def test_add_of_a_range_already_listed_still_writes(cli, emulator):
    seed_access(emulator, ["203.0.113.0/24"])
    result = cli("access", "add", "203.0.113.0/24")
    assert result.code == 0, result
    assert [w["sourceRanges"] for w in writes(emulator)] == [["203.0.113.0/24"]]


@pytest.mark.parametrize(
    "args, message",
    [
        (["add", "10.8.0.0/16"], '"10.8.0.0/16" is not a public range (10.0.0.0/8) - it never '
                                 'reaches the platform; enter the public egress address of your '
                                 'office or VPN'),
        (["set", "0.0.0.0/0"], '"0.0.0.0/0" opens to everyone - send an empty list instead'),
        (["remove", "nonsense"], '"nonsense" is not a CIDR (203.0.113.0/24) or an address'),
        (["set", *[f"198.51.{i // 256}.{i % 256}" for i in range(65)]],
         "at most 64 source ranges - merge neighbouring ones into a wider prefix"),
    ],
    ids=["private", "everyone", "not a cidr", "65 ranges"],
)
def test_bad_ranges_fail_before_any_request(cli, emulator, args, message):
    result = cli("access", *args)
    assert (result.code, result.stdout, result.stderr) == (1, "", f"Error: {message}\n")
    assert emulator.requests() == []


def test_remove_clear_and_show(cli, emulator):
    seed_access(emulator, ["203.0.113.0/24", "198.51.100.7/32"])
    removed = cli("access", "rm", "198.51.100.7")
    assert removed.code == 0, removed
    assert writes(emulator)[-1]["sourceRanges"] == ["203.0.113.0/24"], "matched as /32"

    missing = cli("access", "remove", "192.0.2.0/24")
    assert (missing.code, missing.stderr) == (1, "Error: 192.0.2.0/24 is not on the list\n")
    last = cli("access", "remove", "203.0.113.0/24")
    assert (last.code, last.stderr) == (1, EMPTIES)
    assert len(writes(emulator)) == 1, "refusals write nothing"

    cleared = cli("access", "clear")
    assert cleared.code == 0, cleared
    assert writes(emulator)[-1]["sourceRanges"] == [], "an empty list, never null"
    shown = cli("allowlist", "ls")
    assert shown.stdout.startswith("allowed:   everyone (no allowlist)\n")


def test_set_replaces_the_list(cli, emulator):
    seed_access(emulator, ["203.0.113.0/24"])
    result = cli("access", "set", "198.51.100.0/24", "192.0.2.1", "-o", "json")
    assert result.code == 0, result
    stored = json.loads(result.stdout)
    assert stored["sourceRanges"] == ["198.51.100.0/24", "192.0.2.1/32"]
    assert stored["revision"] == "8"


def test_a_change_in_between_is_refused_by_the_server(cli, emulator):
    seed_access(emulator, ["203.0.113.0/24"])
    # Someone else writes between our read and our write: the read answers an older revision.
    emulator.script("GET", "/v1/workspace/access", [{"body": {
        "sourceRanges": ["203.0.113.0/24"], "revision": "6", "publicPaths": []}}])
    result = cli("access", "add", "198.51.100.7")
    assert result.code == 1
    assert result.stderr.startswith("Error: the allowlist changed since revision 6")
    assert "(HTTP 409)" in result.stderr
    assert len(emulator.requests(method="PUT")) == 1, "no retry"
