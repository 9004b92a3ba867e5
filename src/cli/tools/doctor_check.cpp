/*
 * Turns measurements into CheckResult values and their text, with no network or clock access of
 * its own: version strings, a clock skew and a date header come in as arguments. versionVerdict
 * and clockVerdict start from an Ok result and return it early when nothing is wrong; otherwise
 * they raise the level and fill in a fix. renderCheck turns a finished result into one or two
 * lines. parseHttpDate gives the time point that a skew can be computed from, and reports
 * malformed text as an error.
 */
#include "cli/tools/doctor_check.h"

#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/tools/version.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>

namespace vantor::cli {

namespace {

using Level = CheckResult::Level;

// Both limits belong to the milder verdict: a skew of exactly 30 s is still ok, and one of exactly
// 5 min is still a warning.
constexpr std::chrono::seconds kSkewWarn{30};
constexpr std::chrono::minutes kSkewFail{5};

// The words have two or four letters. renderCheck subtracts their length from six in unsigned
// arithmetic, so a word longer than six letters would wrap to a huge padding width.
std::string_view levelWord(Level level) {
  switch (level) {
  case Level::Ok:
    return "ok";
  case Level::Warn:
    return "warn";
  case Level::Fail:
    return "fail";
  case Level::Skip:
    return "skip";
  }
  return "";
}

using Triple = std::array<long, 3>;

// MAJOR.MINOR.PATCH at the start of the version (after one "v"); a suffix such as "-rc1" is
// ignored.
std::optional<Triple> versionTriple(std::string_view version) {
  // "v1.4.2-rc1" gives {1, 4, 2}; "1.4" gives nothing, because the dot before the third number is
  // missing.
  version = text::trimSpace(version);
  if (!version.empty() && version.front() == 'v') version.remove_prefix(1);
  Triple triple{};
  const char *at = version.data();
  const char *end = version.data() + version.size();
  for (std::size_t i = 0; i < triple.size(); ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    const auto [next, ec] = std::from_chars(at, end, triple[i]);
    // from_chars accepts a minus sign, so a negative part has to be refused here. A number too
    // large for long is reported through ec.
    if (ec != std::errc() || triple[i] < 0) return std::nullopt;
    at = next;
  }
  return triple;
}

// A whole number of `digits` digits.
std::optional<int> number(std::string_view text, std::size_t digits) {
  int value = 0;
  if (text.size() != digits) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character it cannot use, so the end is compared too:
  // "1a" is refused although the 1 was read.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

} // namespace

std::string renderCheck(const CheckResult &check, LevelStyle colour) {
  const std::string_view word = levelWord(check.level);
  // The padding below is counted from the plain word, since colour codes would add characters that
  // take up no column: "ok" gets four spaces, "warn" two.
  const std::string shown = colour != nullptr ? colour(check.level, word) : std::string(word);
  // Details quote servers and their errors.
  std::string out = fmt::format("{}{:<{}}{}: {}\n", shown, "", 6 - word.size(), check.name,
                                text::terminalSafe(check.detail));
  const bool needsFix = check.level == Level::Warn || check.level == Level::Fail;
  if (needsFix && !check.fix.empty())
    out += fmt::format("      fix: {}\n", text::terminalSafe(check.fix));
  return out;
}

CheckResult versionVerdict(std::string_view client, std::string_view server) {
  CheckResult check{Level::Ok, "version", "", ""};
  if (sameVersion(client, server)) {
    check.detail = fmt::format("client and server are both {}", server);
    return check;
  }
  check.level = Level::Warn;
  check.fix = "run 'vantor update' to get the client of the server's version";
  const auto ours = versionTriple(client);
  const auto theirs = versionTriple(server);
  // Equal triples get here when only the suffix differs, as with 1.4.2 and 1.4.2-rc1, and then
  // neither side can be called newer. The tests for a missing triple must come first, as the
  // comparison dereferences both.
  if (!ours || !theirs || *ours == *theirs) {
    check.detail = fmt::format("client {} and server {} differ", client, server);
  } else if (*theirs > *ours) {
    check.detail = fmt::format("server {} is newer than this client {}", server, client);
  } else {
    check.detail = fmt::format("this client {} is newer than the server {}: commands the server "
                               "does not know yet fail",
                               client, server);
  }
  return check;
}

CheckResult clockVerdict(std::chrono::milliseconds skew) {
  const auto distance = skew < skew.zero() ? -skew : skew;
  // Rounded to the nearest second for the message only; the level is chosen from the exact
  // distance. A skew of -90400 ms gives (90400 + 500) / 1000 = 90, so a warning that says "90 s
  // behind".
  const long seconds = static_cast<long>((distance.count() + 500) / 1000);
  const char *direction = skew < skew.zero() ? "behind" : "ahead of";
  CheckResult check{Level::Ok, "clock", "", ""};
  if (distance <= kSkewWarn) {
    check.detail = fmt::format("within {} s of the server's", kSkewWarn.count());
    return check;
  }
  check.level = distance > kSkewFail ? Level::Fail : Level::Warn;
  check.detail = fmt::format("the server's clock is {} s {} this machine's", seconds, direction);
  check.fix = "set this machine's clock by NTP (timedatectl set-ntp true); signed datastore "
              "requests are refused beyond 15 min";
  return check;
}

Result<std::chrono::system_clock::time_point> parseHttpDate(std::string_view text) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::vector<std::string> words = text::fields(text);
  auto bad = [&] { return failf("{} is no HTTP date", text::quote(text)); };
  // The weekday in words[0] is not compared with the date.
  if (words.size() != 6 || words[5] != "GMT") return bad();
  const auto day = number(words[1], 2);
  const auto year = number(words[3], 4);
  int month = 0;
  for (int i = 0; i < 12; ++i)
    if (words[2] == kMonths[i]) month = i + 1;
  const std::string_view clock = words[4];
  // The length test stands before clock[2] and clock[5], so a short word is refused before it is
  // indexed.
  if (!day || !year || month == 0 || clock.size() != 8 || clock[2] != ':' || clock[5] != ':') {
    return bad();
  }
  const auto hours = number(clock.substr(0, 2), 2);
  const auto minutes = number(clock.substr(3, 2), 2);
  const auto seconds = number(clock.substr(6, 2), 2);
  // Second 60 is let through for leap seconds; the sum below carries 23:59:60 over to 00:00:00 of
  // the next day.
  if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 60) {
    return bad();
  }
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(*year), std::chrono::month(month),
                            std::chrono::day(*day)};
  // Catches days that the month does not have, such as 31 Feb.
  if (!date.ok()) return bad();
  return sys_days(date) + std::chrono::hours(*hours) + std::chrono::minutes(*minutes) +
         std::chrono::seconds(*seconds);
}

} // namespace vantor::cli
