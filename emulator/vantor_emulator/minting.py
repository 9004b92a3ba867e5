"""Credentials the emulator hands out once, and the fingerprints that identify them later.

Only fingerprints are kept: list and get replies never carry a credential.
"""
import hashlib
import secrets

from vantor_emulator import times


def new_credential(prefix):
    return prefix + secrets.token_urlsafe(24)


def fingerprint(credential):
    """A short public identifier of a credential (never enough to recover it)."""
    return "sha256:" + hashlib.sha256(credential.encode()).hexdigest()[:16]


def free_name(store, collection, base):
    """The first of base-1, base-2, ... that the collection does not hold."""
    number = 1
    while store.exists(collection, f"{base}-{number}"):
        number += 1
    return f"{base}-{number}"


def issue(record, prefix):
    """A new credential for a new record: its fingerprint goes into status, rotation starts at 0."""
    credential = new_credential(prefix)
    record["rotation"] = 0
    record.setdefault("status", {}).update(phase="Active", fingerprint=fingerprint(credential))
    return credential


def rotate(record, prefix):
    """Replaces the record's credential; the one before stays valid until the next rotation."""
    credential = new_credential(prefix)
    status = record.setdefault("status", {})
    if status.get("fingerprint"):
        status["previousFingerprint"] = status["fingerprint"]
    status["fingerprint"] = fingerprint(credential)
    status["rotatedAt"] = times.now_text()
    record["rotation"] = int(record.get("rotation") or 0) + 1
    return credential
