// Single sign-on: the identity providers offered for the device flow and the token exchange.
#pragma once

#include "apitypes/fields.h"
#include "base/timefmt.h"

#include <string>
#include <vector>

namespace vantor::apitypes {

// One identity provider, or a list of them in providers (then the outer fields may be empty).
struct SSOInfo {
  std::string issuer;
  std::string clientID; // OAuth client id for the device flow
  std::string deviceAuthorizationEndpoint;
  std::string tokenEndpoint;
  std::string tenant;      // tenant that the provider serves
  std::string displayName; // name shown in the provider choice
  std::vector<SSOInfo> providers;
};
VANTOR_FIELDS(SSOInfo, (issuer, "issuer", kAlways), (clientID, "clientID", kAlways),
              (deviceAuthorizationEndpoint, "deviceAuthorizationEndpoint", kAlways),
              (tokenEndpoint, "tokenEndpoint", kAlways), (tenant, "tenant", kOmitEmpty),
              (displayName, "displayName", kOmitEmpty), (providers, "providers", kOmitEmpty))

// Trades the provider's access token for a platform token.
struct SSOExchangeRequest {
  std::string accessToken;
};
VANTOR_FIELDS(SSOExchangeRequest, (accessToken, "accessToken", kAlways))

struct SSOExchangeResponse {
  std::string token; // the platform token
  std::string tenant;
  std::string subject;
  Timestamp expiresAt;
};
VANTOR_FIELDS(SSOExchangeResponse, (token, "token", kAlways), (tenant, "tenant", kAlways),
              (subject, "subject", kAlways), (expiresAt, "expiresAt", kAlways))

} // namespace vantor::apitypes
