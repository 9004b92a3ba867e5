#include "http/curl_session.h"

namespace vantor::http::detail {

namespace {

// Idle multi handles kept for reuse; more concurrent transfers than this get fresh ones.
constexpr std::size_t kIdleMultiHandles = 4;

} // namespace

Result<CurlSession *> CurlSession::instance() {
  VANTOR_TRY_ASSIGN(const CurlApi *curl, curlApi());
  // Never destroyed: transfers may still run on other threads while the process exits.
  static CurlSession *session = new CurlSession(*curl);
  return session;
}

CurlSession::CurlSession(const CurlApi &curl) : curl_(curl) {
  share_ = curl_.share_init();
  curl_.share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlSession::lock);
  curl_.share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlSession::unlock);
  curl_.share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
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
  return curl_.multi_init();
}

void CurlSession::releaseMulti(CURLM *multi) {
  {
    std::lock_guard guard(poolLock_);
    if (idle_.size() < kIdleMultiHandles) {
      idle_.push_back(multi);
      return;
    }
  }
  curl_.multi_cleanup(multi);
}

} // namespace vantor::http::detail
