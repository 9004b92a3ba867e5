// The reply of a slot query for people: the bookable windows in local time, or a sentence
// saying there is none.
#pragma once

#include "apitypes/capacity.h"
#include "cli/kit/options.h"

#include <string>

namespace vantor::cli {

// Structured output prints the list record itself (an empty `items` included). Otherwise a
// START/END table with the windows in the local time zone (RFC 3339), or `noneSentence` when
// the list is empty.
Status printSlots(const RootOptions &options, cmdline::CommandRun &run,
                  const apitypes::GPUSlotList &slots, const std::string &noneSentence);

} // namespace vantor::cli
