// Directory sync against a loopback server that answers the listing from a script and every
// upload and delete alike.
#include "s3sync/sync.h"
#include "testing_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vantor::s3sync {
namespace {

namespace fs = std::filesystem;
using testing::RecordedRequest;
using testing::Reply;
using testing::TestHttpServer;

class LocalTree {
public:
  LocalTree() {
    char pattern[] = "/tmp/s3sync-sync-XXXXXX";
    root_ = ::mkdtemp(pattern);
  }
  ~LocalTree() { fs::remove_all(root_); }
  void file(const std::string &relative, const std::string &content) const {
    const fs::path path = fs::path(root_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  void link(const std::string &relative, const std::string &target) const {
    fs::create_symlink(target, fs::path(root_) / relative);
  }
  const std::string &root() const { return root_; }

private:
  std::string root_;
};

std::string listing(const std::vector<Object> &objects) {
  std::string xml = "<ListBucketResult><IsTruncated>false</IsTruncated>";
  for (const Object &o : objects) {
    xml += "<Contents><Key>" + o.key + "</Key><Size>" + std::to_string(o.size) + "</Size><ETag>\"" +
           o.etag + "\"</ETag></Contents>";
  }
  return xml + "</ListBucketResult>";
}

Client clientFor(const TestHttpServer &server) {
  Client client;
  client.endpoint = server.url();
  client.bucket = "bkt";
  client.accessKey = "AK";
  client.secretKey = "SK";
  return client;
}

// The progress calls of a sync, in the order they came.
struct ProgressLog {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
  Progress callback() {
    return [this](std::string_view action, const std::string &key) {
      std::lock_guard lock(mutex);
      events.emplace_back(std::string(action), key);
    };
  }
};

std::vector<std::string> targetsOf(const std::vector<RecordedRequest> &requests,
                                   const std::string &method) {
  std::vector<std::string> targets;
  for (const auto &r : requests) {
    if (r.method == method) targets.push_back(r.target);
  }
  return targets;
}

TEST(Sync, SkipsUnchangedFilesAndUploadsTheRestInWalkOrder) {
  LocalTree tree;
  tree.file("a/b.txt", "hello");
  tree.file("a-c.txt", "same");
  tree.file("b.txt", "diff");
  tree.file("multi.bin", "xyz");
  tree.file("sizes.txt", "12345");
  tree.link("link.txt", "b.txt"); // a link to a file is uploaded with the file's content
  tree.link("zdir-link", "a");    // a link to a directory is not walked into

  TestHttpServer server;
  server.enqueue(Reply{200,
                       {},
                       listing({
                           {"p/a-c.txt", 4, "51037a4a37730f52c8732586d3aaa316"},
                           {"p/b.txt", 4, "00000000000000000000000000000000"},
                           {"p/multi.bin", 3, "abc-2"},
                           {"p/sizes.txt", 9, "whatever"},
                           {"p/gone.txt", 1, "x"},
                       })});
  server.setFallback(Reply{200});

  ProgressLog log;
  const SyncResult result =
      Sync(clientFor(server), Context(), tree.root(), "/p/", {false, 1, log.callback()});
  ASSERT_TRUE(result.status) << result.status.error().message();

  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].target, "/bkt?list-type=2&max-keys=1000&prefix=p%2F");
  EXPECT_EQ(targetsOf(requests, "PUT"),
            (std::vector<std::string>{"/bkt/p/a/b.txt", "/bkt/p/b.txt", "/bkt/p/link.txt",
                                      "/bkt/p/sizes.txt"}));
  EXPECT_EQ(requests[3].body, "diff");
  EXPECT_TRUE(targetsOf(requests, "DELETE").empty()); // p/gone.txt stays without --delete
  EXPECT_EQ(result.stats.uploaded, 4);
  EXPECT_EQ(result.stats.skipped, 2);
  EXPECT_EQ(result.stats.deleted, 0);
  EXPECT_EQ(result.stats.bytes, 5 + 4 + 4 + 5);
  using Event = std::pair<std::string, std::string>;
  EXPECT_EQ(log.events, (std::vector<Event>{{"skip", "p/a-c.txt"},
                                            {"skip", "p/multi.bin"},
                                            {"upload", "p/a/b.txt"},
                                            {"upload", "p/b.txt"},
                                            {"upload", "p/link.txt"},
                                            {"upload", "p/sizes.txt"}}));
}

TEST(Sync, AnEmptyPrefixWorksOnTheWholeBucket) {
  LocalTree tree;
  tree.file("x/y.txt", "1");
  TestHttpServer server;
  server.enqueue(Reply{200, {}, listing({})});
  server.setFallback(Reply{200});
  const SyncResult result = Sync(clientFor(server), Context(), tree.root() + "/", "//", {});
  ASSERT_TRUE(result.status) << result.status.error().message();
  const auto requests = server.requests();
  EXPECT_EQ(requests[0].target, "/bkt?list-type=2&max-keys=1000");
  EXPECT_EQ(targetsOf(requests, "PUT"), (std::vector<std::string>{"/bkt/x/y.txt"}));
}

TEST(Sync, DeletesVanishedObjectsOnlyAfterEveryUploadSucceeded) {
  struct Case {
    int putStatus;
    std::vector<std::string> deletes;
    std::string error;
  };
  const Case cases[] = {
      {200, {"/bkt/d/gone%20one.txt"}, ""},
      {500, {}, "put d/new.txt: HTTP 500: <Error>boom</Error>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.putStatus);
    LocalTree tree;
    tree.file("kept.txt", "k");
    tree.file("new.txt", "n");
    TestHttpServer server;
    server.enqueue(Reply{200,
                         {},
                         listing({{"d/gone one.txt", 1, "x"},
                                  {"d/kept.txt", 1, "8ce4b16b22b58894aa86c421e8759df3"}})});
    server.setFallback(Reply{c.putStatus, {}, "<Error>boom</Error>"});
    ProgressLog log;
    const SyncResult result =
        Sync(clientFor(server), Context(), tree.root(), "d", {true, 8, log.callback()});
    EXPECT_EQ(targetsOf(server.requests(), "DELETE"), c.deletes);
    if (c.error.empty()) {
      ASSERT_TRUE(result.status) << result.status.error().message();
      EXPECT_EQ(result.stats.deleted, 1);
      EXPECT_EQ(log.events.back(),
                (std::pair<std::string, std::string>{"delete", "d/gone one.txt"}));
      // The delete came after the upload.
      EXPECT_EQ(server.requests().back().method, "DELETE");
    } else {
      ASSERT_FALSE(result.status);
      EXPECT_EQ(result.status.error().message(), c.error);
      EXPECT_EQ(result.stats.skipped, 1);
      EXPECT_EQ(result.stats.uploaded, 0);
      EXPECT_EQ(result.stats.deleted, 0);
    }
  }
}

TEST(Sync, AnUnreadableLocalFileEndsTheSyncBeforeAnythingIsDeleted) {
  LocalTree tree;
  tree.file("a.txt", "a");
  tree.link("broken", "does-not-exist");
  TestHttpServer server;
  server.enqueue(Reply{200, {}, listing({{"remote-only", 1, "x"}})});
  server.setFallback(Reply{200});
  const SyncResult result = Sync(clientFor(server), Context(), tree.root(), "", {true, 8, {}});
  ASSERT_FALSE(result.status);
  EXPECT_EQ(result.status.error().message(),
            "stat " + tree.root() + "/broken: No such file or directory");
  EXPECT_EQ(server.requestCount(), 1u); // the listing only
}

TEST(Sync, AListingErrorEndsTheSyncWithEmptyStatistics) {
  LocalTree tree;
  tree.file("a.txt", "a");
  TestHttpServer server;
  server.enqueue(Reply{403, {}, "<Error><Code>AccessDenied</Code></Error>"});
  const SyncResult result = Sync(clientFor(server), Context(), tree.root(), "", {});
  ASSERT_FALSE(result.status);
  EXPECT_EQ(result.status.error().message(),
            "list: HTTP 403: <Error><Code>AccessDenied</Code></Error>");
  EXPECT_EQ(result.stats.uploaded + result.stats.skipped + result.stats.bytes, 0);
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST(Sync, ACancelledSyncStartsNoFurtherUploadAndDeletesNothing) {
  LocalTree tree;
  tree.file("1.txt", "1");
  tree.file("2.txt", "2");
  tree.file("3.txt", "3");
  TestHttpServer server;
  server.enqueue(Reply{200, {}, listing({{"remote-only", 1, "x"}})});
  server.setFallback(Reply{200});
  const Context ctx = Context().withCancel();
  auto cancelAfterFirst = [&ctx](std::string_view, const std::string &) { ctx.cancel(); };
  const SyncResult result =
      Sync(clientFor(server), ctx, tree.root(), "", {true, 1, cancelAfterFirst});
  ASSERT_FALSE(result.status);
  EXPECT_TRUE(errors::is(result.status.error(), Context::canceledError()));
  EXPECT_EQ(result.stats.uploaded, 1);
  EXPECT_EQ(targetsOf(server.requests(), "PUT"), (std::vector<std::string>{"/bkt/1.txt"}));
  EXPECT_TRUE(targetsOf(server.requests(), "DELETE").empty());
}

TEST(Sync, FilesAboveTheThresholdGoUpInPartsAndACancelledOneIsAborted) {
  LocalTree tree;
  tree.file("big.bin", "0123456789");
  tree.file("small.txt", "s");
  const std::string created =
      "<InitiateMultipartUploadResult><UploadId>u1</UploadId></InitiateMultipartUploadResult>";
  SyncOptions options{false, 1, {}};
  options.multipartThreshold = 5;

  {
    TestHttpServer server;
    server.enqueue({Reply{200, {}, listing({})}, Reply{200, {}, created},
                    Reply{200, {{"ETag", "\"p1\""}}, ""}, Reply{200, {}, "<Done/>"}});
    server.setFallback(Reply{200});
    const SyncResult result = Sync(clientFor(server), Context(), tree.root(), "", options);
    ASSERT_TRUE(result.status) << result.status.error().message();
    EXPECT_EQ(result.stats.uploaded, 2);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1].target, "/bkt/big.bin?uploads=");
    EXPECT_EQ(requests[2].target, "/bkt/big.bin?partNumber=1&uploadId=u1");
    EXPECT_EQ(requests[2].body, "0123456789");
    EXPECT_EQ(requests[3].target, "/bkt/big.bin?uploadId=u1");
    EXPECT_EQ(requests[4].target, "/bkt/small.txt");
  }

  // Cancelled while a part is sent: the upload is still aborted, and nothing else starts.
  TestHttpServer server;
  server.enqueue({Reply{200, {}, listing({})}, Reply{200, {}, created},
                  Reply{200, {{"ETag", "\"p1\""}}, "", std::chrono::milliseconds(5000)}});
  server.setFallback(Reply{204});
  const Context ctx = Context().withCancel();
  std::jthread canceller([&] {
    while (server.requestCount() < 3)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ctx.cancel();
  });
  const SyncResult result = Sync(clientFor(server), ctx, tree.root(), "", options);
  ASSERT_FALSE(result.status);
  EXPECT_TRUE(errors::is(result.status.error(), Context::canceledError()));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3].method, "DELETE");
  EXPECT_EQ(requests[3].target, "/bkt/big.bin?uploadId=u1");
}

// The most uploads in flight at one moment, from when the server received them and how long
// it held each reply.
std::size_t peakConcurrency(const std::vector<RecordedRequest> &puts,
                            std::chrono::milliseconds held) {
  std::size_t peak = 0;
  for (const auto &a : puts) {
    const std::size_t overlapping = std::count_if(puts.begin(), puts.end(), [&](const auto &b) {
      return b.receivedAt <= a.receivedAt && a.receivedAt < b.receivedAt + held;
    });
    peak = std::max(peak, overlapping);
  }
  return peak;
}

TEST(Sync, BoundsTheParallelUploadsByTheWorkerCount) {
  const std::chrono::milliseconds held(250);
  struct Case {
    int workers;
    std::size_t peak;
  };
  for (const Case c : {Case{0, 8}, Case{3, 3}}) {
    SCOPED_TRACE(c.workers);
    LocalTree tree;
    for (int i = 0; i < 12; ++i)
      tree.file("f" + std::to_string(i), "x");
    TestHttpServer server;
    server.enqueue(Reply{200, {}, listing({})});
    server.setFallback(Reply{200, {}, "", held});
    const SyncResult result =
        Sync(clientFor(server), Context(), tree.root(), "", {false, c.workers, {}});
    ASSERT_TRUE(result.status) << result.status.error().message();
    EXPECT_EQ(result.stats.uploaded, 12);
    auto requests = server.requests();
    requests.erase(requests.begin()); // the listing
    EXPECT_EQ(peakConcurrency(requests, held), c.peak);
  }
}

} // namespace
} // namespace vantor::s3sync
