/*
 * Fetches the metrics of one pod and prints them as structured output or as a text page.
 * runMetrics offers the value to printStructured first and renders the page when that printed
 * nothing. The page has a header, a table of cards, a table of the other resources and a closing
 * line naming the sources that gave no data; sections without content are left out. The row
 * helpers keep "not measured" apart from a measured zero.
 */
#include "cli/pod/metrics.h"

#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/kit/args.h"
#include "cli/kit/metrics_text.h"
#include "cli/kit/output.h"
#include "cli/kit/record_text.h"
#include "cli/kit/style.h"
#include "cli/kit/table.h"
#include "term/palette.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::PodGPU;
using apitypes::PodMetrics;

const char *kMetricsLong =
    "Shows what a pod actually uses against what its order reserved: GPU memory per card,\n"
    "host CPU and RAM, network rate.\n"
    "\n"
    "There is no verdict here on purpose: a few seconds of measurement are a bad judge of a\n"
    "lane that idles between batches, so the numbers stand next to each other and the\n"
    "conclusion is yours. A value that could not be measured prints as \"-\", never as 0, and\n"
    "the sources that stayed silent are named at the bottom.\n"
    "\n"
    "The compute load of a card is shown only for a card the pod has to itself: the hardware\n"
    "measures the card, not the process, and on a shared card that figure is mostly somebody\n"
    "else's work.";

// Sharing is tested first, so a figure that exists is still withheld on a shared card. A measured
// 0 prints as "0%", because only an absent value becomes "-".
std::string cardCompute(const PodGPU &gpu) {
  if (gpu.shared) return "- (card shared)";
  if (gpu.computePercent) return fmt::format("{}%", *gpu.computePercent);
  return "-";
}

// "request / limit", each "-" when 0.
std::string requestAndLimit(std::int64_t request, std::int64_t limit,
                            std::string (*format)(std::int64_t)) {
  // Each half is decided alone: a request of 0 with a limit of 4096 gives "- / " and then the
  // formatted limit.
  auto half = [format](std::int64_t v) { return v == 0 ? std::string("-") : format(v); };
  return half(request) + " / " + half(limit);
}

std::string bytesAsGiB(std::int64_t bytes) {
  // Shifting by 20 divides by 1048576 and drops the rest: 1610612736 bytes become 1536 MiB, and
  // anything under 1 MiB becomes 0.
  return mibToGiB(bytes >> 20);
}

std::string volumeUsed(const apitypes::PodVolume &volume) {
  // Both figures are needed; a used size without a capacity is not shown.
  if (!volume.usedBytes || !volume.capacityBytes) return "- (no volume stats)";
  std::string cell = bytesAsGiB(*volume.usedBytes) + " / " + bytesAsGiB(*volume.capacityBytes);
  if (volume.sharedFilesystem) cell += " (node fs)";
  return cell;
}

// A missing group gives no row at all, while a group that is there without a reading gives a row
// with "-".
std::vector<TableRow> resourceRows(const PodMetrics &m) {
  std::vector<TableRow> rows;
  // Tests whether the value is present, not whether it is zero, so a measured 0 is still
  // formatted.
  auto orDash = [](const auto &value, auto format) {
    return value ? format(*value) : std::string("-");
  };
  if (m.cpu) {
    rows.push_back({"cpu", orDash(m.cpu->usedMilliCores, cores),
                    requestAndLimit(m.cpu->requestMilliCores, m.cpu->limitMilliCores, cores)});
  }
  if (m.memory) {
    rows.push_back({"memory", orDash(m.memory->usedMiB, mibToGiB),
                    requestAndLimit(m.memory->requestMiB, m.memory->limitMiB, mibToGiB)});
  }
  if (m.network) {
    // A network rate has no request or limit, so the last two columns carry the received and the
    // sent rate instead.
    rows.push_back({fmt::format("network ({}s avg)", m.network->windowSeconds),
                    "rx " + orDash(m.network->rxBytesPerSecond, byteRate),
                    "tx " + orDash(m.network->txBytesPerSecond, byteRate)});
  }
  for (const auto &volume : m.volumes) {
    // The last column holds the size the claim asked for: 10737418240 bytes are passed on as 10240
    // MiB. A size of 0 or less gives "-".
    rows.push_back({"pv " + volume.claim, volumeUsed(volume),
                    volume.requestedBytes > 0
                        ? "claim " + mibToGiB(volume.requestedBytes / (1 << 20))
                        : std::string("-")});
  }
  return rows;
}

// One note per source whose state is not "ok".
std::vector<std::string> silentSources(const PodMetrics &m) {
  std::vector<std::string> notes;
  for (const auto &source : m.sources) {
    // Any state other than "ok" counts, including ones this code does not know. State "down" with
    // message "no reply" from source "a" reads "a: down (no reply)".
    if (source.state == "ok") continue;
    std::string note = source.name + ": " + source.state;
    if (!source.message.empty()) note += " (" + source.message + ")";
    notes.push_back(std::move(note));
  }
  return notes;
}

// Follows the same flag as the header, so a page is either styled or plain throughout.
std::string table(const std::vector<std::string> &headers, const std::vector<TableRow> &rows,
                  bool styled) {
  return styled ? boxTable(headers, rows, -1, term::palette()) : plainTable(headers, rows);
}

Status runMetrics(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const PodMetrics metrics, client->PodMetrics(cmdContext(run), run.args[0]));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, metrics));
  // Nothing may follow structured output, or a program parsing it would meet stray text.
  if (printed) return {};
  return writeOutput(run.out, renderPodMetrics(metrics, isTTY()));
}

} // namespace

// Taking `now` as a parameter makes the age line depend on the arguments and not on a clock read
// here.
std::string renderPodMetrics(const PodMetrics &m, bool styled,
                             std::chrono::system_clock::time_point now) {
  auto hint = [styled](std::string_view text) {
    return styled ? term::styleHint().render(text) : std::string(text);
  };
  // Names and phase come from the server; tables show their cells safely themselves.
  const std::string phase = text::terminalSafe(m.phase.empty() ? "-" : m.phase);
  // Cleaned before styling: cleaning afterwards could damage the escape codes that styling adds.
  const std::string pod = text::terminalSafe(m.pod);
  std::string out = styled ? term::styleTitle().render(pod) : pod;
  out += "  " + (styled ? stylePhase(phase) : plain(phase));
  out += "  " + hint(text::terminalSafe(m.owner.kind + " " + m.owner.name)) + "\n";
  // Without a measurement time the line is left out rather than showing a false age.
  if (m.takenAt) out += hint("measured " + ageSince(m.takenAt, now) + " ago") + "\n";
  out += "\n";

  if (!m.gpus.empty()) {
    std::vector<TableRow> rows;
    for (const PodGPU &gpu : m.gpus)
      rows.push_back({gpu.card, gpuMemCell(gpu), bookedShareCell(gpu), cardCompute(gpu)});
    out +=
        table({"CARD", "GPU MEMORY USED / BOOKED", "BOOKED SHARE", "CARD COMPUTE"}, rows, styled);
    out += "\n";
  }
  if (const std::vector<TableRow> rows = resourceRows(m); !rows.empty()) {
    out += table({"RESOURCE", "USED", "REQUEST / LIMIT"}, rows, styled);
  }
  // The notes are joined first and cleaned as a whole, since names, states and messages come from
  // the server.
  if (const std::vector<std::string> notes = silentSources(m); !notes.empty()) {
    out += "\n" + hint("not measured - " + text::terminalSafe(text::join(notes, "; "))) + "\n";
  }
  return out;
}

std::unique_ptr<cmdline::Command> newPodMetricsCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "metrics POD";
  command->aliases = {"top"};
  command->shortHelp = "What one pod uses, next to what it booked";
  command->longHelp = kMetricsLong;
  // Guarantees the one argument that runMetrics reads as args[0].
  command->validateArgs = requireOneArg;
  // Holds `options` by reference, so it must outlive the command; its values are read when the
  // command runs, after the flags are parsed.
  command->run = [&options](cmdline::CommandRun &run) { return runMetrics(options, run); };
  return command;
}

} // namespace vantor::cli
