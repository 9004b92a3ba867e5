"""Adapters hosted on placements.

GET    /v1/adapters                  page of Adapter
POST   /v1/adapters[?dryRun=true]    Adapter (201), or AdapterDryRunResult (200)
GET    /v1/adapters/{name}           Adapter
DELETE /v1/adapters/{name}
"""
from vantor_emulator.orders import Orders
from vantor_emulator.state import app_state


def register(app):
    adapters = Orders(
        "adapters",
        label="adapter",
        member="adapter",
        kind="Adapter",
        required=("placementRef",),
    )
    app_state(app).store.define(adapters)
