#include "base/files.h"
#include "cli/kit/log_lines.h"
#include "cli/kit/log_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace vantor::cli {
namespace {

// The escape sequences of the light palette, written out: faint muted #444444 and bad #B1073A.
const std::string kHint = "\x1b[2;38;2;68;68;68m";
const std::string kBad = "\x1b[38;2;177;7;58m";
const std::string kReset = "\x1b[m";

// Runs every test in a known zone (UTC+01:00 in winter) and a fresh configuration directory.
class LogRenderTest : public testing::Test {
protected:
  void SetUp() override {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    ::unsetenv("VANTOR_LOG_TIME_FORMAT");
    dir_ = std::filesystem::temp_directory_path() /
           ("vantor-logrender-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    ::unsetenv("VANTOR_LOG_TIME_FORMAT");
  }
  void writeConfig(const std::string &text) {
    std::filesystem::create_directories(dir_ / "vantor");
    ASSERT_TRUE(files::writeFilePrivate((dir_ / "vantor" / "config.yaml").string(), text, 0600));
  }

  static LogRenderer renderer(std::string_view keyword, bool color) {
    auto layout = resolveTimeFormat(keyword);
    EXPECT_TRUE(layout) << layout.error().message();
    return LogRenderer(layout.value_or(""), color, LogColors::forBackground(false));
  }

  std::filesystem::path dir_;
};

struct LineCase {
  const char *format;
  bool color;
  std::string in;
  std::string want;
};

TEST_F(LogRenderTest, RewritesTheTimestampAndColoursByLevel) {
  const std::string stamp = "2026-03-01T09:15:02.123456789Z ";
  const LineCase cases[] = {
      {"iso", false, stamp + "hello\n", "2026-03-01 10:15:02  hello\n"},
      {"full", false, stamp + "hello\n", "2026-03-01T10:15:02.123+01:00  hello\n"},
      {"time", false, stamp + "hello", "10:15:02  hello"},
      {"15:04", false, stamp + "hello", "10:15  hello"},
      {"Jan _2 03:04:05.999 PM MST", false, stamp + "x", "Mar  1 10:15:02.123 AM CET  x"},
      // A summer time stamp with an offset of its own lands in the local zone too.
      {"full", false, "2026-07-01T12:00:00+02:00 noon", "2026-07-01T12:00:00.000+02:00  noon"},
      // Off: the line passes as it is; a carriage return before the newline goes.
      {"off", false, stamp + "hello\r\n", stamp + "hello\n"},
      // No timestamp first: the whole line is the body, never dropped.
      {"iso", false, "plain text here\n", "plain text here\n"},
      {"iso", false, "2026-03-01T09:15:02.1234567891Z ten digits\n",
       "2026-03-01T09:15:02.1234567891Z ten digits\n"},
      {"iso", false, "2026-02-30T09:15:02Z no such day\n", "2026-02-30T09:15:02Z no such day\n"},
      // Beyond the years the clock holds: left as written rather than wrapped around.
      {"iso", false, "9999-12-31T23:59:59Z never\n", "9999-12-31T23:59:59Z never\n"},
      {"iso", false, "1600-01-01T00:00:00Z old\n", "1600-01-01T00:00:00Z old\n"},
      {"iso", false, "2026-03-01T09:15:02Z", "2026-03-01T09:15:02Z"},
      {"iso", false, "", ""},
      {"iso", false, "\n", "\n"},
      // Colour: the prefix with its two spaces faint, then the body by its level.
      {"iso", true, stamp + "ERROR: disk\n",
       kHint + "2026-03-01 10:15:02  " + kReset + kBad + "ERROR: disk" + kReset + "\n"},
      {"iso", true, stamp + "in warning: x\n",
       kHint + "2026-03-01 10:15:02  " + kReset + "in " + kBad + "warning" + kReset + ": x\n"},
      {"off", true, "DEBUG cache hit\n", kHint + "DEBUG cache hit" + kReset + "\n"},
      {"off", true, "INFO ready\n", "INFO ready\n"},
      {"off", true, "12:00:01.345 W srv load: slow",
       "12:00:01.345 " + kBad + "W" + kReset + " srv load: slow"},
      {"off", true, "0.00.123.456 E failed", kBad + "0.00.123.456 E failed" + kReset},
  };
  for (const LineCase &c : cases) {
    EXPECT_EQ(renderer(c.format, c.color).line(c.in), c.want)
        << "format " << c.format << ", line " << c.in;
  }
}

TEST_F(LogRenderTest, AtATerminalOnlyColoursOfTheLinePass) {
  const std::string line =
      "2026-03-01T09:15:02Z \x1b[32mok\x1b[0m \x1b]52;c;eA==\a\x1b[2J\xc2\x9bJ done\r\n";
  LogRenderer atTerminal = renderer("iso", false);
  atTerminal.setTerminal(true);
  EXPECT_EQ(atTerminal.line(line), "2026-03-01 10:15:02  \x1b[32mok\x1b[0m J done\n");
  // Elsewhere the body keeps every byte the server sent.
  EXPECT_EQ(renderer("off", false).line(line), line.substr(0, line.size() - 2) + "\n");
}

TEST_F(LogRenderTest, UtcZonePrintsAnOffsetNeverZ) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(renderer("full", false).line("2026-03-01T09:15:02.1Z hi"),
            "2026-03-01T09:15:02.100+00:00  hi");
}

struct LevelCase {
  std::string text;
  LogLevel level;
  std::string word; // the span's text
};

TEST(ScanLevel, DetectorsInOrderWithinTheWindow) {
  const LevelCase cases[] = {
      {"12:00:01.345 W srv load: slow", LogLevel::Warning, "W"},
      {"0.00.123.456 E failed", LogLevel::Error, "E"},
      {"12:00:01   D  detail", LogLevel::Debug, "D"},
      {"12:00:01 V verbose", LogLevel::Debug, "V"},
      {"12:00:01 I info", LogLevel::Info, "I"},
      // Not the llama column: lower case, a longer field, letters in the first field.
      {"12:00:01 w lower", LogLevel::None, ""},
      {"12:00:01 WX wide", LogLevel::None, ""},
      {"12a:00 E nope", LogLevel::None, ""},
      {"user=errors count=1", LogLevel::None, ""},
      {"information only, WARN_LIMIT reached", LogLevel::None, ""},
      {"ERR: disk", LogLevel::Error, "ERR"},
      {"[warn] slow", LogLevel::Warning, "warn"},
      {"Error: x", LogLevel::Error, "Error"},
      {"in warning: x", LogLevel::Warning, "warning"},
      {"fatal and critical", LogLevel::Error, "fatal"},
      // The earliest word wins whatever its rank.
      {"info: retry after error", LogLevel::Info, "info"},
      {"trace id=3", LogLevel::Debug, "trace"},
      // JSON: the value between quotes is already a word for the text scan.
      {R"({"level":"warning","msg":"x"})", LogLevel::Warning, "warning"},
      {R"({"level": "Debug", "msg": "x"})", LogLevel::Debug, "Debug"},
      {R"({"msg":"x","level":"notice"})", LogLevel::None, ""},
      {std::string(200, 'x') + " ERROR late", LogLevel::None, ""},
      {std::string(190, 'x') + " ERROR late", LogLevel::Error, "ERROR"},
  };
  for (const LevelCase &c : cases) {
    const LevelMatch m = scanLevel(c.text);
    EXPECT_EQ(m.level, c.level) << c.text;
    EXPECT_EQ(c.text.substr(m.start, m.end - m.start), c.word) << c.text;
  }
}

TEST(ScanLevel, JsonDetectorReadsTheLevelMember) {
  EXPECT_EQ(scanJSONLevel(R"({"level":"ERR","m":1})"), (LevelMatch{LogLevel::Error, 10, 13}));
  EXPECT_EQ(scanJSONLevel(R"({"level":  "Trace"})"), (LevelMatch{LogLevel::Debug, 12, 17}));
  EXPECT_EQ(scanJSONLevel(R"({"level": warn})").level, LogLevel::None);
  EXPECT_EQ(scanJSONLevel(R"({"Level":"error"})").level, LogLevel::None);
  EXPECT_EQ(scanJSONLevel(R"({"level":"error)").level, LogLevel::None);
  // The span is the member's value, not an earlier occurrence of the same text.
  EXPECT_EQ(scanJSONLevel(R"({"m":"forewarn","level":"warn"})"),
            (LevelMatch{LogLevel::Warning, 25, 29}));
  EXPECT_TRUE(isTokenBoundary("[WARN]", 1, 5));
  EXPECT_FALSE(isTokenBoundary("WARN_LIMIT", 0, 4));
  EXPECT_FALSE(isTokenBoundary("xERR", 1, 4));
}

TEST_F(LogRenderTest, TimeFormatSources) {
  // The flag wins; spaces only are the default and consult nothing else.
  ::setenv("VANTOR_LOG_TIME_FORMAT", "time", 1);
  writeConfig("logTimeFormat: full\n");
  EXPECT_EQ(*resolveTimeFormat("   "), kIsoTimeLayout);
  EXPECT_EQ(*resolveTimeFormat(" OFF "), "");
  EXPECT_EQ(*resolveTimeFormat("RFC3339"), kFullTimeLayout);
  EXPECT_EQ(*resolveTimeFormat("short"), kClockTimeLayout);
  EXPECT_EQ(*resolveTimeFormat(" 15:04 "), " 15:04 "); // a layout keeps its spaces and case
  // Then the environment, then the configuration file.
  EXPECT_EQ(*resolveTimeFormat(""), kClockTimeLayout);
  ::unsetenv("VANTOR_LOG_TIME_FORMAT");
  EXPECT_EQ(*resolveTimeFormat(""), kFullTimeLayout);
  writeConfig("logTimeFormat: [broken\n");
  auto broken = resolveTimeFormat("");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("parsing ")) << broken.error().message();
  EXPECT_TRUE(resolveTimeFormat("iso")); // the file is not read when the flag says
}

TEST_F(LogRenderTest, TimeFormatWithoutAnyLayoutElementIsRejected) {
  auto rejected = resolveTimeFormat("hello");
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().message(),
            "--time-format \"hello\" is neither a keyword (iso, full, time, off) nor a reference "
            "time layout like 15:04:05.000");
}

TEST(ResolveColor, KeywordsAndTheError) {
  for (const char *on : {"always", " TRUE ", "force"})
    EXPECT_TRUE(*resolveColor(on)) << on;
  for (const char *off : {"never", "false", "None"})
    EXPECT_FALSE(*resolveColor(off)) << off;
  auto bad = resolveColor(" sometimes");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "unknown --color \" sometimes\" (want auto, always, or never)");
  // NO_COLOR turns auto off, terminal or not.
  ::setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(*resolveColor("auto"));
  EXPECT_FALSE(*resolveColor(""));
  EXPECT_TRUE(*resolveColor("always"));
  ::unsetenv("NO_COLOR");
}

TEST(LogColors, DarkVariant) {
  const LogColors dark = LogColors::forBackground(true);
  EXPECT_EQ(dark.hint, "\x1b[2;38;2;202;223;235m");
  EXPECT_EQ(dark.bad, "\x1b[38;2;227;85;128m");
}

// Hands out the input in pieces of at most `chunk` bytes, then optionally an error.
LogReader piecesOf(const std::string &input, std::size_t chunk, bool failAtEnd = false) {
  auto offset = std::make_shared<std::size_t>(0);
  return [input, chunk, offset, failAtEnd](char *buf, std::size_t n) -> Result<std::size_t> {
    if (*offset == input.size()) {
      if (failAtEnd) return fail("connection reset by peer");
      return 0;
    }
    const std::size_t count = std::min({n, chunk, input.size() - *offset});
    std::copy_n(input.data() + *offset, count, buf);
    *offset += count;
    return count;
  };
}

TEST_F(LogRenderTest, RenderCopiesEveryLineWholeWhateverItsLength) {
  const std::string longLine = std::string(200 * 1024, 'a') + " ERROR at the end";
  const std::string input = "2026-03-01T09:15:02Z first\r\n" + longLine + "\nlast without newline";
  std::string out;
  int writes = 0;
  const Status rendered = renderer("iso", false)
                              .render(
                                  [&](std::string_view bytes) -> Status {
                                    out.append(bytes);
                                    ++writes;
                                    return {};
                                  },
                                  piecesOf(input, 7000));
  ASSERT_TRUE(rendered) << rendered.error().message();
  EXPECT_EQ(out, "2026-03-01 10:15:02  first\n" + longLine + "\nlast without newline");
  EXPECT_GT(writes, 1); // written as it arrives, not at the end
}

TEST_F(LogRenderTest, RenderCutsALineLongerThanTheBoundIntoPieces) {
  // The second piece starts with what looks like a timestamp and a level word: it is the rest
  // of a line, so it is neither rewritten nor coloured.
  const std::string head = "2026-03-01T09:15:02Z ERROR ";
  const std::string filler(kMaxLogLine - head.size(), 'a');
  const std::string rest = "2026-03-01T09:15:03Z DEBUG tail";
  const std::string input = head + filler + rest + "\n2026-03-01T09:15:04Z next\n";
  std::string out;
  const Status rendered = renderer("iso", true)
                              .render(
                                  [&](std::string_view bytes) -> Status {
                                    out.append(bytes);
                                    return {};
                                  },
                                  piecesOf(input, 100000));
  ASSERT_TRUE(rendered) << rendered.error().message();
  EXPECT_EQ(out, kHint + "2026-03-01 10:15:02  " + kReset + kBad + "ERROR " + filler + kReset +
                     rest + "\n" + kHint + "2026-03-01 10:15:04  " + kReset + "next\n");
}

TEST_F(LogRenderTest, RenderWritesWhatCameBeforeAReadError) {
  std::string out;
  const Status rendered = renderer("off", false)
                              .render(
                                  [&](std::string_view bytes) -> Status {
                                    out.append(bytes);
                                    return {};
                                  },
                                  piecesOf("one\ntwo", 3, /*failAtEnd=*/true));
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().message(), "connection reset by peer");
  EXPECT_EQ(out, "one\ntwo");
}

TEST_F(LogRenderTest, RenderStopsAtAWriteError) {
  int reads = 0;
  const Status rendered = renderer("off", false)
                              .render(
                                  [](std::string_view) -> Status {
                                    return fail("write /dev/full: no space left on device");
                                  },
                                  [&](char *buf, std::size_t) -> Result<std::size_t> {
                                    ++reads;
                                    buf[0] = '\n';
                                    return 1;
                                  });
  ASSERT_FALSE(rendered);
  EXPECT_EQ(reads, 1);
}

} // namespace
} // namespace vantor::cli
