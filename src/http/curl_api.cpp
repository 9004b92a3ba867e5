#include "http/curl_api.h"

#include <fmt/format.h>

#include <dlfcn.h>

namespace vantor::http::detail {

namespace {

constexpr const char *kCurlSoname = "libcurl.so.4";

Error loadError(const char *soname) {
  const char *reason = dlerror();
  return Error(fmt::format("{} could not be loaded: {}", soname,
                           reason != nullptr ? reason : "unknown reason"));
}

Result<CurlApi> loadAndInitialise() {
  VANTOR_TRY_ASSIGN(CurlApi api, loadCurlApi(kCurlSoname));
  if (CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return failf("libcurl could not be initialised: {}", api.easy_strerror(rc));
  }
  return api;
}

} // namespace

Result<CurlApi> loadCurlApi(const char *soname) {
  // Local: libcurl's own TLS stack must not be seen by, nor bind to, the program's symbols.
  // Kept open for good once complete: transfers may run until the process exits.
  void *library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return fail(loadError(soname));
  CurlApi api;
  bool complete = true;
#define VANTOR_CURL_RESOLVE(name)                                                                  \
  if (complete) {                                                                                  \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, "curl_" #name));                \
    complete = api.name != nullptr;                                                                \
  }
  VANTOR_CURL_FUNCTIONS(VANTOR_CURL_RESOLVE)
#undef VANTOR_CURL_RESOLVE
  if (!complete) {
    Error error = loadError(soname);
    dlclose(library);
    return fail(error);
  }
  return api;
}

Result<const CurlApi *> curlApi() {
  // Initialised once, thread-safely; curl_global_init runs exactly once.
  static const Result<CurlApi> loaded = loadAndInitialise();
  if (!loaded) return fail(loaded.error());
  return &*loaded;
}

} // namespace vantor::http::detail
