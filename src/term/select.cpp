/*
 * Runs a keyboard list from the prompt to the index of the choice. runSelect() gives
 * runPromptLoop() two callbacks on one SelectModel: view() supplies the rows, and press() moves
 * the focus or ends the loop with an outcome other than Open. That outcome is kept in a local
 * variable, because the loop's own status does not tell choosing from leaving.
 */
#include "term/select.h"

#include "base/terminal_text.h"
#include "term/prompt_loop.h"

#include <algorithm>

namespace vantor::term {

// A start past the end lands on the last choice: 9 with three choices gives 2. The empty case is
// split off because size() - 1 would wrap around.
SelectModel::SelectModel(SelectPrompt prompt)
    : prompt_(std::move(prompt)),
      focused_(prompt_.choices.empty() ? 0 : std::min(prompt_.start, prompt_.choices.size() - 1)) {}

SelectOutcome SelectModel::press(const Key &key) {
  const bool isRune = key.type == KeyType::Rune;
  if (key.type == KeyType::Up || (isRune && key.rune == U'k')) {
    if (focused_ > 0) --focused_;
    return SelectOutcome::Open;
  }
  if (key.type == KeyType::Down || (isRune && key.rune == U'j')) {
    if (focused_ + 1 < prompt_.choices.size()) ++focused_;
    return SelectOutcome::Open;
  }
  switch (key.type) {
  case KeyType::Enter:
    // Enter does nothing on an empty list, so Chosen implies that focused() is a valid index.
    return prompt_.choices.empty() ? SelectOutcome::Open : SelectOutcome::Chosen;
  case KeyType::Escape:
  case KeyType::CtrlC:
    return SelectOutcome::Aborted;
  default:
    return SelectOutcome::Open;
  }
}

// The texts may name what a server offers (identity providers, its error): shown, never obeyed.
std::vector<std::string> SelectModel::view(const Palette &palette) const {
  std::vector<std::string> lines{palette.title.render(text::terminalSafe(prompt_.title))};
  if (!prompt_.description.empty())
    lines.push_back(palette.hint.render(text::terminalSafe(prompt_.description)));
  for (std::size_t i = 0; i < prompt_.choices.size(); ++i) {
    // Cleaned before render(), so the cleaning sees the text alone and not the sequences a style
    // adds.
    const std::string choice = text::terminalSafe(prompt_.choices[i]);
    lines.push_back(i == focused_ ? palette.accent.render("> " + choice) : "  " + choice);
  }
  return lines;
}

Result<std::size_t> runSelect(const SelectPrompt &prompt, const Context &context) {
  if (prompt.choices.empty()) return failf("{}: nothing to choose from", prompt.title);
  // The palette may ask the terminal for its background: done before the list owns the keys.
  const Palette &colors = palette();
  SelectModel model(prompt);
  SelectOutcome outcome = SelectOutcome::Open;
  const Status asked = runPromptLoop(
      context, [&] { return model.view(colors); },
      [&](const Key &key) {
        outcome = model.press(key);
        return outcome != SelectOutcome::Open;
      });
  if (!asked) {
    // A context that ended looks to the caller like the user leaving; other failures pass through
    // unchanged.
    if (context.error()) return fail(abortedError());
    return fail(asked.error());
  }
  if (outcome == SelectOutcome::Aborted) return fail(abortedError());
  return model.focused();
}

} // namespace vantor::term
