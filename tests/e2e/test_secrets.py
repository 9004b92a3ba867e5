"""`vantor secret` and `vantor credential`: values gathered locally, sent once, never shown."""
import json

import pytest

SUBJECT = "dev@acme.example"  # the emulator's caller


@pytest.fixture
def cli(vantor, emulator):
    def run(*args, stdin=None):
        return vantor(*args, stdin=stdin,
                      env={"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "0"})

    return run


@pytest.fixture
def files(tmp_path):
    """Writes files under a temporary folder and returns their paths."""

    def write(name, content):
        path = tmp_path / name
        path.write_bytes(content.encode())
        return str(path)

    return write


# --- secret create ------------------------------------------------------------------------


def test_secret_create_gathers_every_source_into_one_put(cli, emulator, files):
    ca = files("ca.pem", "-----BEGIN-----\nabc\n-----END-----\n\n\n")
    crlf = files("crlf.txt", "windows\r\n")
    env = files("app.env", (
        '# the app\n'
        '\n'
        'export A="x y"\n'
        "  B = 'q'  \n"
        'C=a=b#c\n'
        'D="unbalanced\n'
        'E=""\n'
    ))
    result = cli("secret", "create", "app",
                 "--from-literal", "LIT=a,b=c",
                 "--from-file", f"CA_PEM={ca}", "--from-file", f"WIN={crlf}",
                 "--from-env-file", env,
                 "--from-stdin", "HF_TOKEN",
                 stdin="  hf_secret \nignored second line\n")
    assert (result.code, result.stderr) == (0, ""), result
    [request] = emulator.requests()
    assert (request.method, request.path) == ("PUT", "/v1/secrets/app")
    assert request.json == {
        "name": "app",
        "kind": "generic",
        "data": {
            "LIT": "a,b=c",
            "CA_PEM": "-----BEGIN-----\nabc\n-----END-----",
            "WIN": "windows\r",
            "A": "x y",
            "B": "q",
            "C": "a=b#c",
            "D": '"unbalanced',
            "E": "",
            "HF_TOKEN": "hf_secret",
        },
    }
    assert result.stdout == (
        "secret app stored (A, B, C, CA_PEM, D, E, HF_TOKEN, LIT, WIN) - the values are not "
        "shown again\n")
    assert "hf_secret" not in json.dumps(emulator.items("secrets")), "the values are not kept"


def test_secret_create_replacing_a_used_secret_names_its_users(cli, emulator):
    emulator.seed("model-placements", [
        {"name": "qwen", "serving": {"secretRefs": ["hf"]}},
        {"name": "other"},
    ])
    result = cli("secret", "set", "hf", "--from-stdin", "HF_TOKEN", stdin="hf_x")
    assert result.code == 0, result
    assert result.stdout == (
        "secret hf stored (HF_TOKEN) - the values are not shown again\n"
        "used by qwen: placements roll to the new values, running training jobs keep the old "
        "ones\n")


def test_secret_create_verbose_shows_no_value(vantor, emulator):
    result = vantor("secret", "put", "app", "--from-literal", "PASSWORD=hunter2-secret", "-v",
                    "-o", "json",
                    env={"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "0"})
    assert result.code == 0, result
    assert "PUT /v1/secrets/app" in result.stderr
    assert "hunter2-secret" not in result.stderr + result.stdout
    assert json.loads(result.stdout)["keys"] == ["PASSWORD"]


@pytest.mark.parametrize(
    "args, stdin, message",
    [
        (["--from-literal", "FOO"], "",
         "--from-literal wants KEY=VALUE (got a value without '=' for \"FOO\")"),
        (["--from-literal", "=v"], "",
         "--from-literal wants KEY=VALUE (got a value without '=' for \"\")"),
        (["--from-file", "FOO"], "", '--from-file wants KEY=PATH (got "FOO")'),
        (["--from-file", "K="], "", '--from-file wants KEY=PATH (got "K=")'),
        (["--from-file", "K={dir}/missing"], "",
         "--from-file K: open {dir}/missing: No such file or directory"),
        (["--from-env-file", "{dir}/missing"], "",
         "--from-env-file: open {dir}/missing: No such file or directory"),
        (["--from-env-file", "{dir}"], "", "--from-env-file {dir}: read {dir}: Is a directory"),
        (["--from-env-file", "{bad}"], "", "--from-env-file {bad} line 3: not KEY=VALUE"),
        (["--from-literal", "A=1", "--from-file", "A={one}"], "", "key A given twice (--from-file)"),
        (["--from-env-file", "{twice}"], "", "key A given twice (--from-env-file {twice})"),
        (["--from-literal", "T=1", "--from-stdin", "T"], "t", "key T given twice (--from-stdin)"),
        (["--from-stdin", "TOKEN"], "", "no TOKEN on stdin"),
        (["--from-stdin", "TOKEN"], "  \n", "no TOKEN on stdin"),
        ([], "", "no values: use --from-file KEY=PATH, --from-env-file PATH, --from-stdin KEY or "
                 "--from-literal KEY=VALUE"),
        (["--from-literal", "lower=1"], "",
         'data: key "lower" is not an environment variable name ([A-Z_][A-Z0-9_]*)'),
        (["--from-literal", "VANTOR_X=1"], "",
         'data: key "VANTOR_X" - VANTOR_* is reserved for the platform'),
    ],
    ids=["literal without =", "literal without key", "file without =", "file without path",
         "file missing", "env file missing", "env file unreadable", "env file bad line",
         "literal then file", "twice in one env file", "literal then stdin", "empty stdin",
         "blank stdin", "no source", "key not an env name", "reserved key"],
)
def test_secret_create_checks_before_reading_any_config(vantor, files, tmp_path, args, stdin,
                                                        message):
    paths = {
        "dir": str(tmp_path),
        "bad": files("bad.env", "# comment\nA=1\nnot a pair\nB=2\n"),
        "one": files("one.txt", "1\n"),
        "twice": files("twice.env", "A=1\nexport A=2\n"),
    }
    args = [a.format(**paths) for a in args]
    vantor.write_config("{not: [valid")  # would fail any API command that got that far
    result = vantor("secret", "create", "app", *args, stdin=stdin)
    assert (result.code, result.stdout, result.stderr) == (
        1, "", f"Error: {message.format(**paths)}\n")


def test_secret_create_checks_the_name_first(vantor):
    result = vantor("secret", "create", "Bad_Name")
    assert result.stderr == (
        "Error: secret name \"Bad_Name\": lowercase letters, digits and '-', 1-40 characters, no "
        "leading or trailing '-'\n")
    wrong = vantor("secret", "create")
    assert wrong.stderr.startswith("Error: accepts 1 arg(s), received 0")


# --- secret list, get, delete -------------------------------------------------------------


def test_secret_list_get_and_delete(cli, emulator):
    emulator.seed("secrets", [
        {"name": "hf", "kind": "generic", "keys": ["HF_TOKEN"],
         "updatedAt": "2026-03-01T09:15:42Z"},
        {"name": "app", "kind": "generic", "keys": ["A", "B"]},
    ])
    emulator.seed("training-jobs", [{"name": "ft", "container": {"secretRefs": ["hf"]}}])
    emulator.seed("model-placements", [{"name": "qwen", "serving": {"secretRefs": ["hf"]}}])

    listed = cli("secrets", "ls")
    assert (listed.code, listed.stderr) == (0, ""), listed
    assert listed.stdout == (
        "NAME  KEYS      UPDATED           USED BY\n"
        "hf    HF_TOKEN  2026-03-01 09:15  qwen,ft\n"
        "app   A,B       -                 -\n"
    )

    shown = cli("secret", "show", "hf")
    assert shown.stdout == (
        "name:     hf\nkind:     generic\nkeys:     HF_TOKEN\nused by:  qwen, ft\n")
    unused = cli("secret", "get", "app")
    assert unused.stdout == "name:     app\nkind:     generic\nkeys:     A, B\nused by:  -\n"

    refused = cli("secret", "delete", "hf")
    assert (refused.code, refused.stdout) == (1, "")
    assert refused.stderr.startswith('Error: secret "hf" is still named by qwen, ft')

    deleted = cli("secret", "delete", "app")
    assert (deleted.code, deleted.stdout) == (0, "secret app deleted\n")
    assert [s["name"] for s in emulator.items("secrets")] == ["hf"]


def test_secret_values_a_server_returns_are_never_printed(cli, emulator):
    leaky = {"name": "hf", "kind": "generic", "keys": ["HF_TOKEN"], "data": {"HF_TOKEN": "leak"}}
    emulator.script("GET", "/v1/secrets", [{"status": 200, "body": {"items": [leaky]}}])
    emulator.script("GET", "/v1/secrets/hf", [{"status": 200, "body": leaky}])
    emulator.script("PUT", "/v1/secrets/hf", [{"status": 200, "body": leaky}])
    for args in (["list", "-o", "json"], ["get", "hf", "-o", "yaml"],
                 ["create", "hf", "--from-literal", "HF_TOKEN=leak", "-o", "json"]):
        result = cli("secret", *args)
        assert result.code == 0, result
        assert "leak" not in result.stdout and "HF_TOKEN" in result.stdout, args


# --- credentials --------------------------------------------------------------------------


@pytest.mark.parametrize(
    "args, stdin, body",
    [
        (["huggingface", "hf-main", "--token-stdin"], "hf_abc\n",
         {"name": "hf-main", "type": "huggingface", "token": "hf_abc"}),
        (["s3", "bucket", "--access-key-id", "AKIA1", "--secret-access-key-stdin"], " s3cr3t ",
         {"name": "bucket", "type": "s3", "accessKeyId": "AKIA1", "secretAccessKey": "s3cr3t"}),
    ],
    ids=["huggingface", "s3"],
)
def test_credential_create(cli, emulator, args, stdin, body):
    result = cli("credential", "create", *args, stdin=stdin)
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        f"credential {body['name']} ({body['type']}) stored - the value is not shown again\n")
    [request] = emulator.requests()
    assert (request.method, request.path, request.json) == ("POST", "/v1/credentials", body)
    assert request.header("Idempotency-Key")
    [stored] = emulator.items("credentials")
    assert "token" not in stored and "secretAccessKey" not in stored


@pytest.mark.parametrize(
    "args, stdin, message",
    [
        (["s3", "b", "--access-key-id", "AKIA1"], "secret\n",
         "an s3 credential needs --access-key-id and --secret-access-key-stdin"),
        (["s3", "b", "--secret-access-key-stdin"], "secret\n",
         "an s3 credential needs --access-key-id and --secret-access-key-stdin"),
        (["s3", "b", "--access-key-id", "AKIA1", "--secret-access-key-stdin"], "",
         "no secret access key on stdin"),
        (["huggingface", "hf", "--access-key-id", "x"], "hf_x\n",
         "a huggingface credential needs --token-stdin"),
        (["huggingface", "hf", "--token-stdin"], "\n", "no token on stdin"),
        (["gcs", "g", "--token-stdin"], "x\n", 'type must be huggingface or s3, not "gcs"'),
        (["huggingface"], "", "accepts 2 arg(s), received 1"),
    ],
    ids=["s3 without secret flag", "s3 without key id", "s3 empty stdin",
         "hf without token flag", "hf empty stdin", "unknown type", "one argument"],
)
def test_credential_create_checks_before_any_request(vantor, args, stdin, message):
    vantor.write_config("{not: [valid")
    result = vantor("credential", "create", *args, stdin=stdin)
    assert (result.code, result.stdout) == (1, "")
    assert result.stderr.startswith(f"Error: {message}\n"), result


def test_credential_list_and_delete(cli, emulator):
    emulator.seed("credentials", [
        {"name": "hf-main", "type": "huggingface", "phase": "Ready", "fingerprint": "sha256:ab"},
        {"name": "bucket", "type": "s3", "message": "key id unknown"},
    ])
    emulator.seed("model-stores", [{"name": "hub", "type": "huggingface",
                                    "credential": "hf-main"}])
    listed = cli("cred", "list")
    assert listed.stdout == (
        "NAME     TYPE         PHASE  FINGERPRINT  MESSAGE\n"
        "hf-main  huggingface  Ready  sha256:ab    -\n"
        "bucket   s3           -      -            key id unknown\n"
    )
    page = cli("credentials", "ls", "--limit", "1", "-o", "json")
    printed = json.loads(page.stdout)
    assert [c["name"] for c in printed["items"]] == ["hf-main"] and printed["hasMore"]

    refused = cli("credential", "delete", "hf-main")
    assert refused.code == 1
    assert refused.stderr.startswith(
        'Error: credential "hf-main" is still used by model store "hub"')
    deleted = cli("credential", "delete", "bucket")
    assert (deleted.code, deleted.stdout) == (0, "credential bucket deleted\n")
    assert emulator.requests()[-1].method == "DELETE"
    assert [c["name"] for c in emulator.items("credentials")] == ["hf-main"]


def test_credential_secrets_a_server_returns_are_never_printed(cli, emulator):
    leaky = {"name": "b", "type": "s3", "accessKeyId": "AKIA1", "secretAccessKey": "leak",
             "token": "leak2"}
    emulator.script("GET", "/v1/credentials", [{"status": 200, "body": {"items": [leaky]}}] * 2)
    emulator.script("POST", "/v1/credentials", [{"status": 201, "body": leaky}])
    for args, stdin in ((["list", "-o", "json"], None), (["list", "--limit", "5", "-o", "yaml"], None),
                        (["create", "s3", "b", "--access-key-id", "AKIA1",
                          "--secret-access-key-stdin", "-o", "json"], "leak\n")):
        result = cli("credential", *args, stdin=stdin)
        assert result.code == 0, result
        assert "leak" not in result.stdout and "AKIA1" in result.stdout, args


# --- typed at a terminal ------------------------------------------------------------------


@pytest.fixture
def typed(vantor_pty, emulator):
    """Spawns vantor at a terminal (standard input is the keyboard)."""

    def spawn(*args):
        return vantor_pty.spawn(*args, env={"VANTOR_SERVER": emulator.url,
                                            "VANTOR_UPDATE_CHECK": "0", "NO_COLOR": "1"})

    return spawn


def test_a_secret_typed_at_a_terminal_is_asked_for_and_never_shown(typed, emulator):
    session = typed("credential", "create", "huggingface", "hf", "--token-stdin")
    session.expect("token: ")
    session.send("hf_typo\x7f\x7f\x7f\x7fsecret\x1b[Dx\r")  # Backspace edits, cursor keys do not
    result = session.wait()
    assert result.code == 0, result
    assert "hf_" not in result.output and "typo" not in result.output
    assert "credential hf (huggingface) stored" in result.output
    assert emulator.requests()[0].json["token"] == "hf_secretx"

    session = typed("secret", "create", "app", "--from-stdin", "API_KEY")
    session.expect("API_KEY: ")
    session.send("wrong\x15k-123\r")  # Ctrl-U clears the line
    assert session.wait().code == 0
    assert emulator.requests()[-1].json["data"] == {"API_KEY": "k-123"}


def test_ctrl_c_at_the_hidden_prompt_sends_nothing(typed, emulator):
    session = typed("credential", "create", "s3", "b", "--access-key-id", "AKIA1",
                    "--secret-access-key-stdin")
    session.expect("secret access key: ")
    session.send("half\x03")
    result = session.wait()
    assert result.code == 1
    assert "Error: reading secret access key: interrupted" in result.output
    assert "half" not in result.output
    assert emulator.requests() == []
