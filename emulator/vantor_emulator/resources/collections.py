"""The generic collection routes: list, get, create, merge-patch, replace and delete.

GET    /v1/{collection}                 one page: ?limit=N&cursor=C
POST   /v1/{collection}[?dryRun=true]   create (201), or validate only (200)
GET    /v1/{collection}/{name}
PATCH  /v1/{collection}/{name}          the collection's patch rule (JSON merge patch by default)
PUT    /v1/{collection}/{name}          create or replace
DELETE /v1/{collection}/{name}          204

Each collection says which of these it offers: another method on it is a 405, and a collection
that offers none is not served here at all (its module answers its routes).
"""
from vantor_emulator.idempotency import idempotent_create
from vantor_emulator.replies import (
    ApiFailure,
    json_reply,
    method_not_allowed,
    no_content,
    query_flag,
    read_json_object,
)
from vantor_emulator.state import state_of
from vantor_emulator.store import CREATE, DELETE, GET, LIST, PATCH, PUT


def served(request, operation):
    """(store, collection) of the request's collection when it offers the operation."""
    store = state_of(request).store
    name = request.match_info["collection"]
    collection = store.collection(name)
    if not collection.operations:
        raise ApiFailure(404, f"unknown collection {name!r}", code="not_found")
    if operation not in collection.operations:
        raise method_not_allowed(request.method, request.path)
    return store, collection


async def list_items(request):
    store, collection = served(request, LIST)
    return json_reply(store.list_page(collection.name, request.query))


async def create_item(request):
    store, collection = served(request, CREATE)
    dry_run = query_flag(request, "dryRun")

    async def create():
        record = store.create(collection.name, await read_json_object(request), dry_run=dry_run)
        if dry_run:
            return 200, collection.dry_run_reply(record)
        return 201, record

    return await idempotent_create(request, ("create", collection.name, dry_run), create)


async def get_item(request):
    store, collection = served(request, GET)
    return json_reply(store.get(collection.name, request.match_info["name"]))


async def patch_item(request):
    store, collection = served(request, PATCH)
    name = request.match_info["name"]
    store.get(collection.name, name)
    return json_reply(store.patch(collection.name, name, await read_json_object(request)))


async def replace_item(request):
    store, collection = served(request, PUT)
    name = request.match_info["name"]
    record, created = store.replace(collection.name, name, await read_json_object(request))
    return json_reply(record, status=201 if created else 200)


async def delete_item(request):
    store, collection = served(request, DELETE)
    store.delete(collection.name, request.match_info["name"])
    return no_content()


def register_routes(app):
    items = "/v1/{collection}"
    item = "/v1/{collection}/{name}"
    app.router.add_get(items, list_items)
    app.router.add_post(items, create_item)
    app.router.add_get(item, get_item)
    app.router.add_patch(item, patch_item)
    app.router.add_put(item, replace_item)
    app.router.add_delete(item, delete_item)
