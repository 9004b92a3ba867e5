/*
 * Logs a user in at a server and stores the token as a named context. runLogin picks one of three
 * routes: a token already in the options, an interactive loop at a terminal, or one line of
 * standard input. A route that succeeds ends in saveAndVerify, which writes the config before it
 * tests the token. The loop asks the server once about single sign-on, then repeats menu and
 * attempt until a login is stored or an error ends it. Certificate trust has to be set up before
 * any route opens a connection, so runLogin does that first.
 */
#include "cli/identity/login.h"

#include "apitypes/placement.h"
#include "apitypes/sso_providers.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/identity/sso.h"
#include "cli/kit/config.h"
#include "cli/kit/style.h"
#include "http/url.h"
#include "term/hidden_line.h"
#include "term/masked_input.h"
#include "term/palette.h"
#include "term/prompt_loop.h"
#include "term/select.h"
#include "term/tty.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace vantor::cli {

namespace {

const char *kLoginLong =
    R"(Log in to a Vantor AI API server. Server and credentials are stored as a
context in ~/.config/vantor/config.yaml and made the active one.

At a terminal you choose the method: type an API token (masked input), or
log in with the browser when the server offers single sign-on. Waiting for
the browser login can be aborted with Ctrl+C; that returns to the method
selection.

Non-interactively (--token, a token piped on standard input, CI) nothing
is asked.)";

const char *kLoginExample = R"(  vantor login --server https://api.vantor.ai
  vantor login --server https://api.vantor.ai --sso
  vantor login --server https://api.vantor.ai --token "$VANTOR_TOKEN" --name ci
  echo "$VANTOR_TOKEN" | vantor login --server https://api.vantor.ai)";

constexpr const char *kMethodToken = "token";
constexpr const char *kMethodSSO = "sso";

struct LoginFlags {
  std::string name;
  bool sso = false;
};

// What the server said about single sign-on before the first menu.
struct SSOOffer {
  std::optional<apitypes::SSOInfo> info; // set when a provider is on offer
  std::optional<Error> queryError;       // the failure of the question, other than a 404
};

// Asks with an empty token, since no login exists yet. Failures are recorded in the offer instead
// of being returned, so token login stays usable when the question fails. Both fields stay empty
// when the server answers without a provider.
SSOOffer askSSOOffer(const RootOptions &options, const Context &context) {
  SSOOffer offer;
  auto plain = client::New(options.server, "");
  if (!plain) {
    offer.queryError = plain.error();
    return offer;
  }
  auto info = (*plain)->SSOInfo(context);
  if (!info) {
    offer.queryError = info.error();
  } else if (*info && !apitypes::allProviders(*info).empty()) {
    offer.info = **info;
  }
  return offer;
}

// The method menu; abortedError() when the user leaves it.
Result<std::string> chooseMethod(const SSOOffer &offer, const Context &context) {
  term::SelectPrompt prompt{"Wie möchtest du dich anmelden?", "", {"API-Token eingeben"}, 0};
  // values runs parallel to prompt.choices, and the index from runSelect is looked up in it: with
  // an offer, the second entry gives chosen = 1 and values[1] = "sso". An entry added to one list
  // needs its partner in the other.
  std::vector<std::string> values{kMethodToken};
  if (offer.info) {
    prompt.choices.push_back("Browser-Login (Authentik SSO)");
    values.push_back(kMethodSSO);
  } else if (offer.queryError) {
    // The menu then has the token entry alone, and the description tells the user why the browser
    // entry is missing.
    prompt.description = "Browser-Login derzeit nicht verfügbar: " + offer.queryError->message();
  }
  VANTOR_TRY_ASSIGN(const std::size_t chosen, term::runSelect(prompt, context));
  return values[chosen];
}

// One browser login attempt. True when it logged in; false when the loop should go on.
Result<bool> trySSO(cmdline::CommandRun &run, const RootOptions &options, const std::string &name,
                    const apitypes::SSOInfo &info) {
  auto provider = pickSSOProvider(info, run.context);
  if (!provider) {
    // Leaving the provider choice leads back to the method menu; another error from it ends the
    // login.
    if (errors::is(provider.error(), term::abortedError())) return false;
    return fail(provider.error());
  }
  auto token = runSSOLogin(run, options, *provider);
  if (token) {
    // An error here means the config could not be loaded or saved, and it ends the command. A
    // failed API check does not count as one: saveAndVerify prints a warning and returns success,
    // so the loop ends as logged in.
    VANTOR_TRY(saveAndVerify(run, options, name, *token));
    return true;
  }
  // Cancelling and failing both lead back to the menu and differ only in the message. The failure
  // text can carry words from outside, so it passes through terminalSafe before it is printed.
  if (errors::is(token.error(), Context::canceledError())) {
    fmt::print(run.err, "{}\n", term::styleHint().render("Browser-Login abgebrochen."));
  } else {
    fmt::print(run.err, "{}\n",
               term::styleBad().render("Browser-Login fehlgeschlagen: " +
                                       text::terminalSafe(token.error().message())));
  }
  return false;
}

// The masked token field. True when it logged in; false when the user left the field.
Result<bool> tryToken(cmdline::CommandRun &run, const RootOptions &options,
                      const std::string &name) {
  // The check trims first, so a field of nothing but blanks is refused. The value is trimmed again
  // before saving, so " abc " is stored as "abc".
  term::MaskedInputPrompt prompt{"API-Token", [](const std::string &value) {
                                   return text::trimSpace(value).empty()
                                              ? std::optional<std::string>(
                                                    "Token darf nicht leer sein")
                                              : std::nullopt;
                                 }};
  auto typed = term::runMaskedInput(prompt, run.context);
  if (!typed) {
    if (errors::is(typed.error(), term::abortedError())) return false;
    return fail(typed.error());
  }
  VANTOR_TRY(saveAndVerify(run, options, name, std::string(text::trimSpace(*typed))));
  return true;
}

Status loginInteractively(cmdline::CommandRun &run, const RootOptions &options,
                          const LoginFlags &flags, const std::string &name) {
  const SSOOffer offer = askSSOOffer(options, run.context);
  for (bool firstPass = true;; firstPass = false) {
    std::string method = kMethodToken;
    // With --sso the first pass skips the menu. Once that attempt returns false, firstPass is
    // cleared and later passes show the menu. Leaving the menu returns its error, which is how the
    // user gets out of the loop without logging in.
    if (firstPass && flags.sso) {
      if (offer.info) method = kMethodSSO;
    } else {
      VANTOR_TRY_ASSIGN(method, chooseMethod(offer, run.context));
    }
    // offer.info can be dereferenced because method becomes "sso" only when it is set: the branch
    // above tests it, and chooseMethod adds the browser entry under the same condition.
    VANTOR_TRY_ASSIGN(const bool loggedIn, method == kMethodSSO
                                               ? trySSO(run, options, name, *offer.info)
                                               : tryToken(run, options, name));
    if (loggedIn) return {};
  }
}

// One line of standard input after `prompt`; when it is a terminal (with the output
// redirected), the line is typed without echo, and the prompt comes only once echo is off.
Result<std::optional<std::string>> readTokenLine(cmdline::CommandRun &run,
                                                 const std::function<void()> &prompt) {
  // The descriptor matters only when run.in really is std::cin; another stream in its place is
  // read by getline below, whatever descriptor 0 happens to be.
  if (&run.in == &std::cin && term::isTerminal(STDIN_FILENO)) {
    auto line = term::readHiddenLine(STDIN_FILENO, run.context, prompt);
    // Nothing typed showed, not even the Enter that ended it: the next output starts below.
    fmt::print(run.err, "\n");
    run.err.flush();
    return line;
  }
  prompt();
  std::string line;
  // getline also succeeds on a last line without a newline, so the input "abc" with no line end
  // gives "abc". Input that ends before any character gives the empty optional instead.
  if (std::getline(run.in, line)) return std::optional<std::string>(std::move(line));
  if (run.in.eof()) return std::optional<std::string>();
  return fail("read error");
}

// The token as one line of standard input, for scripts and CI.
Status loginFromInput(cmdline::CommandRun &run, const RootOptions &options,
                      const std::string &name) {
  auto line = readTokenLine(run, [&run] {
    fmt::print(run.err, "API token: ");
    run.err.flush();
  });
  // End of input becomes an error so that it gets the same wrapping as a failed read: "reading
  // token: EOF". A blank line is a separate case, caught after trimming as "empty token".
  if (line && !*line) line = fail("EOF");
  if (!line) return fail(Error::wrap("reading token: " + line.error().message(), line.error()));
  const std::string token(text::trimSpace(**line));
  if (token.empty()) return fail("empty token");
  return saveAndVerify(run, options, name, token);
}

// Trusts, for every connection of the login, the authority of --certificate-authority, else
// the one the context being saved already names.
Status trustForLogin(const RootOptions &options, const std::string &name) {
  ContextEntry existing;
  if (options.certificateAuthority.empty()) {
    // A config that fails to load is passed over here and leaves existing empty; saveAndVerify
    // loads it again and returns that error.
    if (auto config = loadConfig()) {
      if (auto found = config->contexts.find(name); found != config->contexts.end())
        existing = found->second;
    }
  }
  return options.trustAuthoritiesOf(existing);
}

// The order of the tests sets the precedence: a token in the options wins over --sso and over the
// prompts, and --sso is refused only once it is known that there is no terminal.
Status runLogin(cmdline::CommandRun &run, const RootOptions &options, const LoginFlags &flags) {
  if (options.server.empty()) return fail("--server is required");
  const std::string name = flags.name.empty() ? "default" : flags.name;
  VANTOR_TRY(trustForLogin(options, name));
  if (!options.token.empty()) return saveAndVerify(run, options, name, options.token);
  if (isTTY()) return loginInteractively(run, options, flags, name);
  if (flags.sso) return fail("--sso needs a terminal (browser interaction)");
  return loginFromInput(run, options, name);
}

} // namespace

Status saveAndVerify(cmdline::CommandRun &run, const RootOptions &options, const std::string &name,
                     const std::string &token) {
  VANTOR_TRY_ASSIGN(Config config, loadConfig());
  addContext(config, name, options.server, token);
  if (!options.certificateAuthority.empty()) {
    // Absolute, since later runs read the file from any folder.
    config.contexts[name].certificateAuthority =
        std::filesystem::absolute(options.certificateAuthority).string();
  }
  // Saving comes before the check, so the token is kept even if the server cannot be reached right
  // now.
  VANTOR_TRY(saveConfig(config));

  const ContextEntry &saved = config.contexts.at(name);
  // The lambda gives the macros a function of their own to return from: a failure lands in checked
  // and becomes the warning below, instead of leaving saveAndVerify as an error.
  const Status checked = [&]() -> Status {
    VANTOR_TRY_ASSIGN(const client::ClientPtr check, client::New(saved.server, saved.token));
    VANTOR_TRY(check->ListPlacements(run.context));
    return {};
  }();
  if (!checked) {
    fmt::print(run.err, "warning: saved context {}, but the API check failed: {}\n",
               text::quote(name), text::terminalSafe(fmt::format("{}", checked.error())));
    return {};
  }
  fmt::print(run.out, "Logged in: context {} -> {}\n", text::quote(name),
             http::redactUrl(options.server));
  return {};
}

std::unique_ptr<cmdline::Command> newLoginCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "login --server URL [--token TOKEN | --sso]";
  command->shortHelp = "Log in: API token or browser (Authentik SSO)";
  command->longHelp = kLoginLong;
  command->example = kLoginExample;
  command->validateArgs = cmdline::args::none();
  // The flag set holds pointers into this object, so it must live as long as the command; the
  // shared_ptr copied into run sees to that. options is captured by reference and has to outlive
  // the command.
  auto flags = std::make_shared<LoginFlags>();
  command->flags().addString(&flags->name, "name", "", "", "context name (default \"default\")");
  command->flags().addBool(
      &flags->sso, "sso", "", false,
      "start with browser login (falls back to the method selection on abort)");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runLogin(run, options, *flags);
  };
  return command;
}

} // namespace vantor::cli
