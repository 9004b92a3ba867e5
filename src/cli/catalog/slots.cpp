/*
 * Prints the slots of a reply as a record or as a table, whichever the output option selects.
 */
#include "cli/catalog/slots.h"

#include "cli/kit/output.h"
#include "cli/kit/table.h"

namespace vantor::cli {

namespace {

// Converting before formatting gives the printed text the local zone's offset.
std::string localTime(const Timestamp &t) {
  return formatRFC3339(inLocal(t.time));
}

} // namespace

Status printSlots(const RootOptions &options, cmdline::CommandRun &run,
                  const apitypes::GPUSlotList &slots, const std::string &noneSentence) {
  // Has to run before the empty check, so that noneSentence never mixes into structured output.
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, slots));
  if (printed) return {};
  if (slots.items.empty()) return writeText(run.out, noneSentence);
  std::vector<TableRow> rows;
  rows.reserve(slots.items.size());
  for (const apitypes::GPUSlot &slot : slots.items)
    rows.push_back({localTime(slot.start), localTime(slot.end)});
  return renderTable(run.out, {"START", "END"}, rows, -1);
}

} // namespace vantor::cli
