// A whole list printed entry by entry as the pages of a walk arrive, for -o json and -o yaml:
// the bytes the whole record's printer writes, in memory bounded by one page.
#pragma once

#include "apitypes/json_codec.h"
#include "apitypes/list_entry_writer.h"
#include "base/error.h"
#include "cli/kit/output.h"
#include "cli/kit/output_format.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace vantor::cli {

// Whether a list record of type List can be printed as its items arrive in this format: JSON
// and YAML can; a --jq program needs the whole document, a table every width first, and a
// list with its own YAML form is written whole.
template <class List> bool streamsList(const OutputFormat &format) {
  if (format.jq != nullptr) return false;
  if (format.name == "json") return true;
  if constexpr (requires(const List &list) { yamlValue(list); }) {
    return false;
  } else {
    return format.name == "yaml";
  }
}

namespace detail {
// The text of a streamed list record around its entries.
void openListRecord(std::string &out, bool json);
void beforeListEntry(std::string &out, bool json, bool first);
void closeListRecord(std::string &out, bool json);
} // namespace detail

// Prints a list record of type List (its `items`; the page fields stay empty, so they are
// left out as the whole printer leaves them out) for a format where streamsList holds. The
// opening is written with the first entry, so a walk that fails on its first page prints
// nothing; one that fails later leaves the record unfinished.
template <class List> class ListStream {
public:
  using Item = typename decltype(List::items)::value_type;

  ListStream(const OutputFormat &format, std::ostream &out)
      : format_(format), out_(out), json_(format.name == "json") {}

  Status add(const std::vector<Item> &items) {
    if (items.empty()) return {};
    buffer_.clear();
    for (const Item &item : items) {
      if (count_ == 0) detail::openListRecord(buffer_, json_);
      detail::beforeListEntry(buffer_, json_, count_ == 0);
      if (json_) {
        apitypes::appendJSONListEntry(buffer_, item, 2, 2);
      } else {
        apitypes::appendYAMLListEntry(buffer_, apitypes::toJson(item), 1);
      }
      ++count_;
    }
    return writeOutput(out_, buffer_);
  }

  Status finish() {
    // An empty list is written whole: its items are "[]" on the record's own line.
    if (count_ == 0) {
      VANTOR_TRY(printStructured(format_, out_, List{}));
      return {};
    }
    buffer_.clear();
    detail::closeListRecord(buffer_, json_);
    return writeOutput(out_, buffer_);
  }

private:
  OutputFormat format_;
  std::ostream &out_;
  bool json_;
  std::size_t count_ = 0;
  std::string buffer_;
};

} // namespace vantor::cli
