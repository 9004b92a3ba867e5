"""Dry-run replies: the order as it would be stored, and the server's rendering of it."""
API_VERSION = "vantor.ai/v1"

# Members of an order that describe it rather than what it asks for.
_NOT_SPEC = {"name", "labels", "status", "createdAt", "owner"}


def rendered(kind, record):
    """What the platform would create for the order, in the shape of a cluster object."""
    metadata = {"name": record.get("name", "")}
    if record.get("labels"):
        metadata["labels"] = record["labels"]
    spec = {key: value for key, value in record.items() if key not in _NOT_SPEC}
    return {"apiVersion": API_VERSION, "kind": kind, "metadata": metadata, "spec": spec}


def dry_run_result(member, kind, record):
    """{member: the record, "rendered": its rendering} (the dry-run records of orders)."""
    return {member: record, "rendered": rendered(kind, record)}
