/*
 * Prints the client version, then asks the server for its own and hints at an update if the two
 * differ. Having no usable client or no reachable server is not a failure: the command still
 * succeeds with the client line alone.
 */
#include "cli/tools/version.h"

#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/kit/state.h"
#include "http/url.h"

#include <fmt/ostream.h>

namespace vantor::cli {

bool sameVersion(std::string_view a, std::string_view b) {
  // Drops surrounding blanks and one leading "v", so "v1.2.0" equals "1.2.0". The rest is compared
  // as text with no notion of order, so an older and a newer server both count as different.
  auto normal = [](std::string_view v) {
    v = text::trimSpace(v);
    if (!v.empty() && v.front() == 'v') v.remove_prefix(1);
    return v;
  };
  return normal(a) == normal(b);
}

namespace {

Status runVersion(RootOptions &options, cmdline::CommandRun &run) {
  fmt::print(run.out, "client: {}\n", options.version);
  auto client = options.client();
  // Without a client there is no server to report on, so this ends silently; a failed request
  // below is mentioned on the error stream.
  if (!client) return {};
  auto info = (*client)->Version(cmdContext(run));
  if (!info) {
    fmt::print(run.err, "server: unreachable ({})\n",
               text::terminalSafe(fmt::format("{}", info.error())));
    return {};
  }
  fmt::print(run.out, "server: {} (API {})\n", text::terminalSafe(info->version),
             text::terminalSafe(info->apiVersion));
  rememberServerVersion((*client)->Server(), info->version);
  if (!sameVersion(info->version, options.version)) {
    fmt::print(run.err,
               "note: client and server versions differ - run 'vantor update' (or fetch "
               "{}/download/)\n",
               http::redactUrl((*client)->Server()));
  }
  return {};
}

} // namespace

std::unique_ptr<cmdline::Command> newVersionCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "version";
  command->shortHelp = "Print client (and, if reachable, server) version";
  command->validateArgs = cmdline::args::none();
  command->run = [&options](cmdline::CommandRun &run) { return runVersion(options, run); };
  return command;
}

} // namespace vantor::cli
