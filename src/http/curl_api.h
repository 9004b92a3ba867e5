// The libcurl functions the transport calls, resolved from libcurl.so.4 at run time.
//
// libcurl is not linked: loading it pulls in some forty shared libraries (TLS, LDAP, Kerberos,
// SSH, ...) whose relocation used to cost every run ~10 ms, including runs that send no
// request at all (--help, completion). The first transfer or URL parse loads it instead.
// The curl headers still give the types, constants and prototypes.
#pragma once

#include "base/error.h"

#include <curl/curl.h>

#include <type_traits>

namespace vantor::http::detail {

// Every entry point used, named without its "curl_" prefix. A function called through the
// table must be listed here; loading fails when the library lacks one of them.
#define VANTOR_CURL_FUNCTIONS(X)                                                                   \
  X(global_init)                                                                                   \
  X(free)                                                                                          \
  X(easy_init)                                                                                     \
  X(easy_cleanup)                                                                                  \
  X(easy_setopt)                                                                                   \
  X(easy_perform)                                                                                  \
  X(easy_getinfo)                                                                                  \
  X(easy_send)                                                                                     \
  X(easy_recv)                                                                                     \
  X(easy_pause)                                                                                    \
  X(easy_strerror)                                                                                 \
  X(slist_append)                                                                                  \
  X(slist_free_all)                                                                                \
  X(multi_init)                                                                                    \
  X(multi_cleanup)                                                                                 \
  X(multi_add_handle)                                                                              \
  X(multi_remove_handle)                                                                           \
  X(multi_perform)                                                                                 \
  X(multi_poll)                                                                                    \
  X(multi_wakeup)                                                                                  \
  X(multi_info_read)                                                                               \
  X(multi_strerror)                                                                                \
  X(share_init)                                                                                    \
  X(share_setopt)                                                                                  \
  X(url)                                                                                           \
  X(url_cleanup)                                                                                   \
  X(url_set)                                                                                       \
  X(url_get)                                                                                       \
  X(url_strerror)

struct CurlApi {
// `name` is pasted and declared, so it cannot be parenthesised.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define VANTOR_CURL_POINTER(name) decltype(&::curl_##name) name = nullptr;
  VANTOR_CURL_FUNCTIONS(VANTOR_CURL_POINTER)
#undef VANTOR_CURL_POINTER

  // curl_easy_setopt with its argument type checked: the variadic call through a pointer
  // would take an int where libcurl reads a long (or a pointer) and pass garbage.
  template <class T>
  requires(std::is_same_v<T, long> || std::is_same_v<T, curl_off_t> ||
           std::is_pointer_v<T>) CURLcode setopt(CURL *handle, CURLoption option, T value)
  const {
    return easy_setopt(handle, option, value);
  }
};

// Opens the shared library `soname` and resolves every function of the table. Fails with
// "<soname> could not be loaded: <reason>" when the library or one of its functions is
// missing.
Result<CurlApi> loadCurlApi(const char *soname);

// libcurl.so.4, loaded and globally initialised on the first call from any thread. Later calls
// return the same table, or the same error.
Result<const CurlApi *> curlApi();

} // namespace vantor::http::detail
