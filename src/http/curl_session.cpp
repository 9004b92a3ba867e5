#include "http/curl_session.h"

#include <cstdio>
#include <cstdlib>

namespace vantor::http::detail {

namespace {

// Idle multi handles kept for reuse; more concurrent transfers than this get fresh ones.
constexpr std::size_t kIdleMultiHandles = 4;

} // namespace

CurlSession &CurlSession::instance() {
  // Never destroyed: transfers may still run on other threads while the process exits.
  static CurlSession *session = new CurlSession();
  return *session;
}

CurlSession::CurlSession() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fputs("fatal: libcurl could not be initialised\n", stderr);
    std::abort();
  }
  share_ = curl_share_init();
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlSession::lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlSession::unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

void CurlSession::lock(CURL *, curl_lock_data data, curl_lock_access, void *self) {
  static_cast<CurlSession *>(self)->shareLocks_.at(data).lock();
}

void CurlSession::unlock(CURL *, curl_lock_data data, void *self) {
  static_cast<CurlSession *>(self)->shareLocks_.at(data).unlock();
}

CURLM *CurlSession::acquireMulti() {
  {
    std::lock_guard guard(poolLock_);
    if (!idle_.empty()) {
      CURLM *multi = idle_.back();
      idle_.pop_back();
      return multi;
    }
  }
  return curl_multi_init();
}

void CurlSession::releaseMulti(CURLM *multi) {
  {
    std::lock_guard guard(poolLock_);
    if (idle_.size() < kIdleMultiHandles) {
      idle_.push_back(multi);
      return;
    }
  }
  curl_multi_cleanup(multi);
}

} // namespace vantor::http::detail
