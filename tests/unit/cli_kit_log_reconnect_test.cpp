/*
 * Exercises how LogResumePoint tells repeated lines from new ones when a log is opened again after
 * a break. Each test feeds lines through take or judge, calls reopen where the connection broke,
 * then feeds lines of the reopened log, which starts over at or before the last delivered instant.
 * Lines older than that instant are repeats, and at the instant itself as many lines are skipped
 * as were delivered there.
 */
#include "cli/kit/log_reconnect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::cli {
namespace {

// Lines of the broken reply, then of the reopened one, and which of the reopened ones come out.
struct ResumeCase {
  const char *name;
  std::vector<std::string> before;
  std::vector<std::string> after;
  std::vector<std::string> taken;
};

// In the third case two lines were delivered at 08:00:02, so the first two at that instant are
// dropped and the third, b3, is taken. In the fourth, .1 is older than the last instant .7 and is
// dropped, .7 is the one line already delivered there, and .9 is new.
const ResumeCase kResumeCases[] = {
    {"the line at the last instant is not repeated",
     {"2026-12-15T08:00:01Z a\n", "2026-12-15T08:00:02Z b\n"},
     {"2026-12-15T08:00:02Z b\n", "2026-12-15T08:00:03Z c\n"},
     {"2026-12-15T08:00:03Z c\n"}},
    {"a line sharing the last instant that was not delivered yet is kept",
     {"2026-12-15T08:00:01.5Z a\n", "2026-12-15T08:00:02.000000007Z b\n"},
     {"2026-12-15T08:00:02.000000007Z b\n", "2026-12-15T08:00:02.000000007Z b2\n",
      "2026-12-15T08:00:03Z c\n"},
     {"2026-12-15T08:00:02.000000007Z b2\n", "2026-12-15T08:00:03Z c\n"}},
    {"two lines at the last instant are both dropped",
     {"2026-12-15T08:00:02Z b\n", "2026-12-15T08:00:02Z b2\n"},
     {"2026-12-15T08:00:02Z b\n", "2026-12-15T08:00:02Z b2\n", "2026-12-15T08:00:02Z b3\n"},
     {"2026-12-15T08:00:02Z b3\n"}},
    {"a server filtering by whole seconds sends earlier lines again; they are dropped",
     {"2026-12-15T08:00:02.1Z a\n", "2026-12-15T08:00:02.7Z b\n"},
     {"2026-12-15T08:00:02.1Z a\n", "2026-12-15T08:00:02.7Z b\n", "2026-12-15T08:00:02.9Z c\n"},
     {"2026-12-15T08:00:02.9Z c\n"}},
    {"lines without a timestamp are always taken",
     {"2026-12-15T08:00:01Z a\n"},
     {"2026-12-15T08:00:01Z a\n", "no stamp\n", "2026-12-15T08:00:04Z d\n"},
     {"no stamp\n", "2026-12-15T08:00:04Z d\n"}},
    {"after the first new line, a repeated instant is new again",
     {"2026-12-15T08:00:01Z a\n"},
     {"2026-12-15T08:00:01Z a\n", "2026-12-15T08:00:05Z e\n", "2026-12-15T08:00:05Z e2\n"},
     {"2026-12-15T08:00:05Z e\n", "2026-12-15T08:00:05Z e2\n"}},
};

TEST(LogResumePoint, ReopenedLogContinuesWithoutRepeatOrLoss) {
  for (const ResumeCase &c : kResumeCases) {
    LogResumePoint point;
    for (const std::string &line : c.before)
      EXPECT_TRUE(point.take(line)) << c.name << ": " << line;
    // Only after this call can a line count as a repeat: in the third case both lines at 08:00:02
    // are taken before it.
    point.reopen();
    std::vector<std::string> taken;
    for (const std::string &line : c.after) {
      if (point.take(line)) taken.push_back(line);
    }
    EXPECT_EQ(taken, c.taken) << c.name;
  }
}

TEST(LogResumePoint, SinceIsTheLastInstantDelivered) {
  LogResumePoint point;
  EXPECT_FALSE(point.since()) << "nothing delivered: the log is opened as first asked";
  point.take("no stamp\n");
  // A line without a timestamp is delivered but gives no instant to resume from.
  EXPECT_FALSE(point.since());
  point.take("2026-12-15T08:00:01Z a\n");
  point.take("2026-12-15T08:00:02.123456789Z b\n");
  const auto since = point.since();
  ASSERT_TRUE(since);
  EXPECT_EQ(formatRFC3339Nano(inUTC(since->time)), "2026-12-15T08:00:02.123456789Z");
}

TEST(LogResumePoint, AReopenThatBrokeBeforeANewLineDropsTheSameLinesAgain) {
  LogResumePoint point;
  point.take("2026-12-15T08:00:01Z a\n");
  point.take("2026-12-15T08:00:01Z a2\n");
  point.reopen();
  EXPECT_FALSE(point.take("2026-12-15T08:00:01Z a\n")); // then the reopened log breaks
  // The second reopen has to start the skipping afresh. Two lines were delivered at 08:00:01 and
  // one was skipped before the break; if that skip stayed used up, a2 would come out twice.
  point.reopen();
  EXPECT_FALSE(point.take("2026-12-15T08:00:01Z a\n"));
  EXPECT_FALSE(point.take("2026-12-15T08:00:01Z a2\n"));
  EXPECT_TRUE(point.take("2026-12-15T08:00:02Z b\n"));
}

TEST(LogResumePoint, JudgeNamesTheNewestLineDeliveredBeforeTheReopen) {
  // The newest line is where a break inside a long line happened: its copy continues it.
  using Verdict = LogResumePoint::Verdict;
  LogResumePoint point;
  EXPECT_EQ(point.judge("2026-12-15T08:00:01Z a\n"), Verdict::New);
  EXPECT_EQ(point.judge("2026-12-15T08:00:02Z b\n"), Verdict::New);
  EXPECT_EQ(point.judge("2026-12-15T08:00:02Z b2 (cut)"), Verdict::New);
  point.reopen();
  EXPECT_EQ(point.judge("2026-12-15T08:00:01Z a\n"), Verdict::Delivered);
  EXPECT_EQ(point.judge("2026-12-15T08:00:02Z b\n"), Verdict::Delivered);
  // The text differs from the cut line, so the match rests on the timestamp and the place among
  // lines of that instant: second of two delivered at 08:00:02.
  EXPECT_EQ(point.judge("2026-12-15T08:00:02Z b2 (whole)\n"), Verdict::NewestDelivered);
  EXPECT_EQ(point.judge("2026-12-15T08:00:02Z b3\n"), Verdict::New);
}

} // namespace
} // namespace vantor::cli
