"""Orders whose status moves on one step each time a client reads the order.

A Progression remembers, per order name, the status steps ahead of it and the creation time of
the record they belong to (an order deleted and made again starts afresh). Each read of the
single order takes the next step; the last step stays. Reading is what a client that follows an
order does, so a test drives an order through every step it wants without waiting.
"""
import copy


class Run:
    def __init__(self, created_at, steps):
        self.created_at = created_at
        self.steps = [copy.deepcopy(step) for step in steps]
        self.index = -1  # no step taken yet: the record shows what it was created with

    def next_step(self):
        if self.index < len(self.steps) - 1:
            self.index += 1
        return copy.deepcopy(self.steps[self.index]) if self.steps else None


class Progression:
    def __init__(self):
        self.runs = {}

    def reset(self):
        self.runs.clear()

    def start(self, record, steps):
        self.runs[record["name"]] = Run(record.get("createdAt"), steps)

    def running(self, record):
        run = self.runs.get(record.get("name"))
        return run is not None and run.created_at == record.get("createdAt")

    def forget(self, name):
        self.runs.pop(name, None)

    def advance(self, record):
        """The status of the record's next step, or None when no run belongs to the record."""
        if not self.running(record):
            return None
        return self.runs[record["name"]].next_step()


def read_order(store, progression, collection, name, script=None, on_step=None):
    """The order `name` as a read returns it, moved one step on when a run belongs to it.

    collection.ordered holds the steps of orders just made, by (name, createdAt); script(record)
    may give steps that replace them; on_step(record, status) sees each step before it is stored.
    """
    record = store.get(collection.name, name)
    if not progression.running(record):
        steps = collection.ordered.pop((name, record.get("createdAt")), None)
        scripted = script(record) if script else None
        if scripted is not None:
            steps = scripted
        if steps is not None:
            progression.start(record, steps)
    status = progression.advance(record)
    if status is not None:
        if on_step:
            on_step(record, status)
        record["status"] = status
        store.update(collection.name, name, record)
    return store.get(collection.name, name)
