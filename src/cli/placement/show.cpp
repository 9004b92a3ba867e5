/*
 * Fetches one placement and prints it as structured output, as YAML when stdout is not a terminal,
 * or as boxes. For the boxes, placementShowView first collects pods and metrics into a StatusView,
 * and renderPlacementShow then turns that view into text without any request of its own. Small
 * builders produce the lines of each box, most of them with a fixed-width label. Sections fits
 * those lines to the box through wrapUnderLabel, foldValue and hardWrap before it adds colour and
 * a frame, so that styling never affects where a line breaks.
 */
#include "cli/placement/show.h"

#include "apitypes/profile.h"
#include "apitypes/yaml_writer.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "base/timefmt.h"
#include "base/unicode.h"
#include "cli/kit/args.h"
#include "cli/kit/log_render.h"
#include "cli/kit/output.h"
#include "cli/kit/record_text.h"
#include "cli/kit/style.h"
#include "client/client.h"
#include "term/box.h"
#include "term/palette.h"
#include "term/tty.h"
#include "term/width.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <unistd.h>
#include <utility>

namespace vantor::cli {

namespace {

using apitypes::Placement;

// Shared by labelled, which pads to this width, and wrapUnderLabel, which cuts there again. The
// longest labels, such as "Reservation", have 11 characters and so keep one space before the
// value; a longer label needs a larger width.
constexpr int kLabelWidth = 12;
// Width assumed when the terminal reports no size or zero columns.
constexpr int kUnknownWidth = 100;
// Below this many columns Sections drops the frame and prints bare text.
constexpr int kNarrowestBox = 8;

// `label` padded to the label column, then the value.
std::string labelled(std::string_view label, std::string_view value) {
  return term::padRight(label, kLabelWidth) + std::string(value);
}

// A schedule object with neither time set counts as standing, like no schedule at all. With one
// time set, the open side shows as "-".
std::string scheduleText(const Placement &p) {
  if (!p.schedule || (!p.schedule->startTime && !p.schedule->endTime)) return "standing";
  auto end = [](const std::optional<Timestamp> &t) {
    return t ? formatRFC3339(*t) : std::string("-");
  };
  return end(p.schedule->startTime) + " → " + end(p.schedule->endTime);
}

// Joins the three parts with slashes and trims the slashes that empty outer parts leave. With an
// empty system, id "7" and owner "b", "/7/b" becomes "7/b"; an empty id in the middle stays
// visible as "a//b". When all three are empty only slashes remain and the result is empty.
std::string externalText(const apitypes::ExternalRef &ref) {
  std::string joined = ref.system + "/" + ref.id + "/" + ref.owner;
  const std::size_t first = joined.find_first_not_of('/');
  if (first == std::string::npos) return {};
  return joined.substr(first, joined.find_last_not_of('/') - first + 1);
}

// Only the exact value "Suspended" counts as suspended; an empty or unknown state reads as
// running.
std::string desiredText(const Placement &p) {
  if (p.desiredState != "Suspended") return "Running - the flavor is booked and billed by the hour";
  std::string text = "Suspended - no capacity held, no GPU hours";
  if (p.serving && p.serving->workspace) text += "; the workspace volume is kept (storage only)";
  return text;
}

std::vector<std::string> headerLines(const Placement &p, TimePoint now) {
  // Null when the placement has no status yet; each later use of the status checks it first. It
  // points into `p` and owns nothing.
  const apitypes::PlacementStatus *status = p.status ? &*p.status : nullptr;
  std::vector<std::string> lines;
  lines.push_back(labelled("Model", orDash(p.model)));
  lines.push_back(labelled("Alias", orDash(p.servedName)));
  if (status && !status->gatewayURL.empty())
    lines.push_back(labelled("Gateway", status->gatewayURL));
  lines.push_back(
      labelled("Capacity", fmt::format("{} · {} replica(s)", p.flavor, std::max(p.replicas, 1))));
  // The mode row is left out only when there is neither a model nor a gateway entry. A model
  // without a gateway entry, or an entry with an empty mode, shows "chat".
  if (!p.model.empty() || p.gatewayModel) {
    const std::string mode = p.gatewayModel ? p.gatewayModel->mode : std::string();
    lines.push_back(labelled("Mode", mode.empty() ? "chat" : mode));
  }
  lines.push_back(labelled("Profile", apitypes::effectiveProfile(p)));
  lines.push_back(labelled("Desired", desiredText(p)));
  if (status && !status->exposeURL.empty())
    lines.push_back(labelled("Exposed", status->exposeURL + " (password gate)"));
  if (p.idlePolicy && p.idlePolicy->action == "suspend") {
    std::string idle = "suspend after " + p.idlePolicy->after + " without activity";
    if (status && status->idle && !status->idle->message.empty())
      idle += " - " + status->idle->message;
    lines.push_back(labelled("Idle", idle));
  }
  if (p.externalRef) lines.push_back(labelled("External", externalText(*p.externalRef)));
  if (p.resources) lines.push_back(labelled("Per replica", bookedPerReplica(*p.resources)));
  // These rows appear as soon as a status exists, with "-" for empty fields, whereas the gateway
  // and exposed rows above vanish when their URL is empty.
  if (status) {
    lines.push_back(labelled("Reservation", orDash(status->reservation)));
    lines.push_back(labelled("Service", orDash(status->inferenceService)));
    lines.push_back(labelled("Status", orDash(status->message)));
    const std::string download = downloadLine(status->download, now);
    if (!download.empty()) lines.push_back(labelled("Download", download));
  }
  if (p.createdAt) lines.push_back(labelled("Created", formatRFC3339(*p.createdAt)));
  for (std::string &line : timelineLines(p))
    lines.push_back(std::move(line));
  lines.push_back(labelled("Teams", p.teams.empty() ? "-" : text::join(p.teams, ", ")));
  lines.push_back(labelled("Schedule", scheduleText(p)));
  return lines;
}

// Without a serving block there is at most the runtime row; an empty result makes
// renderPlacementShow leave out the ENGINE box.
std::vector<std::string> engineLines(const Placement &p) {
  if (!p.serving) {
    if (p.runtime.empty()) return {};
    return {labelled("Runtime", p.runtime)};
  }
  const apitypes::Serving &s = *p.serving;
  std::vector<std::string> lines = {labelled("Image", s.image)};
  for (std::string &line : imageLines(p))
    lines.push_back(std::move(line));
  lines.push_back(labelled("Command", s.command.empty() ? "-" : text::join(s.command, " ")));
  lines.push_back(labelled("Arguments", s.args.empty() ? "-" : text::join(s.args, " ")));
  lines.push_back(s.endpoint ? labelled("Endpoint", fmt::format("port {}", s.endpoint->port))
                             : labelled("Endpoint", "none (no model)"));
  if (s.workspace) {
    lines.push_back(labelled(
        "Workspace",
        fmt::format("{} at {} (kept across suspend, deleted with the placement)", s.workspace->size,
                    s.workspace->mountPath.empty() ? "/workspace" : s.workspace->mountPath)));
  }
  if (s.metrics) {
    // Port 0 means not set here: the endpoint's port takes its place, so metrics port 0 with
    // endpoint port 8000 shows 8000. With no endpoint either, 0 is shown.
    const std::int32_t port =
        s.metrics->port != 0 ? s.metrics->port : (s.endpoint ? s.endpoint->port : 0);
    lines.push_back(
        labelled("Metrics", fmt::format("port {} · {}", port,
                                        s.metrics->path.empty() ? "/metrics" : s.metrics->path)));
  }
  if (s.adapters) lines.push_back(labelled("Adapters", s.adapters->protocol));
  if (!s.modelMountPath.empty()) lines.push_back(labelled("Model mount", s.modelMountPath));
  return lines;
}

// Puts the GPU graph first, when the view asks for one, then the resource rows, and last the notes
// on what is absent: no pods, a failed request, metric sources that did not answer "ok".
std::vector<std::string> resourceBoxLines(int contentWidth, const StatusView &view) {
  std::vector<std::string> lines;
  if (view.graph) lines = gpuBand(contentWidth, view);
  for (std::string &line : resourceLines(contentWidth, view))
    lines.push_back(std::move(line));
  if (view.pods.empty()) lines.emplace_back("no pods yet");
  if (!view.lastErr.empty()) lines.push_back("Unavailable: " + view.lastErr);
  if (view.metrics) {
    for (const apitypes::MetricSource &source : view.metrics->sources) {
      // Healthy sources stay silent; the others give one line each, such as "name: state message".
      if (source.state == "ok") continue;
      std::string line = source.name + ": " + source.state;
      if (!source.message.empty()) line += " " + source.message;
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// One box: its title over its lines, framed when the terminal is wide enough.
class Sections {
public:
  // Colour as the view asks for it, in the view's palette (the process's when it names none).
  Sections(int width, const StatusView &view)
      : width_(width), content_(std::max(width - 4, 1)),
        palette_(view.color ? (view.palette ? view.palette : &term::palette()) : nullptr) {}

  // Builders that lay out graphs or bars need this inner width rather than the terminal's, or
  // their lines would be wrapped again in render.
  int contentWidth() const { return content_; }
  const term::Palette *palette() const { return palette_; }

  // Wraps the body first and styles it afterwards, line by line. wrapUnderLabel returns one joined
  // string, so it is split again to get the physical lines that are coloured and framed one at a
  // time.
  std::string render(std::string_view title, const std::vector<std::string> &lines) const {
    const std::vector<std::string> body = text::split(wrapUnderLabel(lines, content_), "\n");
    // Too narrow for a frame: title and body are cut to the full width, with at least one column,
    // and returned without a border.
    if (width_ < kNarrowestBox) {
      std::vector<std::string> pieces;
      for (std::string &piece : hardWrap(title, std::max(width_, 1)))
        pieces.push_back(styleTitle(piece));
      for (const std::string &line : body)
        for (std::string &piece : hardWrap(line, std::max(width_, 1)))
          pieces.push_back(std::move(piece));
      return text::join(pieces, "\n");
    }
    // The title is cut into pieces so that the box never grows past the terminal.
    std::vector<std::string> rows;
    for (std::string &piece : hardWrap(title, content_))
      rows.push_back(styleTitle(piece));
    for (const std::string &line : body)
      rows.push_back(palette_ ? underStyle(line, palette_->muted) : line);
    // hardWrap returns at least one piece even for an empty title, so front() exists.
    rows.front() = term::padRight(rows.front(), content_); // the box spans the terminal
    const term::BoxStyle style{palette_ ? palette_->subtle : term::Style(), 0, 1};
    return term::renderBox(text::join(rows, "\n"), style);
  }

private:
  std::string styleTitle(const std::string &text) const {
    return palette_ ? palette_->title.render(text) : text;
  }

  int width_;
  // Columns left for text inside the frame: the width less 4, but at least 1, so 76 at width 80.
  int content_;
  // Null means no colour, and each styling step tests it. The palette is borrowed and must outlive
  // this object.
  const term::Palette *palette_;
};

// Output goes through three stages in order: a requested structured format, YAML for a pipe or
// file, then the boxes. Only the last one requests pods and metrics, so scripts cost a single
// request. An error from fetching the placement ends the command, while later pod or metrics
// failures appear inside the picture.
Status runShow(const RootOptions &options, cmdline::CommandRun &run, Duration window) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  const Context ctx = cmdContext(run);
  VANTOR_TRY_ASSIGN(Placement placement, client->GetPlacement(ctx, run.args[0]));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, placement));
  if (printed) return {};
  if (!term::isTerminal(STDOUT_FILENO))
    return writeOutput(run.out, apitypes::writeYAML(apitypes::toJson(placement)));

  // The placement is moved into the view here, after its last use in this function.
  StatusView view = placementShowView(ctx, *client, std::move(placement), window,
                                      std::chrono::system_clock::now());
  // Must be set before rendering, since Sections picks its palette from view.color in its
  // constructor.
  VANTOR_TRY_ASSIGN(view.color, resolveColor("auto"));
  const auto size = term::terminalSize(STDOUT_FILENO);
  const int width = size && size->columns > 0 ? size->columns : kUnknownWidth;
  return writeOutput(run.out, renderPlacementShow(width, view) + "\n");
}

} // namespace

std::unique_ptr<cmdline::Command> newPlacementShowCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "show NAME";
  command->aliases = {"get"};
  command->shortHelp = "Show one placement";
  command->validateArgs = requireOneArg;
  // The flag parser writes through a raw pointer after this function has returned, so the callback
  // shares ownership of the value.
  auto window = std::make_shared<Duration>();
  command->flags().addDuration(
      window.get(), "window", "", std::chrono::minutes(15),
      "history shown as sparklines and the GPU graph (server-side, 1m..6h; 0 = none)");
  command->run = [&options, window](cmdline::CommandRun &run) {
    return runShow(options, run, *window);
  };
  return command;
}

// Fills the view step by step and returns early when a step fails or finds nothing, so whatever
// was gathered so far can still be drawn. A failed pod listing leaves only the placement and the
// error text; failed metrics leave the pods and the selection too.
StatusView placementShowView(const Context &ctx, const client::Client &client, Placement placement,
                             Duration window, TimePoint now) {
  StatusView view;
  view.now = now;
  view.snapshot = true;
  client::PodListOptions selectors;
  // The name has to be copied before the placement is moved into the view on the next line.
  selectors.placement = placement.name;
  view.placement = std::move(placement);

  auto pods = client.ListPods(ctx, selectors);
  if (!pods) {
    view.lastErr = "pods: " + pods.error().message();
    return view;
  }
  view.pods = std::move(*pods);
  // defaultPodIndex and the index below need at least one pod.
  if (view.pods.empty()) return view;
  view.selected = defaultPodIndex(view.pods);

  // Refers into view.pods, which must not change until the metrics request is done.
  const std::string &pod = view.pods[static_cast<std::size_t>(view.selected)].name;
  // A zero or negative window asks for the current metrics only; the same test below then skips
  // history, label and graph.
  auto metrics = window > Duration::zero() ? client.PodMetricsWindow(ctx, pod, window)
                                           : client.PodMetrics(ctx, pod);
  if (!metrics) {
    view.lastErr = "metrics: " + metrics.error().message();
    return view;
  }
  view.metrics = std::move(*metrics);
  if (window > Duration::zero()) {
    SeriesRing ring;
    // Reads the history from the view because the metrics result has just been moved there.
    ring.seed(view.metrics->history);
    view.series = std::move(ring.data);
    view.windowLabel = "last " + shortDuration(window);
    // The graph needs both a positive window and at least one GPU in the metrics.
    view.graph = !view.metrics->gpus.empty();
  }
  return view;
}

std::string renderPlacementShow(int width, const StatusView &view) {
  // Stands in when the view carries no placement, so the boxes can be built without null checks;
  // static keeps the reference valid.
  static const Placement kNoPlacement;
  const Placement &p = view.placement ? *view.placement : kNoPlacement;
  const Sections sections(width, view);
  std::vector<std::string> boxes;

  const std::string phase = p.status && !p.status->phase.empty() ? p.status->phase : "-";
  // No style is applied without a palette, nor when phaseStyle returns null; the phase is then
  // plain text.
  const term::Style *phaseStyled =
      sections.palette() ? phaseStyle(phase, *sections.palette()) : nullptr;
  boxes.push_back(
      sections.render(p.name + "  " + (phaseStyled ? phaseStyled->render(phase) : phase),
                      headerLines(p, view.now)));

  if (p.status && !p.status->warnings.empty()) {
    std::vector<std::string> warnings;
    for (const std::string &warning : p.status->warnings)
      warnings.push_back("- " + warning);
    boxes.push_back(sections.render("WARNINGS", warnings));
  }

  if (std::vector<std::string> engine = engineLines(p); !engine.empty())
    boxes.push_back(sections.render("ENGINE", engine));

  std::string title = "RESOURCES · used / booked";
  if (!view.pods.empty()) {
    // Clamps the selection to the pods present: with two pods, -1 picks index 0 and 5 picks index
    // 1. The subtraction can't wrap because the list is known not to be empty.
    const std::size_t selected =
        std::min(static_cast<std::size_t>(std::max(view.selected, 0)), view.pods.size() - 1);
    title += " · " + view.pods[selected].name;
  }
  boxes.push_back(sections.render(title, resourceBoxLines(sections.contentWidth(), view)));
  // Names, phases, warnings and messages come from the server.
  return text::sgrOnly(text::join(boxes, "\n"));
}

std::vector<std::string> timelineLines(const Placement &placement) {
  if (!placement.status || !placement.status->timeline) return {};
  const apitypes::PlacementTimeline &t = *placement.status->timeline;
  // The array fixes the order of the rows, which is not sorted by time. It holds pointers to the
  // optional times, hence the double dereference below.
  const std::pair<const char *, const std::optional<Timestamp> *> steps[] = {
      {"Restarted", &t.restartedAt}, {"Reserved", &t.reservedAt}, {"Running", &t.runningAt},
      {"Failed", &t.failedAt},       {"Released", &t.releasedAt},
  };
  std::vector<std::string> lines;
  for (const auto &[label, time] : steps)
    if (*time) lines.push_back(labelled(label, formatRFC3339(**time)));
  return lines;
}

std::vector<std::string> imageLines(const Placement &placement) {
  std::vector<std::string> lines;
  if (!placement.serving) return lines;
  const apitypes::Serving &s = *placement.serving;
  if (!s.imageTag.empty()) {
    lines.push_back(labelled(
        "From tag", s.imageTag + " (" + (s.imagePolicy.empty() ? "pinned" : s.imagePolicy) + ")"));
  }
  if (!placement.status) return lines;
  const apitypes::PlacementStatus &status = *placement.status;
  // One row at most, by priority: a failed check hides the other fields, then an available update,
  // then "unchanged".
  if (const auto &update = status.imageUpdate) {
    if (!update->error.empty()) {
      lines.push_back(labelled("Tag check", update->error));
    } else if (update->available) {
      lines.push_back(labelled("Update", update->tag + " now names " + update->latest +
                                             " - take it: vantor placement update " +
                                             placement.name + " --image-latest"));
    } else {
      lines.push_back(labelled("Update", "none (" + update->tag + " unchanged)"));
    }
  }
  // The set merges equal digests across replicas and sorts them, so the row doesn't depend on the
  // server's order.
  std::set<std::string> digests;
  for (const apitypes::RunningImage &image : status.runningImages) {
    // Only the "main" container counts when several images are reported; a sole image counts under
    // whatever name it has. A missing digest is listed as "pulling".
    if (image.container == "main" || status.runningImages.size() == 1)
      digests.insert(image.digest.empty() ? "pulling" : image.digest);
  }
  if (!digests.empty()) {
    const std::vector<std::string> sorted(digests.begin(), digests.end());
    // Two replicas on the same digest give one plain value; two different entries, which may
    // include "pulling", are marked "(rollout)" and joined with a comma.
    lines.push_back(
        (sorted.size() == 1 ? labelled("Running", "") : labelled("Running", "(rollout) ")) +
        text::join(sorted, ", "));
  }
  if (status.imagePullFailed) {
    // "PULL FAILED " is exactly 12 characters, so its value lines up with the label column without
    // padding.
    lines.push_back("PULL FAILED " + status.imagePullFailed->reason + ": " +
                    status.imagePullFailed->image);
  }
  if (!status.previousImage.empty()) {
    lines.push_back(labelled("Previous", status.previousImage + " (vantor placement rollback " +
                                             placement.name + ")"));
  }
  return lines;
}

std::string wrapUnderLabel(const std::vector<std::string> &lines, int width) {
  std::vector<std::string> out;
  for (const std::string &line : lines) {
    if (term::displayWidth(line) <= width) {
      // From 20 columns on, at least 8 remain for the value beside the label; narrower output is
      // cut without indentation. The byte length check ensures there is something past the label.
      out.push_back(line);
    } else if (width >= 20 && line.size() > static_cast<std::size_t>(kLabelWidth)) {
      // The label is the first 12 characters (not bytes).
      std::size_t cut = 0;
      // Steps by whole runes because the label width counts characters: a byte offset of 12 could
      // split a multi-byte character.
      for (int i = 0; i < kLabelWidth && cut < line.size(); ++i)
        cut += unicode::decodeRune(std::string_view(line).substr(cut)).size;
      const std::string label = line.substr(0, cut);
      const std::vector<std::string> pieces =
          foldValue(std::string_view(line).substr(cut), width - kLabelWidth);
      // foldValue returns at least one line, so front() is valid even for a blank value.
      out.push_back(label + pieces.front());
      for (std::size_t i = 1; i < pieces.size(); ++i)
        out.push_back(std::string(kLabelWidth, ' ') + pieces[i]);
    } else {
      for (std::string &piece : hardWrap(line, std::max(width, 1)))
        out.push_back(std::move(piece));
    }
  }
  return text::join(out, "\n");
}

// `current` is the line still being filled and `lines` holds the finished ones. For "ab cdefgh i"
// at width 4, "ab" is finished because 2 + 1 + 6 exceeds 4, "cdefgh" is cut into "cdef" and "gh",
// and "i" joins the latter since 2 + 1 + 1 is 4. The result is "ab", "cdef", "gh i".
std::vector<std::string> foldValue(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string current;
  bool started = false;
  auto startWith = [&](const std::string &word) {
    if (term::displayWidth(word) <= width) {
      current = word;
      return;
    }
    // All pieces but the last are finished lines; the last stays open so that following words can
    // share its line.
    std::vector<std::string> pieces = hardWrap(word, width);
    current = std::move(pieces.back());
    pieces.pop_back();
    for (std::string &piece : pieces)
      lines.push_back(std::move(piece));
  };
  for (const std::string &word : text::fields(text)) {
    if (!started) {
      startWith(word);
      started = true;
    } else if (term::displayWidth(current) + 1 + term::displayWidth(word) <= width) {
      current += " " + word;
    } else {
      // The finished line must be stored before startWith runs, which may itself append pieces of
      // the new word.
      lines.push_back(std::exchange(current, {}));
      startWith(word);
    }
  }
  // Runs even when there were no words, so callers can rely on a non-empty result.
  lines.push_back(std::move(current));
  return lines;
}

std::vector<std::string> hardWrap(std::string_view text, int width) {
  width = std::max(width, 1);
  // Starts with one empty piece, so back() is valid throughout and empty text yields one empty
  // piece.
  std::vector<std::string> pieces(1);
  int used = 0;
  while (!text.empty()) {
    // Escape sequences take no columns and are copied whole; counting or splitting them would
    // break lines early or corrupt the styling.
    if (const std::size_t escape = term::escapeSequenceLength(text)) {
      pieces.back().append(text.substr(0, escape));
      text.remove_prefix(escape);
      continue;
    }
    const std::size_t size = unicode::decodeRune(text).size;
    const std::string_view rune = text.substr(0, size);
    const int runeWidth = term::displayWidth(rune);
    // The check for used > 0 lets a rune wider than the limit occupy a piece alone, such as a
    // two-column character at width 1, instead of leaving an empty piece before it. Runes of zero
    // width never start a new piece, so they stay with the character before them.
    if (used > 0 && used + runeWidth > width) {
      pieces.emplace_back();
      used = 0;
    }
    pieces.back().append(rune);
    used += runeWidth;
    text.remove_prefix(size);
  }
  return pieces;
}

} // namespace vantor::cli
