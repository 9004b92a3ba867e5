// A selection list: a title, an optional description and choices picked with the keyboard.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "term/keys.h"
#include "term/palette.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantor::term {

struct SelectPrompt {
  std::string title;
  std::string description; // shown under the title when not empty
  std::vector<std::string> choices;
  std::size_t start = 0; // the choice that has the focus at the start
};

// What a key did to the selection.
enum class SelectOutcome { Open, Chosen, Aborted };

// The selection's state, driven by keys: up/k and down/j move the focus (stopping at the ends),
// enter chooses, escape and Ctrl-C leave.
class SelectModel {
public:
  explicit SelectModel(SelectPrompt prompt);

  SelectOutcome press(const Key &key);
  std::size_t focused() const { return focused_; }

  // The title, the description, then one line per choice; the focused one is marked by "> ".
  std::vector<std::string> view(const Palette &palette) const;

private:
  SelectPrompt prompt_;
  std::size_t focused_;
};

// Asks on the terminal (see runPromptLoop) and returns the index of the chosen choice;
// abortedError() when the user leaves the list or the context ends. A prompt without choices
// is an error.
Result<std::size_t> runSelect(const SelectPrompt &prompt, const Context &context);

} // namespace vantor::term
