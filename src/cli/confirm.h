// The question asked before anything is torn down.
#pragma once

#include "base/context.h"
#include "base/error.h"

#include <string>

namespace vantor::cli {

// Agrees when `yes` is set. On a terminal (isTTY) asks "<question>?" with the choices
// "Ja, löschen" and "Abbrechen" (the latter focused first); anything but the first fails with
// "abgebrochen". Without a terminal fails with "<question> - re-run with --yes", so scripts
// never wait on a prompt. A cancelled `context` ends the prompt like escape.
Status confirmTeardown(bool yes, const std::string &question, const Context &context = Context());

} // namespace vantor::cli
