/*
 * Writes one section 1 manual page per command into a directory, all with the same date, source
 * and manual name. The hidden command's handler passes the directory and the root of the command
 * tree to writePages, which takes the shared header from manPageInfo and the list of commands and
 * the page texts from cmdline. manPageDate lets a build fix the date through the environment, so
 * that the date does not change from one build to the next.
 */
#include "cli/tools/man_pages.h"

#include "base/environment.h"
#include "base/files.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <charconv>

namespace vantor::cli {

namespace {

// Kept by hand: nothing here ties this text to the code that reads the variables, so a variable or
// default that changes there has to be changed here as well. Names start at the margin and their
// explanation is indented by four spaces.
constexpr const char *kEnvironment =
    "VANTOR_SERVER, VANTOR_TOKEN\n"
    "    API server URL and token when --server and --token are not given; they take\n"
    "    precedence over the configuration file.\n"
    "VANTOR_CONTEXT\n"
    "    the context of the configuration file to use when --context is not given.\n"
    "VANTOR_UPDATE_CHECK\n"
    "    0, no, off or false: never ask the server for its version to suggest an update.\n"
    "VANTOR_UPDATE_CHECK_INTERVAL\n"
    "    how long a seen server version is trusted before asking again (default 24h).\n"
    "VANTOR_LOG_TIME_FORMAT\n"
    "    the time-stamp format of log output when --time-format is not given.\n"
    "VANTOR_API_KEY, OPENAI_API_KEY\n"
    "    the API key `batch cancel` presents to the batch gateway without --api-key.\n"
    "VANTOR_WORKBENCH_IMAGE\n"
    "    the image of a workbench when none is named.\n"
    "XDG_CONFIG_HOME\n"
    "    where the vantor directory with config.yaml and state.json lives (default ~/.config).\n"
    "SSL_CERT_FILE, SSL_CERT_DIR\n"
    "    certificate authorities to trust when neither --certificate-authority nor the\n"
    "    context names one.\n"
    "HTTPS_PROXY, HTTP_PROXY, NO_PROXY\n"
    "    proxies, as libcurl reads them.\n"
    "PAGER\n"
    "    the pager of log output at a terminal (default less).\n"
    "NO_COLOR\n"
    "    when set, nothing is coloured.";

constexpr const char *kFiles =
    "$XDG_CONFIG_HOME/vantor/config.yaml (default ~/.config/vantor/config.yaml)\n"
    "    the contexts (server URL and token) and preferences; written by login, private (0600).\n"
    "$XDG_CONFIG_HOME/vantor/state.json\n"
    "    the last server version seen per server, for the update notice.";

constexpr const char *kExitStatus =
    "0 on success, 1 for any reported error, 10 from `update --check` when an update is\n"
    "available, 255 when an exec session loses its connection, and otherwise the exit code of\n"
    "the command run by `pod exec` or `pod shell`.";

Status writePages(const RootOptions &options, const std::string &directory,
                  const cmdline::Command &root, std::ostream &out) {
  VANTOR_TRY(files::makeDirs(directory, 0755));
  // Built once before the loop, so that a run that crosses midnight UTC cannot give its pages
  // different dates.
  const cmdline::ManPageInfo info =
      manPageInfo(options.version, manPageDate(std::chrono::system_clock::now()));
  const auto commands = cmdline::manPageCommands(root);
  for (const cmdline::Command *command : commands) {
    const std::string path = directory + "/" + cmdline::manPageName(*command) + ".1";
    // The mode is passed as 0644 so that other users can read the pages. The first failed write
    // ends the run: pages already written stay in the directory and the count is not printed.
    VANTOR_TRY(files::writeFilePrivate(path, cmdline::manPage(*command, info), 0644));
  }
  fmt::print(out, "{} pages in {}\n", commands.size(), directory);
  return {};
}

} // namespace

std::string manPageDate(std::chrono::system_clock::time_point now) {
  const std::string epoch = env::value("SOURCE_DATE_EPOCH");
  long long seconds = 0;
  const auto [end, error] = std::from_chars(epoch.data(), epoch.data() + epoch.size(), seconds);
  // The whole value has to be a number. "86400" gives 1970-01-02, while an empty value, "86400x",
  // a negative number or one too large for long long leaves `now` as it was passed in.
  if (!epoch.empty() && error == std::errc() && end == epoch.data() + epoch.size() &&
      seconds >= 0) {
    now = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  }
  // Cutting down to whole days since the epoch keeps the local time zone out of the result.
  return fmt::format("{:%Y-%m-%d}", std::chrono::floor<std::chrono::days>(now));
}

cmdline::ManPageInfo manPageInfo(const std::string &version, std::string date) {
  return cmdline::ManPageInfo{.date = std::move(date),
                              .source = "vantor " + version,
                              .manual = "Vantor Manual",
                              .rootSections = {{"ENVIRONMENT", kEnvironment},
                                               {"FILES", kFiles},
                                               {"EXIT STATUS", kExitStatus}}};
}

std::unique_ptr<cmdline::Command> newManPagesCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "__man-pages DIR";
  command->shortHelp = "Write the manual pages of every command into DIR (used by the build)";
  command->hidden = true;
  // The handler reads run.args[0] unchecked and relies on this count.
  command->validateArgs = cmdline::args::exactly(1);
  // The options are captured by reference and their version is read when the command runs, so they
  // must outlive the command.
  command->run = [&options](cmdline::CommandRun &run) {
    return writePages(options, run.args[0], run.command.root(), run.out);
  };
  return command;
}

} // namespace vantor::cli
