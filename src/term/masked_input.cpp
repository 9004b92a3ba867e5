/*
 * Collects a hidden text from keys and shows only dots for it. The model keeps the UTF-8 text and
 * a separate count of its runes in step, since the view needs the count and the caller the bytes.
 * The prompt loop feeds it keys until the field is confirmed or left, and an abort becomes an
 * error instead of a value.
 */
#include "term/masked_input.h"

#include "base/unicode.h"
#include "term/prompt_loop.h"

namespace vantor::term {

namespace {

// Drops the last UTF-8 sequence of `text` (which the field built from whole runes).
void dropLastRune(std::string &text) {
  // Continuation bytes go first, then the lead byte: for "é" (C3 A9) the loop removes A9 and the
  // line after it removes C3.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
    text.pop_back();
  if (!text.empty()) text.pop_back();
}

} // namespace

MaskedInputModel::MaskedInputModel(MaskedInputPrompt prompt) : prompt_(std::move(prompt)) {}

InputOutcome MaskedInputModel::press(const Key &key) {
  switch (key.type) {
  case KeyType::Rune:
    unicode::appendRune(value_, key.rune);
    ++characters_;
    // A refusal belongs to the value that was checked, so an edit clears the message.
    refusal_.reset();
    return InputOutcome::Open;
  case KeyType::Backspace:
    if (characters_ > 0) {
      dropLastRune(value_);
      --characters_;
    }
    refusal_.reset();
    return InputOutcome::Open;
  case KeyType::Enter:
    // Checked afresh on each enter. Without a validator refusal_ stays empty, so even an empty
    // value is confirmed.
    if (prompt_.validate) refusal_ = prompt_.validate(value_);
    return refusal_ ? InputOutcome::Open : InputOutcome::Confirmed;
  case KeyType::Escape:
  case KeyType::CtrlC:
    return InputOutcome::Aborted;
  default:
    return InputOutcome::Open;
  }
}

std::vector<std::string> MaskedInputModel::view(const Palette &palette) const {
  std::string field = palette.accent.render("> ");
  for (std::size_t i = 0; i < characters_; ++i)
    field += "•";
  std::vector<std::string> lines{palette.title.render(prompt_.title), field};
  if (refusal_) lines.push_back(palette.bad.render(*refusal_));
  return lines;
}

Result<std::string> runMaskedInput(const MaskedInputPrompt &prompt, const Context &context) {
  // The palette may ask the terminal for its background: done before the field owns the keys.
  const Palette &colors = palette();
  MaskedInputModel model(prompt);
  InputOutcome outcome = InputOutcome::Open;
  const Status asked = runPromptLoop(
      context, [&] { return model.view(colors); },
      [&](const Key &key) {
        outcome = model.press(key);
        return outcome != InputOutcome::Open;
      });
  if (!asked) {
    // An ended context is reported the same way as the user leaving the field; other failures keep
    // their own error.
    if (context.error()) return fail(abortedError());
    return fail(asked.error());
  }
  if (outcome == InputOutcome::Aborted) return fail(abortedError());
  return model.value();
}

} // namespace vantor::term
