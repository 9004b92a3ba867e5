/*
 * Checks the text cells that describe a serving engine, namely its image, its digest and the
 * contract for custom images.
 */
#include "cli/catalog/engine.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

TEST(EngineCells, ImageWithoutDigest) {
  EXPECT_EQ(engineImage("docker.io/rocm/vllm:v0.23.0@sha256:abc"), "docker.io/rocm/vllm:v0.23.0");
  EXPECT_EQ(engineImage("docker.io/rocm/vllm:v0.23.0"), "docker.io/rocm/vllm:v0.23.0");
  // With nothing before the "@", cutting would leave an empty cell, so the text stays whole.
  EXPECT_EQ(engineImage("@sha256:abc"), "@sha256:abc");
}

// An unpinned engine never shows its digest here, even a full one. A pinned digest is cut after 19
// characters, "sha256:" plus 12 hex digits, and gets "..." only if something was cut: 20
// characters are shortened, 19 stay as they are.
TEST(EngineCells, Digest) {
  const std::string full = "sha256:" + std::string(64, 'a'); // 71 characters
  struct Case {
    bool pinned;
    std::string digest, cell;
  } cases[] = {
      {false, full, "- (tag only, not pinned)"},
      {true, full, "sha256:aaaaaaaaaaaa..."},
      {true, "sha256:aaaaaaaaaaaaa", "sha256:aaaaaaaaaaaa..."}, // 20 characters
      {true, "sha256:aaaaaaaaaaaa", "sha256:aaaaaaaaaaaa"},     // 19 characters
  };
  for (const Case &c : cases) {
    apitypes::Engine engine;
    engine.pinned = c.pinned;
    engine.digest = c.digest;
    EXPECT_EQ(engineDigest(engine), c.cell) << c.digest;
  }
}

TEST(EngineCells, CustomImageContract) {
  // The empty last field adds nothing to the expected text.
  apitypes::CustomImageContract contract{"serving.endpoint.port", 8000,      "/mnt/models",
                                         "serving.health.path",   "/health", {"MODEL_PATH", "PORT"},
                                         "any public registry",   ""};
  EXPECT_EQ(customImageText(contract),
            "\nOwn image (--image): port serving.endpoint.port (default 8000), model under "
            "/mnt/models, health serving.health.path (default /health), env MODEL_PATH, PORT.\n"
            "Registries: any public registry.\n");
}

} // namespace
} // namespace vantor::cli
