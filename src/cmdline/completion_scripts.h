// Shell scripts that complete the program's words by asking the program itself (see
// completion.h for the protocol). `program` is the command name the script registers for.
#pragma once

#include <string>
#include <string_view>

namespace vantor::cmdline {

std::string bashCompletionScript(std::string_view program);
std::string zshCompletionScript(std::string_view program, bool withDescriptions);
std::string fishCompletionScript(std::string_view program, bool withDescriptions);
std::string powershellCompletionScript(std::string_view program, bool withDescriptions);

} // namespace vantor::cmdline
