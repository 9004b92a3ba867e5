/*
 * Turns optional or empty record fields into short texts for people, with a dash, an empty string
 * or a fallback phrase where there is nothing to show. downloadLine joins the parts that are
 * present and uses shortDuration for its note on old measurements. The functions keep no state.
 */
#include "cli/kit/record_text.h"

#include "base/text.h"

#include <fmt/format.h>

#include <vector>

namespace vantor::cli {

std::string phaseOf(const apitypes::Placement &placement) {
  if (!placement.status || placement.status->phase.empty()) return "-";
  return placement.status->phase;
}

std::string ageSince(const std::optional<Timestamp> &t, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  if (!t) return "-";
  const auto elapsed = now - t->time;
  const auto seconds = duration_cast<std::chrono::seconds>(elapsed).count();
  if (elapsed < minutes(1)) return fmt::format("{}s", seconds);
  if (elapsed < hours(1)) return fmt::format("{}m", duration_cast<minutes>(elapsed).count());
  const auto wholeHours = duration_cast<hours>(elapsed).count();
  if (elapsed < hours(48)) return fmt::format("{}h", wholeHours);
  // Whole days are cut, not rounded: 71 hours give 71 / 24 = "2d".
  return fmt::format("{}d", wholeHours / 24);
}

std::string orDash(std::string_view text) {
  return text.empty() ? std::string("-") : std::string(text);
}

std::string downloadLine(const std::optional<apitypes::DownloadStatus> &download, TimePoint now) {
  if (!download) return {};
  const apitypes::DownloadStatus &d = *download;
  // With only a total known, the missing amount shows as a dash: "- / 14 GB".
  std::string amount = d.total.empty() ? d.done : orDash(d.done) + " / " + d.total;
  // A percentage of 0 is shown only beside both amounts, where it is plausible as a real start;
  // otherwise it may just mean that none was reported.
  if (d.percent > 0 || (!d.done.empty() && !d.total.empty())) {
    if (!amount.empty()) amount += ' ';
    amount += fmt::format("({} %)", d.percent);
  }
  std::vector<std::string> parts;
  if (!amount.empty()) parts.push_back(std::move(amount));
  if (!d.rate.empty()) parts.push_back(d.rate);
  if (!d.eta.empty()) parts.push_back("ETA " + d.eta);
  // A download whose fields are all empty still gets a text, because an empty line means that
  // there is no download.
  if (parts.empty()) parts.emplace_back("in progress");
  std::string line = text::join(parts, ", ");
  if (d.updatedAt && now != TimePoint{}) {
    // A measurement 150 seconds old is past the two minutes and adds "(measured 2m ago -
    // stalled?)"; one exactly two minutes old adds nothing.
    const Duration age = now - d.updatedAt->time;
    if (age > std::chrono::minutes(2))
      line += " (measured " + shortDuration(age) + " ago - stalled?)";
  }
  return line;
}

std::string shortDuration(Duration d) {
  using namespace std::chrono;
  if (d < minutes(1)) return fmt::format("{}s", duration_cast<seconds>(d).count());
  // The hour is tested before minutes are used, so 90 minutes become "1h".
  if (d >= hours(1)) return fmt::format("{}h", duration_cast<hours>(d).count());
  return fmt::format("{}m", duration_cast<minutes>(d).count());
}

} // namespace vantor::cli
