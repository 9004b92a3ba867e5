// Request signing checked against AWS's published Signature Version 4 examples (the generic
// test suite and the S3 developer guide), reproduced here as fixtures.
#include "s3sync/sigv4.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantor::s3sync {
namespace {

constexpr const char *kEmptyHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct PublishedExample {
  const char *name;
  CanonicalInput input;
  Credentials credentials;
  SigningScope scope;
  const char *canonicalRequest; // empty: only the signature is published with the example
  const char *signature;
};

const Credentials kSuiteCredentials{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"};
const SigningScope kSuiteScope{"20150830T123600Z", "us-east-1", "service"};
const std::vector<SignedHeader> kSuiteHeaders{{"host", "example.amazonaws.com"},
                                              {"x-amz-date", "20150830T123600Z"}};

const Credentials kS3Credentials{"AKIAIOSFODNN7EXAMPLE",
                                 "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
const SigningScope kS3Scope{"20130524T000000Z", "us-east-1", "s3"};

const PublishedExample kExamples[] = {
    {"get-vanilla",
     {"GET", "/", "", kSuiteHeaders, kEmptyHash},
     kSuiteCredentials,
     kSuiteScope,
     "GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\nhost;x-amz-date\n"
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
    {"get-vanilla-query-order-key-case",
     {"GET", "/", "Param1=value1&Param2=value2", kSuiteHeaders, kEmptyHash},
     kSuiteCredentials,
     kSuiteScope,
     "",
     "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
    {"get-utf8",
     {"GET", "/%E1%88%B4", "", kSuiteHeaders, kEmptyHash},
     kSuiteCredentials,
     kSuiteScope,
     "",
     "8318018e0b0f223aa2bbf98705b62bb787dc9c0e678f255a891fd03141be5d85"},
    {"get-space",
     {"GET", "/example%20space/", "", kSuiteHeaders, kEmptyHash},
     kSuiteCredentials,
     kSuiteScope,
     "",
     "652487583200325589f1fba4c7e578f72c47cb61beeca81406b39ddec1366741"},
    {"post-vanilla",
     {"POST", "/", "", kSuiteHeaders, kEmptyHash},
     kSuiteCredentials,
     kSuiteScope,
     "",
     "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
    {"post-x-www-form-urlencoded",
     {"POST",
      "/",
      "",
      {{"content-type", "application/x-www-form-urlencoded"},
       {"host", "example.amazonaws.com"},
       {"x-amz-date", "20150830T123600Z"}},
      "9095672bbd1f56dfc5b65f3e153adc8731a4a654192329106275f4c7b24d0b6e"},
     kSuiteCredentials,
     kSuiteScope,
     "",
     "ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a"},
    {"s3-get-object",
     {"GET",
      "/test.txt",
      "",
      {{"host", "examplebucket.s3.amazonaws.com"},
       {"range", "bytes=0-9"},
       {"x-amz-content-sha256", kEmptyHash},
       {"x-amz-date", "20130524T000000Z"}},
      kEmptyHash},
     kS3Credentials,
     kS3Scope,
     "GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
     "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
     "x-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n"
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
    {"s3-list-objects",
     {"GET",
      "/",
      "max-keys=2&prefix=J",
      {{"host", "examplebucket.s3.amazonaws.com"},
       {"x-amz-content-sha256", kEmptyHash},
       {"x-amz-date", "20130524T000000Z"}},
      kEmptyHash},
     kS3Credentials,
     kS3Scope,
     "",
     "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
    {"s3-put-object",
     {"PUT",
      "/test%24file.text",
      "",
      {{"date", "Fri, 24 May 2013 00:00:00 GMT"},
       {"host", "examplebucket.s3.amazonaws.com"},
       {"x-amz-content-sha256", "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072"},
       {"x-amz-date", "20130524T000000Z"},
       {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
      "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072"},
     kS3Credentials,
     kS3Scope,
     "",
     "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
};

TEST(SigV4, ReproducesThePublishedExamples) {
  for (const PublishedExample &example : kExamples) {
    SCOPED_TRACE(example.name);
    const Signature signature = signV4(example.input, example.credentials, example.scope);
    if (*example.canonicalRequest != '\0') {
      EXPECT_EQ(signature.canonicalRequest, example.canonicalRequest);
    }
    EXPECT_EQ(signature.signature, example.signature);
  }
}

TEST(SigV4, WritesTheStringToSignAndTheAuthorizationHeader) {
  const Signature signature = signV4(kExamples[0].input, kSuiteCredentials, kSuiteScope);
  EXPECT_EQ(signature.stringToSign,
            "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
            "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63");
  EXPECT_EQ(signature.authorization,
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
            "SignedHeaders=host;x-amz-date, "
            "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
}

TEST(SigV4, EncodesLikeS3) {
  struct Case {
    std::string text;
    bool keepSlash;
    const char *encoded;
  };
  const Case cases[] = {
      {"AZaz09-._~", false, "AZaz09-._~"},
      {"a b/c", true, "a%20b/c"},
      {"a b/c", false, "a%20b%2Fc"},
      {"x+y=z&w", true, "x%2By%3Dz%26w"},
      {"näme", true, "n%C3%A4me"},
      {"ሴ", true, "%E1%88%B4"},
      {std::string("nul\0!*'()", 9), true, "nul%00%21%2A%27%28%29"},
      {"", true, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(s3Encode(c.text, c.keepSlash), c.encoded) << c.text;
  }
}

TEST(SigV4, CanonicalQuerySortsNamesInByteOrderAndKeepsValueOrder) {
  EXPECT_EQ(canonicalQuery({}), "");
  EXPECT_EQ(canonicalQuery({{"prefix", {"a b/"}},
                            {"list-type", {"2"}},
                            {"Zeta", {"z"}},
                            {"max-keys", {"1000"}},
                            {"tag", {"second", "first"}}}),
            "Zeta=z&list-type=2&max-keys=1000&prefix=a%20b%2F&tag=second&tag=first");
}

TEST(SigV4, AmzDateIsTheUtcTimeWithoutSeparators) {
  using namespace std::chrono;
  const sys_days day = year(2025) / March / 1;
  EXPECT_EQ(amzDate(day + hours(8) + milliseconds(999)), "20250301T080000Z");
  EXPECT_EQ(amzDate(sys_days(year(1999) / December / 31) + hours(23) + minutes(59) + seconds(59)),
            "19991231T235959Z");
}

} // namespace
} // namespace vantor::s3sync
