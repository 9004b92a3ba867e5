"""Hosted agent instances.

GET    /v1/agents                  page of Agent
POST   /v1/agents[?dryRun=true]    Agent (201), or AgentDryRunResult (200)
GET    /v1/agents/{name}           Agent
DELETE /v1/agents/{name}

An agent is reachable in the tenant's gateway as the chat model "agent-" + its name.
"""
from vantor_emulator.orders import Orders
from vantor_emulator.state import app_state


class Agents(Orders):
    def __init__(self):
        super().__init__(
            "agents", label="agent", member="agent", kind="Agent", required=("model",)
        )

    def fill(self, record):
        record["endpointModel"] = "agent-" + record["name"]


def register(app):
    app_state(app).store.define(Agents())
