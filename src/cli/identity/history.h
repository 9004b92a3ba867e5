// The `history` command: who changed the tenant's orders, when, from where and how.
#pragma once

#include "apitypes/history.h"
#include "cli/kit/options.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newHistoryCommand(RootOptions &options);

using SysNanos = std::chrono::sys_time<std::chrono::nanoseconds>;

// The start of the period --since asks for: an RFC 3339 time as it is, "7d" as that many days
// of 24 hours before `now`, or a duration such as 12h or 1h30m before `now`.
Result<Timestamp> sinceTime(std::string_view text, SysNanos now);

// The WHAT cell: the verb, " -> " and the phase when set, and the diff's JSON text as the server
// sent it with every run of white space made one blank, cut to 57 bytes and "..." when longer
// than 60.
std::string historyWhat(const apitypes::HistoryEvent &event);

// The WHO cell: the actor kind, its subject and " from " its address when known.
std::string historyWho(const apitypes::HistoryEvent &event);

// "2025-03-01 09:15:00": the wall-clock date and time of `t` in the offset it is written with.
std::string wallClockText(const Timestamp &t);

} // namespace vantor::cli
