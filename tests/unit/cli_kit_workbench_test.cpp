/*
 * Covers the --workbench shortcut, which fills in the image, profile, port and gate secret that an
 * order leaves open. Order bundles the parts applyWorkbench changes with an error stream and a
 * GateRecorder, which stands in for the call that stores the password. The defaults are settled in
 * sequence, so a refusal can leave part of them in place, and the password is printed only once it
 * has been stored.
 */
#include "cli/kit/workbench.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace vantor::cli {
namespace {

// Remembers what applyWorkbench stored.
struct GateRecorder {
  std::vector<std::pair<std::string, std::string>> stored;
  // Returned for every store; the default is success, and a test sets a failure before calling
  // apply.
  Status answer;
  StoreGate store() {
    // The callback keeps a pointer to this recorder, which therefore has to outlive it.
    return [this](const std::string &name, const std::string &password) {
      stored.emplace_back(name, password);
      return answer;
    };
  }
};

struct Order {
  apitypes::Placement placement;
  ServingFlags serving;
  ExposeFlags expose;
  std::ostringstream err;
  GateRecorder gate;
  Status apply(bool dryRun = false) {
    return applyWorkbench(placement, serving, expose, dryRun, gate.store(), err);
  }
};

class WorkbenchTest : public ::testing::Test {
protected:
  // A value inherited from the shell would replace the default image the tests expect, so it is
  // cleared before as well as after each test.
  void SetUp() override { unsetenv(kWorkbenchImageVariable); }
  void TearDown() override { unsetenv(kWorkbenchImageVariable); }
};

TEST_F(WorkbenchTest, SettlesImageProfilePortAndStoresAFreshGate) {
  Order order;
  order.placement.name = "ws";
  ASSERT_TRUE(order.apply());
  EXPECT_EQ(order.serving.image, kDefaultWorkbenchImage);
  EXPECT_TRUE(order.serving.imageGiven);
  EXPECT_TRUE(order.serving.anythingGiven);
  EXPECT_EQ(order.placement.profile, "workbench");
  EXPECT_EQ(order.expose.port, 8443);
  EXPECT_EQ(order.expose.secret, "ws-gate");
  ASSERT_EQ(order.gate.stored.size(), 1u);
  // The password is random, so the expected message is built from the stored one. That also proves
  // that the user is shown the very password that was saved.
  const auto &[secret, password] = order.gate.stored.front();
  EXPECT_EQ(secret, "ws-gate");
  EXPECT_EQ(order.err.str(), "gate of the workbench: user vantor, password " + password +
                                 " (shown once; workspace secret ws-gate - rotate with: vantor "
                                 "secret create ws-gate --from-stdin EXPOSE_PASSWORD)\n");
}

TEST_F(WorkbenchTest, KeepsWhatTheUserChose) {
  Order order;
  order.placement.name = "ws";
  order.placement.profile = "generic";
  order.placement.serving.emplace();
  // The image already sits in the order's serving block, so the flags stay untouched; filling them
  // would override the user's choice.
  order.placement.serving->image = "own/bench:v2";
  order.expose = {8888, "my-gate", true};
  ASSERT_TRUE(order.apply());
  EXPECT_EQ(order.serving.image, "");
  EXPECT_FALSE(order.serving.imageGiven);
  EXPECT_EQ(order.placement.profile, "generic");
  EXPECT_EQ(order.expose.port, 8888);
  EXPECT_EQ(order.expose.secret, "my-gate");
  EXPECT_TRUE(order.gate.stored.empty());
  EXPECT_EQ(order.err.str(), "");
}

TEST_F(WorkbenchTest, TheEnvironmentNamesAnotherImage) {
  setenv(kWorkbenchImageVariable, "mirror.example/bench@sha256:1", 1);
  EXPECT_EQ(workbenchImage(), "mirror.example/bench@sha256:1");
  // An empty variable counts as unset and gives the default image.
  setenv(kWorkbenchImageVariable, "", 1);
  EXPECT_EQ(workbenchImage(), kDefaultWorkbenchImage);
}

TEST_F(WorkbenchTest, RefusesAModelAndANamelessOrder) {
  Order withModel;
  withModel.placement.name = "ws";
  withModel.placement.model = "m";
  EXPECT_EQ(withModel.apply().error().message(),
            "--workbench runs without a model - drop --model (models are called through "
            "OPENAI_BASE_URL)");
  // The model is refused before any image is filled in.
  EXPECT_EQ(withModel.serving.image, "");

  Order nameless;
  EXPECT_EQ(nameless.apply().error().message(),
            "--workbench needs a NAME (the gate secret is named after it)");
  EXPECT_EQ(nameless.placement.profile, "workbench"); // settled before the name is needed
  EXPECT_EQ(nameless.expose.port, 8443);
  EXPECT_TRUE(nameless.gate.stored.empty());
}

TEST_F(WorkbenchTest, ADryRunNamesTheGateButStoresNothing) {
  Order order;
  order.placement.name = "ws";
  ASSERT_TRUE(order.apply(/*dryRun=*/true));
  EXPECT_EQ(order.expose.secret, "ws-gate");
  // The secret's name is still set above, so the dry run shows the order as it would be sent, but
  // no password is stored or printed.
  EXPECT_TRUE(order.gate.stored.empty());
  EXPECT_EQ(order.err.str(), "");
}

TEST_F(WorkbenchTest, AFailedStoreNamesTheSecretAndShowsNoPassword) {
  Order order;
  order.placement.name = "ws";
  order.gate.answer = fail("HTTP 500");
  // The store's own error is kept behind the name of the secret. Nothing is printed, since the
  // password would open no gate.
  EXPECT_EQ(order.apply().error().message(), "creating the gate secret ws-gate: HTTP 500");
  EXPECT_EQ(order.err.str(), "");
}

TEST(GatePassword, TwentyFourURLSafeCharactersFreshEachTime) {
  const std::string first = newGatePassword().value();
  const std::string second = newGatePassword().value();
  EXPECT_EQ(first.size(), 24u);
  EXPECT_NE(first, second);
  // Both passwords are checked, 48 characters in all. The cast is needed because isalnum is
  // undefined for negative char values.
  for (char c : first + second) {
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << c;
  }
}

} // namespace
} // namespace vantor::cli
