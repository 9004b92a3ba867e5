// Process-wide libcurl state, created on first use: the loaded library, a share of DNS
// answers and TLS sessions, and a pool of idle multi handles.
//
// Connections live in the connection cache of a multi handle. A transfer borrows a multi
// handle for its whole life and gives it back afterwards, so the next transfer on any thread
// reuses its open connections while no cache is ever used by two threads at once (libcurl
// does not support one connection cache shared by concurrent threads).
#pragma once

#include "base/error.h"
#include "http/curl_api.h"

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <vector>

namespace vantor::http::detail {

class CurlSession {
public:
  // The session; fails when libcurl cannot be loaded.
  static Result<CurlSession *> instance();

  const CurlApi &curl() const { return curl_; }
  CURLSH *share() const { return share_; }
  CURLM *acquireMulti();
  void releaseMulti(CURLM *multi);

private:
  explicit CurlSession(const CurlApi &curl);

  static void lock(CURL *, curl_lock_data data, curl_lock_access, void *self);
  static void unlock(CURL *, curl_lock_data data, void *self);

  const CurlApi &curl_;
  CURLSH *share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks_;
  std::mutex poolLock_;
  std::vector<CURLM *> idle_;
};

} // namespace vantor::http::detail
