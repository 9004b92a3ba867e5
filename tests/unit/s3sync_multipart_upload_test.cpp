// Multipart uploads against a loopback server that holds every reply a while, so that the
// requests in flight at one moment can be counted.
#include "s3sync/multipart_upload.h"
#include "testing_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vantor::s3sync {
namespace {

using testing::RecordedRequest;
using testing::Reply;
using testing::TestHttpServer;

// The most requests in flight at one moment, from when the server received them and how long
// it held each reply.
std::size_t peakConcurrency(const std::vector<RecordedRequest> &requests,
                            std::chrono::milliseconds held) {
  std::size_t peak = 0;
  for (const auto &a : requests) {
    const auto overlapping = std::count_if(requests.begin(), requests.end(), [&](const auto &b) {
      return b.receivedAt <= a.receivedAt && a.receivedAt < b.receivedAt + held;
    });
    peak = std::max(peak, static_cast<std::size_t>(overlapping));
  }
  return peak;
}

TEST(MultipartUpload, SendsAtMostFourPartsAtOnceAndNoMoreThanTheSlotsAllow) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const std::string path = "/tmp/s3sync-multipart-" + std::to_string(::getpid());
  std::string content(10 * kMiB + 3, '\0');
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>(i * 7 % 251);
  std::ofstream(path, std::ios::binary) << content;
  const std::chrono::milliseconds held(300);

  for (const auto &[slots, peak] : {std::pair{8, 4u}, std::pair{2, 2u}}) {
    SCOPED_TRACE(slots);
    TestHttpServer server;
    server.enqueue(Reply{200, {}, "<R><UploadId>u</UploadId></R>"});
    server.setFallback(Reply{200, {{"ETag", "\"e\""}}, "", held});
    Client client;
    client.endpoint = server.url();
    client.bucket = "b";
    RequestSlots requestSlots(slots);
    Status uploaded = uploadMultipart(client, Context(), "k", path, requestSlots, kMiB);
    ASSERT_TRUE(uploaded) << uploaded.error().message();

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u + 11u + 1u); // create, 11 parts, complete
    EXPECT_EQ(requests.back().target, "/b/k?uploadId=u");
    const std::vector<RecordedRequest> parts(requests.begin() + 1, requests.end() - 1);
    EXPECT_EQ(peakConcurrency(parts, held), peak);
    std::string joined(content.size(), '\0');
    for (const RecordedRequest &part : parts) {
      const auto number = std::stoul(part.target.substr(part.target.find('=') + 1));
      ASSERT_EQ(part.body.size(), number == 11 ? 3 : kMiB);
      joined.replace((number - 1) * kMiB, part.body.size(), part.body);
    }
    EXPECT_TRUE(joined == content);
  }
  std::filesystem::remove(path);
}

} // namespace
} // namespace vantor::s3sync
