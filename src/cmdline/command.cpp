/*
 * Keeps commands as a tree and answers questions about names, help listings and flags by walking
 * it. A parent owns its children, and each child points back with a plain parent_ pointer, so a
 * command must stay at its address once it has children. Paths and flag lookups climb these
 * pointers, while availability is worked out downwards through the children. Nothing is cached, so
 * later changes to the tree or to the flags show in the next call.
 */
#include "cmdline/command.h"

#include "base/text.h"
#include "cmdline/shadowing.h"

#include <algorithm>

namespace vantor::cmdline {

Command &Command::add(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  // The reference stays valid when more children are added, since the vector moves only the owning
  // pointers.
  return *children_.back();
}

std::string Command::name() const {
  // Without a space find gives npos, and the whole of `use` is the name.
  return use.substr(0, use.find(' '));
}

const Command &Command::root() const {
  const Command *cur = this;
  while (cur->parent_ != nullptr)
    cur = cur->parent_;
  return *cur;
}

std::vector<const Command *> Command::sortedCommands() const {
  std::vector<const Command *> out;
  out.reserve(children_.size());
  for (const auto &child : children_)
    out.push_back(child.get());
  std::stable_sort(out.begin(), out.end(),
                   [](const Command *a, const Command *b) { return a->name() < b->name(); });
  return out;
}

// Names are checked in a pass of their own, so a later child's name wins over an earlier child's
// alias.
Command *Command::find(std::string_view word) const {
  for (const auto &child : children_) {
    if (child->name() == word) return child.get();
  }
  for (const auto &child : children_) {
    if (std::find(child->aliases.begin(), child->aliases.end(), word) != child->aliases.end()) {
      return child.get();
    }
  }
  return nullptr;
}

std::string Command::commandPath() const {
  return parent_ == nullptr ? name() : parent_->commandPath() + " " + name();
}

std::string Command::useLine() const {
  std::string line = parent_ == nullptr ? use : parent_->commandPath() + " " + use;
  if (hasAvailableFlags() && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

bool Command::isAvailable() const {
  if (hidden) return false;
  // The framework's help command is listed by its name, not as an available command.
  if (parent_ != nullptr && name() == "help") return false;
  // A command that only groups others is available as long as something below it is.
  return runnable() || hasAvailableSubCommands();
}

bool Command::hasAvailableSubCommands() const {
  return std::any_of(children_.begin(), children_.end(),
                     [](const auto &child) { return child->isAvailable(); });
}

Flag *Command::flag(std::string_view name) const {
  if (Flag *own = flags_.lookup(name)) return own;
  // The walk starts at this command and goes up, so the nearest persistent flag wins.
  for (const Command *cur = this; cur != nullptr; cur = cur->parent_) {
    if (Flag *persistent = cur->persistentFlags_.lookup(name)) return persistent;
  }
  return nullptr;
}

Flag *Command::flagByShorthand(std::string_view shorthand) const {
  if (Flag *own = flags_.lookupShorthand(shorthand)) return own;
  for (const Command *cur = this; cur != nullptr; cur = cur->parent_) {
    Flag *persistent = cur->persistentFlags_.lookupShorthand(shorthand);
    // Unlike in flag(), a match that shadows() reports is passed over and the search goes on
    // upwards.
    if (persistent != nullptr && !shadows(*this, *persistent)) return persistent;
  }
  return nullptr;
}

bool Command::flagChanged(std::string_view name) const {
  const Flag *found = flag(name);
  // An unknown name gives false, the same as a flag that was not set.
  return found != nullptr && found->changed();
}

namespace {

void sortByName(std::vector<const Flag *> &flags) {
  std::stable_sort(flags.begin(), flags.end(),
                   [](const Flag *a, const Flag *b) { return a->name < b->name; });
}

void append(std::vector<const Flag *> &out, const FlagSet &set) {
  for (const auto &flag : set.all())
    out.push_back(flag.get());
}

} // namespace

std::vector<const Flag *> Command::localFlags() const {
  std::vector<const Flag *> out;
  append(out, flags_);
  append(out, persistentFlags_);
  sortByName(out);
  return out;
}

std::vector<const Flag *> Command::inheritedFlags() const {
  std::vector<const Flag *> out;
  for (const Command *cur = parent_; cur != nullptr; cur = cur->parent_) {
    append(out, cur->persistentFlags_);
  }
  // Flags are collected from the parent upwards, and the stable sort keeps the nearer ancestor
  // first among equal names.
  std::erase_if(out, [this](const Flag *flag) { return shadows(*this, *flag); });
  sortByName(out);
  return out;
}

bool Command::hasAvailableFlags() const {
  const auto visible = [](const Flag *flag) { return flag->isVisible(); };
  const auto local = localFlags();
  const auto inherited = inheritedFlags();
  return std::any_of(local.begin(), local.end(), visible) ||
         std::any_of(inherited.begin(), inherited.end(), visible);
}

} // namespace vantor::cmdline
