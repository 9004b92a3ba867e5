/*
 * Checks a secret's name against one pattern, and its data key by key in map order; the first bad
 * key ends the check, before the total size is judged.
 */
#include "apitypes/secret_rules.h"

#include "base/text.h"

#include <re2/re2.h>

namespace vantor::apitypes {

namespace {

const RE2 &secretNamePattern() {
  // One end character, up to 38 in the middle and another end make 40; the optional group lets a
  // single character pass.
  static const RE2 pattern("^[a-z0-9]([a-z0-9-]{0,38}[a-z0-9])?$");
  return pattern;
}

const RE2 &environmentNamePattern() {
  static const RE2 pattern("^[A-Z_][A-Z0-9_]*$");
  return pattern;
}

Status validateSecretKey(const std::string &key) {
  if (!RE2::FullMatch(key, environmentNamePattern()))
    return failf("data: key {} is not an environment variable name ([A-Z_][A-Z0-9_]*)",
                 text::quote(key));
  if (text::hasPrefix(key, "VANTOR_"))
    return failf("data: key {} - VANTOR_* is reserved for the platform", text::quote(key));
  return {};
}

} // namespace

Status validateSecretName(std::string_view name) {
  if (!RE2::FullMatch(name, secretNamePattern()))
    return failf("secret name {}: lowercase letters, digits and '-', 1-40 characters, no leading "
                 "or trailing '-'",
                 text::quote(name));
  return {};
}

Status validateSecretData(const std::map<std::string, std::string> &data) {
  if (data.empty()) return fail("data: at least one KEY=VALUE is required");
  std::size_t bytes = 0;
  for (const auto &[key, value] : data) {
    VANTOR_TRY(validateSecretKey(key));
    // Counts bytes without the '=' or a terminator: A=xy adds 3.
    bytes += key.size() + value.size();
  }
  // A total of exactly 65536 still passes.
  if (bytes > kMaxSecretDataBytes)
    return failf("data: {} bytes, at most {} per secret", bytes, kMaxSecretDataBytes);
  return {};
}

} // namespace vantor::apitypes
