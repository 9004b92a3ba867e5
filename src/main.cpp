#include "cli/root.h"

int main(int argc, char **argv) {
  return vantor::cli::Execute(VANTOR_VERSION, argc, argv);
}
