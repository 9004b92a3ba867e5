/*
 * Walks the command tree once and gives flags a callback that proposes their values. addTo visits
 * the flags, setCompletion decides by the table entry that entryFor finds, and the callback passes
 * what has been typed to keywordCandidates when completion is asked for. Flags that already have a
 * completer or a value list are left alone, so addValueCompletion belongs after the tree is built;
 * flags added later get nothing from it.
 */
#include "cli/tools/value_completion.h"

#include "apitypes/gateway_model.h"
#include "base/text.h"

#include <algorithm>
#include <initializer_list>

namespace vantor::cli {

namespace {

enum class ValueKind { text, file, keywords };

// The strings are views, and both the table and the completion callbacks keep them, so they have
// to point at text that lives as long as the program, such as literals.
struct FlagValues {
  std::string_view flag;
  ValueKind kind;
  std::vector<std::string_view> keywords;
  // The command path the entry holds for; empty for every command with a flag of that name.
  std::string_view onlyOn;
};

std::vector<std::string_view> gatewayModes() {
  return {apitypes::kGatewayModes.begin(), apitypes::kGatewayModes.end()};
}

// Flags not listed take free text: nothing is proposed, not even file names.
const std::vector<FlagValues> &valueTable() {
  using enum ValueKind;
  static const std::vector<FlagValues> table = {
      // The global -o; `train submit --output` names a store path instead.
      {"output", keywords, {"table", "json", "yaml"}, "vantor"},
      {"color", keywords, {"auto", "always", "never"}, {}},
      {"pager", keywords, {"auto", "never"}, {}},
      {"time-format", keywords, {"iso", "full", "time", "off"}, {}},
      {"adapters", keywords, {"none", "vllm-lora", "llamacpp-gguf"}, {}},
      {"budget-mode", keywords, {"stop", "warn"}, {}},
      {"by",
       keywords,
       {"model", "day", "key", "status", "key,model", "key,day", "model,day", "model,status"},
       {}},
      {"canary", keywords, {"auto", "none"}, {}},
      {"engine", keywords, {"vllm", "llamacpp", "sglang"}, {}},
      {"gateway-mode", keywords, gatewayModes(), {}},
      {"gpu-by", keywords, {"day", "product", "order"}, {}},
      {"image-policy", keywords, {"pinned", "track"}, {}},
      {"profile", keywords, {"serving", "workspace", "generic", "workbench"}, {}},
      {"routing-telemetry", keywords, {"none", "llm-d"}, {}},
      {"status",
       keywords,
       {"validating", "in_progress", "finalizing", "completed", "failed", "expired", "cancelling",
        "cancelled"},
       "vantor batch list"},
      {"type", keywords, {"s3", "huggingface"}, "vantor model-store create"},
      {"visibility", keywords, {"tenant", "private"}, {}},
      {"product", keywords, {"inference", "portal", "chat", "code"}, {}},
      {"permission",
       keywords,
       {"placements:write", "placements:read", "keys:write", "usage:read"},
       {}},
      {"file", file, {}, {}},
      {"env-file", file, {}, {}},
      {"from-env-file", file, {}, {}},
      {"certificate-authority", file, {}, {}},
  };
  return table;
}

const FlagValues *entryFor(const cmdline::Command &owner, const cmdline::Flag &flag) {
  const auto &table = valueTable();
  const auto found = std::find_if(table.begin(), table.end(), [&](const FlagValues &entry) {
    // The owner is the command whose flag set holds the flag. The root's output flag matches the
    // path "vantor"; the one of `train submit` has a longer path, finds no entry and is treated as
    // free text.
    return entry.flag == flag.name && (entry.onlyOn.empty() || entry.onlyOn == owner.commandPath());
  });
  return found == table.end() ? nullptr : &*found;
}

void setCompletion(const cmdline::Command &owner, cmdline::Flag &flag) {
  if (flag.isBool() || flag.completeValue || !flag.completionValues.empty()) return;
  const FlagValues *entry = entryFor(owner, flag);
  // Leaving completeValue unset is what lets the shell offer files here, unlike the free-text case
  // below.
  if (entry != nullptr && entry->kind == ValueKind::file) return; // the shell's file names
  std::vector<std::string_view> keywords;
  if (entry != nullptr) keywords = entry->keywords;
  // A flag without an entry gets this callback too, with an empty list: it returns no candidates,
  // which is how free text avoids file name proposals. The list is captured by copy, as the local
  // one ends with this call.
  flag.completeValue = [keywords](std::string_view prefix) {
    return keywordCandidates(keywords, prefix);
  };
}

void addTo(cmdline::Command &command) {
  for (cmdline::FlagSet *set : {&command.flags(), &command.persistentFlags()}) {
    for (const auto &flag : set->all())
      setCompletion(command, *flag);
  }
  for (const auto &child : command.commands())
    addTo(*child);
}

} // namespace

std::vector<std::string> keywordCandidates(const std::vector<std::string_view> &keywords,
                                           std::string_view prefix) {
  // Keywords that hold a comma are whole combinations themselves (--by key,model).
  const bool combined = std::any_of(keywords.begin(), keywords.end(), [](std::string_view k) {
    // One such keyword switches list handling off for the whole set. For --by, "key,m" is then
    // matched as a whole and gives "key,model"; split at the comma, "m" would also give
    // "key,model,day".
    return k.find(',') != std::string_view::npos;
  });
  // For --product and "inference,po" the last comma is at index 9, so listed is "inference,",
  // typed is "po" and the only candidate is "inference,portal". Without a comma, listed is empty
  // and the whole prefix is matched.
  const auto comma = combined ? std::string_view::npos : prefix.rfind(',');
  const std::string_view listed =
      comma == std::string_view::npos ? "" : prefix.substr(0, comma + 1);
  const std::string_view typed = prefix.substr(listed.size());
  const std::vector<std::string> taken = text::split(std::string(listed), ",");
  std::vector<std::string> out;
  for (std::string_view keyword : keywords) {
    if (!text::hasPrefix(keyword, typed)) continue;
    // Compares whole entries, so a keyword is left out once it stands before the last comma:
    // "chat,ch" proposes nothing.
    if (std::find(taken.begin(), taken.end(), keyword) != taken.end()) continue;
    out.push_back(std::string(listed) + std::string(keyword));
  }
  return out;
}

void addValueCompletion(cmdline::Command &root) {
  addTo(root);
}

} // namespace vantor::cli
