#include "cli/stack/file.h"

#include "apitypes/json_codec.h"
#include "apitypes/workspace_secret.h"
#include "apitypes/yaml_codec.h"
#include "base/files.h"
#include "base/text.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <utility>

namespace vantor::cli {

namespace {

// The longest line the variables file may hold (without its newline).
constexpr std::size_t kMaxDotEnvLine = 64 * 1024 - 1;

// Group 1 is the name, group 2 the operator and group 3 the fallback, which ends at the first "}"
// and so cannot hold another ${...}. "$$" is taken as a unit: "$${A}" becomes the literal text
// "${A}". A "$A" without braces does not match and stays as it is.
const RE2 &variablePattern() {
  static const RE2 pattern(R"(\$\$|\$\{([A-Za-z_][A-Za-z0-9_]*)(?:(:?-)([^}]*))?\})");
  return pattern;
}

// One character, up to 61 in the middle and one at the end make the limit of 63; the optional
// group lets a single character pass.
const RE2 &labelValuePattern() {
  static const RE2 pattern("^[A-Za-z0-9]([A-Za-z0-9._-]{0,61}[A-Za-z0-9])?$");
  return pattern;
}

// "stack.yaml" gives ".", "/stack.yaml" gives "/" and "deploy/stack.yaml" gives "deploy".
std::string directoryOf(const std::string &path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Trailing slashes are dropped first, so "deploy/prod/" gives "prod"; a lone "/" gives an empty
// string.
std::string baseName(const std::string &path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// The text split after every newline; joining the pieces gives the text back.
std::vector<std::string_view> linesKeepingNewline(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    // The last piece may lack a newline: "a\nb" splits into "a\n" and "b".
    const std::size_t size = newline == std::string_view::npos ? text.size() : newline + 1;
    lines.push_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return lines;
}

// Removes one pair of equal outer quotes and handles no escapes. A lone quote character or a pair
// that does not match, such as 'a", is returned unchanged.
std::string unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

// A view without a copy, valid as long as the text that was matched.
std::string_view piece(const re2::StringPiece &p) {
  return {p.data(), p.size()};
}

// The replacement of one match, or none when the variable is not set (the text then stays).
std::optional<std::string> substitute(const re2::StringPiece (&groups)[4], const Lookup &lookup) {
  if (groups[0] == "$$") return std::string("$");
  const std::string name(piece(groups[1]));
  std::optional<std::string> value = lookup(name); // not const: returned by move
  // RE2 leaves the data pointer null for a group that took no part in the match. Testing for an
  // empty fallback instead would confuse ${VAR} with ${VAR-}, which asks for an empty text.
  if (groups[2].data() == nullptr) return value;   // ${VAR}
  const std::string fallback(piece(groups[3]));
  // ":-" also falls back when the variable is set but empty, "-" does not: with VAR empty,
  // ${VAR:-x} gives "x" and ${VAR-x} gives nothing.
  if (groups[2] == ":-") return value && !value->empty() ? *value : fallback;
  return value ? *value : fallback; // ${VAR-default}
}

// A ${VAR} without a value: the variable and where it was met.
struct UnsetVariable {
  std::string name;
  std::string problem; // "stack.yaml:3: ${VAR} is not set (environment or .env)"
};

// Renders one line; unset variables are appended to `unset` (their text stays). A value with a
// line break is refused: it would add keys of its own to the document.
Result<std::string> renderLine(std::string_view line, int number, const std::string &path,
                               const Lookup &lookup, std::vector<UnsetVariable> &unset) {
  std::string out;
  const re2::StringPiece input(line.data(), line.size());
  std::size_t pos = 0;
  re2::StringPiece groups[4];
  // Each match is at least two characters long, so pos moves forward and the loop ends. With X=7,
  // "a: ${X}!" matches at 3: "a: " is copied, "7" added, pos becomes 7 and the "!" is appended
  // after the loop. Inserted values go to the output alone and are not searched again, so a "${Y}"
  // inside a value stays literal.
  while (pos <= line.size() &&
         variablePattern().Match(input, pos, line.size(), RE2::UNANCHORED, groups, 4)) {
    const std::size_t start = static_cast<std::size_t>(groups[0].data() - line.data());
    out.append(line.substr(pos, start - pos));
    if (auto replacement = substitute(groups, lookup)) {
      if (replacement->find_first_of("\r\n") != std::string::npos)
        return failf("{}:{}: the value of ${{{}}} holds a line break (a substituted value must be "
                     "one line) - nothing was sent",
                     path, number, piece(groups[1]));
      out += *replacement;
    } else {
      out.append(piece(groups[0]));
      unset.push_back({std::string(piece(groups[1])),
                       fmt::format("{}:{}: ${{{}}} is not set (environment or .env)", path, number,
                                   piece(groups[1]))});
    }
    pos = start + groups[0].size();
  }
  if (pos < line.size()) out.append(line.substr(pos));
  return out;
}

// Notes per placement which lists its `serving` gives, before the decoder turns an empty list
// and a missing one into the same value.
std::vector<ServingListKeys> servingListKeys(const YAML::Node &document) {
  std::vector<ServingListKeys> keys;
  const YAML::Node placements = document["placements"];
  if (!placements || !placements.IsSequence()) return keys;
  for (const YAML::Node &placement : placements) {
    ServingListKeys given;
    // An item that is not a map still gets an entry, because the result is matched to the
    // placements by position. A key given with an empty list counts as given.
    if (placement.IsMap()) {
      const YAML::Node serving = placement["serving"];
      if (serving && serving.IsMap()) {
        given.command = static_cast<bool>(serving["command"]);
        given.args = static_cast<bool>(serving["args"]);
        given.env = static_cast<bool>(serving["env"]);
      }
    }
    keys.push_back(given);
  }
  return keys;
}

// The text with every variable that has a value replaced, and the ones without.
struct Rendered {
  std::string text;
  std::vector<UnsetVariable> unset;
};

Result<Rendered> render(const std::string &path, std::string_view text, const Lookup &lookup) {
  Rendered rendered;
  rendered.text.reserve(text.size());
  int number = 0;
  for (const std::string_view line : linesKeepingNewline(text)) {
    ++number;
    // Comment lines are copied untouched, so an unset variable in a commented-out part is not
    // reported. They still count towards the line number. A comment behind a value on the same
    // line is substituted like the rest of that line.
    if (text::hasPrefix(text::trimSpace(line), "#")) {
      rendered.text.append(line);
      continue;
    }
    VANTOR_TRY_ASSIGN(const std::string done,
                      renderLine(line, number, path, lookup, rendered.unset));
    rendered.text += done;
  }
  return rendered;
}

// The error naming every unset variable in `unset`, with its file and line.
Error unresolvedError(const std::vector<UnsetVariable> &unset) {
  std::vector<std::string> problems;
  for (const UnsetVariable &variable : unset)
    problems.push_back(variable.problem);
  return Error(
      fmt::format("unresolved variables - nothing was sent:\n  {}", text::join(problems, "\n  ")));
}

struct Decoded {
  StackFile file;
  std::vector<ServingListKeys> servingKeys;
};

Result<Decoded> decodeStack(std::string_view text) {
  VANTOR_TRY_ASSIGN(const YAML::Node document, apitypes::detail::loadFirstDocument(text));
  // An empty document is refused here instead of being taken for a stack without objects.
  if (!document || document.IsNull()) return fail("yaml: the document is empty");
  Decoded decoded;
  try {
    VANTOR_TRY(apitypes::fromYaml(document, decoded.file, apitypes::DecodeOptions{.strict = true}));
    decoded.servingKeys = servingListKeys(document);
  } catch (const YAML::Exception &e) {
    // yaml-cpp counts lines from 0, the messages from 1.
    return failf("yaml: line {}: {}", e.mark.line + 1, e.msg);
  }
  return decoded;
}

// What identifies the objects of a stack file: the stack name, the kinds and the names.
struct NamedObject {
  std::string name;
};
VANTOR_FIELDS(NamedObject, (name, "name", kAlways))

struct StackNames {
  std::string name;
  std::vector<NamedObject> secrets;
  std::vector<NamedObject> credentials;
  std::vector<NamedObject> modelStores;
  std::vector<apitypes::Json> reservations;
  std::vector<NamedObject> placements;
  std::vector<NamedObject> adapters;
  std::vector<NamedObject> agents;
};
// These keys are also the list of known kinds in decodeNames. A kind added to StackFile has to be
// added here and in stackOfNames, or a delete with unset variables refuses the file or loses those
// objects.
VANTOR_FIELDS(StackNames, (name, "name", kOmitEmpty), (secrets, "secrets", kOmitEmpty),
              (credentials, "credentials", kOmitEmpty), (modelStores, "modelStores", kOmitEmpty),
              (reservations, "reservations", kOmitEmpty), (placements, "placements", kOmitEmpty),
              (adapters, "adapters", kOmitEmpty), (agents, "agents", kOmitEmpty))

// Reads only the names of a rendered stack file; the other fields of its objects are not looked
// at (they may hold a stand-in for an unset variable), but an unknown kind is refused.
Result<StackNames> decodeNames(std::string_view text) {
  VANTOR_TRY_ASSIGN(const YAML::Node document, apitypes::detail::loadFirstDocument(text));
  if (!document || !document.IsMap()) return fail("yaml: want a mapping of kinds");
  StackNames names;
  try {
    for (const auto &member : document) {
      // The decoding below is not strict, because the objects carry fields that NamedObject lacks.
      // A mistyped kind would slip through it and its objects would be left out of the teardown,
      // so the top-level keys are compared here first.
      bool known = false;
      forEachField(names, [&](auto &, const char *key, apitypes::FieldMode) {
        known = known || member.first.Scalar() == key;
      });
      if (!known) return fail(apitypes::detail::yamlError(member.first, "unknown kind"));
    }
    VANTOR_TRY(apitypes::fromYaml(document, names, apitypes::DecodeOptions{.strict = false}));
  } catch (const YAML::Exception &e) {
    return failf("yaml: line {}: {}", e.mark.line + 1, e.msg);
  }
  return names;
}

template <class Item> std::vector<Item> named(const std::vector<NamedObject> &objects) {
  std::vector<Item> items(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i)
    items[i].name = objects[i].name;
  return items;
}

// Reservations are carried over as well, so that validate refuses them on this path too.
StackFile stackOfNames(StackNames names) {
  StackFile file;
  file.name = std::move(names.name);
  file.secrets = named<StackSecret>(names.secrets);
  file.credentials = named<apitypes::StorageCredential>(names.credentials);
  file.modelStores = named<apitypes::ModelStore>(names.modelStores);
  file.reservations = std::move(names.reservations);
  file.placements = named<apitypes::Placement>(names.placements);
  file.adapters = named<apitypes::Adapter>(names.adapters);
  file.agents = named<apitypes::Agent>(names.agents);
  return file;
}

// The stack file with only its names, for tearing it down although some variables are unset.
// Every unset variable is given a stand-in value, then each in turn a second one: a variable
// whose second value changes a kind or a name is one the objects depend on, and fails the load
// as an unset variable does for apply (naming only such variables). A file that cannot be read
// with stand-ins fails with every unset variable.
Result<StackFile> namesDespiteUnset(const std::string &path, std::string_view text,
                                    const Lookup &lookup, const std::vector<UnsetVariable> &unset) {
  // A variable used on several lines gets a single entry here, while `unset` keeps one per place
  // for the messages.
  std::map<std::string, std::string> standIns;
  for (const UnsetVariable &variable : unset)
    standIns.emplace(variable.name, "0");
  const auto namesWith =
      [&](const std::map<std::string, std::string> &values) -> Result<apitypes::Json> {
    const Lookup filled = [&](const std::string &name) -> std::optional<std::string> {
      if (const auto found = values.find(name); found != values.end()) return found->second;
      return lookup(name);
    };
    VANTOR_TRY_ASSIGN(const Rendered rendered, render(path, text, filled));
    VANTOR_TRY_ASSIGN(const StackNames names, decodeNames(rendered.text));
    return apitypes::toJson(names);
  };
  const Result<apitypes::Json> names = namesWith(standIns);
  if (!names) return fail(unresolvedError(unset));
  std::set<std::string> needed;
  // Changes one variable at a time from "0" to "1". A name "app-${ENV}" turns from "app-0" into
  // "app-1", so ENV is needed; `replicas: ${N}` changes no name, so N may stay unset. A second
  // value that makes the file unreadable counts as needed too.
  for (const auto &[variable, value] : standIns) {
    std::map<std::string, std::string> changed = standIns;
    changed[variable] = "1";
    const Result<apitypes::Json> other = namesWith(changed);
    if (!other || *other != *names) needed.insert(variable);
  }
  if (!needed.empty()) {
    std::vector<UnsetVariable> wanted;
    std::ranges::copy_if(unset, std::back_inserter(wanted),
                         [&](const UnsetVariable &v) { return needed.contains(v.name); });
    return fail(unresolvedError(wanted));
  }
  StackNames decoded;
  VANTOR_TRY(apitypes::fromJson(*names, decoded));
  return stackOfNames(std::move(decoded));
}

// Keeps the kind/name pairs seen so far.
class NameCheck {
public:
  // The key is the pair, so a secret and a placement may share a name while two placements may
  // not. One instance has to serve the whole file for duplicates to be found.
  Status check(const std::string &kind, const std::string &name) {
    if (name.empty()) return failf("{} without a name", kind);
    if (!seen_.emplace(kind, name).second)
      return failf("{} {} appears twice", kind, text::quote(name));
    return {};
  }

private:
  std::set<std::pair<std::string, std::string>> seen_;
};

template <class Item>
Status checkNames(NameCheck &names, const std::string &kind, const std::vector<Item> &items) {
  for (const Item &item : items)
    VANTOR_TRY(names.check(kind, item.name));
  return {};
}

Status validateSecret(NameCheck &names, const StackSecret &secret, const Lookup &lookup,
                      StackUse use) {
  VANTOR_TRY(names.check("secret", secret.name));
  // Comes after the name check, so a delete still refuses unnamed and duplicate secrets.
  if (use == StackUse::Delete) return {}; // tearing down needs no value
  if (secret.fromEnv.empty())
    return failf("secret {}: fromEnv names the variable that holds the value (values never live "
                 "in the file)",
                 text::quote(secret.name));
  const auto value = lookup(secret.fromEnv);
  // An empty value counts as unset here, unlike in a plain ${VAR}, which accepts it.
  if (!value || value->empty())
    return failf("secret {}: {} is not set (environment or .env)", text::quote(secret.name),
                 secret.fromEnv);
  return {};
}

// A placement without the label passes; what is refused is a label that names another stack.
Status validatePlacement(NameCheck &names, const apitypes::Placement &placement,
                         const std::string &stackName) {
  VANTOR_TRY(names.check("placement", placement.name));
  const auto label = placement.labels.find("stack");
  if (label != placement.labels.end() && label->second != stackName)
    return failf("placement {}: label stack={} contradicts the stack name {}",
                 text::quote(placement.name), text::quote(label->second), text::quote(stackName));
  return {};
}

} // namespace

// The closure owns the map, so the lookup can outlive the caller's variables. The environment is
// read at each call and not captured here.
Lookup makeLookup(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const std::string &name) -> std::optional<std::string> {
    if (const char *value = std::getenv(name.c_str())) return std::string(value);
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

Result<std::map<std::string, std::string>> loadDotEnv(const std::string &path) {
  VANTOR_TRY_ASSIGN(const std::optional<std::string> content, files::readFileIfExists(path));
  std::map<std::string, std::string> variables;
  if (!content) return variables;
  int number = 0;
  std::string_view rest = *content;
  while (!rest.empty()) {
    ++number;
    const auto newline = rest.find('\n');
    // On a last line without a newline the position is npos, and substr then takes all that is
    // left.
    std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    // Measured before trimming, so surrounding white space counts towards the 65535 bytes.
    if (line.size() > kMaxDotEnvLine)
      return failf("{}:{}: token too long (a line may hold at most 64 KiB)", path, number);
    line = text::trimSpace(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.size() > 6 && text::hasPrefix(line, "export ")) line.remove_prefix(7);
    const auto equals = line.find('=');
    const std::string_view key =
        equals == std::string_view::npos ? "" : text::trimSpace(line.substr(0, equals));
    // Has to come before the assignment below: without a "=" the position is npos, and adding 1
    // would wrap to 0 and store the whole line as a value.
    if (key.empty()) return failf("{}:{}: want KEY=VALUE", path, number);
    // The first "=" splits, so "A=b=c" gives A the value "b=c". Trimming comes before unquoting,
    // which keeps blanks inside quotes. A "#" after the value is part of it, and a later line for
    // the same key replaces the earlier one.
    variables[std::string(key)] = unquote(text::trimSpace(line.substr(equals + 1)));
  }
  return variables;
}

Result<std::string> renderStackVars(const std::string &path, std::string_view text,
                                    const Lookup &lookup) {
  VANTOR_TRY_ASSIGN(Rendered rendered, render(path, text, lookup));
  if (!rendered.unset.empty()) return fail(unresolvedError(rendered.unset));
  return std::move(rendered.text);
}

// "deploy/shop.prod.yaml" gives "shop.prod". A file called ".yaml" gives an empty name, which
// validate then refuses.
std::string defaultStackName(const std::string &path) {
  const std::string base = baseName(path);
  const auto dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

Status validate(const StackFile &stack, const Lookup &lookup, StackUse use) {
  if (!RE2::FullMatch(stack.name, labelValuePattern()))
    return failf("stack name {}: want a label value (1-63 characters [A-Za-z0-9._-], alphanumeric "
                 "at both ends) - set name: in the file",
                 text::quote(stack.name));
  if (!stack.reservations.empty())
    return fail("reservations: the API has no customer route for capacity reservations yet - "
                "order placements (a placement books its own capacity)");
  // A single checker goes through all kinds, in the order in which the first failure is reported.
  NameCheck names;
  for (const StackSecret &secret : stack.secrets)
    VANTOR_TRY(validateSecret(names, secret, lookup, use));
  VANTOR_TRY(checkNames(names, "credential", stack.credentials));
  VANTOR_TRY(checkNames(names, "modelStore", stack.modelStores));
  for (const apitypes::Placement &placement : stack.placements)
    VANTOR_TRY(validatePlacement(names, placement, stack.name));
  VANTOR_TRY(checkNames(names, "adapter", stack.adapters));
  VANTOR_TRY(checkNames(names, "agent", stack.agents));
  return {};
}

Result<LoadedStack> loadStack(const std::string &path, const std::string &envFile, StackUse use) {
  VANTOR_TRY_ASSIGN(const std::optional<std::string> text, files::readFileIfExists(path));
  // The reader reports a missing file as no content, which is fine for the variables file but an
  // error for the stack file itself.
  if (!text) return failf("open {}: {}", path, std::strerror(ENOENT));
  const std::string variablesFile = envFile.empty() ? directoryOf(path) + "/.env" : envFile;
  VANTOR_TRY_ASSIGN(auto variables, loadDotEnv(variablesFile));
  LoadedStack loaded;
  loaded.lookup = makeLookup(std::move(variables));
  VANTOR_TRY_ASSIGN(const Rendered rendered, render(path, *text, loaded.lookup));
  // An apply stops here, before decoding, with all unset variables in one message.
  if (!rendered.unset.empty() && use == StackUse::Apply)
    return fail(unresolvedError(rendered.unset));
  if (!rendered.unset.empty()) {
    // Names only: servingKeys stays empty on this path, so it must not be indexed by placement. A
    // delete with all variables set takes the other branch and is decoded strictly in full.
    VANTOR_TRY_ASSIGN(loaded.file, namesDespiteUnset(path, *text, loaded.lookup, rendered.unset));
  } else {
    auto decoded = decodeStack(rendered.text);
    if (!decoded)
      return fail(
          Error::wrap(fmt::format("parsing {}: {}", path, decoded.error()), decoded.error()));
    loaded.file = std::move(decoded->file);
    loaded.servingKeys = std::move(decoded->servingKeys);
  }
  // Must happen before validate, which refuses an empty name and compares the placement labels
  // with it.
  if (loaded.file.name.empty()) loaded.file.name = defaultStackName(path);
  if (auto valid = validate(loaded.file, loaded.lookup, use); !valid)
    return fail(Error::wrap(fmt::format("{}: {}", path, valid.error()), valid.error()));
  return loaded;
}

const Error &secretsNotServedError() {
  static const Error error(
      "this control plane does not serve workspace secrets yet (/v1/secrets, QLN-0105) - leave "
      "secrets: out of the stack, or update the control plane");
  return error;
}

// Despite its name, ready_ holds the failure, and an empty one means that secrets are served.
// call_once makes parallel callers wait for the first listing, after which ready_ no longer
// changes and can be read without a lock. A 404 or 501 becomes the fixed error; other failures are
// kept as they came.
Status WorkspaceSecrets::probe(const Context &ctx) {
  std::call_once(once_, [&] {
    auto listed = c_->ListSecrets(ctx);
    if (listed) return;
    const int status = client::statusCode(listed.error());
    ready_ = status == 404 || status == 501 ? secretsNotServedError() : listed.error();
  });
  if (ready_) return fail(*ready_);
  return {};
}

// The probe has to come first: where the route is not served at all, a 404 for this name would
// otherwise look like a secret that does not exist yet.
Result<bool> WorkspaceSecrets::exists(const Context &ctx, const std::string &name) {
  VANTOR_TRY(probe(ctx));
  auto secret = c_->GetSecret(ctx, name);
  if (secret) return true;
  if (client::isNotFound(secret.error())) return false;
  return fail(secret.error());
}

Status WorkspaceSecrets::put(const Context &ctx, const std::string &name,
                             const std::map<std::string, std::string> &data) {
  VANTOR_TRY(probe(ctx));
  apitypes::WorkspaceSecret secret;
  secret.name = name;
  secret.data = data;
  VANTOR_TRY(c_->PutSecret(ctx, name, secret));
  return {};
}

// Probes first for the same reason as exists, so a 404 from the delete itself is about this secret
// and not the route. That error is handed to the caller as it is.
Status WorkspaceSecrets::remove(const Context &ctx, const std::string &name) {
  VANTOR_TRY(probe(ctx));
  return c_->DeleteSecret(ctx, name);
}

// Assigning through the returned reference changes the factory for later callers in the whole
// process; stores already made are not affected.
SecretStoreFactory &secretStoreFactory() {
  static SecretStoreFactory factory = [](client::ClientPtr client) -> std::shared_ptr<SecretStore> {
    return std::make_shared<WorkspaceSecrets>(std::move(client));
  };
  return factory;
}

} // namespace vantor::cli
