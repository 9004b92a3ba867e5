// AWS Signature Version 4: the canonical forms of a request and the signature over them.
//
// The functions are general (any service, any signed header set) so that they can be checked
// against AWS's published examples; the S3 client signs "host", "x-amz-content-sha256" and
// "x-amz-date" for the service "s3".
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::s3sync {

// Percent-encodes every byte except A-Z, a-z, 0-9, "-", ".", "_", "~" (and "/" when
// `keepSlash`), as "%" and two uppercase hexadecimal digits; multi-byte characters byte by byte.
std::string s3Encode(std::string_view text, bool keepSlash);

// Query parameters: each name with its values in the order given.
using QueryParameters = std::map<std::string, std::vector<std::string>>;

// The names in byte order, each value of a name in its order, as s3Encode(name)=s3Encode(value)
// pairs joined by "&"; empty for no parameters. Also the query string that is sent.
std::string canonicalQuery(const QueryParameters &parameters);

// The signing time in UTC without separators: "20250301T080000Z".
std::string amzDate(std::chrono::system_clock::time_point time);

// One signed header: the name in lower case and the value as sent.
struct SignedHeader {
  std::string name;
  std::string value;
};

// What a signature covers.
struct CanonicalInput {
  std::string method;
  std::string canonicalUri;          // the encoded path
  std::string canonicalQuery;        // see canonicalQuery
  std::vector<SignedHeader> headers; // sorted by name
  std::string payloadHash;           // hex SHA-256 of the body, or "UNSIGNED-PAYLOAD"
};

struct Credentials {
  std::string accessKey;
  std::string secretKey;
};

struct SigningScope {
  std::string amzDate; // see amzDate; its first eight characters are the date
  std::string region;
  std::string service;
};

// The steps of one signature, kept for checking each of them.
struct Signature {
  std::string canonicalRequest;
  std::string stringToSign;
  std::string signature;     // lowercase hexadecimal
  std::string authorization; // the Authorization header value
};

// Method, URI, query, one "name:value" line per header, the signed header names joined by ";"
// and the payload hash, joined by newlines.
std::string canonicalRequest(const CanonicalInput &input);

// date "/" region "/" service "/aws4_request".
std::string credentialScope(const SigningScope &scope);

// HMAC-SHA-256 chained from "AWS4" + secret over the date, the region, the service and
// "aws4_request" (raw bytes).
std::string signingKey(std::string_view secretKey, const SigningScope &scope);

Signature signV4(const CanonicalInput &input, const Credentials &credentials,
                 const SigningScope &scope);

} // namespace vantor::s3sync
