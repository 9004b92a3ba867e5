// HTTP header fields: an ordered list of name/value pairs looked up without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::http {

class Headers {
public:
  using Field = std::pair<std::string, std::string>;

  // Appends a field (a name may occur more than once).
  void add(std::string name, std::string value);
  // Replaces every field of that name by one.
  void set(std::string name, std::string value);
  void remove(std::string_view name);

  // The first value of `name`, or the empty string.
  std::string get(std::string_view name) const;
  bool has(std::string_view name) const;

  const std::vector<Field> &fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  void clear() { fields_.clear(); }

private:
  std::vector<Field> fields_;
};

// True when `a` and `b` are equal ignoring ASCII case (header names, schemes).
bool equalFold(std::string_view a, std::string_view b);

} // namespace vantor::http
