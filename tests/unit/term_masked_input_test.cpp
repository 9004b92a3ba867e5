/*
 * Drives MaskedInputModel with decoded keys and checks the outcome, the stored value and the view.
 * Typing and Backspace change the value and leave the field open; Enter asks the validator, whose
 * refusal keeps the field open and appears as an extra line. The view draws a dot per character
 * instead of the text.
 */
#include "term/masked_input.h"

#include <gtest/gtest.h>

namespace vantor::term {
namespace {

// The validator returns the text of the refusal, or nullopt to accept. find_first_not_of gives
// npos both for an empty value and for one of blanks only, so one test covers both.
MaskedInputPrompt tokenPrompt() {
  return MaskedInputPrompt{"API-Token", [](const std::string &value) {
                             return value.find_first_not_of(' ') == std::string::npos
                                        ? std::optional<std::string>("Token darf nicht leer sein")
                                        : std::nullopt;
                           }};
}

// Stops at the first key that confirms or aborts; a refused Enter counts as Open, so typing goes
// on.
InputOutcome typeAll(MaskedInputModel &model, std::string_view bytes) {
  for (const Key &key : decodeKeys(bytes))
    if (auto outcome = model.press(key); outcome != InputOutcome::Open) return outcome;
  return InputOutcome::Open;
}

TEST(MaskedInputModel, KeysEditConfirmOrLeave) {
  struct Case {
    const char *name;
    std::string keys;
    InputOutcome want;
    std::string value;
  };
  // Leaving does not wipe the value: after an abort value() still returns what was typed, so
  // callers must look at the outcome first.
  const Case cases[] = {
      {"typed text is confirmed", "abc\r", InputOutcome::Confirmed, "abc"},
      {"backspace removes one character", "abcd\x7f\r", InputOutcome::Confirmed, "abc"},
      {"backspace removes a whole multi-byte character", "äö\x7f\r", InputOutcome::Confirmed, "ä"},
      {"backspace on an empty field does nothing", "\x7f\x7fx\r", InputOutcome::Confirmed, "x"},
      {"an empty value is refused", "\r", InputOutcome::Open, ""},
      {"blanks only are refused", "   \r", InputOutcome::Open, "   "},
      {"a refused value can be corrected", "\rok\r", InputOutcome::Confirmed, "ok"},
      {"escape leaves", "secret\x1b", InputOutcome::Aborted, "secret"},
      {"ctrl+c leaves", "secret\x03", InputOutcome::Aborted, "secret"},
  };
  for (const Case &c : cases) {
    MaskedInputModel model(tokenPrompt());
    EXPECT_EQ(typeAll(model, c.keys), c.want) << c.name;
    EXPECT_EQ(model.value(), c.value) << c.name;
  }
}

TEST(MaskedInputModel, ViewShowsDotsAndTheRefusalButNeverTheValue) {
  const Palette plain = Palette::make(ColorLevel::None, true);
  MaskedInputModel model(tokenPrompt());
  EXPECT_EQ(model.view(plain), (std::vector<std::string>{"API-Token", "> "}));
  typeAll(model, "  \r");
  EXPECT_EQ(model.view(plain),
            (std::vector<std::string>{"API-Token", "> ••", "Token darf nicht leer sein"}));
  // The two refused blanks are still there, so six more characters make eight dots; ë is two bytes
  // but one dot. Typing also removes the refusal line.
  typeAll(model, "sëcret");
  const std::vector<std::string> typed = model.view(plain);
  EXPECT_EQ(typed, (std::vector<std::string>{"API-Token", "> ••••••••"}));
  for (const std::string &line : model.view(Palette::make(ColorLevel::TrueColor, true)))
    EXPECT_EQ(line.find("cret"), std::string::npos) << line;
}

TEST(MaskedInputModel, WithoutAValidatorEveryValueIsTaken) {
  MaskedInputModel model(MaskedInputPrompt{"Name", nullptr});
  // A null validator must not be called; even the empty value is confirmed.
  EXPECT_EQ(typeAll(model, "\r"), InputOutcome::Confirmed);
}

} // namespace
} // namespace vantor::term
