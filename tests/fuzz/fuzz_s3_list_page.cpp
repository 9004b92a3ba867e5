// ListObjectsV2 replies from an S3 endpoint.
#include "s3sync/list_page.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  (void)vantor::s3sync::parseListPage(std::string_view(reinterpret_cast<const char *>(data), size));
  return 0;
}
