#include "base/duration.h"

#include "base/text.h"

#include <cstdint>
#include <utility>

namespace vantor {

namespace {

constexpr std::uint64_t kNanosecond = 1;
constexpr std::uint64_t kMicrosecond = 1000 * kNanosecond;
constexpr std::uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr std::uint64_t kSecond = 1000 * kMillisecond;
constexpr std::uint64_t kMinute = 60 * kSecond;
constexpr std::uint64_t kHour = 60 * kMinute;
// The magnitude of the most negative duration; a positive one must stay below it.
constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;

// ".5" or ".204" for a fraction `value` of 10^digits, trailing zeros dropped; empty when 0.
std::string fractionText(std::uint64_t value, int digits) {
  if (value == 0) return "";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value /= 10)
    text[i] = static_cast<char>('0' + value % 10);
  text.erase(text.find_last_not_of('0') + 1);
  return "." + text;
}

// Below one second: the largest unit that keeps a whole part, with a fraction ("1.5µs").
std::string formatSubsecond(std::uint64_t magnitude) {
  if (magnitude == 0) return "0s";
  if (magnitude < kMicrosecond) return std::to_string(magnitude) + "ns";
  const bool micro = magnitude < kMillisecond;
  const std::uint64_t unit = micro ? kMicrosecond : kMillisecond;
  const int digits = micro ? 3 : 6;
  return std::to_string(magnitude / unit) + fractionText(magnitude % unit, digits) +
         (micro ? "µs" : "ms");
}

// Hours and minutes only when non-zero, seconds always: "1h0m0s", "1m2.5s", "1.204s".
std::string formatClock(std::uint64_t magnitude) {
  const std::uint64_t seconds = magnitude / kSecond;
  const std::uint64_t minutes = seconds / 60;
  std::string out;
  if (minutes > 0) {
    if (minutes >= 60) out += std::to_string(minutes / 60) + "h";
    out += std::to_string(minutes % 60) + "m";
  }
  out += std::to_string(seconds % 60) + fractionText(magnitude % kSecond, 9) + "s";
  return out;
}

std::uint64_t unitNanoseconds(std::string_view unit) {
  if (unit == "ns") return kNanosecond;
  if (unit == "us" || unit == "µs" /* U+00B5 */ || unit == "μs" /* U+03BC */) return kMicrosecond;
  if (unit == "ms") return kMillisecond;
  if (unit == "s") return kSecond;
  if (unit == "m") return kMinute;
  if (unit == "h") return kHour;
  return 0;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Consumes leading digits; false when the value exceeds 2^63.
bool takeInteger(std::string_view &s, std::uint64_t &value) {
  value = 0;
  while (!s.empty() && isDigit(s.front())) {
    if (value > kMaxMagnitude / 10) return false;
    value = value * 10 + static_cast<std::uint64_t>(s.front() - '0');
    if (value > kMaxMagnitude) return false;
    s.remove_prefix(1);
  }
  return true;
}

// Consumes leading digits of a fraction as value / scale; digits beyond what fits add no
// precision but are still consumed.
void takeFraction(std::string_view &s, std::uint64_t &value, double &scale) {
  value = 0;
  scale = 1;
  bool full = false;
  while (!s.empty() && isDigit(s.front())) {
    const auto digit = static_cast<std::uint64_t>(s.front() - '0');
    s.remove_prefix(1);
    if (full) continue;
    if (value > (kMaxMagnitude - 1) / 10 || value * 10 + digit > kMaxMagnitude) {
      full = true;
      continue;
    }
    value = value * 10 + digit;
    scale *= 10;
  }
}

std::unexpected<Error> invalidDuration(std::string_view original) {
  return fail("time: invalid duration " + text::quote(original));
}

// One "<number><unit>" term at the front of `s`, in nanoseconds (at most 2^63).
Result<std::uint64_t> takeTerm(std::string_view &s, std::string_view original) {
  if (!isDigit(s.front()) && s.front() != '.') return invalidDuration(original);
  std::uint64_t whole = 0;
  const std::size_t before = s.size();
  if (!takeInteger(s, whole)) return invalidDuration(original);
  const bool hasWhole = s.size() != before;

  std::uint64_t fraction = 0;
  double scale = 1;
  bool hasFraction = false;
  if (!s.empty() && s.front() == '.') {
    s.remove_prefix(1);
    const std::size_t afterDot = s.size();
    takeFraction(s, fraction, scale);
    hasFraction = s.size() != afterDot;
  }
  if (!hasWhole && !hasFraction) return invalidDuration(original);

  std::size_t unitLength = 0;
  while (unitLength < s.size() && s[unitLength] != '.' && !isDigit(s[unitLength]))
    ++unitLength;
  if (unitLength == 0) return fail("time: missing unit in duration " + text::quote(original));
  const std::string_view unitName = s.substr(0, unitLength);
  s.remove_prefix(unitLength);
  const std::uint64_t unit = unitNanoseconds(unitName);
  if (unit == 0) {
    return fail("time: unknown unit " + text::quote(unitName) + " in duration " +
                text::quote(original));
  }

  if (whole > kMaxMagnitude / unit) return invalidDuration(original);
  std::uint64_t value = whole * unit;
  if (fraction > 0) {
    // A double is exact enough here: the fraction's share is below one hour in nanoseconds.
    value += static_cast<std::uint64_t>(static_cast<double>(fraction) *
                                        (static_cast<double>(unit) / scale));
    if (value > kMaxMagnitude) return invalidDuration(original);
  }
  return value;
}

} // namespace

Result<Duration> parseDuration(std::string_view text) {
  const std::string_view original = text;
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text == "0") return Duration::zero();
  if (text.empty()) return invalidDuration(original);

  std::uint64_t total = 0;
  while (!text.empty()) {
    VANTOR_TRY_ASSIGN(const std::uint64_t term, takeTerm(text, original));
    if (term > kMaxMagnitude - total) return invalidDuration(original);
    total += term;
  }
  if (negative) return Duration(static_cast<Duration::rep>(std::uint64_t{0} - total));
  if (total > kMaxMagnitude - 1) return invalidDuration(original);
  return Duration(static_cast<Duration::rep>(total));
}

std::string formatDuration(Duration d) {
  const Duration::rep count = d.count();
  // Negating in unsigned arithmetic keeps the most negative value representable.
  const std::uint64_t magnitude = count < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(count)
                                            : static_cast<std::uint64_t>(count);
  std::string text = magnitude < kSecond ? formatSubsecond(magnitude) : formatClock(magnitude);
  return count < 0 ? "-" + text : text;
}

} // namespace vantor
