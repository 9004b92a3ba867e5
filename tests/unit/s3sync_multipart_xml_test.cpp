/*
 * Covers the XML of a multipart upload without any network: writing the body that completes an
 * upload, reading the upload ID from the initiate reply, and telling a failed completion from a
 * good one. The ID and the part ETags are opaque strings that must come through unchanged apart
 * from XML escaping.
 */
#include "s3sync/multipart_xml.h"

#include <gtest/gtest.h>

namespace vantor::s3sync {
namespace {

TEST(MultipartXml, CompleteBodyListsEveryPartInOrderWithItsQuotedETag) {
  // ETags carry their own quotes. The third holds the characters that need escaping in element
  // text; quotes do not, so they stay literal.
  const std::vector<CompletedPart> parts = {
      {1, "\"a54357aff0632cce46d942af68356b38\""},
      {2, "\"0c78aef83f66abc1fa1e8477f296d394\""},
      {3, "\"odd<&>\""},
  };
  EXPECT_EQ(
      completeUploadBody(parts),
      R"(<CompleteMultipartUpload xmlns="http://s3.amazonaws.com/doc/2006-03-01/">)"
      R"(<Part><PartNumber>1</PartNumber><ETag>"a54357aff0632cce46d942af68356b38"</ETag></Part>)"
      R"(<Part><PartNumber>2</PartNumber><ETag>"0c78aef83f66abc1fa1e8477f296d394"</ETag></Part>)"
      R"(<Part><PartNumber>3</PartNumber><ETag>"odd&lt;&amp;&gt;"</ETag></Part>)"
      R"(</CompleteMultipartUpload>)");
}

TEST(MultipartXml, UploadIdOfTheInitiateReply) {
  const std::string reply =
      R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<InitiateMultipartUploadResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">)"
      "<Bucket>b</Bucket><Key>big.bin</Key>"
      "<UploadId>VXBsb2FkIElEIGZvciA2aWWpbmcncyBteS1tb3ZpZS5tMnRzIHVwbG9hZA</UploadId>"
      "</InitiateMultipartUploadResult>";
  auto id = parseUploadId(reply);
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(*id, "VXBsb2FkIElEIGZvciA2aWWpbmcncyBteS1tb3ZpZS5tMnRzIHVwbG9hZA");

  // Well-formed XML without the element gets its own message, while the cut-off document below
  // fails as well.
  auto none = parseUploadId("<InitiateMultipartUploadResult/>");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "the reply names no upload ID");
  EXPECT_FALSE(parseUploadId("<Initiate"));
}

// S3 can answer a completion with status 200 and still report an error in the body. The failure
// text joins code and message and leaves out the request ID.
TEST(MultipartXml, AnErrorDocumentInTheCompleteReplyIsAFailure) {
  const Status failed = checkCompleteReply(
      R"(<?xml version="1.0" encoding="UTF-8"?>)"
      "\n<Error><Code>InternalError</Code><Message>We encountered an internal error. Please try "
      "again.</Message><RequestId>656c76696e6727732072657175657374</RequestId></Error>");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "InternalError: We encountered an internal error. Please try again.");
  EXPECT_TRUE(checkCompleteReply("<CompleteMultipartUploadResult><ETag>\"3858f62230ac3c915f300c"
                                 "664312c11f-9\"</ETag></CompleteMultipartUploadResult>"));
  // An empty body holds no error document, so it counts as success and not as broken XML.
  EXPECT_TRUE(checkCompleteReply(""));
}

} // namespace
} // namespace vantor::s3sync
