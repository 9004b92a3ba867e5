/*
 * Drives ConfirmModel with decoded key bytes and checks its answer and its two-line view, with no
 * terminal involved. A key either moves the focus, which yields no answer, or ends the dialog with
 * Yes, No or Aborted. The focus starts on the negative choice, so a hasty Enter does no harm.
 */
#include "term/confirm.h"

#include <gtest/gtest.h>

namespace vantor::term {
namespace {

// Feeds the keys until one gives an answer; later bytes are dropped, and nullopt means the dialog
// is still open.
std::optional<ConfirmAnswer> pressAll(ConfirmModel &model, std::string_view bytes) {
  for (const Key &key : decodeKeys(bytes))
    if (auto answer = model.press(key)) return answer;
  return std::nullopt;
}

TEST(ConfirmModel, KeysMoveChooseOrLeave) {
  struct Case {
    const char *name;
    std::string keys;
    std::optional<ConfirmAnswer> want;
  };
  // With two choices both arrows reach the other one: Right from the negative, which stands on the
  // right, wraps round to the affirmative.
  const Case cases[] = {
      {"enter takes the focused negative", "\r", ConfirmAnswer::No},
      {"left then enter", "\x1b[D\r", ConfirmAnswer::Yes},
      {"right then enter", "\x1b[C\r", ConfirmAnswer::Yes},
      {"tab moves", "\t\r", ConfirmAnswer::Yes},
      {"h and l move", "hl\r", ConfirmAnswer::No},
      {"moving twice comes back", "\x1b[D\x1b[C\r", ConfirmAnswer::No},
      {"y chooses at once", "y", ConfirmAnswer::Yes},
      {"Y chooses at once", "Y", ConfirmAnswer::Yes},
      {"n chooses at once, even on the affirmative", "\tn", ConfirmAnswer::No},
      {"escape leaves", "\x1b", ConfirmAnswer::Aborted},
      {"escape leaves even on the affirmative", "\t\x1b", ConfirmAnswer::Aborted},
      {"ctrl+c leaves", "\t\x03", ConfirmAnswer::Aborted},
      {"other keys do nothing", "xq \x1b[A", std::nullopt},
  };
  for (const Case &c : cases) {
    ConfirmModel model(ConfirmPrompt{"Delete placement qwen?", "Ja, löschen", "Abbrechen"});
    EXPECT_EQ(pressAll(model, c.keys), c.want) << c.name;
  }
}

TEST(ConfirmModel, ViewMarksTheFocusedChoice) {
  const Palette plain = Palette::make(ColorLevel::None, true);
  ConfirmModel model(ConfirmPrompt{"Delete placement qwen?", "Ja, löschen", "Abbrechen"});
  // The choice without focus has two blanks where the brackets would be, so nothing shifts when
  // the focus moves.
  EXPECT_EQ(model.view(plain), (std::vector<std::string>{"Delete placement qwen?",
                                                         "    Ja, löschen     [ Abbrechen ]"}));
  model.press(Key{KeyType::Left});
  EXPECT_EQ(model.view(plain), (std::vector<std::string>{"Delete placement qwen?",
                                                         "  [ Ja, löschen ]     Abbrechen  "}));

  const Palette colors = Palette::make(ColorLevel::TrueColor, true);
  const auto styled = model.view(colors);
  EXPECT_EQ(styled[0], colors.title.render("Delete placement qwen?"));
  // The indent and the gap between the choices stay outside the styles.
  EXPECT_EQ(styled[1], "  " + colors.title.render("[ Ja, löschen ]") + "   " +
                           colors.muted.render("  Abbrechen  "));
}

} // namespace
} // namespace vantor::term
