#include "cli/identity/sso.h"

#include "apitypes/json_codec.h"
#include "apitypes/sso_providers.h"
#include "base/error_text.h"
#include "base/interrupt_scope.h"
#include "base/spawn.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "base/timefmt.h"
#include "cli/kit/options.h"
#include "client/client.h"
#include "client/url_encoding.h"
#include "term/box.h"
#include "term/palette.h"
#include "term/select.h"
#include "term/spinner.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <cerrno>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantor::cli {

namespace {

constexpr std::size_t kReplyLimit = 1 << 20;
constexpr std::chrono::seconds kDefaultInterval{5};
constexpr std::chrono::seconds kSlowDownStep{5};
constexpr const char *kDeviceCodeGrant = "urn:ietf:params:oauth:grant-type:device_code";

// The two members of a token endpoint reply that matter.
struct TokenReply {
  std::string access_token;
  std::string error;
};
VANTOR_FIELDS(TokenReply, (access_token, "access_token", kOmitEmpty), (error, "error", kOmitEmpty))

std::string formBody(const client::QueryValues &fields) {
  return client::encodeQuery(fields);
}

// A provider's reply body as the message of an error: trimmed, one short line.
std::string shownBody(const std::string &text) {
  return errtext::fromOutside(text);
}

// The platform reaches the user's browser through these schemes only: anything else the
// provider names (file:, custom handlers, option-like text) is shown but not opened.
bool openableURL(const std::string &url) {
  const std::string lower = text::toLower(url);
  return text::hasPrefix(lower, "https://") || text::hasPrefix(lower, "http://");
}

} // namespace

WebClient WebClient::standard(std::chrono::seconds timeLimit) {
  WebClient web;
  web.postForm = [timeLimit](const Context &context, const std::string &url,
                             const std::string &form) {
    http::Request request;
    request.method = "POST";
    request.url = url;
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    request.headers.set("Accept", "application/json");
    request.body = form;
    request.timeLimit = timeLimit;
    request.bodyLimit = kReplyLimit;
    return http::exchange(context, request);
  };
  web.wait = [](const Context &context, Clock::duration duration) {
    return context.sleepFor(duration);
  };
  web.now = [] { return Clock::now(); };
  return web;
}

std::string providerLabel(const apitypes::SSOInfo &provider) {
  if (!provider.displayName.empty()) return provider.displayName;
  if (!provider.tenant.empty()) return provider.tenant;
  return provider.issuer;
}

Result<apitypes::SSOInfo> pickSSOProvider(const apitypes::SSOInfo &info, const Context &context) {
  const std::vector<apitypes::SSOInfo> candidates = apitypes::allProviders(info);
  if (candidates.empty()) return fail("no identity provider on offer");
  if (candidates.size() == 1) return candidates.front();
  term::SelectPrompt prompt{"Wo möchtest du dich anmelden?",
                            "Normalerweise das Login deines eigenen Unternehmens.",
                            {},
                            0};
  for (const apitypes::SSOInfo &candidate : candidates)
    prompt.choices.push_back(providerLabel(candidate));
  VANTOR_TRY_ASSIGN(const std::size_t chosen, term::runSelect(prompt, context));
  return candidates[chosen];
}

Result<DeviceGrant> startDeviceFlow(const Context &context, const WebClient &web,
                                    const apitypes::SSOInfo &provider) {
  client::QueryValues form;
  form["client_id"] = {provider.clientID};
  form["scope"] = {"openid profile email"};
  VANTOR_TRY_ASSIGN(const http::Response reply,
                    web.postForm(context, provider.deviceAuthorizationEndpoint, formBody(form)));
  if (reply.status != 200) {
    return failf("device authorization failed (HTTP {}): {}", reply.status, shownBody(reply.body));
  }
  DeviceGrant grant;
  VANTOR_TRY(apitypes::decodeJSON(reply.body, grant));
  if (grant.device_code.empty() || grant.user_code.empty()) {
    return fail("device authorization: incomplete response");
  }
  if (grant.interval <= 0) grant.interval = kDefaultInterval.count();
  return grant;
}

Result<std::string> pollDeviceToken(const Context &context, const WebClient &web,
                                    const DeviceGrant &grant, const apitypes::SSOInfo &provider) {
  std::chrono::seconds interval{grant.interval > 0 ? grant.interval : kDefaultInterval.count()};
  const WebClient::Clock::time_point deadline =
      web.now() + std::chrono::seconds(std::max<std::int64_t>(grant.expires_in, 0));
  client::QueryValues form;
  form["grant_type"] = {kDeviceCodeGrant};
  form["device_code"] = {grant.device_code};
  form["client_id"] = {provider.clientID};
  const std::string body = formBody(form);
  while (true) {
    if (!web.wait(context, interval)) {
      if (auto ended = context.error()) return fail(*ended);
      return fail(Context::canceledError());
    }
    if (grant.expires_in > 0 && web.now() >= deadline) {
      return fail("device code expired - start the login again");
    }
    auto sent = web.postForm(context, provider.tokenEndpoint, body);
    if (!sent) {
      if (auto ended = context.error()) return fail(*ended);
      continue; // the network may come back before the code expires
    }
    TokenReply reply;
    if (!apitypes::decodeJSON(sent->body, reply)) reply = TokenReply{};
    if (!reply.access_token.empty()) return reply.access_token;
    if (reply.error == "authorization_pending") continue;
    if (reply.error == "slow_down") {
      interval += kSlowDownStep;
      continue;
    }
    if (!reply.error.empty()) return failf("login {}", reply.error);
    return failf("token endpoint: HTTP {}: {}", sent->status, shownBody(sent->body));
  }
}

void openBrowser(const std::string &url) {
  if (!openableURL(url)) return;
#ifdef __APPLE__
  const char *opener = "open";
#else
  const char *opener = "xdg-open";
#endif
  // The URL is one argument of its own: no shell ever reads it. The opener's chatter would tear
  // the code box and the spinner apart, and in a group of its own Ctrl-C at the terminal stops
  // the wait, not the browser being opened.
  auto started = process::spawnHelper({.program = opener, .args = {url}});
  if (!started) return;
  const pid_t pid = *started;
  // Never waited for by the login; reaped in the background so it leaves no zombie. Not joined
  // (a browser may outlive the command): it holds only a pid and sits in waitpid, touching
  // nothing global, so exit handlers that run while it waits tear down nothing it uses.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

Result<std::string> runSSOLogin(cmdline::CommandRun &run, const RootOptions &options,
                                const apitypes::SSOInfo &provider) {
  const signals::InterruptScope interrupt(run.context);
  const Context &context = interrupt.context();
  const WebClient web = WebClient::standard(std::chrono::seconds(30));

  VANTOR_TRY_ASSIGN(const DeviceGrant grant, startDeviceFlow(context, web, provider));
  const std::string &page = !grant.verification_uri_complete.empty()
                                ? grant.verification_uri_complete
                                : grant.verification_uri;
  const std::string content =
      "Code:  " + term::styleTitle().render(text::terminalSafe(grant.user_code)) +
      "\nÖffne: " + text::terminalSafe(page) + "\n" +
      term::styleHint().render("Abbruch: Ctrl+C (zurück zur Auswahl)");
  fmt::print(run.err, "{}\n", term::renderBox(content, term::styleBox()));
  run.err.flush();
  openBrowser(page);

  const Result<std::string> accessToken =
      term::runWithSpinner<std::string>("Warte auf Freigabe im Browser …", context, [&] {
        return pollDeviceToken(context, web, grant, provider);
      });
  if (auto ended = context.error()) return fail(*ended);
  if (!accessToken) return fail(accessToken.error());

  VANTOR_TRY_ASSIGN(const client::ClientPtr server, client::New(options.server, ""));
  VANTOR_TRY_ASSIGN(const apitypes::SSOExchangeResponse exchanged,
                    server->ExchangeSSOToken(context, {*accessToken}));
  const std::string validUntil = formatRFC3339(inLocal(exchanged.expiresAt.time)).substr(0, 10);
  fmt::print(run.err, "Angemeldet als {} (Tenant {}, Token gültig bis {})\n",
             text::terminalSafe(exchanged.subject), text::terminalSafe(exchanged.tenant),
             validUntil);
  return exchanged.token;
}

} // namespace vantor::cli
