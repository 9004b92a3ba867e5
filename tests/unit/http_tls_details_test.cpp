// Reading the TLS library's words about a connection: its protocol and the certificate's end.
#include "http/tls_details.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vantor::http::detail;

TEST(TlsDetails, ProtocolComesFromTheConnectionLineOnly) {
  const std::pair<const char *, std::optional<std::string>> cases[] = {
      {"SSL connection using TLSv1.3 / TLS_AES_256_GCM_SHA384\n", "TLSv1.3"},
      {"SSL connection using TLSv1.2 / ECDHE-ECDSA-AES128-GCM-SHA256", "TLSv1.2"},
      {"  Trying 127.0.0.1:443...\n", std::nullopt},
      {"SSL connection using \n", std::nullopt},
      // A name no TLS library gives, as a hostile peer's text could make it.
      {"SSL connection using \x1b[31mTLS / x\n", std::nullopt},
      {"SSL connection using TLSv1.3TLSv1.3TLSv1.3 / x", std::nullopt},
  };
  for (const auto &[line, expected] : cases) {
    EXPECT_EQ(tlsProtocolOf(line), expected) << line;
  }
}

TEST(TlsDetails, ExpiryIsReadFromTheCertificateField) {
  using namespace std::chrono;
  const auto expiry = certificateExpiryOf("Expire date:Dec 20 08:55:34 2026 GMT");
  ASSERT_TRUE(expiry.has_value());
  EXPECT_EQ(duration_cast<seconds>(expiry->time_since_epoch()).count(), 1797756934);
  // A day below 10 comes padded with a blank.
  EXPECT_TRUE(certificateExpiryOf("Expire date:Jan  2 00:00:00 2027 GMT").has_value());
  for (const char *other : {"Start date:Dec 20 08:55:34 2026 GMT", "Expire date:tomorrow",
                            "Expire date:Dec 20 08:55:34 2026 GMT trailing", "Expire date:"}) {
    EXPECT_FALSE(certificateExpiryOf(other).has_value()) << other;
  }
}
