"""Reads the parts of a help text: its blocks, the subcommand column and the flag entries."""
import re

FLAG_LINE = re.compile(r"^\s+(?:-(\w), )?--([\w-]+)")
MIN_USE_PAD = 11


def blocks(text):
    """The help text split at its empty lines."""
    return [block.split("\n") for block in text.rstrip("\n").split("\n\n")]


def titles(text):
    return [block[0] for block in blocks(text) if block[0].endswith(":")]


def block(text, title):
    """The lines below a section title, or None when the section is absent."""
    for lines in blocks(text):
        if lines[0] == title:
            return lines[1:]
    return None


def command_rows(lines):
    """Splits the 'Available Commands:' lines into (use, short help) and checks their layout.

    Every row is two spaces, the listed use padded to one common width, one space and the short
    help; the width is the longest listed use, and at least 11.
    """
    for line in lines:
        assert line.startswith("  ") and line[2] != " ", f"row not indented by two: {line!r}"
    pad = next((p for p in range(1, 80) if all(_splits_at(line, p) for line in lines)), None)
    assert pad is not None, f"no common column for the short help in {lines}"
    rows = [(line[2 : 2 + pad].rstrip(), line[3 + pad :]) for line in lines]
    assert pad == max(MIN_USE_PAD, *(len(use) for use, _ in rows)), f"column width {pad} is wrong"
    return pad, rows


def _splits_at(line, pad):
    """Whether the row reads as a listed use padded to pad, one space, then the short help."""
    use, rest = line[2 : 2 + pad], line[2 + pad :]
    return rest[:1] == " " and rest[1:2] not in ("", " ") and "  " not in use.rstrip()


def flag_entries(lines):
    """Flag name -> (shorthand, the entry's text with white space collapsed)."""
    entries = {}
    current = None
    for line in lines:
        found = FLAG_LINE.match(line)
        if found:
            current = found.group(2)
            entries[current] = [found.group(1), line]
        else:
            assert current is not None, f"text before the first flag: {line!r}"
            entries[current][1] += " " + line
    return {name: (short, " ".join(text.split())) for name, (short, text) in entries.items()}
