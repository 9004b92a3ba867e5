"""Query parameters read with their types; a malformed value is a 400 naming the parameter."""
from vantor_emulator import times
from vantor_emulator.replies import bad_request
from vantor_emulator.store import invalid_detail


def _invalid(name, text, what):
    return bad_request(f"invalid {name} {text!r}: {what}", details=[invalid_detail(name, what)])


def int_param(request, name, default=None, minimum=None):
    text = request.query.get(name, "")
    if text == "":
        return default
    try:
        value = int(text)
    except ValueError:
        raise _invalid(name, text, "not an integer") from None
    if minimum is not None and value < minimum:
        raise _invalid(name, text, f"must be at least {minimum}")
    return value


def time_param(request, name):
    """An RFC 3339 moment, or None when the parameter is absent."""
    text = request.query.get(name, "")
    if text == "":
        return None
    try:
        return times.parse_rfc3339(text)
    except ValueError:
        raise _invalid(name, text, "not an RFC 3339 time") from None


def date_param(request, name, default):
    """A year-month-day date, or default when the parameter is absent."""
    text = request.query.get(name, "")
    if text == "":
        return default
    try:
        return times.parse_date(text)
    except ValueError:
        raise _invalid(name, text, "not a date (YYYY-MM-DD)") from None


def duration_param(request, name):
    """Seconds of a duration such as 1h0m0s, or None when the parameter is absent."""
    text = request.query.get(name, "")
    if text == "":
        return None
    try:
        return times.parse_duration(text)
    except ValueError:
        raise _invalid(name, text, "not a duration such as 1h0m0s") from None
