"""Hosted agent instances.

GET    /v1/agents                  page of Agent
POST   /v1/agents[?dryRun=true]    Agent (201), or AgentDryRunResult (200)
GET    /v1/agents/{name}           Agent; a new agent is Ready from its first read on
DELETE /v1/agents/{name}

An agent is reachable in the tenant's gateway as the chat model "agent-" + its name. One ordered
through the API starts Provisioning and is Ready with a message naming its model once it is
read. Checks on create: model is required, approvals is one of "off", "manual", "smart", memory
is "hindsight" when given. Seeded agents stay as seeded.
"""
from vantor_emulator.orders import Orders
from vantor_emulator.resources.progressed_orders import register_progressed

COLLECTION = "agents"


class Agents(Orders):
    def __init__(self):
        super().__init__(
            COLLECTION, label="agent", member="agent", kind="Agent", required=("model",),
            choices={"approvals": ("off", "manual", "smart"), "memory": ("hindsight",)},
        )
        self.ordered = {}

    def fill(self, record):
        record["endpointModel"] = "agent-" + record["name"]

    def prepare(self, record, previous=None):
        record = super().prepare(record, previous)
        if previous is None:
            record["status"] = {"phase": "Provisioning"}
            ready = {"phase": "Ready", "message": f"speaks to {record['model']}"}
            self.ordered[(record["name"], record["createdAt"])] = [ready]
        return record


def register(app):
    register_progressed(app, Agents(), "/v1/agents")
