/*
 * Checks the parsing and text helpers behind the training commands, with no server involved.
 * Storage references are split into their parts, and job, failure, publication and artifact
 * records are turned into the lines or table cells a user sees. Most tests build a record by hand,
 * often change one field at a time, and compare the complete text, so a change of wording shows up
 * here.
 */
#include "cli/kit/s3_ref.h"
#include "cli/train/follow.h"
#include "cli/train/train.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace vantor::cli {
namespace {

using apitypes::PublishResult;
using apitypes::TrainingFailure;
using apitypes::TrainingJob;
using apitypes::TrainingPublication;

TEST(SplitS3, AcceptsBucketSlashKeyWithOrWithoutTheScheme) {
  struct Case {
    const char *value;
    const char *bucket;
    const char *key; // null: an error with this message instead
    const char *error;
  };
  const Case cases[] = {
      {"bucket/prefix/", "bucket", "prefix/", nullptr},
      {"s3://bucket/prefix/", "bucket", "prefix/", nullptr},
      {"b/k/with/slashes", "b", "k/with/slashes", nullptr},
      {"bucket", nullptr, nullptr, R"(want bucket/key, got "bucket")"},
      {"s3://bucket/", nullptr, nullptr, R"(want bucket/key, got "bucket/")"},
      {"/key", nullptr, nullptr, R"(want bucket/key, got "/key")"},
      {"S3://bucket/key", "S3:", "/bucket/key", nullptr}, // only the lower-case scheme is removed
      {"", nullptr, nullptr, R"(want bucket/key, got "")"},
  };
  for (const Case &c : cases) {
    const auto ref = splitS3(c.value, "https://s3.example.com");
    if (c.error != nullptr) {
      ASSERT_FALSE(ref) << c.value;
      EXPECT_EQ(ref.error().message(), c.error);
      // A failed result holds no reference, so the field checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(ref) << c.value;
    EXPECT_EQ(ref->bucket, c.bucket) << c.value;
    EXPECT_EQ(ref->key, c.key) << c.value;
    EXPECT_EQ(ref->endpoint, "https://s3.example.com");
  }
}

TEST(SplitStoreRef, SplitsAtTheFirstColon) {
  // The second colon belongs to the path, so a revision such as ":v2" survives. Both sides of the
  // first colon must be non-empty.
  const auto hf = splitStoreRef("hf:org/repo:v2");
  ASSERT_TRUE(hf);
  EXPECT_EQ(hf->store, "hf");
  EXPECT_EQ(hf->path, "org/repo:v2");
  for (const char *bad : {"store", ":path", "store:", ""}) {
    const auto ref = splitStoreRef(bad);
    ASSERT_FALSE(ref) << bad;
    EXPECT_EQ(ref.error().message(), fmt::format("want STORE:PATH, got \"{}\"", bad));
  }
}

TEST(FormatTrainingFailure, AddsExitCodeAttemptCategoryTextAndMessage) {
  struct Case {
    TrainingFailure failure;
    const char *text;
  };
  // The exit code is shown whenever it is set, even 0. The attempt appears from the second one on,
  // so 0 and 1 print nothing. The category selects the explanation after the dash, and "quota" has
  // none. A message goes on an indented line of its own.
  const Case cases[] = {
      {{"timeout", "DeadlineExceeded", 137, 2, "limit reached"},
       "timeout/DeadlineExceeded (exit 137) on attempt 2 - the runtime bound was reached\n"
       "  limit reached"},
      {{"order", "NoCapacity", std::nullopt, 0, ""},
       "order/NoCapacity - the order was refused, nothing ran"},
      {{"training", "Error", 1, 1, ""},
       "training/Error (exit 1) - your process ended with an error; the minutes that ran count"},
      {{"infrastructure", "NodeLost", 0, 3, ""},
       "infrastructure/NodeLost (exit 0) on attempt 3 - the platform lost the pod; this run is "
       "not billed"},
      {{"quota", "Exceeded", std::nullopt, 0, "ask support"}, "quota/Exceeded\n  ask support"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(formatTrainingFailure(c.failure), c.text);
}

// Takes the status by value, so a test can pass the same variable again after changing one field.
TrainingJob jobWith(apitypes::TrainingJobStatus status) {
  TrainingJob job;
  job.status = std::move(status);
  return job;
}

TEST(TrainStatusLine, JoinsPhaseProgressAndMessage) {
  EXPECT_EQ(trainStatusLine(TrainingJob{}), "-");
  EXPECT_EQ(trainProgress(TrainingJob{}), "-");

  apitypes::TrainingJobStatus status;
  status.phase = "Running";
  // A total of 0 and an empty loss are left out, which gives "epoch 0" and not "epoch 0/0 loss".
  status.progress = apitypes::TrainingProgress{0, 0, ""};
  EXPECT_EQ(trainStatusLine(jobWith(status)), "Running epoch 0");
  status.progress = apitypes::TrainingProgress{2, 3, "0.71"};
  status.message = "checkpoint saved";
  EXPECT_EQ(trainStatusLine(jobWith(status)), "Running epoch 2/3 loss 0.71 — checkpoint saved");
  // An empty phase still holds its place with "-", so the message does not move to the front.
  status.phase.clear();
  status.progress.reset();
  EXPECT_EQ(trainStatusLine(jobWith(status)), "- — checkpoint saved");
}

// Keeps the two streams apart, because the tests check that the result goes to the first and
// warnings go to the second.
struct Printed {
  std::string out;
  std::string err;
};

Printed publicationText(const TrainingPublication &publication) {
  std::ostringstream out;
  std::ostringstream err;
  printPublication(publication, out, err);
  return {out.str(), err.str()};
}

TEST(PrintPublication, NamesTheStoreThatTookTheArtifact) {
  TrainingPublication publication;
  publication.requestedStore = "hf";
  publication.primary = PublishResult{"hf", "org/repo", "Published", "abc123", "", "", {}};
  publication.model = "lora-adapter";
  const Printed primary = publicationText(publication);
  EXPECT_EQ(primary.out, "Training succeeded. Output: hf:org/repo (revision abc123)\n"
                         "Kept as model lora-adapter (vantor://models/lora-adapter) - deliver "
                         "again without training: vantor model copy lora-adapter --to "
                         "STORE:PATH\n");
  EXPECT_EQ(primary.err, "");

  // From here on the same record is changed step by step, so the order of the blocks matters: each
  // relies on the fields the earlier ones left behind.
  publication.primary->state = "Refused";
  publication.primary->reason = "NotWritable";
  publication.primary->message = "read-only";
  publication.model.clear();
  // A fallback that was not used leaves the report at "no store".
  publication.fallback = PublishResult{"s3", "adapters/", "Published", "r2", "", "", {}};
  publication.reason = "NoStoreAccepted";
  EXPECT_EQ(publicationText(publication).err, "No store took the artifact (NoStoreAccepted).\n");

  // This flag, and not the mere presence of a fallback result, turns the report into a success
  // with a warning.
  publication.usedFallback = true;
  const Printed fallback = publicationText(publication);
  EXPECT_EQ(fallback.out, "Training succeeded. Output: s3:adapters/ (revision r2)\n");
  EXPECT_EQ(fallback.err, "Warning: primary store \"hf\" refused the artifact (NotWritable: "
                          "read-only), fallback \"s3\" used.\n");

  // Without a primary result the store's name has to come from requestedStore, and the reason and
  // message in the brackets are empty.
  publication.primary.reset();
  EXPECT_EQ(publicationText(publication).err,
            "Warning: primary store \"hf\" refused the artifact (: ), fallback \"s3\" used.\n");
}

TEST(ArtifactText, AddsTheEndpointOnlyWhenThereIsOne) {
  apitypes::TrainingArtifact artifact{{"b", "k/a.safetensors", ""}, "abc"};
  EXPECT_EQ(artifactText(artifact), "s3://b/k/a.safetensors\nsha256: abc\n");
  // A set endpoint follows the address after " @ ".
  artifact.s3.endpoint = "https://s3.example.com";
  EXPECT_EQ(artifactText(artifact),
            "s3://b/k/a.safetensors @ https://s3.example.com\nsha256: abc\n");
}

TEST(TrainPollInterval, DefaultsToFifteenSecondsUnlessTheTestHookShortensIt) {
  struct Case {
    const char *value; // null: unset
    Duration want;
  };
  // Zero and negative durations count as unusable, like text that does not parse. Accepting zero
  // would mean polling without a pause.
  const Case cases[] = {
      {nullptr, std::chrono::seconds(15)}, {"", std::chrono::seconds(15)},
      {"soon", std::chrono::seconds(15)},  {"0s", std::chrono::seconds(15)},
      {"-1s", std::chrono::seconds(15)},   {"50ms", std::chrono::milliseconds(50)},
  };
  for (const Case &c : cases) {
    if (c.value == nullptr) {
      ::unsetenv("VANTOR_TEST_POLL_INTERVAL");
    } else {
      ::setenv("VANTOR_TEST_POLL_INTERVAL", c.value, 1);
    }
    EXPECT_EQ(trainPollInterval(), c.want) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv("VANTOR_TEST_POLL_INTERVAL");
}

TEST(TrainTableRow, FallsBackToClassAndUnitsForTheFlavor) {
  TrainingJob job;
  job.name = "a";
  job.gpuClass = "r9700";
  job.units = 2;
  const auto now = std::chrono::system_clock::now();
  // The job has no status and no times, so those cells show "-". The fourth cell joins class and
  // units as "r9700 x2" until a flavor is set.
  EXPECT_EQ(trainTableRow(job, now), (TableRow{"a", "-", "-", "r9700 x2", "-", "-", "-"}));
  job.flavor = "r9700-1";
  EXPECT_EQ(trainTableRow(job, now)[3], "r9700-1");
}

} // namespace
} // namespace vantor::cli
