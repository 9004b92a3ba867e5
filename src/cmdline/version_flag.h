// The root's --version: the program defines a bool flag "version" on the root and puts the text
// it prints under this annotation of the root; run with the flag, the root prints the text and
// runs nothing else (like --help).
#pragma once

namespace vantor::cmdline {

inline constexpr const char *kVersionAnnotation = "cmdline/version";

} // namespace vantor::cmdline
