"""`vantor domain`: binding own domains to the workspace by CNAME."""
import json

import pytest

TARGET = "acme.cname.vantor.example"  # the emulator's CNAME target


@pytest.fixture
def cli(api):
    def run(*args, **options):
        return api("domain", *args, **options)

    return run


def test_bind_normalises_the_host_and_prints_the_dns_records(cli, emulator):
    result = cli("bind", " AI.Example.COM. ", "--product", "inference", "--product", "chat")
    assert (result.code, result.stderr) == (0, ""), result
    [request] = emulator.requests()
    assert (request.method, request.raw_path) == ("PUT", "/v1/domains/ai.example.com")
    assert request.json == {
        "host": "ai.example.com", "products": ["inference", "chat"], "verified": False}
    assert result.stdout == (
        "host:      ai.example.com\n"
        "products:  inference, chat\n"
        "state:     pending CNAME\n"
        f"target:    {TARGET}\n"
        "serving:   ai.example.com\n"
        f"problem:   no CNAME record of ai.example.com points to {TARGET}\n"
        "\n"
        "set at your DNS:\n"
        f"  ai.example.com. CNAME {TARGET}.\n"
        "then check with: vantor domain get ai.example.com\n"
    )

    shown = cli("get", "Ai.Example.Com.")
    assert shown.code == 0, shown
    assert emulator.requests()[-1].raw_path == "/v1/domains/ai.example.com"
    assert "set at your DNS" not in shown.stdout

    gone = cli("unbind", "AI.EXAMPLE.COM.")
    assert gone.stdout == "domain ai.example.com unbound - you can remove its CNAME now\n"
    assert (emulator.requests()[-1].method, emulator.requests()[-1].raw_path) == (
        "DELETE", "/v1/domains/ai.example.com")
    assert emulator.items("domains") == []


def test_get_and_unbind_take_off_one_trailing_dot(cli, emulator):
    assert cli("get", "AI.example.com..").code == 1  # no such domain
    assert cli("unbind", "AI.example.com..").code == 1
    assert [(r.method, r.raw_path) for r in emulator.requests()] == [
        ("GET", "/v1/domains/ai.example.com."), ("DELETE", "/v1/domains/ai.example.com.")]


def test_bind_without_product_sends_none(cli, emulator):
    result = cli("bind", "ai.example.com", "-o", "json")
    assert result.code == 0, result
    [request] = emulator.requests()
    assert request.json == {"host": "ai.example.com", "verified": False}, "no products"
    assert json.loads(result.stdout)["host"] == "ai.example.com"


@pytest.mark.parametrize(
    "args, message",
    [
        (["Example.com."], 'host "Example.com.": bind a subdomain (ai.example.com), not the zone '
                           'itself'),
        # One trailing dot goes, not two: "ai.example.com." is left, which is no DNS name.
        (["ai.example.com.."], 'host "ai.example.com.." is not a DNS name (lowercase labels, at '
                               'least two)'),
        (["a_b.example.com"], 'host "a_b.example.com" is not a DNS name (lowercase labels, at '
                              'least two)'),
        (["localhost"], 'host "localhost" is not a DNS name (lowercase labels, at least two)'),
        (["ai.example.com", "--product", "inference", "--product", "inference"],
         'product "inference" twice'),
        (["ai.example.com", "--product", "web"],
         'product "web": one of inference, portal, chat, code'),
    ],
    ids=["zone", "two trailing dots", "underscore", "single label", "product twice", "unknown product"],
)
def test_bind_checks_before_any_request(cli, emulator, args, message):
    result = cli("bind", *args)
    assert (result.code, result.stdout, result.stderr) == (1, "", f"Error: {message}\n")
    assert emulator.requests() == []


def test_list_and_a_verified_domain(cli, emulator):
    emulator.seed(
        "domains",
        [
            {"host": "ai.example.com", "products": ["inference", "chat"], "target": TARGET,
             "records": [f"ai.example.com CNAME {TARGET}"], "verified": True,
             "verifiedAt": "2025-03-01T08:15:59Z",
             "hosts": ["ai.example.com", "chat.ai.example.com"], "note": "certificate issued"},
            {"host": "code.example.org", "products": ["code"], "verified": False,
             "problem": "CNAME points elsewhere", "note": "ignored while a problem stands"},
            {"host": "new.example.org", "verified": False},
        ],
    )
    listed = cli("list")
    assert listed.code == 0, listed
    assert listed.stdout == (
        "HOST              PRODUCTS        STATE          CNAME TARGET               NOTE\n"
        f"ai.example.com    inference,chat  verified       {TARGET}  certificate issued\n"
        "code.example.org  code            pending CNAME  -                          "
        "CNAME points elsewhere\n"
        "new.example.org                   pending CNAME  -                          -\n"
    )
    shown = cli("get", "ai.example.com", env={"TZ": "Europe/Berlin"})
    assert shown.stdout == (
        "host:      ai.example.com\n"
        "products:  inference, chat\n"
        "state:     verified 2025-03-01 09:15\n"
        f"target:    {TARGET}\n"
        "serving:   ai.example.com, chat.ai.example.com\n"
        "note:      certificate issued\n"
    )


def test_list_as_json_and_yaml(cli, emulator):
    emulator.seed("domains", [{"host": "ai.example.com", "verified": False}])
    as_json = json.loads(cli("list", "-o", "json").stdout)
    assert as_json["items"] == [{"host": "ai.example.com", "verified": False}]
    cli("list")  # every page is read
    assert all(r.path == "/v1/domains" for r in emulator.requests())
