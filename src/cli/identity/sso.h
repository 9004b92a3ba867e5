// Browser login through the platform's single sign-on: the OAuth 2.0 device authorization grant
// (RFC 8628) against the identity provider the API server names, then the exchange of the
// provider's access token for a platform token.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/sso.h"
#include "base/context.h"
#include "base/error.h"
#include "cmdline/command.h"
#include "http/transport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace vantor::cli {

struct RootOptions;

// The reply of the provider's device authorization endpoint.
struct DeviceGrant {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  std::string verification_uri_complete; // preferred when present
  std::int64_t expires_in = 0;           // seconds; 0 means no local expiry check
  std::int64_t interval = 0;             // seconds between polls; 0 means 5
};
VANTOR_FIELDS(DeviceGrant, (device_code, "device_code", kOmitEmpty),
              (user_code, "user_code", kOmitEmpty),
              (verification_uri, "verification_uri", kOmitEmpty),
              (verification_uri_complete, "verification_uri_complete", kOmitEmpty),
              (expires_in, "expires_in", kOmitEmpty), (interval, "interval", kOmitEmpty))

// The HTTP side of the device flow, apart from the API client: form posts to the provider, the
// waits between polls and the clock they are measured by.
struct WebClient {
  using Clock = std::chrono::steady_clock;
  // POSTs `form` (application/x-www-form-urlencoded) to `url`; keeps at most 1 MiB of the reply.
  std::function<Result<http::Response>(const Context &, const std::string &url,
                                       const std::string &form)>
      postForm;
  // Waits `duration`; false when the context ended first.
  std::function<bool(const Context &, Clock::duration)> wait;
  std::function<Clock::time_point()> now;

  // Real HTTP with `timeLimit` per exchange, real waits and the steady clock.
  static WebClient standard(std::chrono::seconds timeLimit);
};

// The label of a provider in the choice: its display name, else its tenant, else its issuer.
std::string providerLabel(const apitypes::SSOInfo &provider);

// The one provider to log in with: "no identity provider on offer" when there is none, the only
// one without asking, or the user's choice among several (term::abortedError() when the user
// leaves the choice).
Result<apitypes::SSOInfo> pickSSOProvider(const apitypes::SSOInfo &info, const Context &context);

// Asks the provider for a device code and a user code.
Result<DeviceGrant> startDeviceFlow(const Context &context, const WebClient &web,
                                    const apitypes::SSOInfo &provider);

// Polls the provider's token endpoint until the user approved (the access token), the provider
// refused ("login <error>"), the code expired or the context ended (its error).
Result<std::string> pollDeviceToken(const Context &context, const WebClient &web,
                                    const DeviceGrant &grant, const apitypes::SSOInfo &provider);

// Starts the system's URL handler for an http(s) URL, without waiting for it; failures are
// ignored (the URL is on the screen as well).
void openBrowser(const std::string &url);

// The whole browser login with `provider`: the boxed code, the browser, the wait under a
// spinner (Ctrl-C cancels it with Context::canceledError()) and the token exchange at the
// server. Returns the platform token.
Result<std::string> runSSOLogin(cmdline::CommandRun &run, const RootOptions &options,
                                const apitypes::SSOInfo &provider);

} // namespace vantor::cli
