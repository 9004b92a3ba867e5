/*
 * Checks how example orders are shown, as a short decode speed range and as a full text page.
 * qwenExample builds one filled example that the page tests share; each call returns a fresh
 * object, so a test may change its copy. The first page test compares the whole output, the second
 * only searches for the lines its changes affect.
 */
#include "cli/catalog/examples.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

using apitypes::ExampleMeasurement;

// Only the speed varies between the range cases; context, concurrency and time to first token are
// fixed.
ExampleMeasurement decoding(double tokensPerSecond) {
  return {2048, 1, tokensPerSecond, 0};
}

// The order of the measurements does not matter: 30.96 before 12.04 still gives "12.0-31.0". No
// measurements give "-", and equal ends collapse into one number.
TEST(DecodeRange, FromSlowestToFastest) {
  EXPECT_EQ(decodeRange({}), "-");
  EXPECT_EQ(decodeRange({decoding(20)}), "20.0");
  EXPECT_EQ(decodeRange({decoding(30.96), decoding(12.04)}), "12.0-31.0");
  EXPECT_EQ(decodeRange({decoding(21.4), decoding(58.2), decoding(33.3)}), "21.4-58.2");
  // 7.25 is exact in binary, and the tie rounds to the even digit, giving 7.2 and not 7.3.
  EXPECT_EQ(decodeRange({decoding(7.25), decoding(7.25)}), "7.2");
}

apitypes::Example qwenExample() {
  apitypes::Example example;
  example.name = "qwen38-27b-q8-llamacpp";
  // The blanks and the newline around this text, like those around the notes, must not reach the
  // output.
  example.description = "  Qwen3.8 27B, Q8_0 GGUF on one R9700\n";
  example.model = "Qwen/Qwen3.8-27B-GGUF";
  example.flavor = "r9700-1";
  // Zero stands for a count that was not given and prints as 1.
  example.replicas = 0;
  example.serving.image = "ghcr.io/ggml-org/llama.cpp:server-rocm-b6500";
  // The number-like argument comes out quoted in the YAML, so that it reads back as a string.
  example.serving.args = {"--ctx-size", "32768"};
  example.serving.endpoint = apitypes::Endpoint{8080};
  auto &p = example.provenance;
  p.kind = "transferred";
  p.measuredAt = "2026-01-20";
  p.method = "closed-loop load test";
  p.hardware = "Radeon AI PRO R9700";
  p.cards = 1;
  p.engine = "llamacpp";
  p.engineVersion = "b6500";
  p.path = "gateway";
  // Belongs to the measured setup and prints on the path line, independent of example.replicas.
  p.replicas = 1;
  p.loadProfile = "chat 2k/256";
  p.source = "bench-lab";
  p.notes = "  measured on the Q6_K build  ";
  // The last value is in milliseconds and prints as seconds, 310 as "0.3 s"; a 0 there means no
  // value and prints "-".
  p.measurements = {{2048, 1, 21.44, 310}, {32768, 16, 158.25, 850}, {131072, 4, 9.5, 0}};
  return example;
}

// The model revision was never set, so its line stays with a "-", whereas empty notes lose their
// line.
TEST(ExampleText, ShowsOrderProvenanceMeasurementsAndServing) {
  EXPECT_EQ(exampleText(qwenExample()),
            "qwen38-27b-q8-llamacpp\n"
            "  Qwen3.8 27B, Q8_0 GGUF on one R9700\n"
            "\n"
            "model:     Qwen/Qwen3.8-27B-GGUF\n"
            "flavor:    r9700-1\n"
            "replicas:  1\n"
            "\n"
            "provenance: transferred, 2026-01-20\n"
            "  hardware:  1 x Radeon AI PRO R9700\n"
            "  engine:    llamacpp b6500\n"
            "  model rev: -\n"
            "  method:    closed-loop load test\n"
            "  path:      gateway, 1 replica(s), chat 2k/256\n"
            "  source:    vantor-ai bench-lab\n"
            "  notes:     measured on the Q6_K build\n"
            "\n"
            "  CONTEXT  CONCURRENCY  DECODE TOK/S  TTFT\n"
            "  2048     1            21.4          0.3 s\n"
            "  32768    16           158.2         0.8 s\n"
            "  131072   4            9.5           -\n"
            "\n"
            "serving:\n"
            "    image: ghcr.io/ggml-org/llama.cpp:server-rocm-b6500\n"
            "    args:\n"
            "        - --ctx-size\n"
            "        - \"32768\"\n"
            "    endpoint:\n"
            "        port: 8080\n"
            "\n"
            "copy it: vantor placement create NAME --from-example qwen38-27b-q8-llamacpp\n");
}

TEST(ExampleText, LeavesOutEmptyNotesAndKeepsAGivenReplicaCount) {
  apitypes::Example example = qwenExample();
  example.replicas = 3;
  // Whitespace alone counts as empty, because the notes are trimmed before the decision to print
  // them.
  example.provenance.notes = " \n";
  example.provenance.modelRevision = "a1b2c3";
  const std::string text = exampleText(example);
  EXPECT_NE(text.find("replicas:  3\n"), std::string::npos);
  EXPECT_NE(text.find("  model rev: a1b2c3\n"), std::string::npos);
  EXPECT_EQ(text.find("notes:"), std::string::npos);
}

} // namespace
} // namespace vantor::cli
