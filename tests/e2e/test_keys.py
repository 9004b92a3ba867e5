"""`vantor key` and `vantor control-token`: credentials handed out once, rotated two-slot."""
import hashlib
import json
import re

import pytest

GATEWAY_URL = "https://acme.gateway.vantor.example/v1"  # the emulator's gateway
SUBJECT = "dev@acme.example"  # the emulator's caller
ESCAPES = re.compile(r"\x1b\[[0-9;]*m")


def fingerprint(credential):
    """How the emulator names a credential it handed out."""
    return "sha256:" + hashlib.sha256(credential.encode()).hexdigest()[:16]


@pytest.fixture
def cli(api):
    return api


@pytest.fixture
def term(vantor_pty, emulator):
    """At a terminal, standard error kept apart; NO_COLOR keeps the boxes free of escapes."""

    def run(*args):
        return vantor_pty(*args, separate_stderr=True, cols=120,
                          env={"VANTOR_SERVER": emulator.url, "VANTOR_UPDATE_CHECK": "0",
                               "NO_COLOR": "1", "COLORFGBG": "0;15"})

    return run


# --- key create ---------------------------------------------------------------------------


def test_key_create_piped_prints_the_gateway_key_alone(cli, emulator):
    result = cli("key", "create")
    assert (result.code, result.stderr) == (0, ""), result
    [line] = result.stdout.splitlines(keepends=True)
    assert re.fullmatch(r"sk-vantor-\S+\n", line), "one line, the gateway key, no box"
    [request] = emulator.requests()
    assert (request.method, request.path, request.json) == ("POST", "/v1/keys", {})
    assert request.header("Idempotency-Key"), "a create carries an idempotency key"
    [stored] = emulator.items("keys")
    assert stored["status"]["fingerprint"] == fingerprint(line.strip()), "the key it handed out"


@pytest.mark.parametrize(
    "args, body",
    [
        (["k1", "--budget-mode", "warn", "--budget-period", "30d"], {"name": "k1"}),
        (["--budget", "50", "--budget-mode", "warn", "--budget-period", "30d"],
         {"limits": {"budgetEUR": "50", "budgetMode": "warn", "budgetPeriod": "30d"}}),
        (["--rpm", "60", "--tpm", "1000"],
         {"limits": {"requestsPerMinute": 60, "tokensPerMinute": 1000}}),
        (["--catalog=false"], {"models": {"catalog": False}}),
        (["--models", "a,b"], {"models": {"placements": "listed", "list": ["a", "b"]}}),
        (["--models", "a", "--models", "b", "--catalog=false"],
         {"models": {"catalog": False, "placements": "listed", "list": ["a", "b"]}}),
        (["k2", "--team", "research", "--account", "svc-bot", "--expires",
          "2027-01-01T00:00:00+02:00"],
         {"name": "k2", "account": "svc-bot", "team": "research",
          "expiresAt": "2027-01-01T00:00:00+02:00"}),
    ],
    ids=["mode and period alone send no limits", "budget", "rates", "no catalogue",
         "listed models", "both model rules", "name team account expiry"],
)
def test_key_create_request(cli, emulator, args, body):
    result = cli("key", "create", *args)
    assert result.code == 0, result
    assert emulator.requests()[0].json == body


def test_key_create_refuses_a_bad_expiry_before_any_request(cli, emulator):
    result = cli("key", "create", "--expires", "tomorrow")
    assert (result.code, result.stdout) == (1, "")
    assert result.stderr == (
        'Error: --expires: parsing time "tomorrow" as "2006-01-02T15:04:05Z07:00": cannot parse '
        '"tomorrow" as "2006" (want RFC3339)\n')
    assert emulator.requests() == []


@pytest.mark.parametrize(
    "reply, stdout, stderr",
    [
        ({"name": "k", "token": "vct-old"}, "vct-old\n",
         "Alter Server: Zeile 1 = Control-Plane-Token; der Gateway-Key fehlt.\n"),
        ({"name": "k"}, "",
         "Kein Gateway-Key ausgegeben - der Operator hat den Key noch nicht geprägt "
         "(vantor key rotate holt ihn nach).\n"),
        ({"name": "k", "gatewayKey": "sk-new", "token": "vct-too"}, "sk-new\n", ""),
    ],
    ids=["old server: token only", "nothing minted yet", "both: the gateway key wins"],
)
def test_key_create_without_a_gateway_key(cli, emulator, reply, stdout, stderr):
    emulator.script("POST", "/v1/keys", [{"status": 201, "body": reply}])
    result = cli("key", "create", "k")
    assert (result.code, result.stdout, result.stderr) == (0, stdout, stderr)


def test_key_create_structured_prints_the_whole_reply(cli, emulator):
    result = cli("key", "create", "k", "-o", "json")
    assert (result.code, result.stderr) == (0, ""), result
    printed = json.loads(result.stdout)
    assert printed["name"] == "k" and printed["gatewayURL"] == GATEWAY_URL
    assert printed["fingerprint"] == fingerprint(printed["gatewayKey"])


def test_key_create_at_a_terminal_boxes_the_rest_on_stderr(term, emulator):
    result = term("key", "create", "boxy")
    assert result.code == 0, result
    assert re.fullmatch(r"sk-vantor-\S+\r\n", result.output), "stdout: the key alone"
    assert ESCAPES.sub("", result.stderr) == (
        "┌──────────────────────────────────────────────────────────────────────────────┐\n"
        "│  Key boxy angelegt für dev@acme.example                                      │\n"
        "│  Team: (dein Tenant-Team)   Gateway: https://acme.gateway.vantor.example/v1  │\n"
        "│  Der Key erscheint GENAU EINMAL auf stdout (OPENAI_API_KEY).                 │\n"
        "└──────────────────────────────────────────────────────────────────────────────┘\n"
    )


# --- key rotate, list, delete -------------------------------------------------------------


def seed_key(emulator, name="k", **extra):
    emulator.seed("keys", [{"name": name, "subject": SUBJECT, "rotation": 0,
                            "status": {"phase": "Active", "fingerprint": "sha256:first"},
                            **extra}])


def test_key_rotate_is_two_slot(cli, emulator):
    seed_key(emulator)
    first = cli("key", "rotate", "k")
    assert first.code == 0, first
    new_key = first.stdout.strip()
    assert first.stdout == new_key + "\n" and new_key.startswith("sk-vantor-")
    assert first.stderr == (
        "Der bisherige Key (sha256:first) bleibt bis zur NÄCHSTEN Rotation gültig.\n")
    assert (emulator.requests()[0].method, emulator.requests()[0].path) == (
        "POST", "/v1/keys/k/rotate")

    second = cli("key", "rotate", "k")
    assert second.stderr == (
        f"Der bisherige Key ({fingerprint(new_key)}) bleibt bis zur NÄCHSTEN Rotation gültig.\n")
    [stored] = emulator.items("keys")
    assert stored["rotation"] == 2
    assert stored["status"]["fingerprint"] == fingerprint(second.stdout.strip())


@pytest.mark.parametrize(
    "reply, stdout",
    [
        ({"name": "k", "gatewayKey": "", "fingerprint": "f", "rotation": 1, "token": "vct-t"},
         "vct-t\n"),
        ({"name": "k", "gatewayKey": "", "fingerprint": "f", "rotation": 1}, "\n"),
    ],
    ids=["token when no gateway key", "empty line when neither"],
)
def test_key_rotate_fallbacks(cli, emulator, reply, stdout):
    emulator.script("POST", "/v1/keys/k/rotate", [{"status": 200, "body": reply}])
    result = cli("key", "rotate", "k")
    assert (result.code, result.stdout, result.stderr) == (0, stdout, ""), result


def test_key_rotate_at_a_terminal(term, emulator):
    seed_key(emulator)
    result = term("key", "rotate", "k")
    assert result.code == 0, result
    new_key = result.output.strip()
    box = ESCAPES.sub("", result.stderr).splitlines()[:5]
    assert [line.strip("│ ") for line in box[1:-1]] == [
        "Key k rotiert (Rotation 1)",
        f"Fingerprint: {fingerprint(new_key)}",
        "Das Token erscheint GENAU EINMAL auf stdout.",
    ]
    assert box[-1].startswith("└") and result.stderr.endswith(
        "Der bisherige Key (sha256:first) bleibt bis zur NÄCHSTEN Rotation gültig.\n")


def test_key_list_table(cli, emulator):
    emulator.seed("keys", [
        {"name": "mine", "subject": SUBJECT, "rotation": 3, "expiresAt": "2027-01-01T02:00:00+02:00",
         "status": {"phase": "Active", "gateway": "acme", "fingerprint": "sha256:b",
                    "previousFingerprint": "sha256:a", "limitReached": True}},
        {"name": "app", "account": "svc-app", "rotation": 0},
    ])
    result = cli("key", "list")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        "NAME  SUBJECT           ACCOUNT  GATEWAY  PHASE                     ROTATION  "
        "FINGERPRINT  PREVIOUS  EXPIRES\n"
        "mine  dev@acme.example           acme     Active (Budget erreicht)  3         "
        "sha256:b     sha256:a  2027-01-01T00:00:00Z\n"
        "app                     svc-app  -        -                         0         "
        "-            -         -\n"
    )


def test_key_list_pages_for_scripts(cli, emulator):
    emulator.seed("keys", [{"name": f"k{i}", "rotation": 0} for i in range(3)])
    page = cli("key", "ls", "--limit", "2", "-o", "json")
    assert page.code == 0, page
    printed = json.loads(page.stdout)
    assert [k["name"] for k in printed["items"]] == ["k0", "k1"] and printed["hasMore"]
    assert emulator.requests()[-1].params == {"limit": ["2"]}
    rest = cli("key", "ls", "--cursor", printed["nextCursor"], "-o", "yaml")
    assert rest.code == 0 and "name: k2" in rest.stdout and "k1" not in rest.stdout


def test_key_delete(cli, emulator):
    seed_key(emulator)
    result = cli("key", "rm", "k")
    assert (result.code, result.stdout, result.stderr) == (0, "", "Key k zurückgezogen.\n")
    assert (emulator.requests()[0].method, emulator.requests()[0].path) == ("DELETE", "/v1/keys/k")
    assert emulator.items("keys") == []


def test_key_delete_refused_by_the_server(cli, emulator):
    emulator.script("DELETE", "/v1/keys/platform", [{"status": 403, "body": {
        "error": "key \"platform\" is declared platform-side", "code": "forbidden"}}])
    result = cli("key", "delete", "platform")
    assert (result.code, result.stdout) == (1, "")
    assert result.stderr.startswith('Error: key "platform" is declared platform-side')


def test_key_name_arguments(cli, emulator):
    missing = cli("key", "rotate")
    assert missing.code == 1
    assert missing.stderr.splitlines() == [
        "Error: missing NAME: vantor key rotate needs it as its first argument",
        "  usage: vantor key rotate NAME [flags]",
        "  the names are in: vantor key list",
    ]
    extra = cli("key", "create", "a", "b")
    assert (extra.code, extra.stderr) == (
        1, "Error: too many arguments: vantor key create takes at most one, got 2\n"
           "  usage: create [NAME]\n")
    assert emulator.requests() == []


# --- control tokens -----------------------------------------------------------------------


def test_control_token_create_piped(cli, emulator):
    result = cli("control-token", "create", "ci", "--permission", "placements:read",
                 "--permission", "keys:write,usage:read", "--account", "svc-ci",
                 "--expires", "2027-01-01T00:00:00Z")
    assert (result.code, result.stderr) == (0, ""), result
    assert re.fullmatch(r"vct-\S+\n", result.stdout)
    [request] = emulator.requests()
    assert (request.method, request.path) == ("POST", "/v1/control-tokens")
    assert request.json == {"name": "ci", "account": "svc-ci",
                            "permissions": ["placements:read", "keys:write", "usage:read"],
                            "expiresAt": "2027-01-01T00:00:00Z"}
    assert request.header("Idempotency-Key")
    [stored] = emulator.items("control-tokens")
    assert stored["status"]["fingerprint"] == fingerprint(result.stdout.strip())


def test_control_token_create_without_permissions_sends_none(cli, emulator):
    result = cli("ctoken", "create", "-o", "yaml")
    assert result.code == 0, result
    assert emulator.requests()[0].json == {}
    assert "token: vct-" in result.stdout and "name: dev-1" in result.stdout


def test_control_token_create_refuses_a_bad_expiry(cli, emulator):
    result = cli("control-token", "create", "--expires", "2027-01-01")
    assert result.code == 1
    assert result.stderr == (
        'Error: --expires: parsing time "2027-01-01" as "2006-01-02T15:04:05Z07:00": cannot '
        'parse "" as "T" (want RFC3339, e.g. 2027-01-01T00:00:00Z)\n')
    assert emulator.requests() == []


def test_control_token_create_at_a_terminal(term, emulator):
    result = term("control-token", "create", "ci", "--permission", "usage:read,keys:write")
    assert result.code == 0, result
    assert re.fullmatch(r"vct-\S+\r\n", result.output)
    box = ESCAPES.sub("", result.stderr).splitlines()
    assert [line.strip("│ ") for line in box[1:-1]] == [
        f"Control-Token ci angelegt für {SUBJECT}",
        "Rechte: usage:read, keys:write",
        "Das Token erscheint GENAU EINMAL auf stdout - vantor login --token.",
    ]


def test_control_token_list_rotate_delete(cli, emulator):
    emulator.seed("control-tokens", [
        {"name": "all", "subject": SUBJECT, "rotation": 1,
         "status": {"phase": "Active", "fingerprint": "sha256:x"}},
        {"name": "ro", "subject": SUBJECT, "rotation": 0, "permissions": ["placements:read",
                                                                         "usage:read"]},
    ])
    listed = cli("control-tokens", "list")
    assert listed.stdout == (
        "NAME  SUBJECT           ACCOUNT  PERMISSIONS                 PHASE   ROTATION  "
        "FINGERPRINT  PREVIOUS  EXPIRES\n"
        "all   dev@acme.example           all                         Active  1         "
        "sha256:x     -         -\n"
        "ro    dev@acme.example           placements:read,usage:read  -       0         "
        "-            -         -\n"
    )

    rotated = cli("ctoken", "rotate", "all")
    assert rotated.code == 0, rotated
    assert re.fullmatch(r"vct-\S+\n", rotated.stdout)
    assert rotated.stderr == (
        "Das bisherige Token (sha256:x) bleibt bis zur NÄCHSTEN Rotation gültig.\n")
    assert emulator.requests()[-1].path == "/v1/control-tokens/all/rotate"

    gone = cli("ctoken", "rm", "ro")
    assert (gone.code, gone.stdout, gone.stderr) == (0, "", "Control-Token ro zurückgezogen.\n")
    assert [t["name"] for t in emulator.items("control-tokens")] == ["all"]


@pytest.mark.parametrize(
    "args",
    [["key", "create", "k"], ["key", "rotate", "k"], ["control-token", "create", "t"],
     ["control-token", "rotate", "t"]],
    ids=["key create", "key rotate", "token create", "token rotate"],
)
def test_a_wrong_output_format_is_refused_before_a_credential_is_minted(cli, emulator, args):
    # Checked afterwards, the credential would be minted and then never shown.
    seed_key(emulator)
    result = cli(*args, "-o", "xml")
    assert (result.code, result.stdout, result.stderr) == (
        1, "", 'Error: unknown output format "xml" (want table, json, or yaml)\n')
    assert emulator.requests() == []


def test_verbose_logs_the_calls_but_no_credential(cli, emulator):
    seed_key(emulator)
    for args in (["key", "create", "k2"], ["key", "rotate", "k"], ["ctoken", "create", "t"]):
        result = cli(*args, "-v")
        assert result.code == 0, result
        credential = result.stdout.strip()
        assert credential and credential not in result.stderr, args
        assert "POST /v1/" in result.stderr, args
