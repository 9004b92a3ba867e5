"""The container registry as the emulator sees it: which digest a tag names today.

A tag is looked up in the document "image-tags" ([{"tag": "repo:tag", "digest": "sha256:..."}],
seeded by tests to move a tag); any other tag names a digest derived from its own text, so the
same tag always resolves to the same image.
"""
import hashlib
import re

IMAGE_TAGS = "image-tags"
_DIGEST = re.compile(r"@sha256:[0-9a-f]{64}$")


def is_digest_reference(reference):
    return bool(_DIGEST.search(reference))


def repository(reference):
    """The repository of a reference: without its digest, or without its tag."""
    if "@" in reference:
        return reference.split("@", 1)[0]
    slash = reference.rfind("/")
    colon = reference.rfind(":")
    return reference[:colon] if colon > slash else reference


def derived_digest(tag_reference):
    """The digest a tag names when no test moved it: derived from the tag's own text."""
    return "sha256:" + hashlib.sha256(tag_reference.encode()).hexdigest()


def digest_of(store, tag_reference):
    for entry in store.document(IMAGE_TAGS):
        if entry.get("tag") == tag_reference and entry.get("digest"):
            return entry["digest"]
    return derived_digest(tag_reference)


def resolve(store, tag_reference):
    """The digest-pinned reference (repository@sha256:...) that a tag reference names today."""
    return f"{repository(tag_reference)}@{digest_of(store, tag_reference)}"


def define(store):
    store.define_document(IMAGE_TAGS)
