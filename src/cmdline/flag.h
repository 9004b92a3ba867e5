// Flags: typed values bound to variables the command owns, with "was given" tracking.
#pragma once

#include "base/duration.h"
#include "base/error.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::cmdline {

class Flag {
public:
  // The type word shown in help ("string", "strings", "stringArray", "int32", "int", "duration";
  // empty for bool).
  enum class Kind { String, StringSlice, StringArray, Int32, Int64, Bool, Duration };

  std::string name;      // long name without dashes
  std::string shorthand; // one letter or empty
  std::string usage;     // help text
  Kind kind = Kind::String;
  std::string defaultText; // the default as text, shown in help when not the zero value
  bool hidden = false;
  std::string deprecated; // non-empty: hidden from help, "Flag --%s has been deprecated, %s" on use
  bool required = false;
  // Proposals for completing the flag's value (static list; may be empty). An entry may carry a
  // description after a tab ("json\tmachine-readable").
  std::vector<std::string> completionValues;
  // Proposals computed when completing (live names, for example), given the word typed so far;
  // entries take the same form and are filtered by that prefix like `completionValues`.
  std::function<std::vector<std::string>(std::string_view prefix)> completeValue;

  bool changed() const { return changed_; }
  std::string typeName() const;
  // Parses and stores one occurrence; marks the flag as given. The first occurrence of a list
  // flag replaces its default, later ones append.
  Status set(std::string_view value);
  // Bool flags take no separate value ("--yes" means true; "--yes=false" is allowed).
  bool isBool() const { return kind == Kind::Bool; }
  // List flags may be given more than once.
  bool isRepeatable() const { return kind == Kind::StringSlice || kind == Kind::StringArray; }
  // The current value as text (lists as "[a,b]").
  std::string valueText() const;
  // Whether the default is the zero value of its type (help then shows no default).
  bool defaultIsZero() const;
  // Not hidden and not deprecated: listed in help and proposed by completion.
  bool isVisible() const { return !hidden && deprecated.empty(); }

private:
  friend class FlagSet;
  bool changed_ = false;
  std::function<Status(std::string_view)> setter_;
  std::function<std::string()> getter_;
};

// The flags of one command; owns Flag objects, never the bound variables.
class FlagSet {
public:
  Flag &addString(std::string *target, std::string name, std::string shorthand,
                  std::string defaultValue, std::string usage);
  // Repeatable; each occurrence is also split at commas ("--files a,b --files c").
  Flag &addStringSlice(std::vector<std::string> *target, std::string name, std::string shorthand,
                       std::vector<std::string> defaultValue, std::string usage);
  // Repeatable; each occurrence is one value, commas kept ("--env A=x,y").
  Flag &addStringArray(std::vector<std::string> *target, std::string name, std::string shorthand,
                       std::vector<std::string> defaultValue, std::string usage);
  Flag &addInt32(std::int32_t *target, std::string name, std::string shorthand,
                 std::int32_t defaultValue, std::string usage);
  Flag &addInt64(std::int64_t *target, std::string name, std::string shorthand,
                 std::int64_t defaultValue, std::string usage);
  Flag &addBool(bool *target, std::string name, std::string shorthand, bool defaultValue,
                std::string usage);
  Flag &addDuration(Duration *target, std::string name, std::string shorthand,
                    Duration defaultValue, std::string usage);

  Flag *lookup(std::string_view name) const;
  Flag *lookupShorthand(std::string_view shorthand) const;
  // In the order added.
  const std::vector<std::unique_ptr<Flag>> &all() const { return flags_; }
  // Sorted by name, as help lists them.
  std::vector<const Flag *> sorted() const;
  bool empty() const { return flags_.empty(); }

  // The help lines: "  -o, --output string   help (default \"table\")", aligned, hidden and
  // deprecated flags left out, trailing white space removed; empty when no flag is visible.
  std::string usages() const;

private:
  Flag &add(std::unique_ptr<Flag> flag);
  std::vector<std::unique_ptr<Flag>> flags_;
};

// The help lines of `flags` in the order given, aligned among themselves (see FlagSet::usages).
std::string flagUsages(const std::vector<const Flag *> &flags);

} // namespace vantor::cmdline
