/*
 * Settles a teardown in three steps, namely the flag, the terminal check and the prompt, whose own
 * errors pass through unchanged while a refusal becomes an error here.
 */
#include "cli/confirm.h"

#include "cli/style.h"
#include "term/confirm.h"

namespace vantor::cli {

Status confirmTeardown(bool yes, const std::string &question, const Context &context) {
  if (yes) return {};
  if (!isTTY()) return failf("{} - re-run with --yes", question);
  const term::ConfirmPrompt prompt{question + "?", "Ja, löschen", "Abbrechen", false};
  VANTOR_TRY_ASSIGN(const term::ConfirmAnswer answer, term::runConfirm(prompt, context));
  if (answer != term::ConfirmAnswer::Yes) return fail("abgebrochen");
  return {};
}

} // namespace vantor::cli
