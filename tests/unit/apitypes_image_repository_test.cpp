/*
 * Tests that imageRepository cuts the digest and the tag off an image reference.
 */
#include "apitypes/image_repository.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::apitypes {
namespace {

TEST(ImageRepository, DropsDigestAndTagButKeepsARegistryPort) {
  struct Case {
    std::string image, repository;
  };
  // A colon starts a tag only after the last slash. In "localhost:5000/vllm" it belongs to the
  // port and stays, while "ubuntu:22.04" loses its tag. With both a tag and a digest, both go.
  const Case cases[] = {
      {"registry.example:5000/team/vllm:v0.6.3@sha256:0123abcd", "registry.example:5000/team/vllm"},
      {"registry.example:5000/team/vllm@sha256:0123abcd", "registry.example:5000/team/vllm"},
      {"registry.example:5000/team/vllm:v1", "registry.example:5000/team/vllm"},
      {"registry.example:5000/team/vllm", "registry.example:5000/team/vllm"},
      {"localhost:5000/vllm", "localhost:5000/vllm"},
      {"vllm/vllm-openai:latest", "vllm/vllm-openai"},
      {"ubuntu:22.04", "ubuntu"},
      {"ubuntu", "ubuntu"},
      {"ghcr.io/org/engine@sha256:beef", "ghcr.io/org/engine"},
      {"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(imageRepository(c.image), c.repository) << c.image;
}

} // namespace
} // namespace vantor::apitypes
