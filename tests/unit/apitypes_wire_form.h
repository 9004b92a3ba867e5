// Checks of API records against JSON written by hand: the fixture must decode strictly (every
// key known) and encode back to the same text (every key in its place, nothing added or lost).
#pragma once

#include "apitypes/json_codec.h"
#include "apitypes/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::apitypes::testing {

template <class T> void expectWireForm(const std::string &fixture) {
  T record;
  auto status = decodeJSON(fixture, record, {.strict = true});
  ASSERT_TRUE(status) << status.error().message() << "\n  in " << fixture;
  EXPECT_EQ(writeJSON(toJson(record), 0), fixture);
}

template <class T> std::string encode(const T &record) {
  return writeJSON(toJson(record), 0);
}

// A record decoded leniently from a server reply.
template <class T> T decodeReply(const std::string &json) {
  T record;
  auto status = decodeJSON(json, record);
  EXPECT_TRUE(status) << status.error().message() << "\n  in " << json;
  return record;
}

} // namespace vantor::apitypes::testing
