"""The emulator's own behaviour, on which every other e2e test relies (no vantor binary needed)."""
import http.client
import json
import time
import urllib.parse

import pytest


class Reply:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    @property
    def json(self):
        return json.loads(self.body)


def call(base_url, method, path, body=None, headers=None):
    """One HTTP exchange (no proxy, no retries); over TLS for an https URL."""
    url = urllib.parse.urlsplit(base_url)
    kind = http.client.HTTPSConnection if url.scheme == "https" else http.client.HTTPConnection
    connection = kind(url.hostname, url.port, timeout=10)
    try:
        data = None if body is None else (body if isinstance(body, str) else json.dumps(body))
        connection.request(method, path, body=data, headers=headers or {})
        reply = connection.getresponse()
        return Reply(reply.status, reply.headers, reply.read())
    finally:
        connection.close()


@pytest.fixture
def api(emulator):
    def api_call(method, path, body=None, headers=None):
        return call(emulator.url, method, path, body, headers)

    return api_call


def test_version_and_standard_headers_on_every_reply(emulator, api):
    ok = api("GET", "/v1/version")
    assert (ok.status, ok.json) == (200, {"version": "v0.57.0", "apiVersion": "v1"})
    missing = api("GET", "/v1/model-placements/nope")
    unknown_route = api("GET", "/v2/whatever")
    assert missing.status == 404 and missing.json["error"] == 'placement "nope" not found'
    assert unknown_route.status == 404 and "error" in unknown_route.json
    ids = set()
    for reply in (ok, missing, unknown_route):
        assert reply.headers["X-Vantor-Version"] == "v0.57.0"
        ids.add(reply.headers["X-Request-Id"])
    assert len(ids) == 3

    emulator.set_version("v0.58.1", api_version="v2")
    changed = api("GET", "/v1/version")
    assert changed.json == {"version": "v0.58.1", "apiVersion": "v2"}
    assert changed.headers["X-Vantor-Version"] == "v0.58.1"


def test_paging_walks_every_item_once_in_creation_order(emulator, api):
    names = [f"p{i:02d}" for i in range(7)]
    emulator.seed("model-placements", [{"name": n} for n in names])
    seen, cursor, pages = [], None, []
    while True:
        query = "?limit=3" + (f"&cursor={urllib.parse.quote(cursor)}" if cursor else "")
        page = api("GET", "/v1/model-placements" + query).json
        pages.append(page)
        seen += [item["name"] for item in page["items"]]
        cursor = page.get("nextCursor")
        if not cursor:
            break
        assert page["hasMore"] is True
    assert seen == names
    assert [len(p["items"]) for p in pages] == [3, 3, 1]
    assert set(pages[-1]) == {"items"}

    assert api("GET", "/v1/model-placements?cursor=bogus!").status == 400
    assert api("GET", "/v1/model-placements?limit=x").status == 400
    assert api("GET", "/v1/pods").json == {"items": []}
    assert api("GET", "/v1/no-such-collection").status == 404


def test_crud_on_a_collection(emulator, api):
    record = {"name": "a-b-c", "model": "m1", "labels": {"x": "1"}}
    created = api("POST", "/v1/model-placements", record)
    assert (created.status, created.json["name"]) == (201, "a-b-c")
    assert api("POST", "/v1/model-placements", {"name": "a-b-c"}).status == 409
    invalid = api("POST", "/v1/model-placements", {"model": "m"})
    assert invalid.status == 400 and invalid.json["details"][0]["field"] == "name"
    assert api("POST", "/v1/model-placements", "not json").status == 400

    dry = api("POST", "/v1/model-placements?dryRun=true", {"name": "dry"})
    assert (dry.status, dry.json["placement"]["name"]) == (200, "dry")
    assert [i["name"] for i in emulator.items("model-placements")] == ["a-b-c"]

    item = "/v1/model-placements/a-b-c"
    assert api("GET", item).json["model"] == "m1"
    patched = api("PATCH", item, {"labels": {"y": "2"}, "replicas": 3})
    assert (patched.json["labels"], patched.json["replicas"]) == ({"y": "2"}, 3)
    assert patched.json["model"] == "m1"
    assert api("PUT", item, {"model": "m3"}).status == 405
    put_new = api("PUT", "/v1/secrets/s1", {"data": {"A": "x"}})
    assert (put_new.status, put_new.json["keys"]) == (201, ["A"])
    replaced = api("PUT", "/v1/secrets/s1", {"data": {"B": "y"}})
    assert (replaced.status, replaced.json["keys"]) == (200, ["B"])

    assert api("DELETE", item).status == 204
    gone = api("DELETE", item)
    assert gone.status == 404 and gone.json["code"] == "not_found"
    assert api("PATCH", item, {"replicas": 1}).status == 404


def test_idempotency_key_replays_the_first_create_per_collection(emulator, api):
    key = {"Idempotency-Key": "k-1"}
    first = api("POST", "/v1/model-placements", {"name": "one"}, key)
    again = api("POST", "/v1/model-placements", {"name": "two"}, key)
    assert (again.status, again.json) == (first.status, first.json)
    assert (first.status, first.json["name"]) == (201, "one")
    assert again.headers["Idempotent-Replayed"] == "true"
    assert [i["name"] for i in emulator.items("model-placements")] == ["one"]

    other_collection = api("POST", "/v1/adapters", {"name": "two", "placementRef": "one"}, key)
    assert other_collection.status == 201
    agent, key_2 = {"name": "ag", "model": "m"}, {"Idempotency-Key": "k-2"}
    dry_then_real = [
        api("POST", "/v1/agents?dryRun=true", agent, key_2),
        api("POST", "/v1/agents", agent, key_2),
    ]
    assert [r.status for r in dry_then_real] == [200, 201]
    assert [a["name"] for a in emulator.items("agents")] == ["ag"]

    refused = api("POST", "/v1/keys", {"subject": "x"}, {"Idempotency-Key": "k-3"})
    accepted = api("POST", "/v1/keys", {"name": "key1"}, {"Idempotency-Key": "k-3"})
    assert (refused.status, accepted.status) == (400, 201)


def test_bearer_token_is_required_except_for_version(emulator_factory):
    emulator = emulator_factory(token="s3cret")
    cases = [
        ("/v1/model-placements", {}, 401),
        ("/v1/model-placements", {"Authorization": "Bearer wrong"}, 401),
        ("/v1/model-placements", {"Authorization": "s3cret"}, 401),
        ("/v1/model-placements", {"Authorization": "Bearer s3cret"}, 200),
        ("/v1/version", {}, 200),
    ]
    for path, headers, status in cases:
        reply = call(emulator.url, "GET", path, headers=headers)
        assert reply.status == status, (path, headers)
        if status == 401:
            assert reply.json == {"error": "unauthorized"}
            assert reply.headers["X-Request-Id"]
    assert len(emulator.requests()) == len(cases)


def test_scripted_replies_are_consumed_in_order(emulator, api):
    emulator.script(
        "GET",
        "/v1/version",
        [
            {"status": 503, "body": {"error": "down"}, "headers": {"X-Vantor-Version": None}},
            {"status": 404, "body": "  plain text\n", "headers": {"X-Request-Id": "fixed-id"}},
            {"status": 200, "body": {"version": "v9"}, "delay": 0.3},
        ],
    )
    emulator.script("POST", "/v1/agents", [{"status": 502}], query={"dryRun": "true"})

    down = api("GET", "/v1/version")
    assert (down.status, down.json) == (503, {"error": "down"})
    assert "X-Vantor-Version" not in down.headers
    text = api("GET", "/v1/version")
    assert (text.status, text.body) == (404, b"  plain text\n")
    assert text.headers["X-Request-Id"] == "fixed-id"
    started = time.monotonic()
    slow = api("GET", "/v1/version")
    assert slow.json == {"version": "v9"} and time.monotonic() - started >= 0.3
    assert api("GET", "/v1/version").json["version"] == "v0.57.0"

    assert api("POST", "/v1/agents", {"name": "a", "model": "m"}).status == 201
    assert api("POST", "/v1/agents?dryRun=true", {"name": "b", "model": "m"}).status == 502

    journal = emulator.requests(path="/v1/version")
    assert [r.status for r in journal] == [503, 404, 200, 200]
    assert journal[1].request_id == "fixed-id"


def test_scripted_drop_closes_the_connection_without_a_reply(emulator, api):
    emulator.script("GET", "/v1/version", [{"drop": True}])
    with pytest.raises((http.client.RemoteDisconnected, ConnectionError)):
        api("GET", "/v1/version")
    assert api("GET", "/v1/version").status == 200
    assert [r.status for r in emulator.requests()] == [0, 200]


def test_journal_records_requests_and_filters_them(emulator, api):
    headers = {"Idempotency-Key": "k", "X-Extra": "v"}
    api("POST", "/v1/adapters?dryRun=true&x=1", {"name": "a", "placementRef": "p"}, headers)
    api("GET", "/v1/version")
    api("DELETE", "/v1/adapters/missing")
    post, get, delete = emulator.requests()
    assert (post.method, post.path, post.status) == ("POST", "/v1/adapters", 200)
    assert post.query == "dryRun=true&x=1"
    assert post.params == {"dryRun": ["true"], "x": ["1"]}
    assert post.json == {"name": "a", "placementRef": "p"}
    assert post.header("idempotency-key") == "k"
    assert post.header("x-extra") == "v" and post.header("Authorization") is None
    assert (delete.method, delete.status) == ("DELETE", 404)
    assert [r.method for r in emulator.requests(method="get")] == ["GET"]
    assert len(emulator.requests(path_prefix="/v1/adapters")) == 2

    emulator.clear()
    assert emulator.requests() == []


def test_reset_returns_to_a_fresh_start(emulator, api):
    emulator.seed("model-placements", [{"name": "p", "anything": [1, 2]}])
    assert emulator.items("model-placements") == [{"name": "p", "anything": [1, 2]}]
    emulator.set_version("v1.0.0")
    emulator.script("GET", "/v1/version", [{"status": 500}])
    api("POST", "/v1/keys", {"name": "k"}, {"Idempotency-Key": "same"})
    emulator.reset()
    assert emulator.items("model-placements") == []
    assert emulator.requests() == []
    assert api("GET", "/v1/version").json["version"] == "v0.57.0"
    fresh = api("POST", "/v1/keys", {"name": "k2"}, {"Idempotency-Key": "same"})
    assert fresh.json["name"] == "k2"
