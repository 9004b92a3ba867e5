/*
 * Drives a yes/no question as a small state machine. Keys either move the model's focus or produce
 * an answer, while the prompt loop draws the model's lines and hands it the keys. The model does
 * no terminal input or output itself, so it can be driven key by key. The outer functions then
 * reduce the three outcomes to an answer, a bool or an error.
 */
#include "term/confirm.h"

#include "term/prompt_loop.h"

namespace vantor::term {

// prompt_ is declared before affirmativeFocused_ and so is initialised first. The focus is read
// from the member because the parameter has already been moved from.
ConfirmModel::ConfirmModel(ConfirmPrompt prompt)
    : prompt_(std::move(prompt)), affirmativeFocused_(prompt_.affirmativeFirst) {}

std::optional<ConfirmAnswer> ConfirmModel::press(const Key &key) {
  switch (key.type) {
  case KeyType::Left:
  case KeyType::Right:
  case KeyType::Tab:
  case KeyType::BackTab:
    affirmativeFocused_ = !affirmativeFocused_;
    return std::nullopt;
  case KeyType::Enter:
    return affirmativeFocused_ ? ConfirmAnswer::Yes : ConfirmAnswer::No;
  case KeyType::Escape:
  case KeyType::CtrlC:
    return ConfirmAnswer::Aborted;
  case KeyType::Rune:
    switch (key.rune) {
    case U'h':
    case U'l':
      affirmativeFocused_ = !affirmativeFocused_;
      return std::nullopt;
    case U'y':
    case U'Y':
      // The focus follows the choice, so a view taken after the answer shows what was chosen.
      affirmativeFocused_ = true;
      return ConfirmAnswer::Yes;
    case U'n':
    case U'N':
      affirmativeFocused_ = false;
      return ConfirmAnswer::No;
    default:
      return std::nullopt;
    }
  default:
    return std::nullopt;
  }
}

std::vector<std::string> ConfirmModel::view(const Palette &palette) const {
  // Brackets and blanks take the same width: "[ Yes ]" and "  Yes  " are both 7 columns, so the
  // line does not shift when the focus moves.
  auto choice = [&palette](const std::string &label, bool focused) {
    return focused ? palette.title.render("[ " + label + " ]")
                   : palette.muted.render("  " + label + "  ");
  };
  return {palette.title.render(prompt_.title),
          "  " + choice(prompt_.affirmative, affirmativeFocused_) + "   " +
              choice(prompt_.negative, !affirmativeFocused_)};
}

Result<ConfirmAnswer> runConfirm(const ConfirmPrompt &prompt, const Context &context) {
  // The palette may ask the terminal for its background: done before the prompt owns the keys.
  const Palette &colors = palette();
  ConfirmModel model(prompt);
  std::optional<ConfirmAnswer> answer;
  const Status asked = runPromptLoop(
      context, [&] { return model.view(colors); },
      [&](const Key &key) {
        answer = model.press(key);
        return answer.has_value();
      });
  if (!asked) {
    // The context is looked at first: once it has ended, a failed loop counts as leaving the
    // prompt, not as an error.
    if (context.error()) return ConfirmAnswer::Aborted;
    return fail(asked.error());
  }
  return *answer;
}

Result<bool> askYesNo(const ConfirmPrompt &prompt, const Context &context) {
  VANTOR_TRY_ASSIGN(const ConfirmAnswer answer, runConfirm(prompt, context));
  if (answer == ConfirmAnswer::Aborted) return fail(abortedError());
  return answer == ConfirmAnswer::Yes;
}

} // namespace vantor::term
