"""The API's resource groups, one module each.

Every resource module has register(app): it defines its collections and documents on the store
and adds its own routes. progressed_orders registers nothing itself: it holds the routes that
several modules share. The generic collection routes are added last, so they only answer what
no module claims.
"""
from vantor_emulator.resources import (
    adapters,
    agents,
    artifacts,
    batch_gateway,
    batches,
    collections,
    compute,
    control_tokens,
    credentials,
    datastore,
    domains,
    engines,
    examples,
    exec,
    history,
    identity_provider,
    keys,
    logs,
    model_stores,
    models,
    placements,
    placements_lifecycle,
    pods,
    pricing,
    release,
    reservations,
    sso,
    training_jobs,
    usage,
    version,
    workspace,
    workspace_secrets,
)

MODULES = [
    version,
    compute,
    pricing,
    placements,
    pods,
    exec,
    placements_lifecycle,
    logs,
    training_jobs,
    adapters,
    agents,
    models,
    model_stores,
    reservations,
    keys,
    control_tokens,
    credentials,
    workspace_secrets,
    domains,
    workspace,
    sso,
    identity_provider,
    usage,
    history,
    batches,
    batch_gateway,
    engines,
    examples,
    datastore,
    release,
    artifacts,
]


def register_all(app):
    for module in MODULES:
        module.register(app)
    collections.register_routes(app)
