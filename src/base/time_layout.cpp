/*
 * Formats a time after a layout written as a sample date, such as "2006-01-02 15:04:05". The
 * constructor compiles the layout once into a list of elements; appendTo and format then walk that
 * list for each time, without parsing again. Literal text is kept as a position and length in
 * layout_, so the list is valid only for the layout it was compiled from. civilTime supplies the
 * calendar fields that the elements print.
 */
#include "base/time_layout.h"

#include <array>

namespace vantor {

namespace {

namespace chrono = std::chrono;

// Indexed by month - 1; the short names are the first three letters, so every entry needs at least
// that many.
constexpr std::array<std::string_view, 12> kLongMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// Sunday comes first to match the weekday numbers of civilTime, where c_encoding counts from
// Sunday as 0.
constexpr std::array<std::string_view, 7> kLongWeekdays = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Keeps a short name from matching inside a longer word: "Jan" in "Janet" stays literal text.
bool startsWithLowerCase(std::string_view s) {
  return !s.empty() && s.front() >= 'a' && s.front() <= 'z';
}

// `value` in decimal, zero-padded to `width` digits.
void appendNumber(std::string &out, int value, int width) {
  // The sign does not count towards the width: -5 with width 4 gives -0005.
  if (value < 0) {
    out += '-';
    value = -value;
  }
  // Holds the digits lowest first, to be written out in reverse; a 32-bit int has at most ten.
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int pad = width - n; pad > 0; --pad)
    out += '0';
  while (n > 0)
    out += digits[--n];
}

// The first `digits` digits of the fraction of a second; trimmed: trailing zeros dropped, and
// nothing at all (not even the dot) when only zeros are left.
void appendFraction(std::string &out, int nanosecond, std::uint32_t digits, bool trimmed) {
  // Always filled with nine digits, leading zeros included: 1500000 ns gives 001500000. Cutting
  // that to three digits gives .001, and six digits trimmed give .0015. The fraction is cut off,
  // never rounded, so it cannot carry into the seconds.
  char buf[9];
  for (int i = 8; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + nanosecond % 10);
    nanosecond /= 10;
  }
  std::uint32_t n = digits > 9 ? 9 : digits;
  if (trimmed) {
    while (n > 0 && buf[n - 1] == '0')
      --n;
    if (n == 0) return;
  }
  out += '.';
  out.append(buf, n);
  // More than nine digits were asked for: the rest is zeros.
  for (std::uint32_t extra = digits > 9 ? digits - 9 : 0; extra > 0 && !trimmed; --extra)
    out += '0';
}

// +hh:mm, +hhmm or +hh; "Z" for UTC when `zulu`.
void appendOffset(std::string &out, int offsetSeconds, bool colon, bool minutes, bool zulu) {
  // Tests the seconds themselves, so only an offset of exactly zero prints as Z.
  if (zulu && offsetSeconds == 0) {
    out += 'Z';
    return;
  }
  // Seconds of the offset are dropped. The sign is written before the split so that division and
  // remainder work on a positive number: -19800 becomes -330 minutes, then 330 / 60 = 5 and 330 %
  // 60 = 30, giving -05:30.
  int zone = offsetSeconds / 60;
  if (zone < 0) {
    out += '-';
    zone = -zone;
  } else {
    out += '+';
  }
  appendNumber(out, zone / 60, 2);
  if (!minutes) return;
  if (colon) out += ':';
  appendNumber(out, zone % 60, 2);
}

} // namespace

CivilTime civilTime(chrono::sys_time<chrono::nanoseconds> t, int offsetSeconds) {
  // Shifting the instant by the offset lets the UTC calendar arithmetic below yield local fields.
  const auto wall = t + chrono::seconds(offsetSeconds);
  // Rounds down rather than towards zero, which matters before 1970: one nanosecond before the
  // epoch at offset 0 falls on 31 December 1969, with second 86399 of the day and 999999999 ns.
  const chrono::sys_days day = chrono::floor<chrono::days>(wall);
  const chrono::year_month_day date{day};
  const auto sinceMidnight = wall - day;
  const auto secondsOfDay = chrono::floor<chrono::seconds>(sinceMidnight).count();
  CivilTime c;
  c.year = static_cast<int>(date.year());
  c.month = static_cast<int>(static_cast<unsigned>(date.month()));
  c.day = static_cast<int>(static_cast<unsigned>(date.day()));
  c.weekday = static_cast<int>(chrono::weekday(day).c_encoding());
  // For example, 45296 seconds split into 12 hours, 34 minutes and 56 seconds.
  c.hour = static_cast<int>(secondsOfDay / 3600);
  c.minute = static_cast<int>(secondsOfDay / 60 % 60);
  c.second = static_cast<int>(secondsOfDay % 60);
  c.nanosecond = static_cast<int>((sinceMidnight - chrono::seconds(secondsOfDay)).count());
  c.offsetSeconds = offsetSeconds;
  return c;
}

TimeLayout::TimeLayout(std::string_view layout) : layout_(layout) {
  compile();
}

void TimeLayout::compile() {
  const std::string_view layout = layout_;
  std::size_t literalStart = 0;
  // Stores the literal text since the previous element, if there is some, then the element itself,
  // and returns its length for the scan to skip. In "2006-01" the year at 0 has no text before it;
  // the month at 5 first stores the "-" at 4.
  auto element = [&](std::size_t at, Kind kind, std::size_t length) {
    if (at > literalStart) {
      elements_.push_back(Element{Kind::Literal, static_cast<std::uint32_t>(literalStart),
                                  static_cast<std::uint32_t>(at - literalStart)});
    }
    elements_.push_back(Element{kind, 0, static_cast<std::uint32_t>(length)});
    literalStart = at + length;
    return length;
  };

  std::size_t i = 0;
  while (i < layout.size()) {
    const std::string_view rest = layout.substr(i);
    // Stays 0 when nothing matches; the byte then becomes part of the literal text that the next
    // element or the end of the scan stores.
    std::size_t taken = 0;
    switch (rest.front()) {
    case 'J':
      if (rest.starts_with("January"))
        taken = element(i, Kind::LongMonth, 7);
      else if (rest.starts_with("Jan") && !startsWithLowerCase(rest.substr(3)))
        taken = element(i, Kind::Month, 3);
      break;
    case 'M':
      if (rest.starts_with("Monday"))
        taken = element(i, Kind::LongWeekday, 6);
      else if (rest.starts_with("Mon") && !startsWithLowerCase(rest.substr(3)))
        taken = element(i, Kind::Weekday, 3);
      else if (rest.starts_with("MST"))
        taken = element(i, Kind::ZoneName, 3);
      break;
    case '0':
      // The second digit picks the kind: "01" is the month and "06" the two-digit year. Other
      // pairs, such as "07" without its sign, stay literal.
      if (rest.size() >= 2 && rest[1] >= '1' && rest[1] <= '6') {
        constexpr Kind kZeroKinds[] = {Kind::ZeroMonth,  Kind::ZeroDay,    Kind::ZeroHour12,
                                       Kind::ZeroMinute, Kind::ZeroSecond, Kind::Year};
        taken = element(i, kZeroKinds[rest[1] - '1'], 2);
      }
      break;
    case '1':
      // "15" has to be tried first, or it would be read as the month followed by the second.
      taken = rest.starts_with("15") ? element(i, Kind::Hour, 2) : element(i, Kind::NumMonth, 1);
      break;
    case '2':
      // "2006" has to be tried first, or its 2 would be taken as the day.
      taken = rest.starts_with("2006") ? element(i, Kind::LongYear, 4) : element(i, Kind::Day, 1);
      break;
    case '_':
      // "_2006" is a literal underscore before the year.
      if (rest.starts_with("_2") && !rest.starts_with("_2006")) {
        taken = element(i, Kind::UnderDay, 2);
      }
      break;
    case '3':
      taken = element(i, Kind::Hour12, 1);
      break;
    case '4':
      taken = element(i, Kind::Minute, 1);
      break;
    case '5':
      taken = element(i, Kind::Second, 1);
      break;
    case 'P':
      if (rest.starts_with("PM")) taken = element(i, Kind::UpperPM, 2);
      break;
    case 'p':
      if (rest.starts_with("pm")) taken = element(i, Kind::LowerPM, 2);
      break;
    case '-':
      // Longest form first: "-07" is a prefix of both others and would leave their minutes behind
      // as literal text.
      if (rest.starts_with("-07:00"))
        taken = element(i, Kind::NumColonTZ, 6);
      else if (rest.starts_with("-0700"))
        taken = element(i, Kind::NumTZ, 5);
      else if (rest.starts_with("-07"))
        taken = element(i, Kind::NumShortTZ, 3);
      break;
    case 'Z':
      // A bare "Z07" matches neither form and stays literal.
      if (rest.starts_with("Z07:00"))
        taken = element(i, Kind::IsoColonTZ, 6);
      else if (rest.starts_with("Z0700"))
        taken = element(i, Kind::IsoTZ, 5);
      break;
    case '.':
      // A run of 0s or 9s after the dot that no further digit follows.
      if (rest.size() >= 2 && (rest[1] == '0' || rest[1] == '9')) {
        std::size_t end = 1;
        while (end < rest.size() && rest[end] == rest[1])
          ++end;
        // In "04.05" the run of zeros is followed by a 5, so the dot stays literal and "05" is
        // then read as the second.
        if (end == rest.size() || !isDigit(rest[end])) {
          const Kind kind = rest[1] == '0' ? Kind::FixedFraction : Kind::TrimmedFraction;
          element(i, kind, end);
          // The element was added with the dot counted, so that literalStart moves past all of it;
          // only then is the length reduced. ".000" covers four bytes and prints three digits.
          elements_.back().length = static_cast<std::uint32_t>(end - 1); // the digits
          usesFraction_ = true;
          taken = end;
        }
      }
      break;
    default:
      break;
    }
    i += taken == 0 ? 1 : taken;
  }
  // Text after the last element has no later element to store it; a layout without elements
  // becomes one literal here.
  if (literalStart < layout.size()) {
    elements_.push_back(Element{Kind::Literal, static_cast<std::uint32_t>(literalStart),
                                static_cast<std::uint32_t>(layout.size() - literalStart)});
  }
}

void TimeLayout::appendElement(std::string &out, const Element &e, const CivilTime &t,
                               std::string_view zoneName) const {
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  switch (e.kind) {
  case Kind::Literal:
    out.append(layout_, e.begin, e.length);
    break;
  case Kind::LongYear:
    appendNumber(out, t.year, 4);
    break;
  case Kind::Year:
    // The remainder of a negative year is negative; adding 100 brings it into 0..99, so year -5
    // prints as 95.
    appendNumber(out, (t.year % 100 + 100) % 100, 2);
    break;
  case Kind::LongMonth:
    // The month must be 1..12 and, further down, the weekday 0..6: neither index is checked.
    out += kLongMonths[t.month - 1];
    break;
  case Kind::Month:
    out += kLongMonths[t.month - 1].substr(0, 3);
    break;
  case Kind::NumMonth:
    appendNumber(out, t.month, 1);
    break;
  case Kind::ZeroMonth:
    appendNumber(out, t.month, 2);
    break;
  case Kind::LongWeekday:
    out += kLongWeekdays[t.weekday];
    break;
  case Kind::Weekday:
    out += kLongWeekdays[t.weekday].substr(0, 3);
    break;
  case Kind::Day:
    appendNumber(out, t.day, 1);
    break;
  case Kind::UnderDay:
    // appendNumber pads with zeros only, so the space is written here.
    if (t.day < 10) out += ' ';
    appendNumber(out, t.day, 1);
    break;
  case Kind::ZeroDay:
    appendNumber(out, t.day, 2);
    break;
  case Kind::Hour:
    appendNumber(out, t.hour, 2);
    break;
  case Kind::Hour12:
    appendNumber(out, hour12, 1);
    break;
  case Kind::ZeroHour12:
    appendNumber(out, hour12, 2);
    break;
  case Kind::Minute:
    appendNumber(out, t.minute, 1);
    break;
  case Kind::ZeroMinute:
    appendNumber(out, t.minute, 2);
    break;
  case Kind::Second:
    appendNumber(out, t.second, 1);
    break;
  case Kind::ZeroSecond:
    appendNumber(out, t.second, 2);
    break;
  case Kind::UpperPM:
    out += t.hour >= 12 ? "PM" : "AM";
    break;
  case Kind::LowerPM:
    out += t.hour >= 12 ? "pm" : "am";
    break;
  case Kind::ZoneName:
    // Without a zone name the numeric offset stands in for it, such as +0530.
    if (zoneName.empty())
      appendOffset(out, t.offsetSeconds, false, true, false);
    else
      out += zoneName;
    break;
  case Kind::NumColonTZ:
    appendOffset(out, t.offsetSeconds, true, true, false);
    break;
  case Kind::NumTZ:
    appendOffset(out, t.offsetSeconds, false, true, false);
    break;
  case Kind::NumShortTZ:
    appendOffset(out, t.offsetSeconds, false, false, false);
    break;
  case Kind::IsoColonTZ:
    appendOffset(out, t.offsetSeconds, true, true, true);
    break;
  case Kind::IsoTZ:
    appendOffset(out, t.offsetSeconds, false, true, true);
    break;
  case Kind::FixedFraction:
    // For fractions, length is the number of digits to print, not a length in the layout.
    appendFraction(out, t.nanosecond, e.length, false);
    break;
  case Kind::TrimmedFraction:
    appendFraction(out, t.nanosecond, e.length, true);
    break;
  }
}

// Adds to what out already holds, so a caller can build a line in one string.
void TimeLayout::appendTo(std::string &out, const CivilTime &t, std::string_view zoneName) const {
  for (const Element &e : elements_)
    appendElement(out, e, t, zoneName);
}

std::string TimeLayout::format(const CivilTime &t, std::string_view zoneName) const {
  std::string out;
  appendTo(out, t, zoneName);
  return out;
}

} // namespace vantor
