// The XML documents of a multipart upload: the list of parts that completes it, the upload ID
// of the reply that starts it, and the error S3 may send inside a 200 reply to the completion.
#pragma once

#include "base/error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::s3sync {

// One uploaded part: its number and the ETag its upload answered with (quotes kept).
struct CompletedPart {
  std::uint64_t number = 0;
  std::string etag;
};

// <CompleteMultipartUpload> with one <Part> (PartNumber, ETag) per part, in the order given.
std::string completeUploadBody(const std::vector<CompletedPart> &parts);

// The UploadId of an InitiateMultipartUploadResult. Errors: the XML's; "the reply names no
// upload ID".
Result<std::string> parseUploadId(std::string_view xml);

// Fails with "<Code>: <Message>" when the reply is an <Error> document (S3 reports a failed
// completion that way even after answering 200); any other reply is success.
Status checkCompleteReply(std::string_view xml);

} // namespace vantor::s3sync
