"""The control API under /_emulator/, used by tests and the demo (never journaled, no token).

Collections and documents that tests seed are listed in emulator/README.md.

GET    /_emulator/requests[?method=M&path=P&pathPrefix=X]  the journal, oldest first
DELETE /_emulator/requests                               clear the journal
POST   /_emulator/script   {"method", "path", "query"?, "replies": [...]}  script a route
GET    /_emulator/script                                 scripts with replies left
DELETE /_emulator/script                                 drop all scripts
POST   /_emulator/seed     {"collection", "items": [...]}  store records as given; for a
                                                         document, the items replace it
GET    /_emulator/store/{collection}                     every record of a collection or document
GET    /_emulator/version, PUT /_emulator/version {"version", "apiVersion"?}
POST   /_emulator/reset                                  back to a fresh start
"""
from vantor_emulator.replies import bad_request, json_reply, no_content, read_json_object
from vantor_emulator.state import state_of

PREFIX = "/_emulator"


async def get_requests(request):
    query = request.query
    entries = state_of(request).journal.select(
        method=query.get("method"), path=query.get("path"), path_prefix=query.get("pathPrefix")
    )
    return json_reply(entries)


async def clear_requests(request):
    state_of(request).journal.clear()
    return no_content()


async def add_script(request):
    state_of(request).scripts.add(await read_json_object(request))
    return no_content()


async def get_scripts(request):
    return json_reply(state_of(request).scripts.pending())


async def clear_scripts(request):
    state_of(request).scripts.clear()
    return no_content()


async def seed(request):
    body = await read_json_object(request)
    items = body.get("items")
    if not isinstance(body.get("collection"), str) or not isinstance(items, list):
        raise bad_request('seed wants {"collection": NAME, "items": [...]}')
    state_of(request).store.seed(body["collection"], items)
    return no_content()


async def get_store(request):
    return json_reply(state_of(request).store.items(request.match_info["collection"]))


async def get_version(request):
    return json_reply(state_of(request).version_info())


async def set_version(request):
    body = await read_json_object(request)
    state = state_of(request)
    if not isinstance(body.get("version"), str):
        raise bad_request('version wants {"version": TEXT, "apiVersion"?: TEXT}')
    state.version = body["version"]
    state.api_version = body.get("apiVersion", state.api_version)
    return no_content()


async def reset(request):
    state_of(request).reset()
    return no_content()


def register(app):
    router = app.router
    router.add_get(f"{PREFIX}/requests", get_requests)
    router.add_delete(f"{PREFIX}/requests", clear_requests)
    router.add_post(f"{PREFIX}/script", add_script)
    router.add_get(f"{PREFIX}/script", get_scripts)
    router.add_delete(f"{PREFIX}/script", clear_scripts)
    router.add_post(f"{PREFIX}/seed", seed)
    router.add_get(f"{PREFIX}/store/{{collection}}", get_store)
    router.add_get(f"{PREFIX}/version", get_version)
    router.add_put(f"{PREFIX}/version", set_version)
    router.add_post(f"{PREFIX}/reset", reset)
