"""The generic in-memory collection store behind every resource of the API.

A collection keeps records by their key field (usually "name") in creation order. Resource
modules subclass Collection to add validation, server-set fields or list filters, and define it
on the store; the generic routes then serve it.
"""
import base64
import copy
import itertools

from vantor_emulator.replies import ApiFailure, bad_request, not_found

DEFAULT_PAGE_SIZE = 50
MAX_PAGE_SIZE = 500


class Collection:
    """A named collection and the hooks that a resource module may override."""

    def __init__(self, name, key="name", label=None):
        self.name = name
        self.key = key
        self.label = label or (name[:-1] if name.endswith("s") else name)

    def validate(self, record):
        """Problems with a record about to be stored, as error details (empty when valid)."""
        value = record.get(self.key)
        if not isinstance(value, str) or not value:
            return [{"field": self.key, "reason": "required", "message": f"{self.key} is required"}]
        return []

    def prepare(self, record, previous=None):
        """Fills server-set fields of a record that is created (previous None) or changed."""
        return record

    def matches(self, record, query):
        """Whether a record passes the list filters of a request's query."""
        return True


class _Entry:
    def __init__(self, seq, record):
        self.seq = seq
        self.record = record


def encode_cursor(seq):
    return base64.urlsafe_b64encode(f"after:{seq}".encode()).decode().rstrip("=")


def decode_cursor(cursor):
    try:
        text = base64.urlsafe_b64decode(cursor + "=" * (-len(cursor) % 4)).decode()
        prefix, seq = text.split(":", 1)
        if prefix != "after":
            raise ValueError(prefix)
        return int(seq)
    except (ValueError, UnicodeDecodeError) as exc:
        raise bad_request(f"invalid cursor {cursor!r}") from exc


def parse_limit(text):
    if text is None or text == "":
        return DEFAULT_PAGE_SIZE
    try:
        limit = int(text)
    except ValueError as exc:
        raise bad_request(f"invalid limit {text!r}") from exc
    if limit < 0:
        raise bad_request(f"invalid limit {text!r}")
    return min(limit or DEFAULT_PAGE_SIZE, MAX_PAGE_SIZE)


def merge_patch(target, patch):
    """JSON merge patch: objects merge member by member, null removes a member."""
    if not isinstance(patch, dict):
        return copy.deepcopy(patch)
    result = copy.deepcopy(target) if isinstance(target, dict) else {}
    for key, value in patch.items():
        if value is None:
            result.pop(key, None)
        else:
            result[key] = merge_patch(result.get(key), value)
    return result


class Store:
    def __init__(self):
        self._collections = {}
        self._entries = {}
        self._replies = {}
        self._seq = itertools.count(1)

    def define(self, collection):
        """Adds a collection, or replaces the definition of one with the same name."""
        self._collections[collection.name] = collection
        self._entries.setdefault(collection.name, {})

    def reset(self):
        for entries in self._entries.values():
            entries.clear()
        self._replies.clear()

    def collection(self, name):
        found = self._collections.get(name)
        if found is None:
            raise ApiFailure(404, f"unknown collection {name!r}", code="not_found")
        return found

    def items(self, name):
        self.collection(name)
        return [copy.deepcopy(e.record) for e in self._ordered(name)]

    def list_page(self, name, query):
        collection = self.collection(name)
        limit = parse_limit(query.get("limit"))
        after = decode_cursor(query["cursor"]) if query.get("cursor") else 0
        candidates = [
            e for e in self._ordered(name) if e.seq > after and collection.matches(e.record, query)
        ]
        page = candidates[:limit]
        reply = {"items": [copy.deepcopy(e.record) for e in page]}
        if len(candidates) > limit:
            reply["nextCursor"] = encode_cursor(page[-1].seq)
            reply["hasMore"] = True
        return reply

    def get(self, name, key):
        return copy.deepcopy(self._entry(name, key).record)

    def create(self, name, record, dry_run=False):
        collection = self.collection(name)
        self._check(collection, record)
        key = record[collection.key]
        if not dry_run and key in self._entries[name]:
            raise ApiFailure(
                409, f'{collection.label} "{key}" already exists', code="already_exists"
            )
        record = collection.prepare(copy.deepcopy(record))
        if not dry_run:
            self._entries[name][key] = _Entry(next(self._seq), record)
        return copy.deepcopy(record)

    def patch(self, name, key, patch):
        collection = self.collection(name)
        entry = self._entry(name, key)
        if collection.key in patch and patch[collection.key] != key:
            raise bad_request(f"{collection.key} cannot be changed")
        changed = merge_patch(entry.record, patch)
        self._check(collection, changed)
        entry.record = collection.prepare(changed, previous=entry.record)
        return copy.deepcopy(entry.record)

    def replace(self, name, key, record):
        """Creates or replaces the record under key; returns (record, created)."""
        collection = self.collection(name)
        record = dict(record, **{collection.key: key})
        self._check(collection, record)
        entry = self._entries[name].get(key)
        if entry is None:
            record = collection.prepare(record)
            self._entries[name][key] = _Entry(next(self._seq), record)
            return copy.deepcopy(record), True
        entry.record = collection.prepare(record, previous=entry.record)
        return copy.deepcopy(entry.record), False

    def delete(self, name, key):
        self._entry(name, key)
        del self._entries[name][key]

    def seed(self, name, records):
        """Stores records as they are (no validation, no server-set fields), replacing same keys."""
        collection = self.collection(name)
        for record in records:
            key = record.get(collection.key) if isinstance(record, dict) else None
            if not isinstance(key, str) or not key:
                raise bad_request(f"seed item without {collection.key}: {record!r}")
            entry = self._entries[name].get(key)
            if entry is None:
                self._entries[name][key] = _Entry(next(self._seq), copy.deepcopy(record))
            else:
                entry.record = copy.deepcopy(record)

    def replay(self, scope):
        """The reply remembered for an idempotent create, or None."""
        return self._replies.get(scope)

    def remember(self, scope, status, body):
        self._replies[scope] = (status, copy.deepcopy(body))

    def _check(self, collection, record):
        details = collection.validate(record)
        if details:
            raise bad_request(f"invalid {collection.label}", details=details)

    def _entry(self, name, key):
        collection = self.collection(name)
        entry = self._entries[name].get(key)
        if entry is None:
            raise not_found(collection.label, key)
        return entry

    def _ordered(self, name):
        return sorted(self._entries[name].values(), key=lambda e: e.seq)
