"""Placements: the serving orders.

GET    /v1/model-placements                  page of Placement
POST   /v1/model-placements[?dryRun=true]    Placement (201), or DryRunResult (200)
GET    /v1/model-placements/{name}           Placement; ?checkImage=true adds status.imageUpdate
PATCH  /v1/model-placements/{name}           PlacementPatch -> Placement
DELETE /v1/model-placements/{name}
POST   /v1/model-placements/{name}/restart   Placement
POST   /v1/model-placements/{name}/rollback  Placement, back to status.previousImage

An order is checked as the platform checks it (400 "invalid placement" with a detail per field):
the name is a DNS label (lowercase letters, digits and '-', 1-63 characters, a letter or digit at
both ends), replicas are a whole number of 0 or more (0 orders the default of one), and
serving.image is an image reference (registry/repository[:tag][@sha256:digest]). A change
(PATCH) is checked the same way.

The server resolves an image tag to its digest once (serving.imageTag keeps the tag), keeps the
image before a change as the rollback target, books the flavor's resources and refuses an order
for a flavor without free capacity (409, code no_capacity) unless it may wait for capacity.
"""
import re
import urllib.parse

from vantor_emulator import registry, tenant, times
from vantor_emulator.dry_run import dry_run_result
from vantor_emulator.replies import (
    ApiFailure,
    bad_request,
    conflict,
    json_reply,
    omit_empty,
    query_flag,
)
from vantor_emulator.resources import compute
from vantor_emulator.state import app_state, state_of
from vantor_emulator.store import (
    ORDER_LIKE,
    PATCH,
    Collection,
    invalid_detail,
    required_detail,
)

COLLECTION = "model-placements"
DEFAULT_PORT = 8000
PATCHABLE = {
    "schedule",
    "teams",
    "visibility",
    "serving",
    "replicas",
    "flavor",
    "startupDeadlineSeconds",
    "labels",
    "desiredState",
    "idlePolicy",
}
SERVING_PATCHABLE = {"image", "imagePolicy", "command", "args", "env"}
# Members set by the server; an order cannot bring its own.
SERVER_SET = ("status", "createdAt", "owner")
NAME_RULE = re.compile(r"[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?")
_COMPONENT = r"[a-z0-9]+(?:(?:[._]|__|-+)[a-z0-9]+)*"
IMAGE_RULE = re.compile(
    rf"(?:[A-Za-z0-9][A-Za-z0-9.-]*(?::[0-9]+)?/)?{_COMPONENT}(?:/{_COMPONENT})*"
    r"(?::[A-Za-z0-9_][A-Za-z0-9_.-]{0,127})?(?:@sha256:[0-9a-f]{64})?"
)


def name_detail(name):
    """The platform's rule for the names of orders; None when `name` keeps it."""
    if not isinstance(name, str) or not name or NAME_RULE.fullmatch(name):
        return None  # a missing name is reported as required
    return invalid_detail(
        "name",
        f"name {name!r}: lowercase letters, digits and '-', 1-63 characters, a letter or digit "
        "at both ends",
    )


class Placements(Collection):
    def __init__(self, store):
        super().__init__(
            COLLECTION,
            label="placement",
            operations=ORDER_LIKE | {PATCH},
            choices={
                "visibility": ("tenant", "private"),
                "desiredState": ("Running", "Suspended"),
                "profile": ("serving", "workspace", "generic", "workbench"),
            },
        )
        self.store = store

    def validate(self, record):
        details = super().validate(record)
        named = name_detail(record.get("name"))
        if named:
            details.append(named)
        details += self._replica_details(record)
        serving = record.get("serving")
        if serving is not None and not (isinstance(serving, dict) and serving.get("image")):
            details.append(required_detail("serving.image"))
        elif serving is not None:
            image = serving["image"]
            if not isinstance(image, str) or not IMAGE_RULE.fullmatch(image):
                details.append(invalid_detail(
                    "serving.image",
                    f"image {image!r} is not an image reference "
                    "(registry/repository:tag or @sha256:digest)"))
        return details

    @staticmethod
    def _replica_details(record):
        replicas = record.get("replicas", 0)
        if isinstance(replicas, bool) or not isinstance(replicas, int) or replicas < 0:
            return [invalid_detail(
                "replicas", f"replicas {replicas!r}: a whole number, 1 or more (0: the default 1)")]
        return []

    def apply_patch(self, record, patch):
        serving_patch = patch.get("serving") or {}
        if not isinstance(serving_patch, dict):
            raise bad_request("serving must be an object")
        unknown = sorted(set(patch) - PATCHABLE)
        unknown += sorted(f"serving.{k}" for k in set(serving_patch) - SERVING_PATCHABLE)
        if unknown:
            raise bad_request(f"cannot change {', '.join(unknown)} of a placement in place")
        for key, value in patch.items():
            if key == "serving":
                record["serving"] = {**(record.get("serving") or {}), **value}
            else:
                record[key] = value
        return record

    def prepare(self, record, previous=None):
        if previous is None:
            self._order(record)
        self._resolve_image(record, previous)
        self._book(record)
        omit_empty(record, "teams", "labels", "command", "serving", "status")
        return record

    def dry_run_reply(self, record):
        return dry_run_result("placement", "ModelPlacement", record)

    def _order(self, record):
        """Server-set fields and defaults of a new order."""
        for key in SERVER_SET:
            record.pop(key, None)
        if not record.get("replicas"):
            record["replicas"] = 1
        record.setdefault("desiredState", "Running")
        if record.get("model"):
            record.setdefault("servedName", record["name"])
            if record.get("serving"):
                record["serving"].setdefault("endpoint", {"port": DEFAULT_PORT})
        status = {"phase": "AwaitingCapacity" if self._must_wait(record) else "Pending"}
        if record.get("model"):
            status["gatewayURL"] = tenant.GATEWAY_URL
        record["status"] = status
        record["owner"] = tenant.SUBJECT
        record["createdAt"] = times.now_text()

    def _must_wait(self, record):
        """Whether the order's flavor is full; refuses it unless it may wait for capacity."""
        flavor = compute.find_flavor(self.store, record.get("flavor", ""))
        if record.get("reservation") or flavor is None or flavor.get("available") is not False:
            return False
        if record.get("waitForCapacity"):
            return True
        raise no_capacity(self.store, flavor, record.get("replicas", 1))

    def _resolve_image(self, record, previous):
        serving = record.get("serving")
        if not serving:
            return
        before = (previous or {}).get("serving") or {}
        image = serving["image"]
        if image == before.get("image"):
            return
        if registry.is_digest_reference(image):
            if previous is not None:
                serving.pop("imageTag", None)
        else:
            serving["imageTag"] = image
            serving["image"] = registry.resolve(self.store, image)
        if before.get("image") and serving["image"] != before["image"]:
            status = record.setdefault("status", {})
            status["previousImage"] = before["image"]
            status["previousImageTag"] = before.get("imageTag", "")
            omit_empty(status, "previousImageTag")

    def _book(self, record):
        flavor = compute.find_flavor(self.store, record.get("flavor", ""))
        if flavor is None:
            record.pop("resources", None)
        else:
            record["resources"] = compute.booked_resources(flavor)


def no_capacity(store, flavor, replicas):
    units = compute.flavor_units(flavor) * replicas
    gpu_class = compute.find_gpu_class(store, flavor.get("gpuClass", "")) or {"supply": 0}
    windows = compute.bookable_windows(gpu_class, units, 1, False, bookable_now=False)
    details = {
        "flavor": flavor["name"],
        "replicas": replicas,
        "reason": "all cards of the flavor are booked",
        "slotsPath": f"/v1/compute/flavors/{urllib.parse.quote(flavor['name'], safe='')}/slots",
    }
    if windows:
        details["nextStart"] = windows[0]["start"]
    return ApiFailure(
        409,
        f'flavor "{flavor["name"]}" has no free capacity',
        code="no_capacity",
        extra={"noCapacity": details},
    )


def image_update(store, placement):
    """The answer of a tag check: does the tag name another image than the one running?"""
    serving = placement.get("serving") or {}
    tag = serving.get("imageTag", "")
    current = serving.get("image", "")
    update = {"tag": tag, "current": current, "available": False, "checkedAt": times.now_text()}
    if not tag:
        update["error"] = "the placement was ordered by digest: there is no tag to check"
        return update
    latest = registry.resolve(store, tag)
    update["latest"] = latest
    update["available"] = latest != current
    return update


def _placement(request):
    return state_of(request).store.get(COLLECTION, request.match_info["name"])


async def get_placement(request):
    placement = _placement(request)
    if query_flag(request, "checkImage"):
        status = placement.setdefault("status", {})
        status["imageUpdate"] = image_update(state_of(request).store, placement)
    return json_reply(placement)


def _store_change(request, placement):
    store = state_of(request).store
    store.update(COLLECTION, placement["name"], placement)
    return json_reply(store.get(COLLECTION, placement["name"]))


def _mark_restart(placement):
    timeline = placement.setdefault("status", {}).setdefault("timeline", {})
    timeline["restartedAt"] = times.now_text()


async def restart_placement(request):
    placement = _placement(request)
    _mark_restart(placement)
    return _store_change(request, placement)


async def rollback_placement(request):
    placement = _placement(request)
    status = placement.setdefault("status", {})
    serving = placement.get("serving") or {}
    if not status.get("previousImage") or not serving:
        raise conflict(
            f'placement "{placement["name"]}" has no previous image to roll back to',
            code="no_previous_image",
        )
    back_to = (status["previousImage"], status.get("previousImageTag", ""))
    status["previousImage"] = serving["image"]
    status["previousImageTag"] = serving.get("imageTag", "")
    serving["image"], serving["imageTag"] = back_to
    omit_empty(serving, "imageTag")
    omit_empty(status, "previousImageTag")
    _mark_restart(placement)
    return _store_change(request, placement)


def register(app):
    store = app_state(app).store
    registry.define(store)
    store.define(Placements(store))
    item = "/v1/model-placements/{name}"
    app.router.add_get(item, get_placement)
    app.router.add_post(item + "/restart", restart_placement)
    app.router.add_post(item + "/rollback", rollback_placement)
