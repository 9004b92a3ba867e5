// Log rendering: every log line passes one small renderer that rewrites the server's receive
// timestamp into the local time zone and the chosen layout and, with colour on, marks debug
// lines faint, error lines red and the level word of a warning red.
#pragma once

#include "base/error.h"
#include "base/local_zone.h"
#include "base/time_layout.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace vantor::cli {

// The reference-time layouts of the --time-format keywords.
inline constexpr std::string_view kIsoTimeLayout = "2006-01-02 15:04:05";
inline constexpr std::string_view kFullTimeLayout = "2006-01-02T15:04:05.000-07:00";
inline constexpr std::string_view kClockTimeLayout = "15:04:05";

// The layout for --time-format `value`: the flag, else VANTOR_LOG_TIME_FORMAT, else the
// configuration file's logTimeFormat (whose load error is returned). Keywords iso (also
// empty), full/rfc3339, time/short, off/none/false (the empty layout: no prefix and no server
// timestamps); any other text is a layout of its own when it holds a layout element.
Result<std::string> resolveTimeFormat(std::string_view value);

// --color: auto (also empty) is on when standard input and output are terminals and NO_COLOR
// is empty; always/true/force; never/false/none.
Result<bool> resolveColor(std::string_view value);

enum class LogLevel : std::uint8_t { None = 0, Debug = 1, Info = 2, Warning = 3, Error = 4 };

// A detected level and the byte span [start, end) of its level word.
struct LevelMatch {
  LogLevel level = LogLevel::None;
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const LevelMatch &) const = default;
};

// Only this many bytes at the start of a line are searched for its level.
inline constexpr std::size_t kLevelScanWindow = 200;

// The level of a line from its first kLevelScanWindow bytes: the first of scanLlamaColumn,
// scanTextLevel and scanJSONLevel that finds one decides.
LevelMatch scanLevel(std::string_view text);
// "12:00:01.345 W msg": a first field of digits, dots and colons, then a one-letter level
// (D V debug, I info, W warning, E error).
LevelMatch scanLlamaColumn(std::string_view window);
// The earliest level word standing on word boundaries, ignoring case: CRITICAL FATAL ERROR ERR
// WARNING WARN DEBUG TRACE INFO (at equal starts the earlier in that list).
LevelMatch scanTextLevel(std::string_view window);
// The value of the first `"level":` member.
LevelMatch scanJSONLevel(std::string_view window);
// Neither the byte before `start` nor the byte at `end` (where they exist) is an ASCII letter,
// a digit or '_'.
bool isTokenBoundary(std::string_view text, std::size_t start, std::size_t end);

struct TimestampSplit {
  std::chrono::sys_time<std::chrono::nanoseconds> instant{};
  std::string_view rest; // the text after the first space
  bool found = false;
};

// The line's first field (up to the first space) as an RFC 3339 instant with an optional
// fraction of up to nine digits.
TimestampSplit splitTimestamp(std::string_view line);

// The escape sequences of the log colours, for one kind of background.
struct LogColors {
  std::string hint; // faint, muted colour: debug lines and the timestamp prefix
  std::string bad;  // bad colour: error lines and warning words

  static LogColors forBackground(bool dark);
};
// Ends a styled text.
inline constexpr std::string_view kLogReset = "\x1b[m";

// Appends `body` rendered by its level: debug and error lines styled whole, only the level
// word of a warning styled, anything else unchanged.
void appendColoredByLevel(std::string &out, std::string_view body, const LogColors &colors);
std::string colorByLevel(std::string_view body, const LogColors &colors);

// Reads up to n bytes into the buffer; 0 at the end of the input.
using LogReader = std::function<Result<std::size_t>(char *buf, std::size_t n)>;
// Writes the bytes whole.
using LogWriter = std::function<Status(std::string_view)>;

// A plain value (copied freely). It keeps small caches of the last zone and prefix, so one
// renderer object serves one thread at a time; copies are independent.
class LogRenderer {
public:
  // Lines pass through unchanged.
  LogRenderer() = default;
  // `timeFormat` is a layout from resolveTimeFormat (empty: no timestamp handling); the colour
  // variant follows the process's palette (light when standard output is no terminal).
  LogRenderer(std::string timeFormat, bool color);
  LogRenderer(std::string timeFormat, bool color, const LogColors &colors);

  const std::string &timeFormat() const { return layout_.text(); }
  bool color() const { return color_; }

  // For a terminal only the colour (SGR) sequences of a line pass; every other escape sequence
  // and control but tab goes. Otherwise (the default) the line's bytes pass as they came.
  void setTerminal(bool terminal) { terminal_ = terminal; }
  bool terminal() const { return terminal_; }

  // One line, with or without its newline: the newline stays, a carriage return before it
  // goes; a leading timestamp becomes the local time in the layout followed by two spaces.
  // A `continued` text is a later piece of a line cut at the length bound (cli/log_lines.h):
  // it is neither searched for a timestamp nor coloured by a level of its own.
  std::string line(std::string_view text) const;
  void appendLine(std::string &out, std::string_view text, bool continued = false) const;

  // Copies the whole input to the output line by line; a line longer than kMaxLogLine is
  // rendered in pieces, so memory stays bounded. What was read before an error is written
  // first.
  Status render(const LogWriter &out, const LogReader &in) const;
  Status render(std::ostream &out, const LogReader &in) const;

private:
  void appendPrefix(std::string &out, std::chrono::sys_time<std::chrono::nanoseconds> t) const;

  TimeLayout layout_;
  bool color_ = false;
  bool terminal_ = false;
  LogColors colors_;

  // The filtered text of the current line when a terminal's filter changed it.
  mutable std::string filtered_;

  // The zone of the last hour seen, and the prefix of the last whole second (for layouts that
  // do not show the fraction).
  mutable LocalZoneCache zones_;
  mutable std::int64_t cachedSecond_ = 0;
  mutable bool prefixCached_ = false;
  mutable std::string cachedPrefix_;
};

} // namespace vantor::cli
