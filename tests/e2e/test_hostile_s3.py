"""`data ls` and `data sync` against a datastore endpoint that never ends its listing: the same
continuation token again and again, a truncated page without a token, a reply without end. Each
ends at once with an error that names the endpoint; nothing is uploaded. And uploads that
carry the MD5 of their bodies, against an endpoint that refuses a damaged body or stores one.
"""
import hashlib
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


# ---- uploads that prove themselves ----

MiB = 1 << 20
HELLO_MD5 = "sZRqySSS0jR8YjW00mERhA=="  # base64 MD5 of b"hello\n"
HELLO_HEX = "b1946ac92492d2347c6235b4d2611184"
# Parts of 64 MiB of "a" and 1 MiB of "b".
PART_MD5S = ["ZIj1Ly0jUfpcofZBDfhoTQ==", "lnZ9K0ZInzUgaYpt9TbcTA=="]
BAD_DIGEST = ('<?xml version="1.0" encoding="UTF-8"?><Error><Code>BadDigest</Code>'
              "<Message>The Content-MD5 you specified did not match what we received.</Message>"
              "</Error>")


class UploadStore:
    """An empty bucket that takes uploads, whole or in parts, and keeps each PUT's Content-MD5.

    `put_reply(request)` answers a PUT; by default 200 with the MD5 of what arrived as ETag."""

    def __init__(self, put_reply=None):
        self.puts = {}  # target -> Content-MD5
        self.put_reply = put_reply

    def __call__(self, conn, request):
        if request.method == "GET":
            conn.send(xml_reply(listing(False).replace(
                "<Contents><Key>k</Key><Size>1</Size><ETag>&quot;e&quot;</ETag></Contents>", "")))
        elif request.method == "POST" and request.query == "uploads=":
            conn.send(xml_reply("<InitiateMultipartUploadResult><UploadId>u1</UploadId>"
                                "</InitiateMultipartUploadResult>"))
        elif request.method == "POST":
            conn.send(xml_reply("<CompleteMultipartUploadResult/>"))
        elif request.method == "PUT":
            self.puts[request.target] = request.header("content-md5")
            if self.put_reply is not None:
                conn.send(self.put_reply(request))
            else:
                etag = hashlib.md5(request.body).hexdigest()
                conn.send(http_reply(200, "", headers={"ETag": f'"{etag}"'}))
        else:
            conn.send(http_reply(204, ""))


def sync_into(api, emulator, hostile, local, store, env=None):
    server = hostile(routes={}, default=store)
    emulator.seed("datastore", [{"endpoint": server.url, "bucket": BUCKET, "region": "",
                                 "accessKey": "AKIATEST", "secretKey": "secret"}])
    return api("data", "sync", str(local), "--native", "--workers", "1", env=env)


def test_every_put_and_part_carries_the_md5_of_its_body(api, emulator, hostile, tmp_path):
    local = tmp_path / "d"
    local.mkdir()
    (local / "hello.txt").write_bytes(b"hello\n")
    (local / "big.bin").write_bytes(b"a" * (64 * MiB) + b"b" * MiB)
    store = UploadStore()
    result = sync_into(api, emulator, hostile, local, store,
                       env={"VANTOR_TEST_MULTIPART_THRESHOLD": str(MiB)})
    assert result.code == 0, result
    assert store.puts == {
        f"/{BUCKET}/hello.txt": HELLO_MD5,
        f"/{BUCKET}/big.bin?partNumber=1&uploadId=u1": PART_MD5S[0],
        f"/{BUCKET}/big.bin?partNumber=2&uploadId=u1": PART_MD5S[1],
    }


DAMAGED = {
    "refused as BadDigest": (
        lambda request: http_reply(400, BAD_DIGEST, content_type="application/xml"),
        "Error: put hello.txt: the body that arrived does not match its Content-MD5 (damaged on "
        "the way, or the file changed while it was sent): HTTP 400: " + BAD_DIGEST + "\n",
    ),
    "stored under another MD5": (
        lambda request: http_reply(200, "", headers={"ETag": '"' + "0" * 32 + '"'}),
        f"Error: put hello.txt: the server stored MD5 {'0' * 32}, the file has {HELLO_HEX}\n",
    ),
}


@pytest.mark.parametrize("reply, shown", DAMAGED.values(), ids=DAMAGED.keys())
def test_a_damaged_upload_fails_the_sync(api, emulator, hostile, tmp_path, reply, shown):
    local = tmp_path / "d"
    local.mkdir()
    (local / "hello.txt").write_bytes(b"hello\n")
    store = UploadStore(put_reply=reply)
    result = sync_into(api, emulator, hostile, local, store)
    assert (result.code, result.stdout) == (1, ""), result
    assert result.stderr.endswith(shown), result
    assert store.puts == {f"/{BUCKET}/hello.txt": HELLO_MD5}
