"""login: token from the flag, from a pipe or typed masked at a terminal, and the browser login
through the emulator's identity provider (OAuth device authorization grant).
"""
import os
import re
import select
import stat
import subprocess
import time

import pytest
import yaml

ESC = "\x1b"
CTRL_C = b"\x03"
DOWN = ESC + "[B"
ESCAPES = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)")
# Plain text, no background query: the screens are compared as text.
QUIET_TERMINAL = {"NO_COLOR": "1", "COLORFGBG": "15;0"}

MENU_TITLE = "Wie möchtest du dich anmelden?"
TOKEN_FIELD = "API-Token\r\n"  # the field's title line (the menu says "API-Token eingeben")
SPINNER_FRAMES = "⣾⣽⣻⢿⡿⣟⣯⣷"


def plain(text):
    return ESCAPES.sub("", text)


def expect_new(session, pattern, since):
    """Waits for `pattern` in the output written after `since` characters of it."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if re.search(pattern, session.output[since:]):
            return
        time.sleep(0.05)
    raise AssertionError(f"never matched {pattern!r} after {since}: {session.output[since:]!r}")


def read_config(vantor):
    with open(vantor.config_path) as f:
        return yaml.safe_load(f)


def placement_checks(emulator):
    return emulator.requests(method="GET", path="/v1/model-placements")


def offer_provider(emulator, **settings):
    """Makes the server name the emulator's own identity provider, driven by `settings`."""
    emulator.seed(
        "sso",
        [
            {
                "issuer": emulator.url + "/idp",
                "clientID": "vantor-cli",
                "deviceAuthorizationEndpoint": emulator.url + "/idp/device",
                "tokenEndpoint": emulator.url + "/idp/token",
                "tenant": "acme",
                "displayName": "ACME Login",
            }
        ],
    )
    emulator.seed("idp", [settings])


@pytest.fixture
def browser(tmp_path):
    """A stand-in for xdg-open on PATH that records its arguments, one per line."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    record = tmp_path / "opened"
    opener = bin_dir / "xdg-open"
    opener.write_text(f'#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a"; done >> "{record}"\n')
    opener.chmod(0o755)

    class Browser:
        env = dict(QUIET_TERMINAL, PATH=f"{bin_dir}:{os.environ.get('PATH', '/usr/bin:/bin')}")

        @staticmethod
        def opened():
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                if record.exists() and record.read_text():
                    return record.read_text().splitlines()
                time.sleep(0.05)
            return []

    return Browser


# ---- without a terminal ----


def test_token_flag_saves_the_context_and_verifies_it(emulator, vantor):
    vantor.write_config(
        {
            "currentContext": "old",
            "contexts": {"old": {"server": "http://old"}},
            "logTimeFormat": "kitchen",
        }
    )
    result = vantor("login", "--server", emulator.url + "/", "--token", "tok-1", "--name", "ci")
    assert result.code == 0, result.stderr
    assert result.stdout == f'Logged in: context "ci" -> {emulator.url}/\n'
    assert result.stderr == ""
    assert read_config(vantor) == {
        "currentContext": "ci",
        "contexts": {
            "ci": {"server": emulator.url, "token": "tok-1"},
            "old": {"server": "http://old"},
        },
        "logTimeFormat": "kitchen",
    }
    assert stat.S_IMODE(os.stat(vantor.config_path).st_mode) == 0o600
    [check] = placement_checks(emulator)
    assert check.header("Authorization") == "Bearer tok-1"


@pytest.mark.parametrize("stdin", ["  tok-piped \n", "tok-piped", "tok-piped\r\nsecond line\n"])
def test_token_is_read_from_the_first_line_of_a_pipe(emulator, vantor, stdin):
    result = vantor("login", "--server", emulator.url, stdin=stdin)
    assert result.code == 0, result.stderr
    assert result.stderr == "API token: "
    assert result.stdout == f'Logged in: context "default" -> {emulator.url}\n'
    assert read_config(vantor)["contexts"]["default"]["token"] == "tok-piped"
    assert placement_checks(emulator)[0].header("Authorization") == "Bearer tok-piped"


@pytest.mark.parametrize(
    "args,stdin,message",
    [
        ([], "tok\n", "--server is required"),
        (["--server", "{url}"], "\nsecond\n", "empty token"),
        (["--server", "{url}"], "", "reading token: EOF"),
        (["--server", "{url}", "--sso"], "tok\n", "--sso needs a terminal (browser interaction)"),
    ],
)
def test_login_without_a_token_fails_and_writes_nothing(emulator, vantor, args, stdin, message):
    args = [a.format(url=emulator.url) for a in args]
    result = vantor("login", *args, stdin=stdin)
    assert result.code == 1
    assert result.stderr.endswith(f"Error: {message}\n")
    assert result.stdout == ""
    assert not os.path.exists(vantor.config_path)
    assert placement_checks(emulator) == []


def test_server_from_the_environment_does_not_count(emulator, vantor):
    result = vantor("login", "--token", "t", env={"VANTOR_SERVER": emulator.url})
    assert result.code == 1
    assert result.stderr == "Error: --server is required\n"


def test_a_rejected_token_is_saved_with_a_warning_and_never_shown(emulator_factory, vantor):
    emulator = emulator_factory(token="the-right-one")
    result = vantor("login", "-v", "--server", emulator.url, stdin="wrong-secret-token\n")
    assert result.code == 0
    assert result.stdout == ""
    assert result.stderr.startswith(
        'API token: warning: saved context "default", but the API check failed: '
    )
    assert "401" in result.stderr
    assert "wrong-secret-token" not in result.stderr
    assert read_config(vantor)["contexts"]["default"] == {
        "server": emulator.url,
        "token": "wrong-secret-token",
    }


# ---- at a terminal: the method menu and the masked token ----


def test_typed_token_is_masked_and_validated(emulator, vantor, vantor_pty):
    session = vantor_pty.spawn("login", "--server", emulator.url, env=QUIET_TERMINAL)
    session.expect(re.escape(MENU_TITLE))
    session.expect("API-Token eingeben")
    session.send("\r")
    session.expect(TOKEN_FIELD)
    session.send("\r")  # empty: refused, the field stays open
    session.expect("Token darf nicht leer sein")
    session.send("  sekret-tök-42")
    session.expect("•" * 14)
    session.send("\x7f\x7f2\r")
    result = session.wait()
    assert result.code == 0, result.text
    assert f'Logged in: context "default" -> {emulator.url}' in result.text
    assert "Browser-Login" not in result.text  # the server offers no single sign-on
    for piece in ("sekret", "tök", "-42"):
        assert piece not in result.text
    assert read_config(vantor)["contexts"]["default"]["token"] == "sekret-tök-2"
    assert placement_checks(emulator)[0].header("Authorization") == "Bearer sekret-tök-2"


def test_menu_names_why_the_browser_login_is_missing_and_escape_aborts(
    emulator, vantor, vantor_pty
):
    emulator.script("GET", "/v1/auth/sso", [{"status": 503, "body": {"error": "idp down"}}])
    session = vantor_pty.spawn("login", "--server", emulator.url, env=QUIET_TERMINAL)
    session.expect("Browser-Login derzeit nicht verfügbar: idp down")
    session.send(ESC)
    result = session.wait()
    assert result.code == 1
    assert "Error: user aborted" in result.text
    assert not os.path.exists(vantor.config_path)


def test_leaving_the_token_field_returns_to_the_menu(emulator, vantor_pty):
    offer_provider(emulator)
    session = vantor_pty.spawn("login", "--server", emulator.url, env=QUIET_TERMINAL)
    session.expect("Browser-Login \\(Authentik SSO\\)")
    session.send("\r")
    session.expect(TOKEN_FIELD)
    mark = len(session.output)
    session.send("abc" + ESC)
    expect_new(session, re.escape(MENU_TITLE), mark)
    session.send(CTRL_C)  # Ctrl-C in the menu ends the command
    result = session.wait()
    assert result.code == 1
    assert "Error: user aborted" in result.text


def test_sso_flag_without_single_sign_on_goes_straight_to_the_token(emulator, vantor, vantor_pty):
    session = vantor_pty.spawn("login", "--server", emulator.url, "--sso", env=QUIET_TERMINAL)
    session.expect(TOKEN_FIELD)
    assert MENU_TITLE not in plain(session.output)
    session.send("t0k\r")
    result = session.wait()
    assert result.code == 0, result.text
    assert read_config(vantor)["contexts"]["default"]["token"] == "t0k"


# ---- at a terminal: the browser login ----


def test_browser_login_shows_the_code_opens_the_page_and_exchanges_the_token(
    emulator, vantor, vantor_pty, browser
):
    offer_provider(emulator, interval=1, polls=["pending", "approve"], accessToken="idp-at-7")
    session = vantor_pty.spawn("login", "--server", emulator.url, "--sso", env=browser.env)
    result = session.wait(timeout=20)
    text = plain(result.text)
    assert result.code == 0, text

    [grant] = emulator.items("idp-grants")
    assert grant["polls"] == 2
    assert grant["scope"] == "openid profile email"
    page = f"{emulator.url}/idp/activate?user_code={grant['userCode']}"
    assert re.search(
        r"┌─+┐\r?\n│ *Code:  " + re.escape(grant["userCode"]) + r" *│\r?\n"
        r"│ *Öffne: " + re.escape(page) + r" *│\r?\n"
        r"│ *Abbruch: Ctrl\+C \(zurück zur Auswahl\) *│\r?\n└─+┘",
        text,
    ), text
    assert browser.opened() == [page]
    assert any(frame in text for frame in SPINNER_FRAMES)
    assert "Warte auf Freigabe im Browser …" in text
    # The spinner's line is cleared and the cursor shown before the next line is written.
    assert "\r" + ESC + "[2K" + ESC + "[?25hAngemeldet als" in result.output

    [device] = emulator.requests(method="POST", path="/idp/device")
    assert device.header("Content-Type") == "application/x-www-form-urlencoded"
    assert device.body == "client_id=vantor-cli&scope=openid+profile+email"
    polls = emulator.requests(method="POST", path="/idp/token")
    assert [p.body for p in polls] == [
        "client_id=vantor-cli&device_code="
        + grant["deviceCode"]
        + "&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code"
    ] * 2
    [exchange] = emulator.requests(method="POST", path="/v1/auth/exchange")
    assert exchange.json == {"accessToken": "idp-at-7"}

    saved = read_config(vantor)["contexts"]["default"]["token"]
    assert saved.startswith("vt-")
    assert saved not in text
    assert re.search(
        r"Angemeldet als \S+ \(Tenant acme, Token gültig bis \d{4}-\d{2}-\d{2}\)", text
    )
    assert f'Logged in: context "default" -> {emulator.url}' in text
    assert placement_checks(emulator)[0].header("Authorization") == f"Bearer {saved}"


def test_provider_choice_labels_by_tenant_and_uses_the_chosen_one(emulator, vantor_pty, browser):
    def provider(client, tenant):
        return {
            "issuer": f"{emulator.url}/idp/{tenant}",
            "clientID": client,
            "deviceAuthorizationEndpoint": emulator.url + "/idp/device",
            "tokenEndpoint": emulator.url + "/idp/token",
            "tenant": tenant,
        }

    providers = [provider("other", "globex"), provider("vantor-cli", "acme")]
    emulator.seed("sso", [{"providers": providers}])
    emulator.seed("idp", [{"interval": 1, "polls": ["approve"]}])
    session = vantor_pty.spawn("login", "--server", emulator.url, "--sso", env=browser.env)
    session.expect("Wo möchtest du dich anmelden\\?")
    session.expect("Normalerweise das Login deines eigenen Unternehmens.")
    session.expect("> globex")
    assert "  acme" in plain(session.output)
    session.send(ESC)  # leaving the provider choice goes back to the menu
    session.expect(re.escape(MENU_TITLE))
    mark = len(session.output)
    session.send(DOWN + "\r")
    expect_new(session, "> globex", mark)
    session.send("j\r")
    result = session.wait(timeout=20)
    assert result.code == 0, result.text
    [device] = emulator.requests(method="POST", path="/idp/device")
    assert device.body.startswith("client_id=vantor-cli&")


def test_ctrl_c_during_the_wait_returns_to_the_menu(emulator, vantor, vantor_pty, browser):
    offer_provider(emulator, interval=1)  # pending for ever
    session = vantor_pty.spawn("login", "--server", emulator.url, "--sso", env=browser.env)
    session.expect("Warte auf Freigabe im Browser")
    session.send(CTRL_C)
    session.expect("Browser-Login abgebrochen.")
    session.expect(re.escape(MENU_TITLE))
    session.send("\r")
    session.expect(TOKEN_FIELD)
    session.send("after-abort\r")
    result = session.wait()
    assert result.code == 0, result.text
    assert read_config(vantor)["contexts"]["default"]["token"] == "after-abort"
    # The spinner's line was cleared and the cursor shown again.
    assert ESC + "[?25h" in result.output


@pytest.mark.parametrize(
    "settings,script,message",
    [
        ({"interval": 1, "polls": ["pending", "deny"]}, None, "login access_denied"),
        ({"interval": 1, "expiresIn": 2}, None, "device code expired - start the login again"),
        ({}, {"status": 500, "body": "  boom \n"}, "device authorization failed (HTTP 500): boom"),
        (
            {},
            {"status": 200, "body": {"device_code": "d"}},
            "device authorization: incomplete response",
        ),
    ],
)
def test_failed_browser_login_is_reported_and_returns_to_the_menu(
    emulator, vantor, vantor_pty, browser, settings, script, message
):
    offer_provider(emulator, **settings)
    if script:
        emulator.script("POST", "/idp/device", [script])
    session = vantor_pty.spawn("login", "--server", emulator.url, "--sso", env=browser.env)
    session.expect(re.escape("Browser-Login fehlgeschlagen: " + message))
    session.expect(re.escape(MENU_TITLE))
    session.send(ESC)
    result = session.wait()
    assert result.code == 1
    assert not os.path.exists(vantor.config_path)
    assert emulator.requests(path="/v1/auth/exchange") == []
    # Polling stopped at the failure (the expired code is never polled after its lifetime).
    assert len(emulator.requests(method="POST", path="/idp/token")) <= 2


def test_slow_down_twice_adds_five_seconds_each_time(emulator, vantor_pty, browser):
    offer_provider(emulator, interval=1, polls=["slow_down", "slow_down", "approve"])
    session = vantor_pty.spawn("login", "--server", emulator.url, "--sso", env=browser.env)
    result = session.wait(timeout=40)
    assert result.code == 0, result.text
    [device] = emulator.requests(method="POST", path="/idp/device")
    polls = emulator.requests(method="POST", path="/idp/token")
    assert len(polls) == 3
    times = [device.entry["time"]] + [p.entry["time"] for p in polls]
    gaps = [later - earlier for earlier, later in zip(times, times[1:])]
    for gap, wanted in zip(gaps, [1, 6, 11]):
        assert wanted - 0.2 <= gap <= wanted + 1.5, gaps


def test_token_typed_at_a_terminal_with_the_output_redirected_is_not_echoed(
    emulator, vantor, vantor_home, binary
):
    master, slave = os.openpty()
    process = subprocess.Popen(
        [binary, "login", "--server", emulator.url],
        stdin=slave,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        env=vantor_home.environment(terminal=True),
    )
    os.close(slave)
    try:
        assert process.stderr.read(len("API token: ")) == b"API token: "
        os.write(master, b"hidden-tok\n")
        stdout, stderr = process.communicate(timeout=20)
        echoed = b""
        while select.select([master], [], [], 0.2)[0]:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            echoed += chunk
    finally:
        os.close(master)
    assert process.returncode == 0, stderr
    assert stdout.decode() == f'Logged in: context "default" -> {emulator.url}\n'
    assert b"hidden-tok" not in echoed
    assert read_config(vantor)["contexts"]["default"]["token"] == "hidden-tok"
