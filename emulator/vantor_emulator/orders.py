"""Collections of orders that the server accepts as Pending: training jobs, adapters, agents.

A new order loses whatever server-set fields it brought, gets its creation time and the phase
Pending; a dry run answers {member: order, "rendered": ...}. Phases do not move on by
themselves: tests seed the state they need.
"""
from vantor_emulator import times
from vantor_emulator.dry_run import dry_run_result
from vantor_emulator.store import ORDER_LIKE, Collection

SERVER_SET = ("status", "createdAt", "resources", "owner")


class Orders(Collection):
    def __init__(self, name, label, member, kind, **options):
        super().__init__(name, label=label, operations=ORDER_LIKE, **options)
        self.member = member
        self.kind = kind

    def prepare(self, record, previous=None):
        if previous is None:
            for key in SERVER_SET:
                record.pop(key, None)
            self.fill(record)
            record["status"] = {"phase": "Pending"}
            record["createdAt"] = times.now_text()
        return record

    def fill(self, record):
        """Defaults and derived fields of a new order."""

    def dry_run_reply(self, record):
        return dry_run_result(self.member, self.kind, record)
