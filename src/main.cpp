/*
 * Calls disableCoreFiles before Execute, whose result becomes the exit status.
 */
#include "base/core_files.h"
#include "cli/root.h"
#include "version.h"

int main(int argc, char **argv) {
  vantor::process::disableCoreFiles();
  return vantor::cli::Execute(VANTOR_VERSION, argc, argv);
}
