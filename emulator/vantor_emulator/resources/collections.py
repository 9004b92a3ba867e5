"""The generic collection routes: list, get, create, merge-patch, replace and delete.

GET    /v1/{collection}                 one page: ?limit=N&cursor=C
POST   /v1/{collection}[?dryRun=true]   create (201), or validate only (200)
GET    /v1/{collection}/{name}
PATCH  /v1/{collection}/{name}          JSON merge patch
PUT    /v1/{collection}/{name}          create or replace
DELETE /v1/{collection}/{name}          204
"""
from vantor_emulator.idempotency import idempotent_create
from vantor_emulator.replies import json_reply, no_content, query_flag, read_json_object
from vantor_emulator.state import app_state, state_of
from vantor_emulator.store import Collection

# Collections served by the generic routes until a resource module defines its own.
PLAIN_COLLECTIONS = [
    Collection("model-placements", label="placement"),
    Collection("pods", label="pod"),
    Collection("training-jobs", label="training job"),
    Collection("adapters", label="adapter"),
    Collection("agents", label="agent"),
    Collection("model-stores", label="model store"),
    Collection("reservations", label="reservation"),
    Collection("keys", label="key"),
    Collection("control-tokens", label="control token"),
    Collection("credentials", label="credential"),
    Collection("secrets", label="secret"),
    Collection("domains", key="host", label="domain"),
]


def _target(request):
    return request.match_info["collection"], request.match_info["name"]


async def list_items(request):
    store = state_of(request).store
    return json_reply(store.list_page(request.match_info["collection"], request.query))


async def create_item(request):
    store = state_of(request).store
    name = request.match_info["collection"]
    store.collection(name)
    dry_run = query_flag(request, "dryRun")

    async def create():
        record = store.create(name, await read_json_object(request), dry_run=dry_run)
        return (200 if dry_run else 201), record

    return await idempotent_create(request, ("create", name, dry_run), create)


async def get_item(request):
    return json_reply(state_of(request).store.get(*_target(request)))


async def patch_item(request):
    store = state_of(request).store
    collection, name = _target(request)
    store.get(collection, name)
    return json_reply(store.patch(collection, name, await read_json_object(request)))


async def replace_item(request):
    store = state_of(request).store
    collection, name = _target(request)
    store.collection(collection)
    record, created = store.replace(collection, name, await read_json_object(request))
    return json_reply(record, status=201 if created else 200)


async def delete_item(request):
    state_of(request).store.delete(*_target(request))
    return no_content()


def define_plain_collections(app):
    store = app_state(app).store
    for collection in PLAIN_COLLECTIONS:
        store.define(collection)


def register_routes(app):
    items = "/v1/{collection}"
    item = "/v1/{collection}/{name}"
    app.router.add_get(items, list_items)
    app.router.add_post(items, create_item)
    app.router.add_get(item, get_item)
    app.router.add_patch(item, patch_item)
    app.router.add_put(item, replace_item)
    app.router.add_delete(item, delete_item)
