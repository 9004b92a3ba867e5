"""The generic in-memory store behind every resource of the API.

A collection keeps records by their key field (usually "name") in creation order. Resource
modules define a Collection (subclassed where they add server-set fields, list filters or their
own patch rules) on the store; the generic routes then serve the operations it allows.

A document is a named list kept whole: a catalogue (flavors, engines) or a single record such
as the workspace's allowlist (a list of at most one item). It starts from its default, seeding
replaces it, and a reset restores the default.
"""
import base64
import copy
import itertools

from vantor_emulator.replies import ApiFailure, bad_request, not_found

DEFAULT_PAGE_SIZE = 50
MAX_PAGE_SIZE = 500


# The operations the generic routes offer on a collection.
LIST, GET, CREATE, PATCH, PUT, DELETE = "list", "get", "create", "patch", "put", "delete"
ALL_OPERATIONS = frozenset({LIST, GET, CREATE, PATCH, PUT, DELETE})
# What most collections offer: records are made and removed, never changed in place.
ORDER_LIKE = frozenset({LIST, GET, CREATE, DELETE})


def required_detail(field):
    return {"field": field, "reason": "required", "message": f"{field} is required"}


def invalid_detail(field, message):
    return {"field": field, "reason": "invalid", "message": message}


def choice_detail(field, value, choices):
    allowed = ", ".join(f'"{c}"' for c in choices)
    return invalid_detail(field, f"{field} {value!r} is not one of {allowed}")


class Collection:
    """A named collection and the hooks that a resource module may override.

    operations: what the generic routes serve (an empty set serves nothing: the module answers
    every route itself). required: string fields that must be non-empty. choices: fields whose
    value, when given, must be one of a list.
    """

    def __init__(
        self, name, key="name", label=None, operations=ALL_OPERATIONS, required=(), choices=None
    ):
        self.name = name
        self.key = key
        self.label = label or (name[:-1] if name.endswith("s") else name)
        self.operations = frozenset(operations)
        self.required = (key, *required)
        self.choices = choices or {}

    def validate(self, record):
        """Problems with a record about to be stored, as error details (empty when valid)."""
        details = []
        for field in self.required:
            value = record.get(field)
            if not isinstance(value, str) or not value:
                details.append(required_detail(field))
        for field, choices in self.choices.items():
            value = record.get(field)
            if value not in (None, "") and value not in choices:
                details.append(choice_detail(field, value, choices))
        return details

    def prepare(self, record, previous=None):
        """Fills server-set fields of a record that is created (previous None) or changed."""
        return record

    def apply_patch(self, record, patch):
        """The record changed by a PATCH body (a JSON merge patch unless overridden)."""
        return merge_patch(record, patch)

    def present(self, record, store):
        """The record as a reply shows it (fields derived from other collections at read time)."""
        return record

    def dry_run_reply(self, record):
        """The reply to a create with ?dryRun=true, given the record that would be stored."""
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
        self._documents = {}
        self._defaults = {}
        self._replies = {}
        self._seq = itertools.count(1)

    def define(self, collection):
        """Adds a collection, or replaces the definition of one with the same name."""
        self._collections[collection.name] = collection
        self._entries.setdefault(collection.name, {})

    def define_document(self, name, default=list):
        """Adds a document whose fresh value is default() (a list)."""
        self._defaults[name] = default
        self._documents[name] = default()

    def reset(self):
        for entries in self._entries.values():
            entries.clear()
        for name, default in self._defaults.items():
            self._documents[name] = default()
        self._replies.clear()

    def collection(self, name):
        found = self._collections.get(name)
        if found is None:
            raise ApiFailure(404, f"unknown collection {name!r}", code="not_found")
        return found

    def items(self, name):
        """Every record of a collection, or a document's items (as stored, for the control API)."""
        if name in self._documents:
            return self.document(name)
        self.collection(name)
        return [copy.deepcopy(e.record) for e in self._ordered(name)]

    def document(self, name):
        return copy.deepcopy(self._documents[name])

    def single(self, name):
        """The one record of a single-record document, or None when it holds none."""
        items = self._documents[name]
        return copy.deepcopy(items[0]) if items else None

    def set_document(self, name, items):
        if name not in self._documents:
            raise ApiFailure(404, f"unknown document {name!r}", code="not_found")
        self._documents[name] = copy.deepcopy(list(items))

    def list_page(self, name, query):
        collection = self.collection(name)
        limit = parse_limit(query.get("limit"))
        after = decode_cursor(query["cursor"]) if query.get("cursor") else 0
        candidates = [
            e for e in self._ordered(name) if e.seq > after and collection.matches(e.record, query)
        ]
        page = candidates[:limit]
        reply = {"items": [self._present(collection, e.record) for e in page]}
        if len(candidates) > limit:
            reply["nextCursor"] = encode_cursor(page[-1].seq)
            reply["hasMore"] = True
        return reply

    def get(self, name, key):
        return self._present(self.collection(name), self._entry(name, key).record)

    def find(self, name, predicate):
        """Every record of a collection for which predicate(record) holds, in creation order."""
        return [copy.deepcopy(e.record) for e in self._ordered(name) if predicate(e.record)]

    def exists(self, name, key):
        self.collection(name)
        return key in self._entries[name]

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
        return self._present(collection, record)

    def patch(self, name, key, patch):
        collection = self.collection(name)
        entry = self._entry(name, key)
        if collection.key in patch and patch[collection.key] != key:
            raise bad_request(f"{collection.key} cannot be changed")
        changed = collection.apply_patch(copy.deepcopy(entry.record), patch)
        self._check(collection, changed)
        self.update(name, key, collection.prepare(changed, previous=entry.record))
        return self.get(name, key)

    def update(self, name, key, record):
        """Stores a changed record as it is (server-side changes such as a rotation)."""
        self._entry(name, key).record = copy.deepcopy(record)

    def replace(self, name, key, record):
        """Creates or replaces the record under key; returns (record, created)."""
        collection = self.collection(name)
        record = dict(record, **{collection.key: key})
        self._check(collection, record)
        entry = self._entries[name].get(key)
        if entry is None:
            record = collection.prepare(record)
            self._entries[name][key] = _Entry(next(self._seq), record)
            return self._present(collection, record), True
        entry.record = collection.prepare(record, previous=entry.record)
        return self._present(collection, entry.record), False

    def delete(self, name, key):
        self._entry(name, key)
        del self._entries[name][key]

    def seed(self, name, records):
        """Stores records as they are (no validation, no server-set fields), replacing same keys.

        For a document, the records replace the whole document.
        """
        if name in self._documents:
            self.set_document(name, records)
            return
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

    def _present(self, collection, record):
        return collection.present(copy.deepcopy(record), self)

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
