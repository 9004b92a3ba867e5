// `placement show NAME`: the record for scripts, and at a terminal a one-time picture in boxes
// (settings and history, warnings, engine, resources of the selected pod).
#pragma once

#include "apitypes/placement.h"
#include "base/context.h"
#include "base/duration.h"
#include "cli/kit/options.h"
#include "cli/placement/status_render.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::client {
class Client;
}

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newPlacementShowCommand(RootOptions &options);

// The snapshot view of a placement: its pods, the first running one selected, that pod's
// metrics and, for a positive window, its history. Failures to list pods or fetch metrics end
// up in `lastErr` ("pods: ..." / "metrics: ..."), not as an error.
StatusView placementShowView(const Context &ctx, const client::Client &client,
                             apitypes::Placement placement, Duration window, TimePoint now);

// Up to four boxes (header, warnings, engine, resources) spanning `width` columns; below 8
// columns the text is only hard-wrapped. No newline at the end.
std::string renderPlacementShow(int width, const StatusView &view);

// The set times of status.timeline, labelled, in a fixed order.
std::vector<std::string> timelineLines(const apitypes::Placement &placement);

// The image provenance of a placement with a serving block: tag, update check, running
// digests, a failed pull, the rollback target.
std::vector<std::string> imageLines(const apitypes::Placement &placement);

// Each line fitted to `width` columns: a labelled line too long folds its value under the
// 12-column label, anything else is hard-wrapped. Lines joined with newlines.
std::string wrapUnderLabel(const std::vector<std::string> &lines, int width);

// Greedy word wrap at runs of white space; a word wider than `width` is cut. An empty text
// gives one empty line.
std::vector<std::string> foldValue(std::string_view text, int width);

// The text cut into pieces of at most `width` columns (at least 1); escape sequences stay
// with the piece they are in.
std::vector<std::string> hardWrap(std::string_view text, int width);

} // namespace vantor::cli
