"""Reservations (rooms): whole cards booked once and divided among orders.

GET    /v1/reservations                  page of Reservation
POST   /v1/reservations[?dryRun=true]    Reservation (201); a dry run shows cards, budget and
                                          price and books nothing (200)
GET    /v1/reservations/{name}           Reservation
DELETE /v1/reservations/{name}[?force=true]

A room's payloads and budget are worked out when it is read, from the placements and training
jobs that name it: each takes its RoomSizes (one card's memory when it gives none) first-fit on
the room's cards. A room with orders in it is only ended with force; its orders are released.
"""
import re

from vantor_emulator import times
from vantor_emulator.replies import conflict, no_content, omit_empty, query_flag
from vantor_emulator.resources import compute
from vantor_emulator.state import app_state, state_of
from vantor_emulator.store import CREATE, GET, LIST, Collection, invalid_detail

COLLECTION = "reservations"
# Order collections whose records may name a room, and the payload kind each gives.
PAYLOAD_KINDS = {"model-placements": "placement", "training-jobs": "training-job"}
# Host resources that come with each card of a room.
CPU_PER_CARD = 16
MEMORY_GIB_PER_CARD = 64
_QUANTITY = re.compile(r"^(\d+(?:\.\d+)?)(m|Ki|Mi|Gi|Ti)?$")
_GIB = {"Ki": 1 / 1024**2, "Mi": 1 / 1024, "Gi": 1, "Ti": 1024}


def cpu_cores(text):
    match = _QUANTITY.match(str(text or "0"))
    if not match or match.group(2) not in (None, "m"):
        return 0.0
    value = float(match.group(1))
    return value / 1000 if match.group(2) == "m" else value


def memory_gib(text):
    match = _QUANTITY.match(str(text or "0"))
    if not match or match.group(2) == "m":
        return 0.0
    return float(match.group(1)) * _GIB.get(match.group(2), 1 / 1024**3)


def number_text(value):
    return f"{value:g}"


def _dimension(total, used, unit=""):
    return {
        "total": number_text(total) + unit,
        "used": number_text(used) + unit,
        "free": number_text(max(total - used, 0)) + unit,
    }


class _Room:
    """The cards of a room and what is left on each, filled first-fit."""

    def __init__(self, flavor):
        self.cards = max(int(flavor.get("cardCount") or 0), 1)
        self.card_memory = int(flavor.get("memoryGiB") or 0) // self.cards
        self.free = [self.card_memory] * self.cards
        self.used = {"memory": 0, "share": 0, "cpu": 0.0, "hostMemory": 0.0}

    def admit(self, kind, order):
        sizes = order.get("sizes") or {}
        memory = int(sizes.get("gpuMemoryGiB") or self.card_memory)
        fraction = memory / (self.card_memory * self.cards) if self.card_memory else 0
        share = int(sizes.get("gpuComputeShare") or round(100 * memory / max(self.card_memory, 1)))
        cpu = sizes.get("cpu") or number_text(CPU_PER_CARD * self.cards * fraction)
        host_memory = sizes.get("memory") or (
            number_text(MEMORY_GIB_PER_CARD * self.cards * fraction) + "Gi"
        )
        payload = {
            "kind": kind,
            "name": order["name"],
            "admitted": False,
            "memoryGiB": memory,
            "computeShare": share,
            "cpu": cpu,
            "memory": host_memory,
        }
        cards = self._place(memory)
        if cards is None:
            payload["message"] = "not enough free GPU memory in the room"
            return payload
        payload.update(admitted=True, cards=cards)
        self.used["memory"] += memory
        self.used["share"] += share
        self.used["cpu"] += cpu_cores(cpu)
        self.used["hostMemory"] += memory_gib(host_memory)
        return payload

    def _place(self, memory):
        if memory <= self.card_memory:
            card = next((i for i, free in enumerate(self.free) if free >= memory), None)
            if card is None:
                return None
            self.free[card] -= memory
            return [card]
        whole = -(-memory // max(self.card_memory, 1))
        empty = [i for i, free in enumerate(self.free) if free == self.card_memory][:whole]
        if len(empty) < whole:
            return None
        for card in empty:
            self.free[card] = 0
        return empty

    def budget(self):
        return {
            "gpuMemoryGiB": _dimension(self.card_memory * self.cards, self.used["memory"]),
            "computeShare": _dimension(100 * self.cards, self.used["share"]),
            "cpu": _dimension(CPU_PER_CARD * self.cards, self.used["cpu"]),
            "memory": _dimension(MEMORY_GIB_PER_CARD * self.cards, self.used["hostMemory"], "Gi"),
        }


def orders_in(store, room_name):
    """(collection, kind, order) for every order that names the room."""
    return [
        (collection, kind, order)
        for collection, kind in PAYLOAD_KINDS.items()
        for order in store.find(collection, lambda r: r.get("reservation") == room_name)
    ]


class Reservations(Collection):
    def __init__(self, store):
        super().__init__(
            COLLECTION,
            label="reservation",
            operations={LIST, GET, CREATE},
            required=("flavor",),
        )
        self.store = store

    def validate(self, record):
        details = super().validate(record)
        if details:
            return details
        flavor = compute.find_flavor(self.store, record["flavor"])
        if flavor is None or not flavor.get("cardCount"):
            details.append(invalid_detail("flavor", "a room books a known whole-card flavor"))
        start = (record.get("schedule") or {}).get("startTime")
        if start:
            try:
                times.parse_rfc3339(start)
            except ValueError:
                message = "schedule.startTime must be an RFC 3339 time"
                details.append(invalid_detail("schedule.startTime", message))
        return details

    def prepare(self, record, previous=None):
        if previous is not None:
            return record
        flavor = compute.find_flavor(self.store, record["flavor"])
        start = (record.get("schedule") or {}).get("startTime")
        scheduled = bool(start) and times.parse_rfc3339(start) > times.now()
        cards = int(flavor["cardCount"])
        status = {
            "phase": "Pending" if scheduled else "Reserved",
            "resources": compute.booked_resources(flavor),
            "cards": [{"index": i, "device": f"gpu-{i}"} for i in range(cards)],
            "eurPerHour": f"{float(flavor.get('eurPerHour') or 0):.2f}",
        }
        if not scheduled:
            status.update(reservedAt=times.now_text(), costSoFarEUR="0.00")
        record["status"] = status
        record["createdAt"] = times.now_text()
        return record

    def present(self, record, store):
        status = record.get("status")
        flavor = compute.find_flavor(store, record.get("flavor", ""))
        if not isinstance(status, dict) or flavor is None or not flavor.get("cardCount"):
            return record
        room = _Room(flavor)
        payloads = [room.admit(kind, order) for _, kind, order in orders_in(store, record["name"])]
        status["budget"] = room.budget()
        status["payloads"] = payloads
        omit_empty(status, "payloads")
        return record

    def dry_run_reply(self, record):
        """Cards, budget and price of the room as it would be booked; nothing is held yet."""
        status = record.get("status", {})
        for key in ("phase", "reservedAt", "costSoFarEUR"):
            status.pop(key, None)
        record.pop("createdAt", None)
        return record


def release(store, collection, order, room_name):
    """Marks an order whose room was ended under it (placements also note when)."""
    status = order.setdefault("status", {})
    status["message"] = f'released: room "{room_name}" was ended'
    if collection == "model-placements":
        status.setdefault("timeline", {})["releasedAt"] = times.now_text()
    store.update(collection, order["name"], order)


async def delete_reservation(request):
    store = state_of(request).store
    name = request.match_info["name"]
    store.get(COLLECTION, name)
    orders = orders_in(store, name)
    if orders and not query_flag(request, "force"):
        names = ", ".join(f'{kind} "{order["name"]}"' for _, kind, order in orders)
        raise conflict(f'reservation "{name}" still holds orders ({names})', code="in_use")
    for collection, _, order in orders:
        release(store, collection, order, name)
    store.delete(COLLECTION, name)
    return no_content()


def register(app):
    store = app_state(app).store
    store.define(Reservations(store))
    app.router.add_delete("/v1/reservations/{name}", delete_reservation)
