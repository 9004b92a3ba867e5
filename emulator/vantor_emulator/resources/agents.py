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
from vantor_emulator.progression import Progression, read_order
from vantor_emulator.replies import json_reply, no_content
from vantor_emulator.state import app_state, state_of

COLLECTION = "agents"
PROGRESSION_KEY = "vantor_agent_progression"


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


async def get_agent(request):
    store = state_of(request).store
    collection = store.collection(COLLECTION)
    progression = request.app[PROGRESSION_KEY]
    return json_reply(read_order(store, progression, collection, request.match_info["name"]))


async def delete_agent(request):
    store = state_of(request).store
    name = request.match_info["name"]
    store.delete(COLLECTION, name)
    request.app[PROGRESSION_KEY].forget(name)
    return no_content()


def register(app):
    state = app_state(app)
    agents = Agents()
    state.store.define(agents)
    progression = Progression()
    app[PROGRESSION_KEY] = progression
    state.on_reset(progression.reset)
    state.on_reset(agents.ordered.clear)
    app.router.add_get("/v1/agents/{name}", get_agent)
    app.router.add_delete("/v1/agents/{name}", delete_agent)
