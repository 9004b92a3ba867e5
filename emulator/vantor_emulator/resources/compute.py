"""Capacity catalogue: flavors, GPU classes and their bookable slots.

GET /v1/compute/flavors                      FlavorList (not paged)
GET /v1/compute/flavors/{name}/slots         ?hours=H[&sameFabricDomain=true] -> GPUSlotList
GET /v1/compute/gpu-classes                  GPUClassList (not paged)
GET /v1/compute/gpu-classes/{name}/slots     ?hours=H&units=N[&sameFabricDomain=true]

Both catalogues are documents ("flavors", "gpu-classes"), so tests replace them by seeding.
Slots are computed: daily windows from the next full hour within the 28-day horizon, a day later
when the capacity is not bookable now, none when the class can never hold the units.
"""
import datetime as dt

from vantor_emulator import times
from vantor_emulator.query import int_param
from vantor_emulator.replies import bad_request, json_reply, not_found, query_flag
from vantor_emulator.state import app_state, state_of

FLAVORS = "flavors"
GPU_CLASSES = "gpu-classes"
HORIZON = dt.timedelta(days=28)
SLOTS_PER_REPLY = 3
# Units in one fabric domain: a contiguous block can never be larger.
FABRIC_DOMAIN_UNITS = 8


def _flavor(name, cards, memory, share, fraction, price, description, **extra):
    flavor = {
        "name": name,
        "gpuClass": "r9700",
        "cardCount": cards,
        "memoryGiB": memory,
        "computeShare": share,
        "chargeFraction": fraction,
        "eurPerHour": price,
        "description": description,
        "available": True,
    }
    if not cards:
        flavor["gpus"] = fraction
    flavor.update(extra)
    return flavor


def default_flavors():
    return [
        _flavor("r9700-8g", 0, 8, 25, "0.25", 0.45, "A quarter of one Radeon AI PRO R9700"),
        _flavor("r9700-16g", 0, 16, 50, "0.5", 0.9, "Half of one Radeon AI PRO R9700"),
        _flavor("r9700-1", 1, 32, 0, "1", 1.8, "One Radeon AI PRO R9700 (32 GiB)"),
        _flavor("r9700-2", 2, 64, 0, "1", 3.6, "Two Radeon AI PRO R9700"),
        _flavor("r9700-4", 4, 128, 0, "1", 7.2, "Four Radeon AI PRO R9700"),
        _flavor(
            "r9700-8", 8, 256, 0, "1", 14.4, "Eight Radeon AI PRO R9700 in one fabric domain",
            available=False, visibility="enterprise",
        ),
    ]


def default_gpu_classes():
    return [
        {"name": "r9700", "supply": 32, "sellableFree": 20, "surplusFree": 4, "eurPerHour": 1.8},
        {"name": "w7900", "supply": 8, "sellableFree": 0, "surplusFree": 0, "eurPerHour": 1.4},
    ]


def find_flavor(store, name):
    return next((f for f in store.document(FLAVORS) if f.get("name") == name), None)


def find_gpu_class(store, name):
    return next((c for c in store.document(GPU_CLASSES) if c.get("name") == name), None)


def flavor_units(flavor):
    """Ledger units one booking of the flavor takes: its whole cards, or one for a slice."""
    return max(int(flavor.get("cardCount") or 0), 1)


def booked_resources(flavor):
    """PlacementResources of one booking of a flavor."""
    resources = {
        "flavor": flavor["name"],
        "gpuClass": flavor.get("gpuClass", ""),
        "cardCount": flavor.get("cardCount", 0),
        "memoryGiB": flavor.get("memoryGiB", 0),
        "computeShare": flavor.get("computeShare", 0),
        "chargeFraction": flavor.get("chargeFraction", "1"),
    }
    if flavor.get("gpus"):
        resources["gpus"] = flavor["gpus"]
    return resources


def bookable_windows(gpu_class, units, hours, same_fabric, bookable_now):
    supply = int(gpu_class.get("supply") or 0)
    length = dt.timedelta(hours=hours)
    if units > supply or length > HORIZON or (same_fabric and units > FABRIC_DOMAIN_UNITS):
        return []
    moment = times.now()
    start = moment.replace(minute=0, second=0, microsecond=0) + dt.timedelta(hours=1)
    if not bookable_now:
        start += dt.timedelta(days=1)
    windows = []
    for day in range(SLOTS_PER_REPLY):
        begin = start + dt.timedelta(days=day)
        if begin + length > moment + HORIZON:
            break
        windows.append({"start": times.rfc3339(begin), "end": times.rfc3339(begin + length)})
    return windows


def _required_int(request, name):
    value = int_param(request, name, minimum=1)
    if value is None:
        raise bad_request(f"{name} is required")
    return value


def _slot_list(request, gpu_class, units, bookable_now, flavor_name=""):
    hours = _required_int(request, "hours")
    same_fabric = query_flag(request, "sameFabricDomain")
    reply = {
        "class": gpu_class["name"],
        "units": units,
        "hours": hours,
        "items": bookable_windows(gpu_class, units, hours, same_fabric, bookable_now),
    }
    if flavor_name:
        reply = {"flavor": flavor_name, **reply}
    return json_reply(reply)


async def list_flavors(request):
    flavors = state_of(request).store.document(FLAVORS)
    return json_reply({"items": flavors, "takenAt": times.now_text()})


async def flavor_slots(request):
    store = state_of(request).store
    name = request.match_info["name"]
    flavor = find_flavor(store, name)
    if flavor is None:
        raise not_found("flavor", name)
    gpu_class = find_gpu_class(store, flavor.get("gpuClass", ""))
    if gpu_class is None:
        raise not_found("GPU class", flavor.get("gpuClass", ""))
    units = flavor_units(flavor)
    free = gpu_class.get("sellableFree", 0)
    bookable_now = flavor.get("available") is not False and free >= units
    return _slot_list(request, gpu_class, units, bookable_now, flavor_name=name)


async def list_gpu_classes(request):
    classes = state_of(request).store.document(GPU_CLASSES)
    return json_reply({"items": classes, "takenAt": times.now_text()})


async def gpu_class_slots(request):
    name = request.match_info["name"]
    gpu_class = find_gpu_class(state_of(request).store, name)
    if gpu_class is None:
        raise not_found("GPU class", name)
    units = _required_int(request, "units")
    return _slot_list(request, gpu_class, units, gpu_class.get("sellableFree", 0) >= units)


def register(app):
    store = app_state(app).store
    store.define_document(FLAVORS, default_flavors)
    store.define_document(GPU_CLASSES, default_gpu_classes)
    app.router.add_get("/v1/compute/flavors", list_flavors)
    app.router.add_get("/v1/compute/flavors/{name}/slots", flavor_slots)
    app.router.add_get("/v1/compute/gpu-classes", list_gpu_classes)
    app.router.add_get("/v1/compute/gpu-classes/{name}/slots", gpu_class_slots)
