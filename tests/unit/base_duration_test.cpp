/*
 * Checks formatting and parsing of durations against tables of exact texts, then runs one into the
 * other to show that the text loses nothing. Durations are 64-bit counts of nanoseconds, and the
 * tables go to both ends of that range, where overflow and sign handling are most likely to break.
 * Failures are compared by their full message, so its wording and quoting are part of what is
 * tested.
 */
#include "base/duration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <limits>
#include <string>

namespace vantor {
namespace {

using namespace std::chrono_literals;

// The two limits are not mirror images: kMin is -2^63 ns and kMax is 2^63 - 1 ns. Code that
// negates kMin to get its magnitude overflows.
constexpr Duration kMax = Duration::max();
constexpr Duration kMin = Duration::min();

TEST(FormatDuration, HoursMinutesSecondsNotation) {
  struct Case {
    Duration d;
    std::string text;
  };
  // Below one second a single unit is used, with a fraction if needed: 1500ns is "1.5µs". From one
  // second up, the smaller units are written even when zero, so 1h is "1h0m0s", and trailing zeros
  // of the fraction are dropped.
  const Case cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {1us, "1µs"},
      {1500ns, "1.5µs"},
      {1100ns, "1.1µs"},
      {2200us, "2.2ms"},
      {153ms, "153ms"},
      {1204ms, "1.204s"},
      {1500ms, "1.5s"},
      {3300ms, "3.3s"},
      {62500ms, "1m2.5s"},
      {4min + 5s, "4m5s"},
      {4min + 5001ms, "4m5.001s"},
      {8min + 1ns, "8m0.000000001s"},
      {15min, "15m0s"},
      {1h, "1h0m0s"},
      {90min, "1h30m0s"},
      {5h + 6min + 7001ms, "5h6m7.001s"},
      {-1500ms, "-1.5s"},
      {-1ns, "-1ns"},
      {kMax, "2562047h47m16.854775807s"},
      {kMin, "-2562047h47m16.854775808s"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(formatDuration(c.d), c.text) << c.d.count() << "ns";
}

TEST(ParseDuration, AcceptsTheNotation) {
  struct Case {
    std::string text;
    Duration d;
  };
  // Terms may come in any order and are added up, so "10.5s4m" is 4m10.5s. 2^53 + 1 ns is the
  // first whole number a double cannot hold, so whole parts must stay integers. The nineteen
  // threes of an hour fall about 0.0000001ns short of 20 minutes, and cutting off instead of
  // rounding would give 1ns too little. The sign stands once in front and covers the sum, which
  // lets -2^63 be reached although +2^63 is out of range.
  const Case cases[] = {
      {"0", 0ns},
      {"-0", 0ns},
      {"+0", 0ns},
      {"5s", 5s},
      {"-5s", -5s},
      {"+5s", 5s},
      {"5.0s", 5s},
      {"5.6s", 5600ms},
      {"5.s", 5s},
      {".5s", 500ms},
      {"1.004s", 1004ms},
      {"100.00100s", 100001ms},
      {"10ns", 10ns},
      {"11us", 11us},
      {"12µs", 12us}, // micro sign U+00B5
      {"12μs", 12us}, // Greek mu U+03BC
      {"500ms", 500ms},
      {"15m", 15min},
      {"2h", 2h},
      {"1h30m", 90min},
      {"10.5s4m", 4min + 10500ms},
      {"-2m3.4s", -(2min + 3400ms)},
      {"1h2m3s4ms5us6ns", 1h + 2min + 3s + 4ms + 5us + 6ns},
      {"39h9m14.425s", 39h + 9min + 14425ms},
      {"0.3333333333333333333h", 20min},
      {"0.100000000000000000000h", 6min},
      {"9007199254740993ns", Duration((std::int64_t{1} << 53) + 1)},
      {"9223372036854775807ns", kMax},
      {"9223372036854775.807us", kMax},
      {"9223372036s854ms775us807ns", kMax},
      {"-9223372036854775808ns", kMin},
      {"-9223372036854775.808us", kMin},
      {"-2562047h47m16.854775808s", kMin},
  };
  for (const Case &c : cases) {
    const Result<Duration> parsed = parseDuration(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, c.d) << c.text;
  }
}

TEST(ParseDuration, RejectsWithTheMessagesOfTheNotation) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The unit is the text up to the next digit or dot, so "3 s" has the unit " s", while "1.5.s"
  // has none because a dot follows the number. Bytes that are not valid UTF-8 are quoted as \x
  // escapes. 3000000h is 10,800,000,000s, past the limit of about 9,223,372,036s.
  const Case cases[] = {
      {"", R"(time: invalid duration "")"},
      {"-", R"(time: invalid duration "-")"},
      {"s", R"(time: invalid duration "s")"},
      {".", R"(time: invalid duration ".")"},
      {"-.", R"(time: invalid duration "-.")"},
      {".s", R"(time: invalid duration ".s")"},
      {"+.s", R"(time: invalid duration "+.s")"},
      {"1.5.s", R"(time: missing unit in duration "1.5.s")"},
      {"3", R"(time: missing unit in duration "3")"},
      {"1h30", R"(time: missing unit in duration "1h30")"},
      {"1d", R"(time: unknown unit "d" in duration "1d")"},
      {"3 s", R"(time: unknown unit " s" in duration "3 s")"},
      {"\x85\x85", R"(time: invalid duration "\x85\x85")"},
      {"1\xffs", R"(time: unknown unit "\xffs" in duration "1\xffs")"},
      // Out of range.
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"9223372036854775.808us", R"(time: invalid duration "9223372036854775.808us")"},
      {"-9223372036854775809ns", R"(time: invalid duration "-9223372036854775809ns")"},
      {"3000000h", R"(time: invalid duration "3000000h")"},
      {"99999999999999999999s", R"(time: invalid duration "99999999999999999999s")"},
      {"9223372036854775807ns1ns", R"(time: invalid duration "9223372036854775807ns1ns")"},
      // Two terms of 2^63 each must not wrap around to a small value.
      {"-9223372036854775808ns9223372036854775808ns",
       R"(time: invalid duration "-9223372036854775808ns9223372036854775808ns")"},
  };
  for (const Case &c : cases) {
    const Result<Duration> parsed = parseDuration(c.text);
    // The streamed count is evaluated only when the assertion fails, which is when a value exists
    // to read.
    ASSERT_FALSE(parsed.has_value()) << c.text << " gave " << parsed->count();
    EXPECT_EQ(parsed.error().message(), c.message);
  }
}

TEST(Duration, FormattedTextParsesBack) {
  // The list type is spelled out because its items have different chrono types, from which no
  // common element type could be deduced.
  for (Duration d :
       std::initializer_list<Duration>{1ns, 1500ns, 153ms, 62500ms, 90min, -1h - 1ns, kMax, kMin}) {
    const Result<Duration> parsed = parseDuration(formatDuration(d));
    ASSERT_TRUE(parsed.has_value()) << formatDuration(d);
    EXPECT_EQ(*parsed, d);
  }
}

} // namespace
} // namespace vantor
