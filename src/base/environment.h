// The process environment as values.
#pragma once

#include <string>

namespace vantor::env {

// The variable's value; empty when it is unset.
std::string value(const char *name);

} // namespace vantor::env
