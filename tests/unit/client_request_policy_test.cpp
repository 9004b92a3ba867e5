/*
 * Checks the request rules that can be tested without a server: which paths count as creating
 * something, how long to wait before each retry, and how idempotency keys are made and carried in
 * a Context.
 */
#include "client/client.h"

#include <gtest/gtest.h>

#include <set>

namespace vantor::client {
namespace {

using namespace std::chrono_literals;

TEST(ClientRequestPolicy, CreatePaths) {
  struct Case {
    const char *path;
    bool create;
  };
  // The query is ignored, so only the part before "?" counts. One lower-case, hyphenated segment
  // after /v1/ is a create path, and models/import is the accepted longer one.
  const Case cases[] = {
      {"/v1/model-placements", true},
      {"/v1/model-placements?dryRun=true", true},
      {"/v1/training-jobs", true},
      {"/v1/models/import", true},
      {"/v1/models/import?dryRun=true", true},
      {"/v1/model-placements/x/restart", false},
      {"/v1/model-placements/x", false},
      {"/v1/models/import/x", false},
      {"/v1/Models", false},
      {"/v1/api_keys", false},
      {"/v1/", false},
      {"/v2/things", false},
      {"/v1/things/", false},
      {"?/v1/things", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(isCreatePath(c.path), c.create) << c.path;
}

TEST(ClientRequestPolicy, RetryDelayDoublesUpToEightSeconds) {
  // The wait is 500ms doubled per attempt: attempt 5 gives 500ms * 16 = 8s, where the cap begins.
  const std::chrono::milliseconds want[] = {500ms, 1s, 2s, 4s, 8s, 8s, 8s};
  for (int i = 1; i <= 7; ++i)
    EXPECT_EQ(retryDelay(i), want[i - 1]) << "attempt " << i;
  // Doubling this often would overflow, so the cap must hold for large attempt numbers too.
  EXPECT_EQ(retryDelay(1000), 8s);
}

TEST(ClientRequestPolicy, IdempotencyKeysAreFreshHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string key = newIdempotencyKey().value();
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    seen.insert(key);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(ClientRequestPolicy, IdempotencyKeyTravelsInTheContext) {
  Context plain;
  EXPECT_EQ(idempotencyKeyFrom(plain), "");
  Context keyed = withIdempotencyKey(plain, "k-1");
  EXPECT_EQ(idempotencyKeyFrom(keyed), "k-1");
  // A context derived from the keyed one must still carry the key.
  EXPECT_EQ(idempotencyKeyFrom(keyed.withCancel()), "k-1");
}

} // namespace
} // namespace vantor::client
