// Storage credentials: what the platform uses to read a tenant's own model store.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/page.h"
#include "base/timefmt.h"

#include <optional>
#include <string>

namespace vantor::apitypes {

struct StorageCredential {
  std::string name;
  std::string type;            // "huggingface" or "s3"
  std::string token;           // Hugging Face token, sent only on create
  std::string accessKeyId;     // S3 access key id
  std::string secretAccessKey; // S3 secret, sent only on create
  std::string owner;
  std::string phase;
  std::string message;
  std::string fingerprint;
  std::optional<Timestamp> createdAt;
};
VANTOR_FIELDS(StorageCredential, (name, "name", kAlways), (type, "type", kAlways),
              (token, "token", kOmitEmpty), (accessKeyId, "accessKeyId", kOmitEmpty),
              (secretAccessKey, "secretAccessKey", kOmitEmpty), (owner, "owner", kOmitEmpty),
              (phase, "phase", kOmitEmpty), (message, "message", kOmitEmpty),
              (fingerprint, "fingerprint", kOmitEmpty), (createdAt, "createdAt", kOmitEmpty))

using StorageCredentialList = Page<StorageCredential>;

} // namespace vantor::apitypes
