/*
 * Checks the JSON text of the catalogue, import, store and price records. Filled-in texts go
 * through expectWireForm, records built in code go through encode and are compared with literal
 * text, and decodeReply reads text back where a member's value matters. Because whole strings are
 * compared, the order of the keys and the presence of an empty one count as much as the values.
 * The tests share no state.
 */
#include "apitypes/model.h"
#include "apitypes/model_store.h"
#include "apitypes/pricing.h"
#include "apitypes/registered_model.h"
#include "apitypes_wire_form.h"

#include <gtest/gtest.h>

namespace vantor::apitypes {
namespace {

using testing::decodeReply;
using testing::encode;
using testing::expectWireForm;

// The six prices all differ, so two members swapped in the record's table would show. The entry
// also holds a stated false, offered, which belongs in the text just like the true flags.
TEST(ModelRecords, FullyPopulatedCatalogueEntry) {
  expectWireForm<Model>(
      R"({"name":"qwen3-8b","mode":"chat","runtime":"vllm","baseModel":"qwen3-8b-base",)"
      R"("size":"8B","modelCard":"https://hf.example/qwen","adapter":"ad-1",)"
      R"("supportsVision":true,"pricing":{"inputPer1MTokensEUR":0.2,)"
      R"("outputPer1MTokensEUR":0.6,"perSecondEUR":0.001,"perCharacterEUR":0.00002,)"
      R"("perImageEUR":0.04,"perQueryEUR":0.002},"priceSource":"list","visibility":"public",)"
      R"("source":"catalog","phase":"Ready","revision":"abc123","offered":false,)"
      R"("offers":["paygo","dedicated"],"location":"eu-central","contextTokens":131072,)"
      R"("maxOutputTokens":8192,"modalities":{"input":["text","image"],"output":["text"]},)"
      R"("tools":true,"deprecation":{"at":"2026-06-30","successor":"qwen3.5-8b"}})");
}

// An optional flag has three states: an empty optional leaves the key out, while false and true
// are both written. Dropping false as if it were an empty value would turn "not offered" into "not
// stated".
TEST(ModelRecords, OptionalFlagsTellNotStatedFromFalse) {
  // The value goes into both flags, and want serves twice: as the expected encoding and as the
  // input for decoding.
  struct Case {
    std::optional<bool> value;
    const char *want;
  } cases[] = {
      {std::nullopt, R"({"name":"m"})"},
      {false, R"({"name":"m","offered":false,"tools":false})"},
      {true, R"({"name":"m","offered":true,"tools":true})"},
  };
  for (const auto &c : cases) {
    Model model;
    model.name = "m";
    model.offered = c.value;
    model.tools = c.value;
    EXPECT_EQ(encode(model), c.want);
    // Decoding starts from the expected text, not from the encoder's output, so matching mistakes
    // in the two directions cannot cancel out.
    auto back = decodeReply<Model>(c.want);
    // Both sides are optionals, so an empty one does not equal one that holds false.
    EXPECT_EQ(back.offered, c.value) << c.want;
    EXPECT_EQ(back.tools, c.value) << c.want;
  }

  // The same rule on another record: originAvailable is written once it holds false, next to the
  // name, ref and mode keys that appear even when empty.
  RegisteredModel own;
  own.originAvailable = false;
  EXPECT_EQ(encode(own), R"({"name":"","ref":"","mode":"","originAvailable":false})");
}

// The second entry of revisions has nothing but its revision, so the omission of empty members is
// also checked for records inside a list.
TEST(ModelRecords, ImportCopyAndRegisteredModel) {
  expectWireForm<ModelImport>(
      R"({"name":"my-llama","source":"hf://meta/llama@main","store":"hub","path":"meta/llama",)"
      R"("revision":"main","credential":"hf-read","accessToken":"hf_x","accessKeyId":"AK",)"
      R"("secretAccessKey":"SK","files":["*.safetensors","config.json"],"engine":"vllm",)"
      R"("flavor":"r9700-1","visibility":"tenant"})");
  expectWireForm<ModelCopy>(R"({"store":"s3-own","path":"models/my-llama"})");
  // Model sizes pass 2^31 bytes: the size members are 64-bit.
  expectWireForm<RegisteredModel>(
      R"({"name":"my-llama","ref":"own/my-llama","mode":"chat","origin":"hf://meta/llama",)"
      R"("store":"hub","path":"meta/llama","credential":"hf-read","files":["*.safetensors"],)"
      R"("engine":"vllm","flavor":"r9700-1","visibility":"private","owner":"alice",)"
      R"("phase":"Importing","message":"copying","requestedRevision":"main",)"
      R"("revision":"0123abcd","format":"safetensors","sizeBytes":16060522496,"fileCount":7,)"
      R"("importedBytes":8030261248,"flavors":["r9700-1","r9700-2"],"warnings":["no chat template"],)"
      R"("revisions":[{"revision":"0123abcd","requested":"main","digest":"sha256:11",)"
      R"("sizeBytes":16060522496,"fileCount":7,"cached":true,"readyAt":"2026-03-01T11:00:00Z"},)"
      R"({"revision":"ffee"}],"createdAt":"2026-03-01T10:00:00Z",)"
      R"("readyAt":"2026-03-01T11:00:00Z","deletedAt":"2026-03-02T00:00:00Z",)"
      R"("trainingJob":"tune-1","originAvailable":true,"originMessage":"reachable",)"
      R"("publications":[{"store":"hub","path":"org/x","state":"Published",)"
      R"("publishedAt":"2026-03-01T12:00:00Z"}]})");
}

TEST(ModelRecords, StoresReportEveryCapability) {
  expectWireForm<ModelStore>(
      R"({"name":"s3-own","type":"s3","credential":"s3-key","s3":{"endpoint":"https://s3.example",)"
      R"("bucket":"models","region":"eu-1","prefix":"team/"},"owner":"alice","phase":"Ready",)"
      R"("message":"probed","capabilities":{"read":true,"write":false,"list":true,)"
      R"("immutableRevision":false},"createdAt":"2026-03-01T10:00:00Z"})");

  // Assigning a default StoreCapabilities makes the member present. Its four flags are then
  // written as false, whereas a store without capabilities has no such key at all.
  ModelStore store;
  store.capabilities = StoreCapabilities{};
  EXPECT_EQ(encode(store), R"({"name":"","type":"","capabilities":{"read":false,"write":false,)"
                           R"("list":false,"immutableRevision":false}})");
}

// chargeFraction is a string in the text while computeShare and eurPerHour are numbers, so
// changing the type of one of them breaks this comparison.
TEST(ModelRecords, PriceList) {
  expectWireForm<PricingInfo>(
      R"({"currency":"EUR","models":[{"name":"qwen3-8b","pricing":{"inputPer1MTokensEUR":0.2}}],)"
      R"("flavors":[{"name":"r9700-1","gpuClass":"r9700","cardCount":1,"memoryGiB":32,)"
      R"("computeShare":100,"chargeFraction":"1","eurPerHour":1.85}],)"
      R"("gpuClasses":[{"name":"r9700","memoryGiB":32,"eurPerHour":1.85,"note":"whole card"}],)"
      R"("billingRule":"per started minute","minSliceGiB":8})");
}

// What an untouched record still writes are the keys a reader can count on. Lists among them
// appear as [], not null, and GPUClassPrice keeps eurPerHour at 0 although ModelPricing drops
// every price that is not set.
TEST(ModelRecords, EmptyRecordsWriteOnlyTheirAlwaysKeys) {
  // The records have different types, so each row encodes its own and the table holds just the
  // resulting text.
  struct Case {
    std::string got;
    const char *want;
  } cases[] = {
      {encode(Model{}), R"({"name":""})"},
      {encode(ModelPricing{}), "{}"},
      {encode(ModelModalities{}), "{}"},
      {encode(ModelDeprecation{}), "{}"},
      {encode(ModelList{}), R"({"items":[]})"},
      {encode(ModelImport{}), R"({"name":""})"},
      {encode(ModelCopy{}), R"({"store":"","path":""})"},
      {encode(RegisteredModel{}), R"({"name":"","ref":"","mode":""})"},
      {encode(ModelRevisionInfo{}), R"({"revision":""})"},
      {encode(RegisteredModelList{}), R"({"items":[]})"},
      {encode(ModelStore{}), R"({"name":"","type":""})"},
      {encode(ModelStoreS3{}), R"({"endpoint":"","bucket":""})"},
      {encode(ModelStoreList{}), R"({"items":[]})"},
      {encode(PricingInfo{}), R"({"currency":"","models":[],"flavors":[],"gpuClasses":[]})"},
      {encode(GPUClassPrice{}), R"({"name":"","eurPerHour":0})"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.got, c.want);

  // The catalogue is one list, not paged; a null list reads as empty.
  EXPECT_TRUE(decodeReply<ModelList>(R"({"items":null,"nextCursor":"x"})").items.empty());
}

} // namespace
} // namespace vantor::apitypes
