/*
 * Binds typed flags to variables that the caller owns. Each add function writes the default into
 * the target, then builds a setter and a getter that capture the target's address, so the variable
 * must outlive every use of the flag. Parsing goes through Flag::set, which runs the setter and
 * then records that the flag was given; text output goes through the getter. The private
 * FlagSet::add takes ownership and freezes the default text, so it has to come last.
 */
#include "cmdline/flag.h"

#include "cmdline/flag_values.h"

#include <algorithm>

namespace vantor::cmdline {
namespace {

// An empty list gives "[]", the text that defaultIsZero() compares with.
std::string listText(const std::vector<std::string> &values) {
  return "[" + joinCommaList(values) + "]";
}

// A list flag's first occurrence replaces the default; later occurrences append.
void storeListOccurrence(std::vector<std::string> &target, std::vector<std::string> values,
                         bool alreadyGiven) {
  // Clearing happens even when the first occurrence brings no values, so an empty value for a
  // slice flag turns a default of [a] into an empty list.
  if (!alreadyGiven) target.clear();
  target.insert(target.end(), std::make_move_iterator(values.begin()),
                std::make_move_iterator(values.end()));
}

// Leaves setter_ and getter_ empty; the caller must fill both before FlagSet::add, which calls the
// getter.
std::unique_ptr<Flag> newFlag(Flag::Kind kind, std::string name, std::string shorthand,
                              std::string usage) {
  auto flag = std::make_unique<Flag>();
  flag->kind = kind;
  flag->name = std::move(name);
  flag->shorthand = std::move(shorthand);
  flag->usage = std::move(usage);
  return flag;
}

} // namespace

// Bool has no type word, as the flag is normally written without a value, and the 64-bit kind is
// shown as plain "int".
std::string Flag::typeName() const {
  switch (kind) {
  case Kind::String:
    return "string";
  case Kind::StringSlice:
    return "strings";
  case Kind::StringArray:
    return "stringArray";
  case Kind::Int32:
    return "int32";
  case Kind::Int64:
    return "int";
  case Kind::Bool:
    return "";
  case Kind::Duration:
    return "duration";
  }
  return "";
}

// The setter runs while changed_ still describes the earlier occurrences; list flags rely on this
// to tell the first from the later ones. A value that fails to parse returns early and does not
// mark the flag as given.
Status Flag::set(std::string_view value) {
  VANTOR_TRY(setter_(value));
  changed_ = true;
  return {};
}

std::string Flag::valueText() const {
  return getter_();
}

// Works on the text captured when the flag was added, so these literals must match what the
// getters print. Changing a getter's format means changing the case here.
bool Flag::defaultIsZero() const {
  switch (kind) {
  case Kind::String:
    return defaultText.empty();
  case Kind::StringSlice:
  case Kind::StringArray:
    return defaultText == "[]";
  case Kind::Int32:
  case Kind::Int64:
    return defaultText == "0";
  case Kind::Bool:
    return defaultText == "false";
  case Kind::Duration:
    return defaultText == "0s";
  }
  return true;
}

Flag &FlagSet::add(std::unique_ptr<Flag> flag) {
  // The target holds only the default at this point, so its text can be taken from the getter.
  // Later calls of set() do not alter it.
  flag->defaultText = flag->valueText();
  flags_.push_back(std::move(flag));
  // The reference stays valid when more flags are added: the vector may move its unique_ptrs, but
  // the Flag objects stay where they are.
  return *flags_.back();
}

Flag &FlagSet::addString(std::string *target, std::string name, std::string shorthand,
                         std::string defaultValue, std::string usage) {
  *target = std::move(defaultValue);
  auto flag = newFlag(Flag::Kind::String, std::move(name), std::move(shorthand), std::move(usage));
  flag->setter_ = [target](std::string_view value) -> Status {
    *target = std::string(value);
    return {};
  };
  flag->getter_ = [target] { return *target; };
  return add(std::move(flag));
}

Flag &FlagSet::addStringSlice(std::vector<std::string> *target, std::string name,
                              std::string shorthand, std::vector<std::string> defaultValue,
                              std::string usage) {
  *target = std::move(defaultValue);
  auto flag =
      newFlag(Flag::Kind::StringSlice, std::move(name), std::move(shorthand), std::move(usage));
  // A raw pointer is enough, since the setter is stored inside the flag it points to and moving
  // the unique_ptr does not move the flag.
  const Flag *self = flag.get();
  flag->setter_ = [target, self](std::string_view value) -> Status {
    // The split comes before the store, so a malformed list leaves the target as it was. With
    // default [x], "a,b" and then "c" give [a,b] and then [a,b,c].
    VANTOR_TRY_ASSIGN(auto values, splitCommaList(value));
    storeListOccurrence(*target, std::move(values), self->changed());
    return {};
  };
  flag->getter_ = [target] { return listText(*target); };
  return add(std::move(flag));
}

Flag &FlagSet::addStringArray(std::vector<std::string> *target, std::string name,
                              std::string shorthand, std::vector<std::string> defaultValue,
                              std::string usage) {
  *target = std::move(defaultValue);
  auto flag =
      newFlag(Flag::Kind::StringArray, std::move(name), std::move(shorthand), std::move(usage));
  const Flag *self = flag.get();
  flag->setter_ = [target, self](std::string_view value) -> Status {
    // The value is stored whole as one element, so "A=x,y" stays a single entry; the getter then
    // shows it quoted because of its comma.
    storeListOccurrence(*target, {std::string(value)}, self->changed());
    return {};
  };
  flag->getter_ = [target] { return listText(*target); };
  return add(std::move(flag));
}

Flag &FlagSet::addInt32(std::int32_t *target, std::string name, std::string shorthand,
                        std::int32_t defaultValue, std::string usage) {
  *target = defaultValue;
  auto flag = newFlag(Flag::Kind::Int32, std::move(name), std::move(shorthand), std::move(usage));
  flag->setter_ = [target](std::string_view value) -> Status {
    // The limit of 32 bits makes the narrowing cast below lossless; a value such as 2147483648 is
    // refused as out of range.
    VANTOR_TRY_ASSIGN(auto parsed, parseInteger(value, 32));
    *target = static_cast<std::int32_t>(parsed);
    return {};
  };
  flag->getter_ = [target] { return std::to_string(*target); };
  return add(std::move(flag));
}

Flag &FlagSet::addInt64(std::int64_t *target, std::string name, std::string shorthand,
                        std::int64_t defaultValue, std::string usage) {
  *target = defaultValue;
  auto flag = newFlag(Flag::Kind::Int64, std::move(name), std::move(shorthand), std::move(usage));
  flag->setter_ = [target](std::string_view value) -> Status {
    VANTOR_TRY_ASSIGN(*target, parseInteger(value, 64));
    return {};
  };
  flag->getter_ = [target] { return std::to_string(*target); };
  return add(std::move(flag));
}

Flag &FlagSet::addBool(bool *target, std::string name, std::string shorthand, bool defaultValue,
                       std::string usage) {
  *target = defaultValue;
  auto flag = newFlag(Flag::Kind::Bool, std::move(name), std::move(shorthand), std::move(usage));
  flag->setter_ = [target](std::string_view value) -> Status {
    VANTOR_TRY_ASSIGN(*target, parseBool(value));
    return {};
  };
  flag->getter_ = [target] { return *target ? std::string("true") : std::string("false"); };
  return add(std::move(flag));
}

Flag &FlagSet::addDuration(Duration *target, std::string name, std::string shorthand,
                           Duration defaultValue, std::string usage) {
  *target = defaultValue;
  auto flag =
      newFlag(Flag::Kind::Duration, std::move(name), std::move(shorthand), std::move(usage));
  flag->setter_ = [target](std::string_view value) -> Status {
    VANTOR_TRY_ASSIGN(*target, parseDuration(value));
    return {};
  };
  flag->getter_ = [target] { return formatDuration(*target); };
  return add(std::move(flag));
}

// A linear search that returns the first match, or null. The set does not refuse duplicates when
// flags are added, so a later flag of the same name is not reachable here.
Flag *FlagSet::lookup(std::string_view name) const {
  for (const auto &flag : flags_) {
    if (flag->name == name) return flag.get();
  }
  return nullptr;
}

Flag *FlagSet::lookupShorthand(std::string_view shorthand) const {
  // Flags without a shorthand store an empty string, so an empty query would otherwise match the
  // first of them.
  if (shorthand.empty()) return nullptr;
  for (const auto &flag : flags_) {
    if (flag->shorthand == shorthand) return flag.get();
  }
  return nullptr;
}

std::vector<const Flag *> FlagSet::sorted() const {
  std::vector<const Flag *> out;
  out.reserve(flags_.size());
  for (const auto &flag : flags_)
    out.push_back(flag.get());
  // The stable sort keeps flags of equal name in the order they were added.
  std::stable_sort(out.begin(), out.end(),
                   [](const Flag *a, const Flag *b) { return a->name < b->name; });
  return out;
}

} // namespace vantor::cmdline
