"""Custom domains bound to the workspace by CNAME.

GET    /v1/domains           page of Domain
GET    /v1/domains/{host}    Domain
PUT    /v1/domains/{host}    Domain with host and products -> Domain (201 bound, 200 changed)
DELETE /v1/domains/{host}

A new binding is unverified until its CNAME is seen; the emulator never sees one, so tests seed
verified domains. Hosts arrive normalised (lower case, no trailing dot): anything else is a 400.
"""
from vantor_emulator import tenant, times
from vantor_emulator.replies import bad_request, json_reply, read_json_object
from vantor_emulator.state import app_state, state_of
from vantor_emulator.store import DELETE, GET, LIST, PUT, Collection, invalid_detail

COLLECTION = "domains"
PRODUCTS = ("inference", "portal", "chat", "code")
CNAME_TARGET = f"{tenant.TENANT}.cname.vantor.example"


def is_normalised(host):
    if not host or any(c.isspace() for c in host):
        return False
    return host == host.lower().rstrip(".")


class Domains(Collection):
    def __init__(self):
        super().__init__(
            COLLECTION,
            key="host",
            label="domain",
            operations={LIST, GET, PUT, DELETE},
        )

    def validate(self, record):
        details = super().validate(record)
        products = record.get("products", [])
        if not isinstance(products, list):
            products = [products]
        for product in products:
            if product not in PRODUCTS:
                message = f"unknown product {product!r} (one of {', '.join(PRODUCTS)})"
                details.append(invalid_detail("products", message))
        return details

    def prepare(self, record, previous=None):
        host = record["host"]
        checks = ("verified", "verifiedAt", "checkedAt", "problem")
        if previous is not None:
            record.update({k: previous[k] for k in checks if k in previous})
        else:
            record.update(
                verified=False,
                checkedAt=times.now_text(),
                problem=f"no CNAME record of {host} points to {CNAME_TARGET}",
            )
        record.update(target=CNAME_TARGET, records=[f"{host}. CNAME {CNAME_TARGET}."], hosts=[host])
        return record


async def bind_domain(request):
    host = request.match_info["host"]
    if not is_normalised(host):
        raise bad_request(f"host {host!r} is not normalised (lower case, no trailing dot)")
    body = await read_json_object(request)
    if body.get("host", host) != host:
        raise bad_request(f"host {body['host']!r} in the body does not match {host!r} in the path")
    record, created = state_of(request).store.replace(COLLECTION, host, body)
    return json_reply(record, status=201 if created else 200)


def register(app):
    app_state(app).store.define(Domains())
    app.router.add_put("/v1/domains/{host}", bind_domain)
