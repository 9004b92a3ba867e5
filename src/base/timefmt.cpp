/*
 * Turns RFC 3339 text into a timestamp and a timestamp back into text. Parsing walks a shrinking
 * view from left to right, and the first step that fails stores its message for parse() to return.
 * Printing splits the instant into whole seconds and a subsecond part, shifts the seconds by the
 * offset and adds the zone text; the two formatters differ only in whether the fraction goes in
 * between. The stored time is in UTC, and the offset affects only how it is written.
 */
#include "base/timefmt.h"

#include "base/nanosecond_clock.h"
#include "base/text.h"

#include <fmt/format.h>

#include <cstdint>
#include <ctime>

namespace vantor {

namespace {

namespace chrono = std::chrono;
using chrono::nanoseconds;
using chrono::seconds;
using SysNanos = chrono::sys_time<nanoseconds>;

// Used only in error messages: the field order is fixed in parse(), so editing this text does not
// change what is accepted.
constexpr std::string_view kLayout = "2006-01-02T15:04:05Z07:00";

// Walks an RFC 3339 text field by field; errors name the field of kLayout that did not match.
class Rfc3339Parser {
public:
  explicit Rfc3339Parser(std::string_view text) : text_(text), rest_(text) {}

  // Each step records its message before returning false, so the || chains end at the first
  // mismatch and stopped() reports it. The clock fields and the month are range-checked as soon as
  // they are read; the day waits for the whole date.
  Result<Timestamp> parse() {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!number(4, "2006", year) || !literal("-") || !number(2, "01", month)) return stopped();
    if (month < 1 || month > 12) return outOfRange("month");
    if (!literal("-") || !number(2, "02", day)) return stopped();
    if (!dateSeparator() || !number(2, "15", hour)) return stopped();
    if (hour > 23) return outOfRange("hour");
    if (!literal(":") || !number(2, "04", minute)) return stopped();
    if (minute > 59) return outOfRange("minute");
    if (!literal(":") || !number(2, "05", second)) return stopped();
    if (second > 59) return outOfRange("second");
    // Cannot fail: a dot without a digit after it stays in the unread text, and zone() then
    // reports the mismatch.
    const nanoseconds fraction = takeFraction();
    int offsetSeconds = 0;
    if (!zone(offsetSeconds)) return stopped();
    if (!rest_.empty()) return fail(prefix() + ": extra text: " + text::quote(rest_));

    // The last valid day depends on month and year: 2024-02-29 passes, 2026-02-29 is reported as a
    // day out of range.
    const chrono::year_month_day date{chrono::year(year), chrono::month(month), chrono::day(day)};
    if (!date.ok()) return outOfRange("day");
    // Kept in whole seconds because four-digit years reach far beyond what 64-bit nanoseconds can
    // hold (about 1677 to 2262). Subtracting the offset gives UTC: 12:00+02:00 becomes 10:00.
    const chrono::sys_seconds local =
        chrono::sys_days(date) + chrono::hours(hour) + chrono::minutes(minute) + seconds(second);
    // The wall-clock time must fit as well: printing the timestamp computes it.
    const std::optional<SysNanos> time =
        onNanosecondClock(local - seconds(offsetSeconds), fraction);
    if (!time || !onNanosecondClock(local, fraction)) return outOfRange("year");
    return Timestamp{*time, offsetSeconds};
  }

private:
  std::string prefix() const { return "parsing time " + text::quote(text_); }

  std::unexpected<Error> outOfRange(std::string_view field) const {
    return fail(prefix() + ": " + std::string(field) + " out of range");
  }

  // Records why parsing stopped: the rest of the text did not match `layoutElement`.
  bool mismatch(std::string_view layoutElement) {
    failure_ = prefix() + " as " + text::quote(kLayout) + ": cannot parse " + text::quote(rest_) +
               " as " + text::quote(layoutElement);
    return false;
  }
  std::unexpected<Error> stopped() const { return fail(failure_); }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  // Consumes the digits only after all of them matched, so an error quotes the field from its
  // start: for "2026-1-02" the month fails with "1-02" left.
  bool number(std::size_t digits, std::string_view layoutElement, int &value) {
    if (rest_.size() < digits) return mismatch(layoutElement);
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      if (!isDigit(rest_[i])) return mismatch(layoutElement);
      value = value * 10 + (rest_[i] - '0');
    }
    rest_.remove_prefix(digits);
    return true;
  }

  bool literal(std::string_view expected) {
    if (!rest_.starts_with(expected)) return mismatch(expected);
    rest_.remove_prefix(expected.size());
    return true;
  }

  bool dateSeparator() {
    if (rest_.empty() || (rest_.front() != 'T' && rest_.front() != 't')) return mismatch("T");
    rest_.remove_prefix(1);
    return true;
  }

  // An optional ".ddd": digits beyond the ninth add no precision.
  nanoseconds takeFraction() {
    if (rest_.size() < 2 || rest_[0] != '.' || !isDigit(rest_[1])) return nanoseconds::zero();
    rest_.remove_prefix(1);
    long long nanos = 0;
    int digits = 0;
    while (!rest_.empty() && isDigit(rest_.front())) {
      if (digits < 9) {
        nanos = nanos * 10 + (rest_.front() - '0');
        ++digits;
      }
      rest_.remove_prefix(1);
    }
    // Scales a short fraction to nanoseconds: ".25" reads as 25 with two digits, and seven more
    // tens make 250000000.
    for (; digits < 9; ++digits)
      nanos *= 10;
    return nanoseconds(nanos);
  }

  // "Z" or a numeric offset "+hh:mm" / "-hh:mm".
  bool zone(int &offsetSeconds) {
    if (!rest_.empty() && (rest_.front() == 'Z' || rest_.front() == 'z')) {
      rest_.remove_prefix(1);
      offsetSeconds = 0;
      return true;
    }
    // The size test comes first because the other tests index up to rest_[5].
    if (rest_.size() < 6 || (rest_[0] != '+' && rest_[0] != '-') || rest_[3] != ':' ||
        !isDigit(rest_[1]) || !isDigit(rest_[2]) || !isDigit(rest_[4]) || !isDigit(rest_[5])) {
      return mismatch("Z07:00");
    }
    const int hh = (rest_[1] - '0') * 10 + (rest_[2] - '0');
    const int mm = (rest_[4] - '0') * 10 + (rest_[5] - '0');
    if (hh > 23 || mm > 59) {
      failure_ = prefix() + ": time zone offset out of range";
      return false;
    }
    offsetSeconds = (rest_[0] == '-' ? -1 : 1) * (hh * 3600 + mm * 60);
    rest_.remove_prefix(6);
    return true;
  }

  std::string_view text_;
  std::string_view rest_;
  std::string failure_;
};

// "2006-01-02T15:04:05" of the wall clock at the timestamp's offset.
std::string dateAndClock(const Timestamp &t, nanoseconds &subsecond) {
  // Whole seconds from here on: the nanosecond clock cannot hold the midnight before its first
  // instant, nor an offset added to its last.
  const std::int64_t since = t.time.time_since_epoch().count();
  std::int64_t wholeSeconds = since / 1'000'000'000;
  std::int64_t nanos = since % 1'000'000'000;
  // Division truncates toward zero, so instants before 1970 need a borrow: -1 ns becomes second -1
  // with 999999999 ns.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --wholeSeconds;
  }
  subsecond = nanoseconds(nanos);
  const chrono::sys_seconds wall{seconds(wholeSeconds + t.offsetSeconds)};
  const chrono::sys_days day = chrono::floor<chrono::days>(wall);
  const chrono::year_month_day date{day};
  const chrono::hh_mm_ss clock{wall - day};
  const int year = static_cast<int>(date.year());
  return fmt::format("{}{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", year < 0 ? "-" : "",
                     year < 0 ? -year : year, static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count());
}

// "Z" for UTC, else "+hh:mm" / "-hh:mm" (seconds of an offset are not written).
std::string zoneText(int offsetSeconds) {
  if (offsetSeconds == 0) return "Z";
  // The sign is taken off before dividing, so that both parts print unsigned: -19800 gives -330
  // minutes, then "-05:30".
  int offsetMinutes = offsetSeconds / 60;
  const char sign = offsetMinutes < 0 ? '-' : '+';
  if (offsetMinutes < 0) offsetMinutes = -offsetMinutes;
  return fmt::format("{}{:02d}:{:02d}", sign, offsetMinutes / 60, offsetMinutes % 60);
}

// ".123" for the nanoseconds of a second, trailing zeros dropped; empty when 0.
std::string fractionText(nanoseconds subsecond) {
  if (subsecond == nanoseconds::zero()) return "";
  std::string digits = fmt::format("{:09d}", subsecond.count());
  // The zero case has returned already, so a nonzero digit is found: "250000000" becomes "25", and
  // "000000005" stays whole.
  digits.erase(digits.find_last_not_of('0') + 1);
  return "." + digits;
}

} // namespace

Result<Timestamp> parseRFC3339(std::string_view text) {
  return Rfc3339Parser(text).parse();
}

std::string formatRFC3339(const Timestamp &t) {
  nanoseconds subsecond{};
  return dateAndClock(t, subsecond) + zoneText(t.offsetSeconds);
}

std::string formatRFC3339Nano(const Timestamp &t) {
  nanoseconds subsecond{};
  // Needs its own statement: it fills `subsecond`, and the operands of one + expression have no
  // guaranteed order of evaluation.
  std::string clock = dateAndClock(t, subsecond);
  return clock + fractionText(subsecond) + zoneText(t.offsetSeconds);
}

Timestamp inUTC(SysNanos t) {
  return Timestamp{t, 0};
}

Timestamp inLocal(SysNanos t) {
  // Re-read TZ each time so a changed environment is honoured (localtime_r may not).
  tzset();
  // Rounds down, not toward zero, so an instant before 1970 is looked up in the second that
  // contains it.
  const std::time_t whole =
      static_cast<std::time_t>(chrono::floor<seconds>(t).time_since_epoch().count());
  std::tm local{};
  if (localtime_r(&whole, &local) == nullptr) return inUTC(t);
  return Timestamp{t, static_cast<int>(local.tm_gmtoff)};
}

Timestamp nowLocal() {
  return inLocal(chrono::time_point_cast<nanoseconds>(chrono::system_clock::now()));
}

} // namespace vantor
