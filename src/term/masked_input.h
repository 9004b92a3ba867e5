// A masked text input: what is typed is kept but shown only as one dot per character.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "term/keys.h"
#include "term/palette.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantor::term {

struct MaskedInputPrompt {
  std::string title;
  // Refuses a value by returning the message to show under the field; enter then keeps the
  // field open. None accepts every value.
  std::function<std::optional<std::string>(const std::string &)> validate;
};

enum class InputOutcome { Open, Confirmed, Aborted };

// The field's state, driven by keys: characters are appended, backspace removes the last one,
// enter confirms a value the validator accepts, escape and Ctrl-C leave.
class MaskedInputModel {
public:
  explicit MaskedInputModel(MaskedInputPrompt prompt);

  InputOutcome press(const Key &key);
  const std::string &value() const { return value_; }

  // The title, the field as "> " and one "•" per character, and the validator's message while
  // the value stands refused. The value itself never appears.
  std::vector<std::string> view(const Palette &palette) const;

private:
  MaskedInputPrompt prompt_;
  std::string value_; // UTF-8
  std::size_t characters_ = 0;
  std::optional<std::string> refusal_;
};

// Asks on the terminal (see runPromptLoop) and returns the confirmed value; abortedError() when
// the user leaves the field or the context ends.
Result<std::string> runMaskedInput(const MaskedInputPrompt &prompt, const Context &context);

} // namespace vantor::term
