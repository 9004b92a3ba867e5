/*
 * Computes a request signature in signV4: the canonical request is hashed into the string to sign,
 * which is then signed with a key derived from the secret and the scope. The other functions
 * supply the exact text for each stage. Headers are neither sorted nor lower-cased here, so the
 * caller must pass them in that form, and the canonical URI and query must arrive already encoded.
 */
#include "s3sync/sigv4.h"

#include "base/sha256.h"
#include "s3sync/digest.h"

#include <fmt/format.h>

namespace vantor::s3sync {

namespace {

constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The canonical request and the Authorization header both take their list from here, so the two
// cannot differ.
std::string signedHeaderNames(const std::vector<SignedHeader> &headers) {
  std::string names;
  for (const SignedHeader &header : headers) {
    if (!names.empty()) names += ';';
    names += header.name;
  }
  return names;
}

} // namespace

std::string s3Encode(std::string_view text, bool keepSlash) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The bytes are taken as unsigned so that the shift yields an index from 0 to 15 even from 0x80
  // up: 0xC3 becomes %C3.
  for (unsigned char c : text) {
    if (unreserved(c) || (keepSlash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0x0f];
    }
  }
  return out;
}

std::string canonicalQuery(const QueryParameters &parameters) {
  std::string query;
  // The map supplies the byte order of the unencoded names. A name with no values adds nothing,
  // while an empty value still yields "name=".
  for (const auto &[name, values] : parameters) {
    for (const std::string &value : values) {
      if (!query.empty()) query += '&';
      query += s3Encode(name, false);
      query += '=';
      query += s3Encode(value, false);
    }
  }
  return query;
}

std::string amzDate(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Rounding down, also for times before 1970, keeps the time of day computed from the remainder
  // from going negative.
  const auto seconds = floor<std::chrono::seconds>(time);
  const auto days = floor<std::chrono::days>(seconds);
  const year_month_day date(days);
  const hh_mm_ss clock(seconds - days);
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::string canonicalRequest(const CanonicalInput &input) {
  std::string headerLines;
  for (const SignedHeader &header : input.headers) {
    headerLines += header.name;
    headerLines += ':';
    headerLines += header.value;
    headerLines += '\n';
  }
  // Each header line already ends in a newline, so the separator after them leaves a blank line
  // before the signed names.
  return fmt::format("{}\n{}\n{}\n{}\n{}\n{}", input.method, input.canonicalUri,
                     input.canonicalQuery, headerLines, signedHeaderNames(input.headers),
                     input.payloadHash);
}

std::string credentialScope(const SigningScope &scope) {
  // For "20250301T080000Z" the scope starts with "20250301/".
  return fmt::format("{}/{}/{}/aws4_request", std::string_view(scope.amzDate).substr(0, 8),
                     scope.region, scope.service);
}

std::string signingKey(std::string_view secretKey, const SigningScope &scope) {
  // Each raw HMAC result is the key of the next step, so the order is fixed and the final key
  // holds for one date, region and service only.
  std::string key =
      hmacSha256("AWS4" + std::string(secretKey), std::string_view(scope.amzDate).substr(0, 8));
  key = hmacSha256(key, scope.region);
  key = hmacSha256(key, scope.service);
  return hmacSha256(key, "aws4_request");
}

Signature signV4(const CanonicalInput &input, const Credentials &credentials,
                 const SigningScope &scope) {
  Signature out;
  out.canonicalRequest = canonicalRequest(input);
  const std::string credScope = credentialScope(scope);
  // The scope appears here and in the Authorization header, and both uses share one string so that
  // they match.
  out.stringToSign = fmt::format("{}\n{}\n{}\n{}", kAlgorithm, scope.amzDate, credScope,
                                 sha256Hex(out.canonicalRequest));
  out.signature = hexLower(hmacSha256(signingKey(credentials.secretKey, scope), out.stringToSign));
  out.authorization = fmt::format("{} Credential={}/{}, SignedHeaders={}, Signature={}", kAlgorithm,
                                  credentials.accessKey, credScope,
                                  signedHeaderNames(input.headers), out.signature);
  return out;
}

} // namespace vantor::s3sync
