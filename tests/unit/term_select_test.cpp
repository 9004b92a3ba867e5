/*
 * Drives SelectModel with decoded keys and checks the outcome, the focused index and the drawn
 * lines. Movement keys change the focus and leave the list open; Enter chooses the focused entry,
 * while Escape and ctrl+c abort.
 */
#include "term/select.h"

#include <gtest/gtest.h>

namespace vantor::term {
namespace {

SelectPrompt threeChoices(std::size_t start = 0) {
  return SelectPrompt{"Wo?", "", {"alpha", "beta", "gamma"}, start};
}

TEST(SelectModel, KeysMoveChooseOrLeave) {
  struct Case {
    const char *name;
    std::size_t start;
    std::string keys;
    SelectOutcome want;
    std::size_t focused;
  };
  // Movement stops at both ends and does not wrap. "jjk" from 0 goes 1, 2, 1, while five j stay at
  // 2. After an abort the focus is still where it was moved to, so the index alone does not mean a
  // choice.
  const Case cases[] = {
      {"enter takes the start", 0, "\r", SelectOutcome::Chosen, 0},
      {"the start may be another choice", 2, "\r", SelectOutcome::Chosen, 2},
      {"down arrow", 0, "\x1b[B\r", SelectOutcome::Chosen, 1},
      {"j moves down, k up", 0, "jjk\r", SelectOutcome::Chosen, 1},
      {"up arrow", 2, "\x1b[A\r", SelectOutcome::Chosen, 1},
      {"stops at the last", 0, "jjjjj\r", SelectOutcome::Chosen, 2},
      {"stops at the first", 1, "kkk\x1b[A\r", SelectOutcome::Chosen, 0},
      {"escape leaves", 1, "j\x1b", SelectOutcome::Aborted, 2},
      {"ctrl+c leaves", 0, "\x03", SelectOutcome::Aborted, 0},
      {"other keys do nothing", 0, "xq \x1b[C", SelectOutcome::Open, 0},
  };
  for (const Case &c : cases) {
    SelectModel model(threeChoices(c.start));
    SelectOutcome outcome = SelectOutcome::Open;
    for (const Key &key : decodeKeys(c.keys)) {
      outcome = model.press(key);
      if (outcome != SelectOutcome::Open) break;
    }
    EXPECT_EQ(outcome, c.want) << c.name;
    EXPECT_EQ(model.focused(), c.focused) << c.name;
  }
}

TEST(SelectModel, AStartBeyondTheChoicesFocusesTheLast) {
  // Index 7 of three choices is pulled back to 2, so Enter cannot choose an entry that does not
  // exist.
  EXPECT_EQ(SelectModel(threeChoices(7)).focused(), 2u);
}

TEST(SelectModel, ViewShowsTitleDescriptionAndTheFocus) {
  const Palette plain = Palette::make(ColorLevel::None, true);
  SelectModel model(
      SelectPrompt{"Wie?", "Browser-Login derzeit nicht verfügbar: x", {"a", "b"}, 0});
  // The entry without focus gets two blanks in place of the marker, which keeps the labels in one
  // column.
  EXPECT_EQ(
      model.view(plain),
      (std::vector<std::string>{"Wie?", "Browser-Login derzeit nicht verfügbar: x", "> a", "  b"}));
  model.press(Key{KeyType::Down});
  EXPECT_EQ(
      model.view(plain),
      (std::vector<std::string>{"Wie?", "Browser-Login derzeit nicht verfügbar: x", "  a", "> b"}));
  // Without a description there is no empty line for it.
  EXPECT_EQ(SelectModel(threeChoices()).view(plain).size(), 4u);
}

} // namespace
} // namespace vantor::term
