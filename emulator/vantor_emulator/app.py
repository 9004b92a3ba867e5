"""Assembles the aiohttp application: state, middlewares, control API and resources."""
from aiohttp import web

from vantor_emulator import control, middleware, resources
from vantor_emulator.state import STATE_KEY, EmulatorState


def make_app(state=None):
    app = web.Application(middlewares=middleware.MIDDLEWARES, client_max_size=64 * 1024 * 1024)
    app[STATE_KEY] = state or EmulatorState()
    app.on_response_prepare.append(middleware.add_standard_headers)
    control.register(app)
    resources.register_all(app)
    return app
