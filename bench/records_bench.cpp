// Decoding a 4 MiB page of placements and encoding it back as the program's JSON output.
// Reports bytes per second of JSON text; the target is at least 100 MB/s each way. The
// ...ThroughDocument runs measure the DOM path (parse to a JSON value, then walk it) for
// comparison. The Hostile... runs read replies shaped to make a document slow to build (one
// object of 300,000 members; 500 nested objects each with the deeper one first and a sibling
// after it, around a 1.9-million-item list): they must stay in the same range of bytes per
// second as the page, not fall to minutes per reply.
#include "apitypes/json_codec.h"
#include "apitypes/json_document.h"
#include "apitypes/json_record_writer.h"
#include "apitypes/json_writer.h"
#include "apitypes/placement.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

using namespace vantor::apitypes;

// One placement as a server reply would carry it: serving block, resources, status with
// timeline and running images, labels.
std::string placementJSON(int i) {
  return fmt::format(
      R"({{"name":"qwen-{0}","model":"Qwen/Qwen3.8-27B","servedName":"qwen-{0}",)"
      R"("serving":{{"image":"registry.example/vllm/vllm-openai@sha256:{0:064}","imageTag":"v0.23.0",)"
      R"("args":["--tensor-parallel-size=1","--max-model-len=32768","--gpu-memory-utilization=0.92"],)"
      R"("env":[{{"name":"HF_HUB_OFFLINE","value":"1"}},{{"name":"VLLM_LOGGING_LEVEL","value":"INFO"}}],)"
      R"("endpoint":{{"port":8000}},"health":{{"path":"/health","timeoutSeconds":5}},)"
      R"("metrics":{{"port":8000,"path":"/metrics"}}}},"replicas":2,"flavor":"r9700-1",)"
      R"("resources":{{"flavor":"r9700-1","gpuClass":"r9700","cardCount":1,"memoryGiB":32,)"
      R"("computeShare":0,"chargeFraction":"1","cpu":"8","memory":"48Gi"}},)"
      R"("teams":["ml","qwen-{0}-users"],"labels":{{"stack":"demo","team":"ml"}},"profile":"serving",)"
      R"("status":{{"phase":"Live","message":"serving","gatewayURL":"https://gw.example/v1",)"
      R"("timeline":{{"reservedAt":"2026-12-01T10:00:00Z","runningAt":"2026-12-01T10:03:12.5Z"}},)"
      R"("runningImages":[{{"pod":"qwen-{0}-0","container":"engine","image":"vllm","digest":"sha256:{0:064}"}}]}},)"
      R"("createdAt":"2026-12-01T09:59:58.123456789+01:00","unknownMember":{{"x":[1,2,3]}}}})",
      i);
}

std::string pageJSON(std::size_t targetBytes) {
  std::string out = R"({"items":[)";
  for (int i = 0; out.size() < targetBytes; ++i) {
    if (i > 0) out += ',';
    out += placementJSON(i);
  }
  out += R"(],"nextCursor":"c-2","hasMore":true})";
  return out;
}

const std::string &page() {
  static const std::string text = pageJSON(4u << 20);
  return text;
}

void BM_DecodePage(benchmark::State &state) {
  for (auto _ : state) {
    PlacementList list;
    auto status = decodeJSON(page(), list);
    if (!status) state.SkipWithError(status.error().message().c_str());
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_DecodePage)->Unit(benchmark::kMillisecond);

void BM_DecodePageThroughDocument(benchmark::State &state) {
  for (auto _ : state) {
    PlacementList list;
    auto status = fromJson(Json::parse(page()), list);
    if (!status) state.SkipWithError(status.error().message().c_str());
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_DecodePageThroughDocument)->Unit(benchmark::kMillisecond);

std::string wideObjectJSON() {
  std::string out = "{";
  for (int i = 0; i < 300000; ++i)
    out += fmt::format(R"("k{}":0,)", i);
  return out + R"("last":0})";
}

std::string deepObjectsWithSiblingsJSON() {
  std::string out;
  for (int i = 0; i < 500; ++i)
    out += R"({"a":)";
  out += "[";
  for (int i = 0; i < 1900000; ++i)
    out += "0,";
  out += "0]";
  for (int i = 0; i < 500; ++i)
    out += R"(,"b":1})";
  return out;
}

void parseDocument(benchmark::State &state, const std::string &text) {
  for (auto _ : state) {
    auto document = parseJson(text);
    if (!document) state.SkipWithError(document.error().message().c_str());
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_HostileWideObject(benchmark::State &state) {
  static const std::string text = wideObjectJSON();
  parseDocument(state, text);
}
BENCHMARK(BM_HostileWideObject)->Unit(benchmark::kMillisecond);

void BM_HostileDeepObjectsWithSiblings(benchmark::State &state) {
  static const std::string text = deepObjectsWithSiblingsJSON();
  parseDocument(state, text);
}
BENCHMARK(BM_HostileDeepObjectsWithSiblings)->Unit(benchmark::kMillisecond);

void BM_EncodePage(benchmark::State &state) {
  PlacementList list;
  if (!decodeJSON(page(), list)) state.SkipWithError("decode failed");
  std::size_t written = 0;
  for (auto _ : state) {
    std::string text = encodeJSON(list, 2);
    written = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(BM_EncodePage)->Unit(benchmark::kMillisecond);

void BM_EncodePageThroughDocument(benchmark::State &state) {
  PlacementList list;
  if (!decodeJSON(page(), list)) state.SkipWithError("decode failed");
  std::size_t written = 0;
  for (auto _ : state) {
    std::string text = writeJSON(toJson(list), 2);
    written = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(BM_EncodePageThroughDocument)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
