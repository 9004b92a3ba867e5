/*
 * Checks the two validators for secrets, one for the name and one for the map of keys and values.
 * Both give a status that is true when the input is valid and otherwise carries a message, and the
 * tests compare that message word for word.
 */
#include "apitypes/secret_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vantor::apitypes {
namespace {

TEST(ValidateSecretName, LowercaseLabelOfOneToFortyCharacters) {
  for (const std::string &name :
       std::vector<std::string>{"a", "7", "db-creds", "a-b-c", std::string(40, 'x')})
    EXPECT_TRUE(validateSecretName(name)) << name;

  // 41 characters is one over the limit, and the empty string is one below the minimum. The other
  // rows break the rule on characters or on a leading or trailing dash.
  for (const std::string &name : std::vector<std::string>{
           "", "-db", "db-", "DB", "db_creds", "db creds", "db.creds", std::string(41, 'x')}) {
    auto status = validateSecretName(name);
    ASSERT_FALSE(status) << name;
    // The same text is expected for each kind of mistake, with the refused name quoted as given.
    EXPECT_EQ(status.error().message(),
              "secret name \"" + name +
                  "\": lowercase letters, digits and '-', 1-40 characters, no leading or "
                  "trailing '-'");
  }
}

TEST(ValidateSecretData, KeysAreEnvironmentNamesOutsideThePlatformsOwn) {
  struct Case {
    std::map<std::string, std::string> data;
    std::string message; // empty: valid
  };
  // The reserved part is the prefix VANTOR_ with its underscore, so VANTOR alone and MY_VANTOR_KEY
  // pass. An empty value is fine, as _PRIVATE shows, but an empty map is not.
  const Case cases[] = {
      {{{"HF_TOKEN", "hf_x"}, {"_PRIVATE", ""}, {"A1", "v"}}, ""},
      {{{"VANTOR", "x"}, {"MY_VANTOR_KEY", "x"}}, ""},
      {{}, "data: at least one KEY=VALUE is required"},
      {{{"hf_token", "x"}},
       "data: key \"hf_token\" is not an environment variable name ([A-Z_][A-Z0-9_]*)"},
      {{{"1KEY", "x"}},
       "data: key \"1KEY\" is not an environment variable name ([A-Z_][A-Z0-9_]*)"},
      {{{"MY-KEY", "x"}},
       "data: key \"MY-KEY\" is not an environment variable name ([A-Z_][A-Z0-9_]*)"},
      {{{"", "x"}}, "data: key \"\" is not an environment variable name ([A-Z_][A-Z0-9_]*)"},
      {{{"VANTOR_TOKEN", "x"}},
       "data: key \"VANTOR_TOKEN\" - VANTOR_* is reserved for the platform"},
  };
  for (const Case &c : cases) {
    auto status = validateSecretData(c.data);
    if (c.message.empty()) {
      // The streamed part runs only if the expectation fails, so error() is not read on a valid
      // status.
      EXPECT_TRUE(status) << status.error().message();
    } else {
      ASSERT_FALSE(status) << c.message;
      EXPECT_EQ(status.error().message(), c.message);
    }
  }
}

TEST(ValidateSecretData, KeysAndValuesTogetherAtMost64KiB) {
  // 3 + 3 + 65530 bytes: exactly the limit.
  std::map<std::string, std::string> data{{"KEY", std::string(65530, 'v')}, {"ABC", ""}};
  EXPECT_TRUE(validateSecretData(data));

  // One more byte makes 3 + 3 + 65530 + 1 = 65537, and the message reports that total.
  data["ABC"] = "x";
  auto status = validateSecretData(data);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "data: 65537 bytes, at most 65536 per secret");
}

} // namespace
} // namespace vantor::apitypes
