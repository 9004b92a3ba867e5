// Order files: a YAML file read into a record, the starting point of an order, and the flag
// values laid over it.
#pragma once

#include "apitypes/yaml_codec.h"
#include "base/error.h"
#include "base/files.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>

namespace vantor::cli {

// Reads `path` and decodes it as YAML into a Record. A missing file is "open %s: no such file
// or directory"; other read errors come unchanged; a decode error is "parsing %s: %w".
template <class Record> Result<Record> readRecordFile(const std::string &path) {
  VANTOR_TRY_ASSIGN(const std::optional<std::string> text, files::readFileIfExists(path));
  if (!text) return failf("open {}: no such file or directory", path);
  Record record;
  if (auto decoded = apitypes::decodeYAML(*text, record); !decoded) {
    return fail(Error::wrap(fmt::format("parsing {}: {}", path, decoded.error().message()),
                            decoded.error()));
  }
  return record;
}

// A flag's value replaces the field only when it is set (non-empty, non-zero).
inline void overlay(std::string &field, const std::string &value) {
  if (!value.empty()) field = value;
}
inline void overlay(std::int32_t &field, std::int32_t value) {
  if (value != 0) field = value;
}

} // namespace vantor::cli
