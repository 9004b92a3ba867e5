// The direct JSON paths (text straight into records, records straight to text) against the DOM
// paths (fromJson over a parsed document, writeJSON over toJson) for every API record: the same
// text out, the same records in, the same errors.
#include "apitypes/adapter.h"
#include "apitypes/agent.h"
#include "apitypes/api_key.h"
#include "apitypes/batch.h"
#include "apitypes/capacity.h"
#include "apitypes/container.h"
#include "apitypes/control_token.h"
#include "apitypes/datastore.h"
#include "apitypes/domain.h"
#include "apitypes/engine.h"
#include "apitypes/example.h"
#include "apitypes/history.h"
#include "apitypes/json_codec.h"
#include "apitypes/json_record_writer.h"
#include "apitypes/json_writer.h"
#include "apitypes/model.h"
#include "apitypes/model_store.h"
#include "apitypes/placement.h"
#include "apitypes/pod.h"
#include "apitypes/pricing.h"
#include "apitypes/registered_model.h"
#include "apitypes/release.h"
#include "apitypes/sso.h"
#include "apitypes/storage_credential.h"
#include "apitypes/training.h"
#include "apitypes/training_status.h"
#include "apitypes/usage.h"
#include "apitypes/workspace.h"
#include "apitypes/workspace_secret.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::apitypes {
namespace {

// Sets every member of a value to something that is written: text with escapes and non-ASCII,
// numbers, present optionals, lists and maps of two, "any JSON" values of every kind. Below
// kMaxDepth optionals stay absent and lists empty, in case a record nests itself.
class Filler {
public:
  explicit Filler(int start = 0) : counter_(start) {}

  template <class T> void fill(T &value, int depth = 0) {
    if constexpr (std::is_same_v<T, Json>) {
      value = Json::parse(R"({"z":[1,-2,2.5,1e300,"<&>",null,true,{}],"a":{"b":"\u2028 é"}})");
    } else if constexpr (std::is_same_v<T, std::string>) {
      value = fmt::format("text {} <é> \"q\" \\ \t", next());
    } else if constexpr (std::is_same_v<T, bool>) {
      value = true;
    } else if constexpr (std::is_integral_v<T>) {
      value = static_cast<T>(sizeof(T) == 8 ? (std::int64_t{1} << 40) + next() : next());
    } else if constexpr (std::is_floating_point_v<T>) {
      value = static_cast<T>(next()) + 0.25;
    } else if constexpr (std::is_same_v<T, Timestamp>) {
      value = parseRFC3339(fmt::format("2026-12-01T10:03:{:02}.5+01:00", next() % 60)).value();
    } else if constexpr (detail::IsOptional<T>::value) {
      if (depth < kMaxDepth) fill(value.emplace(), depth + 1);
    } else if constexpr (detail::IsVector<T>::value) {
      if (depth >= kMaxDepth) return;
      value.resize(2);
      for (auto &item : value)
        fill(item, depth + 1);
    } else if constexpr (detail::IsStringMap<T>::value) {
      fill(value["b-key"], depth + 1);
      fill(value["a-key"], depth + 1);
    } else {
      forEachField(value, [&](auto &member, const char *, FieldMode) { fill(member, depth + 1); });
    }
  }

private:
  static constexpr int kMaxDepth = 8;
  int next() { return ++counter_; }
  int counter_;
};

// Records filled from different starts differ in every member.
template <class T> T filledRecord(int start = 0) {
  T record{};
  Filler(start).fill(record);
  return record;
}

// The DOM path: parse, then walk the document.
template <class T>
Status decodeThroughDocument(std::string_view text, T &out, DecodeOptions options) {
  Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) return fail(jsonSyntaxError(text));
  return fromJson(document, out, "", options);
}

template <class T> std::string domText(const T &record, int indent = 0) {
  return writeJSON(toJson(record), indent);
}

// Decodes `text` both ways onto copies of `base` and requires the same outcome.
template <class T>
void expectSameDecoding(const std::string &text, const T &base, DecodeOptions options = {}) {
  T direct = base;
  T reference = base;
  const Status got = decodeJSON(text, direct, options);
  const Status want = decodeThroughDocument(text, reference, options);
  ASSERT_EQ(got.has_value(), want.has_value())
      << text << "\n  " << (got ? want.error().message() : got.error().message());
  if (!want) {
    EXPECT_EQ(got.error().message(), want.error().message()) << text;
    return;
  }
  EXPECT_EQ(domText(direct), domText(reference)) << text;
}

// Every key of the record's field list.
template <class T> std::vector<std::string> keysOf() {
  std::vector<std::string> keys;
  forEachField(T{}, [&](const auto &, const char *key, FieldMode) { keys.emplace_back(key); });
  return keys;
}

// The text of `document` with the value of `key` replaced by `value` (the key must be there).
std::string withMember(const Json &document, const std::string &key, const std::string &value) {
  Json changed = document;
  changed[key] = Json::parse(value);
  return changed.dump();
}

template <class T> class JsonPaths : public ::testing::Test {};

using Records = ::testing::Types<
    Adapter, AdapterList, AdapterDryRunResult, Agent, AgentList, AgentDryRunResult, ApiKey,
    ApiKeyList, ApiKeyCreateRequest, ApiKeyCreated, ApiKeyRotateResult, KeyModels, Batch, BatchList,
    BatchSummary, Reservation, ReservationList, FlavorList, GPUClassList, GPUSlotList, Container,
    ControlToken, ControlTokenList, ControlTokenCreateRequest, ControlTokenCreated,
    ControlTokenRotateResult, DatastoreInfo, Domain, DomainList, EngineList, ExampleList,
    HistoryList, ModelList, ModelStore, ModelStoreList, Placement, PlacementList, PlacementPatch,
    DryRunResult, Pod, PodList, PodMetrics, PricingInfo, ModelImport, ModelCopy, RegisteredModel,
    RegisteredModelList, CLIRelease, SSOInfo, SSOExchangeRequest, SSOExchangeResponse,
    StorageCredential, StorageCredentialList, TrainingJob, TrainingJobList, TrainingDryRunResult,
    TrainingJobStatus, UsageReport, WorkspaceAccess, WorkspaceInfo, WorkspaceAdminKey,
    WorkspaceSecret, WorkspaceSecretList>;
TYPED_TEST_SUITE(JsonPaths, Records);

TYPED_TEST(JsonPaths, EncodesTheSameTextAsTheDocumentWriter) {
  const TypeParam full = filledRecord<TypeParam>();
  const TypeParam empty{};
  for (int indent : {0, 2}) {
    EXPECT_EQ(encodeJSON(full, indent), domText(full, indent));
    EXPECT_EQ(encodeJSON(empty, indent), domText(empty, indent));
  }
  const std::vector<TypeParam> list{full, empty};
  EXPECT_EQ(encodeJSON(list), writeJSON(toJson(list)));
}

TYPED_TEST(JsonPaths, DecodesWrittenRecordsOnTheDirectPathLikeTheDocumentPath) {
  for (const TypeParam &record : {filledRecord<TypeParam>(), TypeParam{}}) {
    for (int indent : {0, 2}) {
      const std::string text = encodeJSON(record, indent);
      TypeParam direct;
      const Status status = decodeJSONDirect(text, direct, {.strict = true});
      ASSERT_TRUE(status) << status.error().message() << "\n  in " << text;
      EXPECT_EQ(domText(direct, indent), text);
      expectSameDecoding(text, TypeParam{}, {.strict = true});
    }
  }
}

TYPED_TEST(JsonPaths, NullMembersResetOptionalsAndLeavePlainValues) {
  Json document = Json::object();
  for (const std::string &key : keysOf<TypeParam>())
    document[key] = nullptr;
  const TypeParam base = filledRecord<TypeParam>();
  TypeParam direct = base;
  ASSERT_TRUE(decodeJSONDirect(document.dump(), direct));
  expectSameDecoding(document.dump(), base);
}

// Each member in turn given a value of another type, a number out of range, a time that does
// not parse, twice, or next to an unknown member: the same record or the same error.
TYPED_TEST(JsonPaths, WrongMembersGiveTheErrorsOfTheDocumentPath) {
  const Json document = Json::parse(encodeJSON(filledRecord<TypeParam>()));
  const TypeParam base = filledRecord<TypeParam>(1000);
  const char *replacements[] = {
      R"("x")",
      "1.5",
      "3000000000",
      "9223372036854775808",
      "-1",
      "true",
      "[]",
      "{}",
      "[1]",
      R"({"a":1})",
      R"("2026-13-01T00:00:00Z")",
      R"(["x",1])",
      R"([{"name":2}])",
  };
  for (const std::string &key : keysOf<TypeParam>()) {
    for (const char *value : replacements) {
      SCOPED_TRACE(key + " = " + value);
      expectSameDecoding(withMember(document, key, value), TypeParam{});
    }
    // Given twice: the last one counts, decoded onto the record as it was before.
    const std::string member = fmt::format(R"("{}":)", key);
    const std::string once = document.dump();
    for (const char *first : {R"("x")", "null", "[]"}) {
      SCOPED_TRACE(key + " given first as " + first);
      expectSameDecoding("{" + member + first + "," + once.substr(1), base);
    }
    const std::string nullLast = once.substr(0, once.size() - 1) + "," + member + "null}";
    expectSameDecoding(nullLast, base);
    expectSameDecoding(nullLast, TypeParam{});
  }
  std::string unknown = document.dump();
  unknown.insert(1, R"("noSuchMember":{"x":[1,2]},)");
  expectSameDecoding(unknown, TypeParam{});
  expectSameDecoding(unknown, TypeParam{}, {.strict = true});
}

} // namespace
} // namespace vantor::apitypes
