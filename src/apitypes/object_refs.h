// References to objects in S3 buckets and in the tenant's model stores.
#pragma once

#include "apitypes/fields.h"

#include <string>

namespace vantor::apitypes {

// An S3 object or key prefix; given on the command line as bucket/key.
struct S3Ref {
  std::string bucket;
  std::string key;      // a key or a key prefix
  std::string endpoint; // an S3 endpoint other than the platform's datastore
};
VANTOR_FIELDS(S3Ref, (bucket, "bucket", kAlways), (key, "key", kAlways),
              (endpoint, "endpoint", kOmitEmpty))

// A path in one of the tenant's model stores; given on the command line as STORE:PATH.
struct StoreRef {
  std::string store;
  std::string path; // for Hugging Face an org/repo, for S3 a prefix
};
VANTOR_FIELDS(StoreRef, (store, "store", kAlways), (path, "path", kAlways))

} // namespace vantor::apitypes
