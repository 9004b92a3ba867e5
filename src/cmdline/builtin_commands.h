// The commands the framework adds to every program: help, completion and the completion entry
// points that the shell scripts call.
#pragma once

#include "cmdline/command.h"

#include <memory>
#include <string>

namespace vantor::cmdline {

// "help [command]": prints the help of the command that the words name.
std::unique_ptr<Command> newHelpCommand(const std::string &program);

// "completion" with one subcommand per shell printing that shell's script.
std::unique_ptr<Command> newCompletionCommand(const std::string &program);

// The hidden "__complete" (or, without descriptions, "__completeNoDesc") command.
std::unique_ptr<Command> newCompleteCommand(bool withDescriptions);

} // namespace vantor::cmdline
