/*
 * Pins the JSON text of the sign-on, release, engine, example and datastore records. Filled
 * records are given to expectWireForm as literals, while default-constructed ones go through
 * encode and are compared as exact strings. The two sets belong together: a key found in a filled
 * literal but not in the empty one is optional. A closing decode shows that a reply may hold a
 * member the record has no field for.
 */
#include "apitypes/datastore.h"
#include "apitypes/engine.h"
#include "apitypes/example.h"
#include "apitypes/release.h"
#include "apitypes/sso.h"
#include "apitypes_wire_form.h"

#include <gtest/gtest.h>

namespace vantor::apitypes {
namespace {

using testing::decodeReply;
using testing::encode;
using testing::expectWireForm;

TEST(PlatformRecords, SingleSignOnWithSeveralProviders) {
  // The four outer fields are empty strings yet still present, as the entries stand in the
  // providers list. The second provider leaves out tenant and displayName, so both optional keys
  // are covered present and absent.
  expectWireForm<SSOInfo>(
      R"({"issuer":"","clientID":"","deviceAuthorizationEndpoint":"","tokenEndpoint":"",)"
      R"("providers":[{"issuer":"https://id.example","clientID":"vantor-cli",)"
      R"("deviceAuthorizationEndpoint":"https://id.example/device",)"
      R"("tokenEndpoint":"https://id.example/token","tenant":"acme","displayName":"Acme SSO"},)"
      R"({"issuer":"https://b.example","clientID":"c","deviceAuthorizationEndpoint":"d",)"
      R"("tokenEndpoint":"t"}]})");
  expectWireForm<SSOExchangeRequest>(R"({"accessToken":"at-1"})");
  expectWireForm<SSOExchangeResponse>(
      R"({"token":"vt-1","tenant":"acme","subject":"alice","expiresAt":"2026-03-01T18:00:00+01:00"})");
}

// The first size is 4294967297, which is 2^32 + 1, so a 32-bit field would reduce it to 1. The
// second artifact has no sha256, a key that an empty CLIArtifact does not write either.
TEST(PlatformRecords, ReleaseWithArtifacts) {
  // Artifact sizes are 64-bit.
  expectWireForm<CLIRelease>(
      R"({"version":"1.4.0","artifacts":[{"name":"vantor_linux_amd64.tar.gz","os":"linux",)"
      R"("arch":"amd64","size":4294967297,"sha256":"ab01","url":"https://dl.example/v.tgz"},)"
      R"({"name":"vantor.exe","os":"windows","arch":"arm64","size":10,"url":"https://dl/x"}],)"
      R"("checksumsUrl":"https://dl.example/SHA256SUMS"})");
}

TEST(PlatformRecords, EnginesAndTheCustomImageContract) {
  // The engine's env is an object of names and values, while env under custom is a plain list of
  // names.
  expectWireForm<EngineList>(
      R"({"items":[{"name":"vllm","image":"vllm/vllm-openai:v0.9","digest":"sha256:aa",)"
      R"("pinned":true,"port":8000,"command":["vllm","serve"],"defaultArgs":["--port","8000"],)"
      R"("env":{"HF_HOME":"/cache","VLLM_USE_V1":"1"},"modelMountPath":"/mnt/models",)"
      R"("healthPath":"/health","adapterProtocol":"vllm-lora","gpuVendors":["amd"],)"
      R"("formats":["safetensors"],"notes":"default engine"}],)"
      R"("custom":{"portField":"serving.endpoint.port","defaultPort":8000,)"
      R"("modelMountPath":"/mnt/models","healthPathField":"serving.health.path",)"
      R"("defaultHealthPath":"/health","env":["MODEL_PATH"],"registries":"any public registry",)"
      R"("notes":"serve OpenAI-compatible HTTP"}})");
}

TEST(PlatformRecords, MeasuredExamples) {
  // The example has 2 replicas and its provenance has 1, so a mix-up of the two levels would show.
  // The second measurement leaves out ttftMilliseconds.
  expectWireForm<ExampleList>(
      R"({"items":[{"name":"qwen3-8b-r9700","description":"Qwen3 8B on one card",)"
      R"("model":"qwen3-8b","flavor":"r9700-1","replicas":2,)"
      R"("serving":{"image":"vllm/vllm-openai:v0.9","args":["--max-model-len","8192"]},)"
      R"("provenance":{"kind":"benchmark","measuredAt":"2026-02-01","method":"sweep",)"
      R"("hardware":"R9700","cards":1,"engine":"vllm","engineVersion":"0.9.1",)"
      R"("modelRevision":"abc","path":"examples/qwen.yaml","replicas":1,)"
      R"("loadProfile":"chat-short","source":"lab","notes":"warm cache",)"
      R"("measurements":[{"contextTokens":8192,"concurrency":4,"decodeTokensPerSecond":95.5,)"
      R"("ttftMilliseconds":180},{"contextTokens":1024,"concurrency":1,)"
      R"("decodeTokensPerSecond":120}]}}]})");
}

TEST(PlatformRecords, DatastoreCarriesItsKeyPair) {
  // Of these five keys, region is the one an empty DatastoreInfo leaves out.
  expectWireForm<DatastoreInfo>(
      R"({"endpoint":"https://s3.example","bucket":"acme-data","region":"eu-1",)"
      R"("accessKey":"AK","secretKey":"SK"})");
}

TEST(PlatformRecords, EmptyRecordsWriteOnlyTheirAlwaysKeys) {
  // The got column holds text that is already encoded, so one table can mix record types.
  struct Case {
    std::string got;
    const char *want;
  } cases[] = {
      {encode(SSOInfo{}),
       R"({"issuer":"","clientID":"","deviceAuthorizationEndpoint":"","tokenEndpoint":""})"},
      {encode(CLIRelease{}), R"({"version":"","artifacts":[]})"},
      {encode(CLIArtifact{}), R"({"name":"","os":"","arch":"","size":0,"url":""})"},
      {encode(Engine{}), R"({"name":"","image":"","pinned":false,"port":0,"modelMountPath":"",)"
                         R"("healthPath":""})"},
      {encode(EngineList{}),
       R"({"items":[],"custom":{"portField":"","defaultPort":0,"modelMountPath":"",)"
       R"("healthPathField":"","defaultHealthPath":"","env":[],"registries":""}})"},
      {encode(ExampleList{}), R"({"items":[]})"},
      {encode(ExampleMeasurement{}),
       R"({"contextTokens":0,"concurrency":0,"decodeTokensPerSecond":0})"},
      {encode(ExampleProvenance{}),
       R"({"kind":"","measuredAt":"","method":"","hardware":"","cards":0,"engine":"",)"
       R"("path":"","replicas":0,"loadProfile":"","source":"","measurements":[]})"},
      {encode(DatastoreInfo{}), R"({"endpoint":"","bucket":"","accessKey":"","secretKey":""})"},
  };
  // Since got is a std::string, EXPECT_EQ compares characters here, not pointers.
  for (const auto &c : cases)
    EXPECT_EQ(c.got, c.want);

  // The member named extra matches no field, and description and model are missing, yet the reply
  // must decode.
  auto example = decodeReply<Example>(R"({"name":"e","serving":{"image":"i"},"extra":true})");
  EXPECT_EQ(example.serving.image, "i");
}

} // namespace
} // namespace vantor::apitypes
