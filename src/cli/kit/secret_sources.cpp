/*
 * Gathers secret values from command-line literals, files, env files and standard input into one
 * key-to-value map. The sources run one after another and add to a shared ValueSet, which refuses
 * a key it already holds, so a duplicate is caught within a source as well as across them. The
 * first failure ends the collection and no partial map is returned. Options must be registered and
 * parsed before collecting, since the collection reads the bound fields.
 */
#include "cli/kit/secret_sources.h"

#include "base/text.h"
#include "term/hidden_line.h"
#include "term/tty.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>

namespace vantor::cli {

namespace {

// Lines of an env file longer than this are refused rather than read whole.
constexpr std::size_t kMaxEnvLine = 64 * 1024;

// A file read whole. An open failure and a read failure are reported differently by the env-file
// source, so the two are told apart.
struct FileContent {
  std::string text;
  std::optional<Error> openError;
  std::optional<Error> readError;
};

FileContent readWholeFile(const std::string &path) {
  FileContent result;
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                        &std::fclose);
  if (!file) {
    result.openError = Error(fmt::format("open {}: {}", path, std::strerror(errno)));
    return result;
  }
  char buffer[16384];
  std::size_t got = 0;
  // fread returns 0 both at the end of the file and on a failure; the ferror check after the loop
  // tells them apart.
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    result.text.append(buffer, got);
  if (std::ferror(file.get()))
    result.readError = Error(fmt::format("read {}: {}", path, std::strerror(errno)));
  return result;
}

// Strips one pair at most: "a" in quotes becomes a, while a lone quote or a value whose ends
// differ stays as it is. The result is a view into the argument.
std::string_view withoutMatchingQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Collects values and remembers which source set each key.
class ValueSet {
public:
  Status add(std::string key, std::string value, std::string_view source) {
    // The first value stays, and the message names the key and the source, not the value.
    if (values_.contains(key)) return failf("key {} given twice ({})", key, source);
    values_.emplace(std::move(key), std::move(value));
    return {};
  }
  std::map<std::string, std::string> take() { return std::move(values_); }
  bool empty() const { return values_.empty(); }

private:
  std::map<std::string, std::string> values_;
};

Status addLiterals(const std::vector<std::string> &entries, ValueSet &values) {
  for (const std::string &entry : entries) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) {
      return failf("--from-literal wants KEY=VALUE (got a value without '=' for {})",
                   text::quote(entry.substr(0, eq)));
    }
    // Only the first '=' splits: A=b=c gives the value b=c, and A= gives an empty value.
    VANTOR_TRY(values.add(entry.substr(0, eq), entry.substr(eq + 1), "--from-literal"));
  }
  return {};
}

Status addFiles(const std::vector<std::string> &entries, ValueSet &values) {
  for (const std::string &entry : entries) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == entry.size())
      return failf("--from-file wants KEY=PATH (got {})", text::quote(entry));
    const std::string key = entry.substr(0, eq);
    FileContent content = readWholeFile(entry.substr(eq + 1));
    // At most one of the two errors is set; when neither is, this picks the empty readError and
    // the branch is skipped.
    if (const auto &cause = content.openError ? content.openError : content.readError)
      return fail(Error::wrap(fmt::format("--from-file {}: {}", key, *cause), *cause));
    std::string value = std::move(content.text);
    // Every trailing newline goes, however many there are; trailing spaces and carriage returns
    // stay.
    while (!value.empty() && value.back() == '\n')
      value.pop_back();
    VANTOR_TRY(values.add(key, std::move(value), "--from-file"));
  }
  return {};
}

Status addEnvFiles(const std::vector<std::string> &paths, ValueSet &values) {
  for (const std::string &path : paths) {
    const FileContent content = readWholeFile(path);
    if (content.openError) {
      return fail(
          Error::wrap(fmt::format("--from-env-file: {}", *content.openError), *content.openError));
    }
    if (content.readError) {
      return fail(Error::wrap(fmt::format("--from-env-file {}: {}", path, *content.readError),
                              *content.readError));
    }
    VANTOR_TRY_ASSIGN(auto entries, parseEnvFile(path, content.text));
    // With the path in the source, a duplicate error tells which of several env files repeated the
    // key.
    const std::string source = "--from-env-file " + path;
    for (auto &[key, value] : entries)
      VANTOR_TRY(values.add(std::move(key), std::move(value), source));
  }
  return {};
}

} // namespace

void SecretSources::addTo(cmdline::Command &command) {
  auto &flags = command.flags();
  flags.addStringArray(
      &literal, "from-literal", "", {},
      "KEY=VALUE (repeatable; lands in your shell history - prefer the other sources)");
  flags.addStringArray(&file, "from-file", "", {},
                       "KEY=PATH: the file content becomes KEY (repeatable)");
  flags.addStringArray(&envFile, "from-env-file", "", {},
                       "PATH of a KEY=VALUE file (# comments, export prefix ok; repeatable)");
  flags.addString(&stdinKey, "from-stdin", "", "", "KEY: read its value from one line of stdin");
}

Result<std::map<std::string, std::string>> SecretSources::collect(std::istream &in) const {
  ValueSet values;
  VANTOR_TRY(addLiterals(literal, values));
  VANTOR_TRY(addFiles(file, values));
  VANTOR_TRY(addEnvFiles(envFile, values));
  // Standard input comes last, so a bad literal or file is reported before anyone is asked to
  // type.
  if (!stdinKey.empty()) {
    VANTOR_TRY_ASSIGN(std::string value, readSecretLine(in, stdinKey));
    VANTOR_TRY(values.add(stdinKey, std::move(value), "--from-stdin"));
  }
  if (values.empty()) {
    return fail("no values: use --from-file KEY=PATH, --from-env-file PATH, --from-stdin KEY or "
                "--from-literal KEY=VALUE");
  }
  return values.take();
}

Result<std::string> readSecretLine(std::istream &in, std::string_view what) {
  std::string line;
  // Compared by address: another stream handed in is read as plain text even when the process runs
  // on a terminal.
  if (&in == &std::cin && term::isTerminal(STDIN_FILENO)) {
    // A person types the secret: ask for it on the error stream and show nothing of it.
    auto typed = term::readHiddenLine(STDIN_FILENO, Context(),
                                      [what] { std::cerr << what << ": " << std::flush; });
    std::cerr << '\n' << std::flush;
    if (!typed) {
      return fail(
          Error::wrap(fmt::format("reading {}: {}", what, typed.error().message()), typed.error()));
    }
    line = typed->value_or(""); // Ctrl-D at once: nothing typed

  } else {
    std::getline(in, line);
    // End of input is no failure here: a last line without a newline is kept, and an empty one is
    // refused below.
    if (in.bad()) return failf("reading {} from stdin: the input failed", what);
  }
  const std::string_view trimmed = text::trimSpace(line);
  if (trimmed.empty()) return failf("no {} on stdin", what);
  return std::string(trimmed);
}

Result<std::vector<std::pair<std::string, std::string>>> parseEnvFile(std::string_view path,
                                                                      std::string_view content) {
  std::vector<std::pair<std::string, std::string>> entries;
  int number = 0;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    const std::string_view raw = content.substr(0, end);
    // Without a newline left the rest was the last line, and empty content ends the loop; a final
    // newline adds no extra line.
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    ++number;
    // Measured before trimming: 65536 bytes pass, 65537 do not.
    if (raw.size() > kMaxEnvLine)
      return failf("--from-env-file {}: line {} is longer than 64 KiB", path, number);
    std::string_view line = text::trimSpace(raw);
    if (line.empty() || line.front() == '#') continue;
    if (text::hasPrefix(line, "export ")) line.remove_prefix(7);
    const std::size_t eq = line.find('=');
    // The message gives the line's number but not its text, which could hold a secret.
    if (eq == std::string_view::npos)
      return failf("--from-env-file {} line {}: not KEY=VALUE", path, number);
    // Trimming comes before unquoting, so spaces inside quotes survive: export A = " x " gives the
    // key A and the value x with a space on each side.
    entries.emplace_back(std::string(text::trimSpace(line.substr(0, eq))),
                         std::string(withoutMatchingQuotes(text::trimSpace(line.substr(eq + 1)))));
  }
  return entries;
}

} // namespace vantor::cli
