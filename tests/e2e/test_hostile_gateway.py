"""`batch cancel` sends the gateway API key only over https, or in plain http to this machine.

A workspace reply (or --gateway-url) naming plain http to another host is refused before
anything is sent. An http proxy shows it: every request to that host would reach the hostile
server, which must see none.
"""
import pytest

from hostile_server import json_reply

KEY = "sk-gateway-secret"


def refusal(url):
    return (
        f'Error: refusing to send the gateway API key to "{url}": plain http to another machine '
        "- use https\n"
    )


@pytest.fixture
def proxy(hostile):
    """A hostile http proxy: a request for any host that is not this machine lands here."""
    server = hostile(default=lambda conn, request: conn.send(json_reply({"status": "cancelling"})))
    server.env = {"http_proxy": server.url, "NO_PROXY": "127.0.0.1,localhost"}
    return server


def test_the_proxy_would_carry_requests_for_other_hosts(api, proxy):
    api("version", "--server", "http://gateway.example.com", env=proxy.env)
    assert [r.target for r in proxy.requests] == ["http://gateway.example.com/v1/version"]


@pytest.mark.parametrize("key_source", [["--api-key", KEY], []], ids=["flag", "OPENAI_API_KEY"])
@pytest.mark.parametrize("named_by", ["workspace", "flag"])
def test_plain_http_to_another_host_never_gets_the_key(api, emulator, proxy, named_by, key_source):
    gateway = "http://gateway.example.com/v1"
    emulator.seed("workspace", [{"tenant": "acme", "gatewayURL": gateway,
                                 "adminIdentity": "Ready"}])
    flags = ["--gateway-url", gateway] if named_by == "flag" else []
    env = {**proxy.env, "OPENAI_API_KEY": KEY}
    result = api("batch", "cancel", "batch_1", "--yes", *flags, *key_source, env=env)
    assert (result.code, result.stdout, result.stderr) == (1, "", refusal(gateway)), result
    assert proxy.requests == [] and proxy.connections == 0
    assert KEY not in result.stderr


def test_the_refusal_comes_before_the_question(api, emulator, proxy):
    gateway = "http://10.1.2.3:8080/v1"
    result = api("batch", "cancel", "batch_1", "--api-key", KEY, "--gateway-url", gateway,
                 env=proxy.env)
    assert (result.code, result.stderr) == (1, refusal(gateway)), result
    assert proxy.connections == 0


@pytest.mark.parametrize("host", ["127.0.0.1", "localhost"])
def test_plain_http_to_this_machine_gets_the_key(api, hostile, host):
    gateway = hostile(default=lambda conn, request: conn.send(
        json_reply({"status": "cancelling"})))
    url = gateway.url.replace("127.0.0.1", host) + "/v1"
    result = api("batch", "cancel", "batch_1", "--yes", "--api-key", KEY, "--gateway-url", url)
    assert (result.code, result.stdout, result.stderr) == (0, "batch batch_1: cancelling\n", "")
    [cancel] = gateway.requests
    assert (cancel.method, cancel.path) == ("POST", "/v1/batches/batch_1/cancel")
    assert cancel.header("Authorization") == f"Bearer {KEY}"
