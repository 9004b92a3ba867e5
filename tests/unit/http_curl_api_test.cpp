#include "http/curl_api.h"
#include "http/transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vantor::http::detail {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Listens on a loopback port and answers the first connection with plain text at once, the
// way a plain HTTP server answers a TLS greeting it does not understand.
class PlainTextListener {
public:
  PlainTextListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    server_ = std::thread([this] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      const std::string_view reply = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n";
      [[maybe_unused]] auto sent = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(fd);
    });
  }
  ~PlainTextListener() {
    ::shutdown(listener_, SHUT_RDWR); // ends an accept that never got a connection
    server_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

private:
  int listener_ = -1;
  int port_ = 0;
  std::thread server_;
};

TEST(HttpCurlApi, LoadFailuresAreErrorsNamingTheLibrary) {
  struct Case {
    const char *soname;
    const char *reason; // part of the loader's explanation
  };
  const Case cases[] = {
      {"libvantor-absent-curl.so.4", "cannot open shared object file"},
      // A library that exists but lacks the curl functions.
      {"libz.so.1", "undefined symbol: curl_"},
  };
  for (const Case &c : cases) {
    auto api = loadCurlApi(c.soname);
    ASSERT_FALSE(api) << c.soname;
    EXPECT_THAT(api.error().message(),
                StartsWith(std::string(c.soname) + " could not be loaded: "));
    EXPECT_THAT(api.error().message(), HasSubstr(c.reason));
  }
}

// The program links its own (static) libcrypto while libcurl brings libssl with the shared one.
// Both must work side by side, and the program's copy must stay invisible to libssl: if the
// program exported it, libssl would bind part of its calls to it and mix two libraries' state.
TEST(HttpCurlApi, ProgramsLibcryptoAndLibcurlsTlsStackStaySeparate) {
  PlainTextListener plainServer;
  Request request;
  request.url = "https://127.0.0.1:" + std::to_string(plainServer.port()) + "/";
  // A TLS handshake with a plain HTTP server: libssl and its libcrypto run and fail cleanly.
  auto reply = exchange(Context(), request);
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().message(), HasSubstr("SSL")) << reply.error().message();

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ASSERT_EQ(EVP_Digest("abc", 3, digest, &length, EVP_sha256(), nullptr), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(digest), 4), "\xba\x78\x16\xbf");

  void *program = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(program, nullptr);
  for (const char *name : {"EVP_Digest", "EVP_sha256", "OPENSSL_init_crypto", "RAND_bytes"}) {
    void *symbol = dlsym(program, name);
    if (symbol == nullptr) continue; // not exported: libssl binds to the shared libcrypto
    Dl_info where{};
    ASSERT_NE(dladdr(symbol, &where), 0) << name;
    EXPECT_THAT(std::string(where.dli_fname), HasSubstr("libcrypto.so")) << name;
  }
  dlclose(program);
}

} // namespace
} // namespace vantor::http::detail
