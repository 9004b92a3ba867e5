// The yes/no confirmation prompt: a title and two choices, answered with the keyboard.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "term/keys.h"
#include "term/palette.h"

#include <optional>
#include <string>
#include <vector>

namespace vantor::term {

struct ConfirmPrompt {
  std::string title;
  std::string affirmative = "Yes";
  std::string negative = "No";
  bool affirmativeFirst = false; // which choice has the focus at the start
};

// Leaving the prompt (escape, Ctrl-C, a cancelled context) is not the same as choosing "no".
enum class ConfirmAnswer { Yes, No, Aborted };

// The prompt's state, driven by keys: left/right/tab/h/l move the focus, y/n choose at once,
// enter takes the focused choice, escape and Ctrl-C leave.
class ConfirmModel {
public:
  explicit ConfirmModel(ConfirmPrompt prompt);

  // Handles one key; returns the answer once the prompt is over.
  std::optional<ConfirmAnswer> press(const Key &key);
  bool affirmativeFocused() const { return affirmativeFocused_; }

  // The lines to draw: the title, then both choices with the focused one framed by brackets.
  std::vector<std::string> view(const Palette &palette) const;

private:
  ConfirmPrompt prompt_;
  bool affirmativeFocused_;
};

// Asks on the terminal: keys come from standard input (or /dev/tty when it is no terminal) in
// raw mode, the prompt is drawn on standard error (or /dev/tty). The terminal's mode and cursor
// are restored on every way out. A cancelled context ends the prompt as Aborted.
Result<ConfirmAnswer> runConfirm(const ConfirmPrompt &prompt, const Context &context);

// The same prompt as a plain answer: true for the affirmative choice, false for the negative,
// abortedError() ("user aborted") when the user leaves it.
Result<bool> askYesNo(const ConfirmPrompt &prompt, const Context &context);

} // namespace vantor::term
