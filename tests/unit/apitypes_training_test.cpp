/*
 * Checks the training, adapter and agent records in JSON, and a training job read from YAML.
 * Filled literals cover the optional keys, and a table of empty records shows what is written
 * without them. Further tests decode replies with unknown members and nulls, and follow values
 * that must keep their spelling or their difference between unset and false. Missing values take
 * two forms in the output: some keys are left out, while others, such as exitCode, are written as
 * null.
 */
#include "apitypes/adapter.h"
#include "apitypes/agent.h"
#include "apitypes/training.h"
#include "apitypes/yaml_codec.h"
#include "apitypes_wire_form.h"

#include <gtest/gtest.h>

namespace vantor::apitypes {
namespace {

using testing::decodeReply;
using testing::encode;
using testing::expectWireForm;

TEST(TrainingRecords, FullyPopulatedJobKeepsEveryKeyInTableOrder) {
  // Several amounts are text, not numbers, and keep their spelling: learningRate is "1.0e-4", gpus
  // is "1" and cpu is "16", while cardCount and memoryGiB are numbers. The end time has a +01:00
  // offset and createdAt has a fraction of .25, so both time forms are covered.
  expectWireForm<TrainingJob>(
      R"({"name":"tune-1","baseModel":"qwen3-8b","class":"cluster","workers":2,)"
      R"("container":{"image":"reg.example/train@sha256:ab12","command":["python","-m","t"],)"
      R"("args":["--fast"],"env":[{"name":"SEED","value":"7"}],"secretRefs":["hf"]},)"
      R"("timeout":"6h","flavor":"r9700-1","reservation":"room-a",)"
      R"("sizes":{"gpuMemoryGiB":64,"gpuComputeShare":50,"cpu":"8","memory":"48Gi"},)"
      R"("resources":{"allocationMode":"whole","flavor":"r9700-1","gpuClass":"r9700",)"
      R"("gpus":"1","cardCount":1,"memoryGiB":32,"computeShare":100,"chargeFraction":"1",)"
      R"("cpu":"16","memory":"64Gi"},"gpuClass":"r9700","units":4,"sameFabricDomain":true,)"
      R"("data":{"bucket":"ds","key":"train/","endpoint":"https://s3.example"},)"
      R"("output":{"bucket":"out","key":"adapters/tune-1"},)"
      R"("dataStore":{"store":"hub","path":"org/data"},)"
      R"("publish":{"primary":{"store":"hub","path":"org/tune-1"},)"
      R"("fallback":{"store":"s3-own","path":"tune-1/"},"policy":"fallback"},)"
      R"("schedule":{"startTime":"2026-03-01T10:00:00Z","endTime":"2026-03-01T16:00:00+01:00"},)"
      R"("training":{"epochs":3,"learningRate":"1.0e-4","maxLen":4096,"rank":16,"alpha":32,)"
      R"("gradAccum":8},"canary":"none","createdAt":"2026-02-28T09:30:00.25Z"})");
}

TEST(TrainingRecords, FullyPopulatedStatusKeepsEveryKeyInTableOrder) {
  // exitCode appears as 0, 137 and null, three different statements: ended with 0, ended with 137,
  // no code known. The primary target failed and has a null publishedAt, while the fallback has a
  // time. The checkpoint's 3221225472 bytes are 3 * 2^30, more than a signed 32-bit field can
  // hold.
  expectWireForm<TrainingJobStatus>(
      R"({"phase":"Failed","reservation":"tj-tune-1",)"
      R"("progress":{"epoch":2,"epochs":3,"loss":"0.412"},)"
      R"("artifact":{"s3":{"bucket":"out","key":"a/adapter.safetensors"},"sha256":"ff00"},)"
      R"("log":{"bucket":"logs","key":"tune-1.log"},)"
      R"("checkpoint":{"s3":{"bucket":"out","key":"ckpt/"},"objects":12,"bytes":3221225472,)"
      R"("resumed":true},)"
      R"("publication":{"requestedStore":"hub","usedFallback":true,"reason":"quota",)"
      R"("primary":{"store":"hub","path":"org/tune-1","state":"Failed","reason":"quota",)"
      R"("message":"repo full","publishedAt":null},)"
      R"("fallback":{"store":"s3-own","path":"tune-1/","state":"Published","revision":"r1",)"
      R"("publishedAt":"2026-03-01T12:00:00Z"},)"
      R"("model":"tune-1","files":4,"bytes":167772160,"digest":"sha256:aa"},)"
      R"("message":"container exited","failure":{"category":"User","reason":"ExitCode",)"
      R"("exitCode":0,"attempt":2,"message":"bad data"},)"
      R"("attempts":[{"pod":"tune-1-0","node":"n1","startedAt":"2026-03-01T10:01:00Z",)"
      R"("finishedAt":"2026-03-01T10:05:00Z","outcome":"Failed","exitCode":137,)"
      R"("reason":"OOMKilled"},{"pod":"tune-1-1","outcome":"Lost","exitCode":null}],)"
      R"("startedAt":"2026-03-01T10:01:00Z","finishedAt":"2026-03-01T10:09:00Z",)"
      R"("effectiveTimeout":"6h0m0s"})");
}

TEST(TrainingRecords, EmptyRecordsWriteOnlyTheirAlwaysKeys) {
  // Shared by two rows below, the job on its own and the job inside a dry-run result, so both
  // change together.
  const std::string emptyJob =
      R"({"name":"","baseModel":"","data":{"bucket":"","key":""},"output":{"bucket":"","key":""}})";
  // The want column is a std::string here because one row is joined from pieces around emptyJob. A
  // string pointer into that temporary would dangle.
  struct Case {
    std::string got;
    std::string want;
  } cases[] = {
      // Without container the job runs the platform's LoRA script; data and output stay.
      {encode(TrainingJob{}), emptyJob},
      {encode(TrainingJobStatus{}), "{}"},
      {encode(TrainingParams{}), "{}"},
      {encode(TrainingPublish{}), R"({"primary":{"store":"","path":""}})"},
      {encode(TrainingProgress{}), R"({"epoch":0})"},
      {encode(TrainingArtifact{}), R"({"s3":{"bucket":"","key":""}})"},
      {encode(TrainingCheckpoint{}), R"({"s3":{"bucket":"","key":""}})"},
      {encode(TrainingFailure{}), R"({"category":"","reason":"","exitCode":null})"},
      {encode(TrainingAttempt{}), R"({"pod":"","outcome":"","exitCode":null})"},
      {encode(TrainingPublication{}), R"({"requestedStore":""})"},
      {encode(PublishResult{}), R"({"store":"","path":"","state":"","publishedAt":null})"},
      {encode(Container{}), R"({"image":""})"},
      {encode(TrainingDryRunResult{}), R"({"trainingJob":)" + emptyJob + R"(,"rendered":null})"},
      {encode(TrainingJobList{}), R"({"items":[]})"},
      {encode(Adapter{}), R"({"name":"","placementRef":""})"},
      {encode(AdapterS3{}), R"({"bucket":"","key":"","sha256":""})"},
      {encode(AdapterStore{}), R"({"store":"","path":""})"},
      {encode(AdapterStatus{}), "{}"},
      {encode(AdapterDryRunResult{}),
       R"({"adapter":{"name":"","placementRef":""},"rendered":null})"},
      {encode(AdapterList{}), R"({"items":[]})"},
      {encode(Agent{}), R"({"name":"","model":""})"},
      {encode(AgentStatus{}), "{}"},
      {encode(AgentDryRunResult{}), R"({"agent":{"name":"","model":""},"rendered":null})"},
      {encode(AgentList{}), R"({"items":[]})"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.got, c.want);
}

TEST(TrainingRecords, ReplyWithUnknownMembersAndNullsDecodes) {
  // Unknown members appear on the list (total), the job (future), the data location (region) and
  // the attempt (gpu). The container is an explicit null, not a missing key.
  auto list = decodeReply<TrainingJobList>(
      R"({"items":[{"name":"a","baseModel":"m","future":{"x":1},"container":null,)"
      R"("data":{"bucket":"b","key":"k","region":"eu"},"output":{"bucket":"o","key":"p"},)"
      R"("status":{"phase":"Running","attempts":[{"pod":"a-0","outcome":"Running",)"
      R"("exitCode":null,"gpu":"x"}]}}],"nextCursor":"c2","hasMore":true,"total":9})");
  // The size is asserted before the first item is used, because indexing an empty vector is
  // undefined behaviour.
  ASSERT_EQ(list.items.size(), 1u);
  const auto &job = list.items[0];
  // A null object and, further down, a null exitCode both decode to an empty optional.
  EXPECT_FALSE(job.container);
  EXPECT_EQ(job.data.bucket, "b");
  ASSERT_TRUE(job.status);
  ASSERT_EQ(job.status->attempts.size(), 1u);
  EXPECT_FALSE(job.status->attempts[0].exitCode);
  EXPECT_EQ(list.nextCursor, "c2");
  EXPECT_TRUE(list.hasMore);

  // This job has neither data nor output, although encode writes both even when empty. Decoding is
  // thus more lenient than encoding.
  auto dry = decodeReply<TrainingDryRunResult>(
      R"({"trainingJob":{"name":"a","baseModel":"m"},"rendered":{"kind":"Job","apiVersion":"v1"}})");
  // The rendered object is kept as generic JSON with its members in the order received: kind stays
  // before apiVersion, where sorting would swap them.
  EXPECT_EQ(writeJSON(dry.rendered, 0), R"({"kind":"Job","apiVersion":"v1"})");
}

TEST(TrainingRecords, YamlOrderFileFillsTheJobIncludingTheClassKey) {
  TrainingJob job;
  // Mixes block style with inline maps in braces. The env value '7' is quoted to make it a string,
  // while learningRate is unquoted and looks like a number.
  ASSERT_TRUE(decodeYAML("name: tune-2\n"
                         "baseModel: qwen3-8b\n"
                         "class: dedicated\n"
                         "workers: 1\n"
                         "container:\n"
                         "  image: reg.example/t@sha256:00\n"
                         "  env:\n"
                         "    - name: SEED\n"
                         "      value: '7'\n"
                         "data: {bucket: ds, key: train/}\n"
                         "output: {bucket: out, key: a/}\n"
                         "training: {epochs: 2, learningRate: 2.0e-4}\n",
                         job, {.strict = true}));
  // class is a C++ keyword, so the field is named class_ while the key in YAML and JSON remains
  // class.
  EXPECT_EQ(job.class_, "dedicated");
  ASSERT_TRUE(job.container);
  ASSERT_EQ(job.container->env.size(), 1u);
  EXPECT_EQ(job.container->env[0].value, "7");
  ASSERT_TRUE(job.training);
  // The text must arrive as written. Reading it as a number first and printing it again could give
  // another spelling, such as 0.0002.
  EXPECT_EQ(job.training->learningRate, "2.0e-4");
  EXPECT_EQ(job.output.key, "a/");
}

TEST(AdapterRecords, FullyPopulatedAdapterAndStatus) {
  // An adapter can name a training job, an S3 object, a model or a store, and this literal fills
  // in all four at once to cover the keys. It tests the record's form, not whether such a mix
  // makes sense. The scale is text, "0.5".
  expectWireForm<Adapter>(
      R"({"name":"ad-1","trainingJobRef":"tune-1",)"
      R"("s3":{"bucket":"up","key":"ad.safetensors","endpoint":"https://s3.example",)"
      R"("sha256":"beef"},"model":"my-peft","store":{"store":"hub","path":"org/ad",)"
      R"("revision":"main"},"placementRef":"lane-qwen","scale":"0.5","canary":false,)"
      R"("status":{"phase":"Ready","revision":"3","alias":"lane-qwen:ad-1","message":"ok",)"
      R"("artifact":{"s3":{"bucket":"up","key":"ad"},"sha256":"beef"},"sourceModel":"my-peft",)"
      R"("peftType":"LORA","baseModel":"qwen3-8b","rank":16},)"
      R"("createdAt":"2026-03-01T10:00:00Z"})");
  // The members of rendered are deliberately out of alphabetical order, z before a and y before b,
  // so sorted output would differ from this literal.
  expectWireForm<AdapterDryRunResult>(
      R"({"adapter":{"name":"ad-1","placementRef":"p"},"rendered":{"z":[1,2],"a":{"y":1,"b":2}}})");
}

TEST(AdapterRecords, CanaryIsWrittenWhenGivenEvenIfFalse) {
  // An optional bool has three states, and a plain bool could not tell the first row from the
  // second.
  struct Case {
    std::optional<bool> canary;
    const char *want;
  } cases[] = {
      {std::nullopt, R"({"name":"a","placementRef":"p"})"},
      {false, R"({"name":"a","placementRef":"p","canary":false})"},
      {true, R"({"name":"a","placementRef":"p","canary":true})"},
  };
  for (const auto &c : cases) {
    Adapter adapter;
    adapter.name = "a";
    adapter.placementRef = "p";
    adapter.canary = c.canary;
    EXPECT_EQ(encode(adapter), c.want);
    // Reads the expected text back, so a missing key must give std::nullopt, not false.
    EXPECT_EQ(decodeReply<Adapter>(c.want).canary, c.canary) << c.want;
  }
}

TEST(AgentRecords, FullyPopulatedAgent) {
  // The approvals value is the text "on", not a boolean. Of the keys here, an empty Agent writes
  // just name and model.
  expectWireForm<Agent>(R"({"name":"helper","model":"qwen-chat","approvals":"on",)"
                        R"("memory":"hindsight","endpointModel":"agent-helper",)"
                        R"("status":{"phase":"Running","message":"ready"},)"
                        R"("createdAt":"2026-03-01T10:00:00Z"})");
  // nextCursor and hasMore are written here because they are set, while an empty AgentList writes
  // items alone.
  expectWireForm<AgentList>(
      R"({"items":[{"name":"a","model":"m"}],"nextCursor":"n","hasMore":true})");
}

} // namespace
} // namespace vantor::apitypes
