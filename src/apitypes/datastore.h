// The tenant's S3 datastore and the key pair to reach it (handed out on every request).
#pragma once

#include "apitypes/fields.h"

#include <string>

namespace vantor::apitypes {

struct DatastoreInfo {
  std::string endpoint;
  std::string bucket;
  std::string region;
  std::string accessKey;
  std::string secretKey;
};
VANTOR_FIELDS(DatastoreInfo, (endpoint, "endpoint", kAlways), (bucket, "bucket", kAlways),
              (region, "region", kOmitEmpty), (accessKey, "accessKey", kAlways),
              (secretKey, "secretKey", kAlways))

} // namespace vantor::apitypes
