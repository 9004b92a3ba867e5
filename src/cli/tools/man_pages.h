// The hidden `__man-pages DIR` command: writes the manual pages of the whole command tree (the
// build runs it, so every command has its page).
#pragma once

#include "cli/kit/options.h"
#include "cmdline/man_page.h"

#include <chrono>
#include <memory>
#include <string>

namespace vantor::cli {

// The date of the pages: SOURCE_DATE_EPOCH (seconds, for reproducible builds) when it is set
// and valid, else `now`; as YYYY-MM-DD in UTC.
std::string manPageDate(std::chrono::system_clock::time_point now);

// The header and the root page's sections on environment, files and exit status.
cmdline::ManPageInfo manPageInfo(const std::string &version, std::string date);

std::unique_ptr<cmdline::Command> newManPagesCommand(RootOptions &options);

} // namespace vantor::cli
