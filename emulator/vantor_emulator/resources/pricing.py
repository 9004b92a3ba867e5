"""GET /v1/pricing: the price list, drawn from the model catalogue, the flavors and GPU classes."""
from vantor_emulator.replies import json_reply
from vantor_emulator.resources import compute, models
from vantor_emulator.state import state_of

CURRENCY = "EUR"
BILLING_RULE = (
    "GPU capacity is billed per started minute from the moment it is reserved until it is "
    "released, at the flavor's hourly price; a room costs its cards whether used or not"
)


def class_price(gpu_class, flavors):
    """GPUClassPrice of a class; its memory is that of one whole card of the class."""
    price = {"name": gpu_class["name"], "eurPerHour": gpu_class.get("eurPerHour", 0)}
    name = gpu_class["name"]
    single = [f for f in flavors if f.get("gpuClass") == name and f.get("cardCount") == 1]
    if single:
        price = {"name": price["name"], "memoryGiB": single[0]["memoryGiB"], **price}
    return price


def pricing(store):
    flavors = store.document(compute.FLAVORS)
    slices = [f["memoryGiB"] for f in flavors if not f.get("cardCount") and f.get("memoryGiB")]
    info = {
        "currency": CURRENCY,
        "models": [m for m in store.document(models.CATALOGUE) if m.get("pricing")],
        "flavors": flavors,
        "gpuClasses": [class_price(c, flavors) for c in store.document(compute.GPU_CLASSES)],
        "billingRule": BILLING_RULE,
    }
    if slices:
        info["minSliceGiB"] = min(slices)
    return info


async def get_pricing(request):
    return json_reply(pricing(state_of(request).store))


def register(app):
    app.router.add_get("/v1/pricing", get_pricing)
