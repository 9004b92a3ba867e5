#include "jq/library.h"

#include <fmt/format.h>

#include <dlfcn.h>

namespace vantor::jq::lib {

namespace {

constexpr const char *kJqSoname = "libjq.so.1";

Error loadError() {
  const char *reason = dlerror();
  return Error(fmt::format("{} could not be loaded (Debian package libjq1): {}", kJqSoname,
                           reason != nullptr ? reason : "unknown reason"));
}

Result<Api> load() {
  // Kept open for good once complete: filters live until the process exits.
  void *library = dlopen(kJqSoname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return fail(loadError());
  Api table;
  bool complete = true;
#define VANTOR_JQ_RESOLVE(name)                                                                    \
  if (complete) {                                                                                  \
    table.name = reinterpret_cast<decltype(table.name)>(dlsym(library, #name));                    \
    complete = table.name != nullptr;                                                              \
  }
  VANTOR_JQ_FUNCTIONS(VANTOR_JQ_RESOLVE)
#undef VANTOR_JQ_RESOLVE
  if (!complete) {
    Error error = loadError();
    dlclose(library);
    return fail(error);
  }
  return table;
}

} // namespace

Result<const Api *> api() {
  static const Result<Api> loaded = load();
  if (!loaded) return fail(loaded.error());
  return &*loaded;
}

} // namespace vantor::jq::lib

// jv.h defines the static helper jv_is_valid, which calls jv_get_kind directly, and unoptimised
// builds keep it even unused. This definition has C++ linkage (the header declares none other),
// so it cannot clash with libjq's C symbol; it forwards through the table.
jv_kind jv_get_kind(jv value) {
  const auto jq = vantor::jq::lib::api();
  return jq ? (*jq)->jv_get_kind(value) : JV_KIND_INVALID;
}
