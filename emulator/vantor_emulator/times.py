"""Time texts as the API writes them: RFC 3339 in UTC, calendar dates, Go-style durations."""
import datetime as dt
import re

UTC = dt.timezone.utc

_DURATION_PART = re.compile(r"(\d+(?:\.\d*)?|\.\d+)(ns|us|µs|ms|s|m|h)")
_UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "µs": 1e-6, "ms": 1e-3, "s": 1, "m": 60, "h": 3600}


def now():
    return dt.datetime.now(UTC)


def rfc3339(moment):
    """UTC with a Z, and fractional seconds only when there are any (trailing zeros dropped)."""
    moment = moment.astimezone(UTC)
    text = moment.strftime("%Y-%m-%dT%H:%M:%S")
    if moment.microsecond:
        text += f".{moment.microsecond:06d}".rstrip("0")
    return text + "Z"


def now_text():
    return rfc3339(now())


def parse_rfc3339(text):
    """The moment of an RFC 3339 text (a zone is required); ValueError when it is not one."""
    moment = dt.datetime.fromisoformat(text.replace("z", "Z"))
    if moment.tzinfo is None:
        raise ValueError(f"{text!r} has no time zone")
    return moment


def parse_date(text):
    """A calendar date written year-month-day; ValueError otherwise."""
    if not re.fullmatch(r"\d{4}-\d{2}-\d{2}", text):
        raise ValueError(f"{text!r} is not a date")
    return dt.date.fromisoformat(text)


def parse_duration(text):
    """Seconds of a duration written like 1h0m0s, 90m or 1.5s; ValueError otherwise."""
    if text == "0":
        return 0.0
    sign = -1 if text.startswith("-") else 1
    body = text.lstrip("+-")
    position, seconds = 0, 0.0
    for part in _DURATION_PART.finditer(body):
        if part.start() != position:
            break
        seconds += float(part.group(1)) * _UNIT_SECONDS[part.group(2)]
        position = part.end()
    if not body or position != len(body):
        raise ValueError(f"{text!r} is not a duration")
    return sign * seconds
