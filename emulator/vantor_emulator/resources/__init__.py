"""The API's resource groups, one module each.

Every resource module has register(app): it defines its collections on the store (replacing the
plain definition of the same name) and adds its routes. The plain collections are defined first
and the generic collection routes are added last, so they only answer what no module claims.
"""
from vantor_emulator.resources import collections, version

MODULES = [version]


def register_all(app):
    collections.define_plain_collections(app)
    for module in MODULES:
        module.register(app)
    collections.register_routes(app)
