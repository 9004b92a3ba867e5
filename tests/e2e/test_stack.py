"""`vantor apply`, `describe` and `delete`: stack files against the emulator."""
import json
import re
import textwrap

import pytest

STACK = """\
# a small stack
secrets:
  - name: hf-token
    fromEnv: HF_TOKEN
credentials:
  - name: hf
    type: huggingface
    token: ${HF_TOKEN}
modelStores:
  - name: hub
    type: huggingface
    credential: hf
placements:
  - name: qwen
    model: Qwen/Qwen3-8B
    flavor: r9700-1
    replicas: 1
    serving:
      image: ${VLLM_IMAGE:-vllm/vllm-openai:v0.9}
      secretRefs: [hf-token]
      env:
        - name: MODE
          value: ${MODE}
adapters:
  - name: tone
    placementRef: qwen
    model: acme/tone-lora
agents:
  - name: bot
    model: qwen
"""

SECRET_LINE = "exists - values are not compared (delete and apply to change one)"


@pytest.fixture
def stack_dir(tmp_path):
    (tmp_path / ".env").write_text("HF_TOKEN=hf_file_value\nMODE='fast'\n")
    return tmp_path


def write_stack(directory, text, name="demo.yaml"):
    path = directory / name
    path.write_text(textwrap.dedent(text))
    return str(path)


@pytest.fixture
def cli(vantor, emulator):
    def run(*args, env=None):
        return vantor(*args, "--server", emulator.url,
                      env={"VANTOR_UPDATE_CHECK": "0", **(env or {})})

    return run


def changes(emulator):
    """The requests that change something, in order."""
    return [(r.method, r.raw_path) for r in emulator.requests()
            if r.method in ("POST", "PUT", "PATCH", "DELETE")]


def test_apply_twice_creates_everything_once_then_changes_nothing(cli, emulator, stack_dir):
    path = write_stack(stack_dir, STACK)
    first = cli("apply", "-f", path)
    assert (first.code, first.stderr) == (0, ""), first
    assert first.stdout == (
        "stack demo\n"
        "  secret/hf-token  create  \n"
        "  credential/hf    create  \n"
        "  modelStore/hub   create  \n"
        "  placement/qwen   create  \n"
        "  adapter/tone     create  \n"
        "  agent/bot        create  \n"
    )
    assert changes(emulator) == [
        ("PUT", "/v1/secrets/hf-token"),
        ("POST", "/v1/credentials"),
        ("POST", "/v1/model-stores"),
        ("POST", "/v1/model-placements"),
        ("POST", "/v1/adapters"),
        ("POST", "/v1/agents"),
    ], "kinds strictly in order"
    sent = {r.raw_path: r.json for r in emulator.requests() if r.method in ("POST", "PUT")}
    assert sent["/v1/secrets/hf-token"] == {
        "name": "hf-token", "data": {"HF_TOKEN": "hf_file_value"}}
    assert sent["/v1/credentials"] == {"name": "hf", "type": "huggingface", "token": "hf_file_value"}
    assert sent["/v1/model-placements"] == {
        "name": "qwen",
        "model": "Qwen/Qwen3-8B",
        "serving": {"image": "vllm/vllm-openai:v0.9", "env": [{"name": "MODE", "value": "fast"}],
                    "secretRefs": ["hf-token"]},
        "replicas": 1,
        "flavor": "r9700-1",
        "labels": {"stack": "demo"},
    }
    assert "hf_file_value" not in first.stdout

    emulator.clear()
    second = cli("apply", "-f", path)
    assert second.code == 0, second
    assert second.stdout == (
        "stack demo\n"
        f"  secret/hf-token  unchanged  {SECRET_LINE}\n"
        "  credential/hf    unchanged  \n"
        "  modelStore/hub   unchanged  \n"
        "  placement/qwen   unchanged  \n"
        "  adapter/tone     unchanged  \n"
        "  agent/bot        unchanged  \n"
    )
    assert changes(emulator) == []


def test_dry_run_masks_secrets_and_validates_new_placements_only(cli, emulator, stack_dir):
    path = write_stack(stack_dir, STACK)
    result = cli("apply", "-f", path, "--dry-run", "-o", "json")
    assert result.code == 0, result
    assert [r for r in emulator.requests() if r.method != "GET" and r.query != "dryRun=true"] == []
    [dry] = [r for r in emulator.requests() if r.method == "POST"]
    assert (dry.path, dry.query) == ("/v1/model-placements", "dryRun=true")
    entries = {e["kind"]: e for e in json.loads(result.stdout)}
    assert entries["secret"]["rendered"] == {
        "name": "hf-token", "key": "HF_TOKEN", "value": "(from HF_TOKEN, not shown)"}
    assert entries["credential"]["rendered"]["token"] == "(set, not shown)"
    assert entries["placement"]["rendered"]["labels"] == {"stack": "demo"}
    assert "hf_file_value" not in result.stdout

    text = cli("apply", "-f", path, "--dry-run")
    assert text.stdout.startswith("stack demo (dry run - nothing changed)\n")
    assert "--- create placement/qwen\nname: qwen\n" in text.stdout


def test_update_of_replicas_sends_only_the_patch(cli, emulator, stack_dir):
    path = write_stack(stack_dir, STACK)
    assert cli("apply", "-f", path).code == 0
    write_stack(stack_dir, STACK.replace("replicas: 1", "replicas: 2"))
    emulator.clear()
    result = cli("apply", "-f", path)
    assert result.code == 0, result
    assert "  placement/qwen   update     replicas: 1 -> 2\n" in result.stdout
    assert changes(emulator) == [("PATCH", "/v1/model-placements/qwen")]
    [patch] = emulator.requests(method="PATCH")
    assert patch.json == {"replicas": 2}
    assert emulator.items("model-placements")[0]["replicas"] == 2


def test_env_value_change_never_shows_values(cli, emulator, stack_dir):
    path = write_stack(stack_dir, STACK)
    assert cli("apply", "-f", path).code == 0
    result = cli("apply", "-f", path, "--dry-run", env={"MODE": "slow"})
    assert result.code == 0, result
    assert "  placement/qwen   update     serving.env: [MODE] -> [MODE]\n" in result.stdout
    assert "fast" not in result.stdout.split("---")[0]


def test_needs_recreate_applies_nothing_at_all(cli, emulator, stack_dir):
    path = write_stack(stack_dir, STACK)
    assert cli("apply", "-f", path).code == 0
    changed = STACK.replace("name: bot", "name: bot2").replace("model: Qwen/Qwen3-8B", "model: Qwen/Qwen3-32B").replace(
        "replicas: 1", "replicas: 3")
    write_stack(stack_dir, changed)
    emulator.clear()
    result = cli("apply", "-f", path)
    assert result.code == 1, result
    assert changes(emulator) == []
    assert ("  placement/qwen   needs-recreate  "
            'model: "Qwen/Qwen3-8B" -> "Qwen/Qwen3-32B"\n') in result.stdout
    assert "  agent/bot2       create          \n" in result.stdout, "would be created"
    assert result.stderr == (
        "Error: nothing was applied:\n"
        '  placement/qwen needs a recreate (model: "Qwen/Qwen3-8B" -> "Qwen/Qwen3-32B") - '
        "delete it and apply again\n")


def test_failing_create_in_the_middle_keeps_earlier_kinds_and_stops(cli, emulator, stack_dir):
    text = STACK.replace("""adapters:""", """  - name: big
    model: Qwen/Qwen3-8B
    flavor: r9700-8
adapters:""")
    path = write_stack(stack_dir, text)
    result = cli("apply", "-f", path)
    assert result.code == 1, result
    made = changes(emulator)
    assert made[:3] == [("PUT", "/v1/secrets/hf-token"), ("POST", "/v1/credentials"),
                        ("POST", "/v1/model-stores")]
    assert sorted(made[3:]) == [("POST", "/v1/model-placements")] * 2
    assert [p["name"] for p in emulator.items("model-placements")] == ["qwen"]
    assert emulator.items("adapters") == [] and emulator.items("agents") == []
    assert "  placement/big    create  ERROR " in result.stdout
    assert "  adapter/tone     create  \n" in result.stdout, "later kinds keep their plan"
    assert result.stderr.startswith("Error: placement/big: ")


def test_loading_errors_send_nothing(cli, emulator, stack_dir):
    path = write_stack(stack_dir, """\
        placements:
          - name: a
            model: ${MODEL}
            serving:
              image: ${IMAGE}
        # ${IGNORED} in a comment
        """, name="broken.yaml")
    result = cli("apply", "-f", path)
    assert result.code == 1
    assert result.stderr == (
        "Error: unresolved variables - nothing was sent:\n"
        f"  {path}:3: ${{MODEL}} is not set (environment or .env)\n"
        f"  {path}:5: ${{IMAGE}} is not set (environment or .env)\n")

    typo = write_stack(stack_dir, "placements:\n  - name: a\n    flavour: x\n", name="typo.yaml")
    result = cli("describe", "-f", typo)
    assert result.code == 1
    assert result.stderr == f'Error: parsing {typo}: yaml: line 3: unknown key "flavour"\n'

    secretless = write_stack(stack_dir, "secrets:\n  - name: s\n    fromEnv: NOPE\n",
                             name="nosecret.yaml")
    result = cli("apply", "-f", secretless)
    assert result.stderr == f'Error: {secretless}: secret "s": NOPE is not set (environment or .env)\n'

    wrong_format = cli("apply", "-f", write_stack(stack_dir, STACK), "-o", "xml")
    assert wrong_format.code == 1
    assert wrong_format.stderr.startswith('Error: unknown output format "xml"'), "before any change"
    assert emulator.requests() == []


def test_delete_reverse_order_with_absent_and_foreign_objects(cli, emulator, stack_dir):
    store_section = "modelStores:\n  - name: hub\n    type: huggingface\n    credential: hf\n"
    assert store_section in STACK
    path = write_stack(stack_dir, STACK.replace(store_section, ""))
    assert cli("apply", "-f", path).code == 0
    write_stack(stack_dir, STACK)  # now also names a model store that was never created
    emulator.seed("model-placements", [{"name": "qwen", "model": "Qwen/Qwen3-8B",
                                        "labels": {"stack": "other"}}])
    emulator.clear()

    refused = cli("delete", "-f", path)
    assert refused.code == 1
    assert refused.stderr == (
        f'Error: deleting stack "demo" tears down every object of {path} - re-run with --yes\n')
    assert emulator.requests() == []

    result = cli("delete", "-f", path, "--yes")
    assert result.code == 0, result
    assert result.stdout == (
        "stack demo\n"
        "  agent/bot        delete        \n"
        "  adapter/tone     delete        \n"
        '  placement/qwen   not-in-stack  label stack="other", not "demo" - left alone\n'
        "  modelStore/hub   absent        \n"
        "  credential/hf    delete        \n"
        "  secret/hf-token  delete        \n"
    )
    assert [r for r in changes(emulator)] == [
        ("DELETE", "/v1/agents/bot"),
        ("DELETE", "/v1/adapters/tone"),
        ("DELETE", "/v1/credentials/hf"),
        ("DELETE", "/v1/secrets/hf-token"),
    ]
    assert [p["name"] for p in emulator.items("model-placements")] == ["qwen"]

    again = cli("delete", "-f", path, "--yes")
    assert again.code == 0, again
    assert again.stdout.count(" absent ") == 5


def test_delete_needs_only_the_variables_of_names(cli, emulator, stack_dir):
    path = write_stack(stack_dir, STACK)
    assert cli("apply", "-f", path).code == 0
    (stack_dir / ".env").unlink()  # HF_TOKEN and MODE are unset from now on
    emulator.clear()
    result = cli("delete", "-f", path, "--yes")
    assert (result.code, result.stderr) == (0, ""), result
    assert [line.split()[:2] for line in result.stdout.splitlines()[1:]] == [
        ["agent/bot", "delete"], ["adapter/tone", "delete"], ["placement/qwen", "delete"],
        ["modelStore/hub", "delete"], ["credential/hf", "delete"], ["secret/hf-token", "delete"]]
    assert emulator.items("model-placements") == [] and emulator.items("secrets") == []

    # A variable that a name depends on is still required, and only it is named.
    named = write_stack(stack_dir, STACK.replace("name: qwen\n", "name: qwen-${SUFFIX}\n"),
                        name="named.yaml")
    emulator.clear()
    result = cli("delete", "-f", named, "--yes")
    assert result.code == 1
    assert result.stderr == (
        "Error: unresolved variables - nothing was sent:\n"
        f"  {named}:14: ${{SUFFIX}} is not set (environment or .env)\n")
    assert emulator.requests() == []


def test_delete_counts_a_404_on_delete_as_absent(cli, emulator, stack_dir):
    path = write_stack(stack_dir, "agents:\n  - name: bot\n    model: m\n")
    assert cli("apply", "-f", path).code == 0
    emulator.script("DELETE", "/v1/agents/bot", [{"status": 404, "body": {"error": "gone"}}])
    result = cli("delete", "-f", path, "--yes", "-o", "json")
    assert result.code == 0, result
    assert json.loads(result.stdout) == [{"kind": "agent", "name": "bot", "action": "absent"}]


def test_describe_with_prices(cli, emulator, stack_dir):
    emulator.seed("flavors", [{"name": "small", "gpuClass": "r9700", "cardCount": 1,
                               "memoryGiB": 32, "computeShare": 0, "chargeFraction": "1",
                               "eurPerHour": 1.25}])
    emulator.seed("model-placements", [{
        "name": "qwen", "model": "Qwen/Qwen3-8B", "servedName": "qwen-chat", "flavor": "small",
        "replicas": 2, "labels": {"stack": "demo"},
        "status": {"phase": "Running", "gatewayURL": "https://gw.example/v1", "message": "ok"}}])
    path = write_stack(stack_dir, STACK)
    result = cli("describe", "-f", path)
    assert result.code == 0, result
    assert result.stdout == (
        "stack demo\n"
        "OBJECT           PHASE    ENDPOINT                               EUR/H  MESSAGE\n"
        "secret/hf-token  absent   -                                      -      \n"
        "credential/hf    absent   -                                      -      \n"
        "modelStore/hub   absent   -                                      -      \n"
        "placement/qwen   Running  https://gw.example/v1 model=qwen-chat  2.50   ok\n"
        "adapter/tone     absent   -                                      -      \n"
        "agent/bot        absent   -                                      -      \n"
        "capacity together: 2.50 EUR/h\n"
    )
    assert [r.raw_path for r in emulator.requests()].count("/v1/compute/flavors") == 1


def test_describe_without_workspace_secrets_still_shows_the_rest(cli, emulator, stack_dir):
    emulator.script("GET", "/v1/secrets", [{"status": 501, "body": {"error": "not here"}}])
    path = write_stack(stack_dir, STACK)
    result = cli("describe", "-f", path, "-o", "json")
    assert result.code == 0, result
    entries = json.loads(result.stdout)
    assert entries[0] == {
        "kind": "secret", "name": "hf-token", "phase": "unknown",
        "message": "this control plane does not serve workspace secrets yet (/v1/secrets, "
                   "QLN-0105) - leave secrets: out of the stack, or update the control plane"}
    assert [e["phase"] for e in entries[1:]] == ["absent"] * 5
    assert [r.raw_path for r in emulator.requests()].count("/v1/secrets") == 1, "probed once"

    emulator.script("GET", "/v1/secrets", [{"status": 404, "body": {"error": "no route"}}])
    applied = cli("apply", "-f", path)
    assert applied.code == 1
    assert applied.stderr.startswith(
        "Error: secret/hf-token: this control plane does not serve workspace secrets yet")
    assert changes(emulator) == []


def test_dry_run_carries_the_servers_refusal_and_fails(cli, emulator, stack_dir):
    path = write_stack(stack_dir, """\
        placements:
          - name: big
            model: Qwen/Qwen3-8B
            flavor: r9700-8
        """)
    result = cli("apply", "-f", path, "--dry-run")
    assert result.code == 1, result
    assert "  placement/big  create  ERROR " in result.stdout
    assert result.stderr.startswith("Error: nothing was applied:\n  placement/big: ")
    assert emulator.items("model-placements") == []
    assert [(r.method, r.query) for r in emulator.requests() if r.method != "GET"] == [
        ("POST", "dryRun=true")]


def test_delete_asks_on_a_terminal(vantor_pty, emulator, stack_dir):
    path = write_stack(stack_dir, "agents:\n  - name: bot\n    model: m\n")
    session = vantor_pty.spawn("delete", "-f", path, "--server", emulator.url,
                               env={"VANTOR_UPDATE_CHECK": "0"})
    session.expect(re.escape(f'deleting stack "demo" tears down every object of {path}?'))
    session.send("\r")  # the focused choice is the cancel
    result = session.wait()
    assert result.code == 1
    assert "Error: abgebrochen" in result.text
    assert emulator.requests() == []


def test_one_idempotency_key_still_creates_every_object(cli, emulator, stack_dir):
    path = write_stack(stack_dir, """\
        placements:
          - name: one
            model: Qwen/Qwen3-8B
            flavor: r9700-1
          - name: two
            model: Qwen/Qwen3-8B
            flavor: r9700-1
        """)
    result = cli("apply", "-f", path, "--idempotency-key", "deploy-42")
    assert result.code == 0, result
    assert sorted(p["name"] for p in emulator.items("model-placements")) == ["one", "two"]
    keys = {r.json["name"]: r.header("Idempotency-Key") for r in emulator.requests(method="POST")}
    assert keys["one"] != keys["two"]
    assert all(re.fullmatch("[0-9a-f]{32}", key) for key in keys.values())
