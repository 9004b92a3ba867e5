"""`data ls` and `data sync` against a datastore endpoint that never ends its listing: the same
continuation token again and again, a truncated page without a token, a reply without end. Each
ends at once with an error that names the endpoint; nothing is uploaded.
"""
import time

import pytest

from hostile_server import chunk, chunked_head, http_reply

BUCKET = "b"


def listing(truncated, token=None):
    token_element = f"<NextContinuationToken>{token}</NextContinuationToken>" if token else ""
    return (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">'
        f"<Name>{BUCKET}</Name><IsTruncated>{'true' if truncated else 'false'}</IsTruncated>"
        f"{token_element}<Contents><Key>k</Key><Size>1</Size><ETag>&quot;e&quot;</ETag>"
        "</Contents></ListBucketResult>"
    )


def xml_reply(body):
    return http_reply(200, body, content_type="application/xml")


def same_token_again(conn, request):
    conn.send(xml_reply(listing(True, "again")))


def truncated_without_token(conn, request):
    conn.send(xml_reply(listing(True)))


class EndlessBody:
    """A listing reply that never ends; counts what it managed to send."""

    def __init__(self):
        self.sent = []

    def __call__(self, conn, request):
        total = 0
        if conn.send(chunked_head(content_type="application/xml")):
            conn.send(chunk('<?xml version="1.0"?><ListBucketResult><Name>'))
            piece = chunk(b"x" * 65536)
            while total < 1 << 30 and conn.send(piece):
                total += len(piece)
        self.sent.append(total)
        return False


CASES = {
    "the same token again": (
        same_token_again,
        "repeats a continuation token - the listing would never end",
        2,
    ),
    "truncated without a token": (
        truncated_without_token,
        "says the listing goes on but gives no continuation token",
        1,
    ),
    "a reply without end": (EndlessBody, "sent a reply larger than 16 MiB", 1),
}

COMMANDS = {"ls": ["ls"], "sync": ["sync", "{dir}", "--native"]}


@pytest.mark.parametrize("command", COMMANDS.values(), ids=COMMANDS.keys())
@pytest.mark.parametrize("case", CASES.values(), ids=CASES.keys())
def test_a_listing_that_would_not_end_is_an_error_naming_the_endpoint(
    api, emulator, hostile, tmp_path, case, command
):
    handler, reason, requests = case
    if isinstance(handler, type):
        handler = handler()
    store = hostile(routes={f"/{BUCKET}": handler})
    emulator.seed("datastore", [{"endpoint": store.url, "bucket": BUCKET, "region": "",
                                 "accessKey": "AKIATEST", "secretKey": "secret"}])
    (tmp_path / "d").mkdir()
    (tmp_path / "d" / "one.txt").write_text("1")
    args = [a.format(dir=tmp_path / "d") for a in command]

    started = time.monotonic()
    result = api("data", *args)
    assert result.code == 1, result
    assert result.stdout == ""
    assert result.stderr.endswith(f'Error: list: "{store.url}" {reason}\n'), result
    assert time.monotonic() - started < 15
    assert [r.method for r in store.requests] == ["GET"] * requests, "nothing is uploaded"
    if isinstance(handler, EndlessBody):
        deadline = time.monotonic() + 10
        while not handler.sent and time.monotonic() < deadline:
            time.sleep(0.05)
        assert handler.sent and handler.sent[0] < 64 << 20, handler.sent
