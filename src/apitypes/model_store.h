// Model stores the tenant brings: S3 buckets and Hugging Face.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/page.h"
#include "base/timefmt.h"

#include <optional>
#include <string>

namespace vantor::apitypes {

struct ModelStoreS3 {
  std::string endpoint;
  std::string bucket;
  std::string region;
  std::string prefix;
};
VANTOR_FIELDS(ModelStoreS3, (endpoint, "endpoint", kAlways), (bucket, "bucket", kAlways),
              (region, "region", kOmitEmpty), (prefix, "prefix", kOmitEmpty))

// What the platform's probe of the store found.
struct StoreCapabilities {
  bool read = false;
  bool write = false;
  bool list = false;
  bool immutableRevision = false;
};
VANTOR_FIELDS(StoreCapabilities, (read, "read", kAlways), (write, "write", kAlways),
              (list, "list", kAlways), (immutableRevision, "immutableRevision", kAlways))

struct ModelStore {
  std::string name;
  std::string type;       // "s3" or "huggingface"
  std::string credential; // a storage credential's name
  std::optional<ModelStoreS3> s3;
  std::string owner;
  std::string phase; // state after the platform's probe
  std::string message;
  std::optional<StoreCapabilities> capabilities;
  std::optional<Timestamp> createdAt;
};
VANTOR_FIELDS(ModelStore, (name, "name", kAlways), (type, "type", kAlways),
              (credential, "credential", kOmitEmpty), (s3, "s3", kOmitEmpty),
              (owner, "owner", kOmitEmpty), (phase, "phase", kOmitEmpty),
              (message, "message", kOmitEmpty), (capabilities, "capabilities", kOmitEmpty),
              (createdAt, "createdAt", kOmitEmpty))

using ModelStoreList = Page<ModelStore>;

} // namespace vantor::apitypes
