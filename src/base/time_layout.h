// Time layouts in the reference-time notation: the layout shows how the reference instant
// Monday, January 2, 2006, 15:04:05.999999999 in the zone MST (-07:00) should look, and every
// other instant is written the same way ("15:04:05" -> "10:15:02").
//
// Elements: 2006 06 (year); 01 1 Jan January (month); 02 2 _2 (day); Mon Monday (weekday);
// 15 (hour of 24); 03 3 (hour of 12) with PM or pm; 04 4 (minute); 05 5 (second); .000 (fixed
// fraction digits) .999 (trailing zeros dropped); MST (zone abbreviation); -07:00 -0700 -07
// (numeric offset) and Z07:00 Z0700 (the same with Z for UTC). Everything else is literal text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// The wall-clock fields of an instant at one offset.
struct CivilTime {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int weekday = 0; // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int nanosecond = 0;
  int offsetSeconds = 0; // east of UTC
};

CivilTime civilTime(std::chrono::sys_time<std::chrono::nanoseconds> t, int offsetSeconds);

// A layout compiled once into its elements, so formatting does not scan the layout again.
class TimeLayout {
public:
  TimeLayout() = default;
  explicit TimeLayout(std::string_view layout);

  const std::string &text() const { return layout_; }
  bool empty() const { return layout_.empty(); }
  // Whether the output changes within a second (the layout has a fraction element).
  bool usesFraction() const { return usesFraction_; }

  // Appends `t` written by the layout; `zoneName` is what MST prints (the offset as -0700 when
  // it is empty).
  void appendTo(std::string &out, const CivilTime &t, std::string_view zoneName) const;
  std::string format(const CivilTime &t, std::string_view zoneName) const;

private:
  enum class Kind : std::uint8_t {
    Literal,
    LongYear,
    Year,
    LongMonth,
    Month,
    NumMonth,
    ZeroMonth,
    LongWeekday,
    Weekday,
    Day,
    UnderDay,
    ZeroDay,
    Hour,
    Hour12,
    ZeroHour12,
    Minute,
    ZeroMinute,
    Second,
    ZeroSecond,
    UpperPM,
    LowerPM,
    ZoneName,
    NumColonTZ,
    NumTZ,
    NumShortTZ,
    IsoColonTZ,
    IsoTZ,
    FixedFraction,
    TrimmedFraction,
  };
  struct Element {
    Kind kind = Kind::Literal;
    std::uint32_t begin = 0;  // a literal's span in layout_
    std::uint32_t length = 0; // also the digit count of a fraction
  };

  void compile();
  void appendElement(std::string &out, const Element &e, const CivilTime &t,
                     std::string_view zoneName) const;

  std::string layout_;
  std::vector<Element> elements_;
  bool usesFraction_ = false;
};

} // namespace vantor
