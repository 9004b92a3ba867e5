// The repository part of a container image reference.
#pragma once

#include <string>
#include <string_view>

namespace vantor::apitypes {

// Drops a digest ("@sha256:...") and then a tag (":tag" after the last '/'):
// "registry.example:5000/team/vllm:v1@sha256:ab" -> "registry.example:5000/team/vllm". A
// registry port stays, because its colon comes before a '/'.
std::string imageRepository(std::string_view image);

} // namespace vantor::apitypes
