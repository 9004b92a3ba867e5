"""`vantor agent`: ordering, listing, showing and tearing down hosted agents."""
import json

import pytest
import yaml


@pytest.fixture
def cli(api):
    return api


def test_create_orders_an_agent_that_becomes_ready(cli, emulator):
    result = cli("agent", "create", "bot", "--model", "qwen3", "--approvals", "manual",
                 "--memory", "hindsight")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == 'agent "bot" ordered (phase: Provisioning)\n'
    [request] = emulator.requests()
    assert (request.method, request.path) == ("POST", "/v1/agents")
    assert request.json == {"name": "bot", "model": "qwen3", "approvals": "manual",
                            "memory": "hindsight"}
    assert len(request.header("Idempotency-Key")) == 32

    shown = yaml.safe_load(cli("agent", "show", "bot").stdout)
    assert shown["endpointModel"] == "agent-bot"
    assert shown["status"] == {"phase": "Ready", "message": "speaks to qwen3"}
    assert json.loads(cli("agent", "get", "bot", "-o", "json").stdout)["name"] == "bot"


def test_create_without_name_or_file_sends_an_empty_name(cli, emulator):
    result = cli("agent", "create")
    [request] = emulator.requests()
    assert request.json == {"name": "", "model": ""}
    assert result.code == 1 and result.stderr.startswith("Error: invalid agent"), result


def test_flags_override_the_spec_file(cli, emulator, tmp_path):
    spec = tmp_path / "agent.yaml"
    spec.write_text("name: from-file\nmodel: old\nmemory: hindsight\n")
    result = cli("agent", "create", "-f", str(spec), "--model", "new", "--dry-run")
    assert result.code == 0, result
    [request] = emulator.requests()
    assert request.query == "dryRun=true"
    assert request.json == {"name": "from-file", "model": "new", "memory": "hindsight"}
    printed = yaml.safe_load(result.stdout)
    assert printed["agent"]["name"] == "from-file" and printed["rendered"]["kind"] == "Agent"
    assert emulator.items("agents") == []

    as_json = cli("agent", "create", "-f", str(spec), "--dry-run", "-o", "json")
    assert json.loads(as_json.stdout)["agent"]["model"] == "old"


def test_a_spec_file_error_names_the_file(cli, emulator, tmp_path):
    spec = tmp_path / "agent.yaml"
    spec.write_text("name: [x\n")
    result = cli("agent", "create", "-f", str(spec))
    assert result.code == 1 and result.stderr.startswith(f"Error: parsing {spec}: "), result
    assert emulator.requests() == []


def test_list_shows_dash_for_no_endpoint_and_nothing_for_no_message(cli, emulator):
    emulator.seed("agents", [
        {"name": "bot", "model": "qwen3", "endpointModel": "agent-bot",
         "status": {"phase": "Ready", "message": "speaks to qwen3"}},
        {"name": "new", "model": "llama"},
    ])
    result = cli("agent", "ls")
    assert (result.code, result.stderr) == (0, ""), result
    assert result.stdout == (
        "NAME  MODEL  PHASE  ENDPOINT   MESSAGE\n"
        "bot   qwen3  Ready  agent-bot  speaks to qwen3\n"
        "new   llama  -      -          \n"
    )
    page = json.loads(cli("agent", "list", "--limit", "1", "-o", "json").stdout)
    assert [a["name"] for a in page["items"]] == ["bot"] and page["hasMore"] is True


def test_delete_asks_before_any_request(cli, emulator):
    emulator.seed("agents", [{"name": "bot", "model": "m"}])
    refused = cli("agent", "delete", "bot")
    assert refused.code == 1
    assert refused.stderr == (
        'Error: deleting "bot" stops the agent and revokes its gateway key - re-run with --yes\n'
    )
    assert emulator.requests() == []
    result = cli("agent", "rm", "bot", "--yes")
    assert (result.code, result.stdout) == (0, 'agent "bot" deleted\n'), result
    [request] = emulator.requests()
    assert (request.method, request.path) == ("DELETE", "/v1/agents/bot")
