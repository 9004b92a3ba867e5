/*
 * Turns the raw bytes of a log into display lines, and resolves the time layout and colour choice
 * that this needs. Rendering cuts each read into pieces, gives a leading timestamp the chosen
 * layout, colours the rest by the level found near its start, and writes all that one read yielded
 * in a single call. Level detection tries three scanners in a fixed order and reports byte
 * offsets, so a warning can have just its level word coloured. The renderer keeps the last
 * formatted prefix between lines, because neighbouring log lines often fall in the same second.
 */
#include "cli/kit/log_render.h"

#include "base/environment.h"
#include "base/nanosecond_clock.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/kit/config.h"
#include "cli/kit/log_lines.h"
#include "cli/kit/style.h"
#include "term/palette.h"

#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <span>

namespace vantor::cli {

namespace {

namespace chrono = std::chrono;

// Room for what one read renders to (timestamps and colours make lines longer).
constexpr std::size_t kRenderedReserve = 96 * 1024;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Digits and '_' count as part of a word, so the ERR in "ERR_CODE" or "ERR2" is no level, while
// the one in "[ERR]" is.
bool isWordByte(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Only ASCII letters change and one byte stays one byte, so offsets found in upper-cased text also
// hold in the original.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// A decimal of exactly `digits` digits at `at`, or -1.
int fixedNumber(std::string_view s, std::size_t at, std::size_t digits) {
  // There is no bounds check here: the caller must know that `at + digits` lies within `s`.
  // parseInstant tests the size before its calls.
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (!isDigit(s[i])) return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

// Parses "2006-01-02T15:04:05[.fffffffff](Z|+07:00)" and nothing else.
bool parseInstant(std::string_view s, chrono::sys_time<chrono::nanoseconds> &out) {
  constexpr std::size_t kClockEnd = 19; // "2006-01-02T15:04:05"
  // Twenty bytes are the least a timestamp can have, the clock plus a one-letter zone. This test
  // also covers every fixed index below and the read of s[19].
  if (s.size() < kClockEnd + 1) return false;
  if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' ||
      s[16] != ':') {
    return false;
  }
  const int year = fixedNumber(s, 0, 4), month = fixedNumber(s, 5, 2), day = fixedNumber(s, 8, 2);
  const int hour = fixedNumber(s, 11, 2), minute = fixedNumber(s, 14, 2),
            second = fixedNumber(s, 17, 2);
  // The -1 of a non-digit field falls under each lower bound, so this one test rejects both bad
  // digits and bad ranges. Second 60 is refused too. Days past the end of the month are left to
  // date.ok().
  if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    return false;
  }
  std::size_t i = kClockEnd;
  long long nanos = 0;
  if (s[i] == '.') {
    std::size_t digits = 0;
    // Digits are gathered as an integer and then padded to nine: ".5" gives 5 after one digit, and
    // eight multiplications make it 500000000. A tenth digit rejects the whole text instead of
    // being rounded away.
    for (++i; i < s.size() && isDigit(s[i]); ++i, ++digits) {
      if (digits == 9) return false;
      nanos = nanos * 10 + (s[i] - '0');
    }
    if (digits == 0) return false;
    for (; digits < 9; ++digits)
      nanos *= 10;
  }
  int offsetSeconds = 0;
  const std::string_view zone = s.substr(i);
  if (zone == "Z" || zone == "z") {
    offsetSeconds = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    const int hh = fixedNumber(zone, 1, 2), mm = fixedNumber(zone, 4, 2);
    if (hh < 0 || hh > 23 || mm < 0 || mm > 59) return false;
    // The offset is subtracted below to reach UTC: "+07:00" gives 25200 seconds, so 15:04:05+07:00
    // becomes 08:04:05 UTC.
    offsetSeconds = (zone[0] == '-' ? -1 : 1) * (hh * 3600 + mm * 60);
  } else {
    return false;
  }
  const chrono::year_month_day date{chrono::year(year), chrono::month(static_cast<unsigned>(month)),
                                    chrono::day(static_cast<unsigned>(day))};
  // Catches dates that pass the field checks but do not exist, such as February 30, before they
  // are converted to a day count.
  if (!date.ok()) return false;
  const auto instant =
      onNanosecondClock(chrono::sys_days(date) + chrono::hours(hour) + chrono::minutes(minute) +
                            chrono::seconds(second - offsetSeconds),
                        chrono::nanoseconds(nanos));
  // `out` is written only on success, so a caller's value survives a failed parse.
  if (!instant) return false;
  out = *instant;
  return true;
}

struct LevelWord {
  std::string_view word;
  LogLevel level;
};

// The level words by their first letter, each group in the order of the full table
// (CRITICAL FATAL ERROR ERR WARNING WARN DEBUG TRACE INFO), so that at one start the earlier
// entry wins.
std::span<const LevelWord> levelWordsStartingWith(char c) {
  // `c` must already be upper case. Any other byte yields an empty span, so the caller's loop over
  // the entries does not run.
  static constexpr LevelWord kC[] = {{"CRITICAL", LogLevel::Error}};
  static constexpr LevelWord kF[] = {{"FATAL", LogLevel::Error}};
  static constexpr LevelWord kE[] = {{"ERROR", LogLevel::Error}, {"ERR", LogLevel::Error}};
  static constexpr LevelWord kW[] = {{"WARNING", LogLevel::Warning}, {"WARN", LogLevel::Warning}};
  static constexpr LevelWord kD[] = {{"DEBUG", LogLevel::Debug}};
  static constexpr LevelWord kT[] = {{"TRACE", LogLevel::Debug}};
  static constexpr LevelWord kI[] = {{"INFO", LogLevel::Info}};
  switch (c) {
  case 'C':
    return kC;
  case 'F':
    return kF;
  case 'E':
    return kE;
  case 'W':
    return kW;
  case 'D':
    return kD;
  case 'T':
    return kT;
  case 'I':
    return kI;
  default:
    return {};
  }
}

// The whole value has to match, ignoring case: "warn" is a warning, while "notice" gives None and
// so counts as no level.
LogLevel jsonLevelValue(std::string_view value) {
  static constexpr LevelWord kValues[] = {
      {"ERR", LogLevel::Error},      {"ERROR", LogLevel::Error},  {"FATAL", LogLevel::Error},
      {"CRITICAL", LogLevel::Error}, {"WARN", LogLevel::Warning}, {"WARNING", LogLevel::Warning},
      {"INFO", LogLevel::Info},      {"DEBUG", LogLevel::Debug},  {"TRACE", LogLevel::Debug},
  };
  for (const LevelWord &entry : kValues)
    if (equalFoldAscii(value, entry.word)) return entry.level;
  return LogLevel::None;
}

void appendStyled(std::string &out, const std::string &start, std::string_view text) {
  out += start;
  out += text;
  out += kLogReset;
}

LogColors paletteColors() {
  return LogColors::forBackground(term::palette().dark);
}

} // namespace

// The flag wins over the environment variable, and that over the configuration. The configuration
// is loaded only when both are empty, so an unreadable one cannot fail a command that names its
// format.
Result<std::string> resolveTimeFormat(std::string_view value) {
  std::string chosen(value);
  if (chosen.empty()) chosen = env::value("VANTOR_LOG_TIME_FORMAT");
  if (chosen.empty()) {
    VANTOR_TRY_ASSIGN(const Config config, loadConfig());
    chosen = config.logTimeFormat;
  }
  // Trimming and lower-casing serve the keyword comparison only. A custom layout is returned as it
  // was given, and a value of nothing but spaces means iso.
  const std::string keyword = text::toLower(text::trimSpace(chosen));
  if (keyword.empty() || keyword == "iso") return std::string(kIsoTimeLayout);
  if (keyword == "full" || keyword == "rfc3339") return std::string(kFullTimeLayout);
  if (keyword == "time" || keyword == "short") return std::string(kClockTimeLayout);
  if (keyword == "off" || keyword == "none" || keyword == "false") return std::string();
  // A layout of its own counts when it changes something: text without any element would
  // print itself in front of every line.
  const ZoneAt zone = localZoneAt(chrono::floor<chrono::seconds>(chrono::system_clock::now()));
  const CivilTime now = civilTime(chrono::system_clock::now(), zone.offsetSeconds);
  if (TimeLayout(chosen).format(now, zone.abbreviation) == chosen) {
    return failf("--time-format {} is neither a keyword (iso, full, time, off) nor a reference "
                 "time layout like 15:04:05.000",
                 text::quote(chosen));
  }
  return chosen;
}

// Only auto looks at the terminal and at NO_COLOR; "always" overrides both.
Result<bool> resolveColor(std::string_view value) {
  const std::string keyword = text::toLower(text::trimSpace(value));
  if (keyword.empty() || keyword == "auto") return isTTY() && env::value("NO_COLOR").empty();
  if (keyword == "always" || keyword == "true" || keyword == "force") return true;
  if (keyword == "never" || keyword == "false" || keyword == "none") return false;
  return failf("unknown --color {} (want auto, always, or never)", text::quote(value));
}

bool isTokenBoundary(std::string_view text, std::size_t start, std::size_t end) {
  if (start > 0 && isWordByte(text[start - 1])) return false;
  if (end < text.size() && isWordByte(text[end])) return false;
  return true;
}

// Recognises a line that opens with a column of digits, dots and colons, then a single level
// letter. In "12.5 W low" the space is at 4 and the letter at 5, which gives Warning with the
// range 5 to 6.
LevelMatch scanLlamaColumn(std::string_view window) {
  const std::size_t space = window.find(' ');
  if (space == std::string_view::npos || space == 0) return {};
  for (std::size_t i = 0; i < space; ++i) {
    const char c = window[i];
    if (!isDigit(c) && c != '.' && c != ':') return {};
  }
  std::size_t at = space;
  while (at < window.size() && window[at] == ' ')
    ++at;
  // The letter must stand alone with a space after it, so "12:30 Info" does not match here. A
  // letter that is the last byte of the window does not match either.
  if (at + 1 >= window.size() || window[at + 1] != ' ') return {};
  LogLevel level = LogLevel::None;
  switch (window[at]) {
  case 'D':
  case 'V':
    level = LogLevel::Debug;
    break;
  case 'I':
    level = LogLevel::Info;
    break;
  case 'W':
    level = LogLevel::Warning;
    break;
  case 'E':
    level = LogLevel::Error;
    break;
  default:
    return {};
  }
  return LevelMatch{level, at, at + 1};
}

// Finds the first level word that stands as a whole word, in any case. In "2 warnings" both
// WARNING and WARN are followed by another letter, so neither matches.
LevelMatch scanTextLevel(std::string_view window) {
  std::array<char, kLevelScanWindow> buffer;
  const std::size_t size = std::min(window.size(), buffer.size());
  for (std::size_t i = 0; i < size; ++i)
    buffer[i] = upper(window[i]);
  const std::string_view upperWindow(buffer.data(), size);
  // Scanning starts left to right, so the first hit is the earliest start of any entry.
  for (std::size_t start = 0; start < size; ++start) {
    if (start > 0 && isWordByte(upperWindow[start - 1])) continue;
    for (const LevelWord &entry : levelWordsStartingWith(upperWindow[start])) {
      const std::size_t end = start + entry.word.size();
      if (upperWindow.substr(start).starts_with(entry.word) &&
          isTokenBoundary(upperWindow, start, end)) {
        return LevelMatch{entry.level, start, end};
      }
    }
  }
  return {};
}

// The offsets leave out the quotes: in {"level":"warn"} the key starts at 1, the opening quote is
// at 9 and the match is 10 to 14. A number as the value, or a string whose closing quote lies
// beyond the window, gives no match.
LevelMatch scanJSONLevel(std::string_view window) {
  constexpr std::string_view kKey = "\"level\":";
  const std::size_t key = window.find(kKey);
  if (key == std::string_view::npos) return {};
  std::size_t at = key + kKey.size();
  while (at < window.size() && window[at] == ' ')
    ++at;
  if (at >= window.size() || window[at] != '"') return {};
  const std::size_t close = window.find('"', at + 1);
  if (close == std::string_view::npos) return {};
  const std::string_view value = window.substr(at + 1, close - at - 1);
  const LogLevel level = jsonLevelValue(value);
  if (level == LogLevel::None) return {};
  return LevelMatch{level, at + 1, close};
}

LevelMatch scanLevel(std::string_view text) {
  const std::string_view window = text.substr(0, kLevelScanWindow);
  if (LevelMatch m = scanLlamaColumn(window); m.level != LogLevel::None) return m;
  if (LevelMatch m = scanTextLevel(window); m.level != LogLevel::None) return m;
  return scanJSONLevel(window);
}

// Only the one space after the timestamp is removed, so the indentation of the message survives.
// `rest` points into `line` and lives no longer than its bytes. LogResumePoint judges lines by the
// same split.
TimestampSplit splitTimestamp(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return {};
  TimestampSplit split;
  if (!parseInstant(line.substr(0, space), split.instant)) return {};
  split.rest = line.substr(space + 1);
  split.found = true;
  return split;
}

LogColors LogColors::forBackground(bool dark) {
  const term::PaletteColors palette = term::PaletteColors::forBackground(dark);
  auto foreground = [](term::Rgb c) { return fmt::format("38;2;{};{};{}", c.r, c.g, c.b); };
  return LogColors{fmt::format("\x1b[2;{}m", foreground(palette.muted)),
                   fmt::format("\x1b[{}m", foreground(palette.bad))};
}

// Debug and error lines are coloured whole, a warning only at its level word: "disk WARN 91%"
// matches 5 to 9, and the text on either side stays plain.
void appendColoredByLevel(std::string &out, std::string_view body, const LogColors &colors) {
  const LevelMatch match = scanLevel(body);
  switch (match.level) {
  case LogLevel::Debug:
    appendStyled(out, colors.hint, body);
    return;
  case LogLevel::Error:
    appendStyled(out, colors.bad, body);
    return;
  case LogLevel::Warning:
    out += body.substr(0, match.start);
    appendStyled(out, colors.bad, body.substr(match.start, match.end - match.start));
    out += body.substr(match.end);
    return;
  case LogLevel::None:
  case LogLevel::Info:
    out += body;
    return;
  }
}

std::string colorByLevel(std::string_view body, const LogColors &colors) {
  std::string out;
  appendColoredByLevel(out, body, colors);
  return out;
}

// The terminal palette is consulted only when colour is on; otherwise the colours stay empty and
// go unused.
LogRenderer::LogRenderer(std::string timeFormat, bool color)
    : LogRenderer(std::move(timeFormat), color, color ? paletteColors() : LogColors{}) {}

LogRenderer::LogRenderer(std::string timeFormat, bool color, const LogColors &colors)
    : layout_(timeFormat), color_(color), colors_(colors) {}

// A prefix can be reused within its second only when the layout shows no fraction. The cache
// changes inside a const method, so calls on one renderer must not overlap.
void LogRenderer::appendPrefix(std::string &out, chrono::sys_time<chrono::nanoseconds> t) const {
  const auto second = chrono::floor<chrono::seconds>(t);
  const std::int64_t secondCount = second.time_since_epoch().count();
  const bool reusable = !layout_.usesFraction();
  if (reusable && prefixCached_ && secondCount == cachedSecond_) {
    out += cachedPrefix_;
    return;
  }
  const ZoneAt &zone = zones_.at(second);
  const CivilTime civil = civilTime(t, zone.offsetSeconds);
  if (!reusable) {
    layout_.appendTo(out, civil, zone.abbreviation);
    return;
  }
  cachedPrefix_.clear();
  layout_.appendTo(cachedPrefix_, civil, zone.abbreviation);
  cachedSecond_ = secondCount;
  prefixCached_ = true;
  out += cachedPrefix_;
}

void LogRenderer::appendLine(std::string &out, std::string_view text, bool continued) const {
  // Filtering comes first, so that the timestamp and level scans see the text that will be
  // printed, and the colour codes added below do not pass through the filter.
  if (terminal_) text = text::sgrOnly(text, filtered_);
  const bool newline = !text.empty() && text.back() == '\n';
  if (newline) text.remove_suffix(1);
  // A "\r\n" ending comes out as a plain '\n'. The '\r' is also removed when no newline followed
  // it.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);

  std::string_view body = text;
  // A continued piece starts in the middle of a line, so anything there that looks like a
  // timestamp is message text and stays as it is.
  if (!layout_.empty() && !continued) {
    if (const TimestampSplit split = splitTimestamp(text); split.found) {
      if (color_) out += colors_.hint;
      appendPrefix(out, split.instant);
      out += "  ";
      if (color_) out += kLogReset;
      body = split.rest;
    }
  }
  // Later pieces of a cut line are printed without level colour. Each coloured stretch ends with
  // its own reset, before the newline is added, so no colour runs on into them.
  if (color_ && !continued)
    appendColoredByLevel(out, body, colors_);
  else
    out += body;
  if (newline) out += '\n';
}

std::string LogRenderer::line(std::string_view text) const {
  std::string out;
  appendLine(out, text);
  return out;
}

Status LogRenderer::render(const LogWriter &out, const LogReader &in) const {
  LogLineCutter lines;
  std::string rendered;
  rendered.reserve(kRenderedReserve);

  // Renders the lines held and, at the end of the input, the unfinished rest too.
  auto renderHeld = [&](bool atEnd) -> Status {
    // A piece points into the cutter's buffer, so it is rendered into `rendered` before the next
    // space() call can move those bytes.
    while (const std::optional<LogPiece> piece = lines.next(atEnd))
      appendLine(rendered, piece->text, piece->continued);
    // A read that brought only the start of a line renders nothing, and then `out` is not called.
    if (rendered.empty()) return {};
    Status written = out(rendered);
    rendered.clear();
    return written;
  };

  while (true) {
    const std::span<char> room = lines.space();
    auto n = in(room.data(), room.size());
    if (!n) {
      // What arrived before the read failed is still shown, unfinished line included. If writing
      // it fails, that error is returned instead of the read error.
      VANTOR_TRY(renderHeld(true));
      return fail(n.error());
    }
    if (*n == 0) return renderHeld(true);
    lines.commit(*n);
    VANTOR_TRY(renderHeld(false));
  }
}

Status LogRenderer::render(std::ostream &out, const LogReader &in) const {
  return render(
      [&out](std::string_view bytes) -> Status {
        // Flushing after every batch makes the lines of a followed log appear as they arrive.
        // Reporting a failed stream ends the read loop, which would otherwise go on with nowhere
        // to write.
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) return fail("write: output stream failed");
        return {};
      },
      in);
}

} // namespace vantor::cli
