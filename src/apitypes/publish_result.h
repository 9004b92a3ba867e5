// The outcome of publishing an artifact or model to one model store.
#pragma once

#include "apitypes/fields.h"
#include "base/timefmt.h"

#include <optional>
#include <string>

namespace vantor::apitypes {

struct PublishResult {
  std::string store;
  std::string path;
  std::string state; // "Published" when it worked
  std::string revision;
  std::string reason;
  std::string message;
  std::optional<Timestamp> publishedAt; // null while not published
};
VANTOR_FIELDS(PublishResult, (store, "store", kAlways), (path, "path", kAlways),
              (state, "state", kAlways), (revision, "revision", kOmitEmpty),
              (reason, "reason", kOmitEmpty), (message, "message", kOmitEmpty),
              (publishedAt, "publishedAt", kAlways))

} // namespace vantor::apitypes
