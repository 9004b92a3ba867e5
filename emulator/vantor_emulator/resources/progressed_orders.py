"""Routes of one order whose status moves on one step each time a client reads it.

Shared by the resource modules whose orders run through a fixed list of steps with nothing
else to do on a read or a delete (see vantor_emulator.progression).
"""
from vantor_emulator.progression import Progression, read_order
from vantor_emulator.replies import json_reply, no_content
from vantor_emulator.state import app_state, state_of


def register_progressed(app, orders, path):
    """Defines `orders` on the store and routes GET and DELETE of `path`/{name}.

    `orders` keeps the steps of orders just made in its `ordered` dict (see read_order); a read
    takes the order's next step, a delete forgets its run, and a reset clears both.
    """
    state = app_state(app)
    state.store.define(orders)
    progression = Progression()
    state.on_reset(progression.reset)
    state.on_reset(orders.ordered.clear)

    async def get_order(request):
        store = state_of(request).store
        collection = store.collection(orders.name)
        return json_reply(read_order(store, progression, collection, request.match_info["name"]))

    async def delete_order(request):
        name = request.match_info["name"]
        state_of(request).store.delete(orders.name, name)
        progression.forget(name)
        return no_content()

    app.router.add_get(path + "/{name}", get_order)
    app.router.add_delete(path + "/{name}", delete_order)
