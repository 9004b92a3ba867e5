#include "base/error_hint.h"
#include "cli/kit/config.h"
#include "cli/kit/error_hints.h"
#include "client/client.h"
#include "client/foreign_reply.h"
#include "http/trust.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

using Lines = std::vector<std::string>;

Error apiError(int status) {
  client::ApiError api;
  api.statusCode = status;
  api.message = "no";
  return api.toError();
}

TEST(ErrorHints, OneLinePerKindFoundAnywhereInTheChain) {
  const Error unreachable = Error::withPayload("connect failed", http::Unreachable{});
  EXPECT_EQ(errorHints(unreachable), Lines{kUnreachableHint});
  EXPECT_EQ(errorHints(Error::wrap("listing placements: connect failed", unreachable)),
            Lines{kUnreachableHint});
  EXPECT_EQ(errorHints(apiError(401)), Lines{kRefusedTokenHint});
  EXPECT_EQ(errorHints(client::foreignReplyError(apiError(401))), Lines{kForeignServerHint});
  EXPECT_EQ(errorHints(client::foreignReplyError(Error("bad JSON"))), Lines{kForeignServerHint});
  EXPECT_EQ(errorHints(withHint(Error("exit status 1"), kRcloneFailedHint)),
            Lines{kRcloneFailedHint});
  EXPECT_EQ(errorHints(Error::withPayload("tls", http::CertificateProblem{"h", "r"})).size(), 2u);
}

TEST(ErrorHints, NothingForOtherErrors) {
  EXPECT_EQ(errorHints(Error("plain")), Lines{});
  EXPECT_EQ(errorHints(apiError(404)), Lines{});
  EXPECT_EQ(errorHints(apiError(500)), Lines{});
}

TEST(ErrorHints, AnUnknownContextNamesTheKnownOnes) {
  Config config;
  EXPECT_EQ(errorHints(unknownContextError(config, "x")),
            Lines{"there are no contexts yet - vantor login makes one"});
  config.contexts["prod"] = {};
  config.contexts["dev"] = {};
  const Error error = unknownContextError(config, "x");
  EXPECT_EQ(error.message(), "context \"x\" not found in config");
  EXPECT_EQ(errorHints(error), Lines{"the contexts are: dev, prod"});
}

} // namespace
} // namespace vantor::cli
