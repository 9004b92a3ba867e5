// URL checks shared by the client and the transport.
#pragma once

#include "base/error.h"

#include <string>
#include <string_view>

namespace vantor::http {

struct UrlParts {
  std::string scheme; // lower case
  std::string host;
  std::string port; // empty when the URL names none
  std::string path;
  std::string query;
};

// Parses an absolute URL of any scheme. Fails when the text is not a URL or has no host.
Result<UrlParts> parseUrl(std::string_view url);

// The URL with the password of its user information replaced by "xxxxx", so that the URL can
// be shown in messages.
std::string redactUrl(std::string_view url);

// The URL without its user information ("user:password@"): the same server, named without
// credentials, e.g. as a key of stored data.
std::string withoutUserinfo(std::string_view url);

} // namespace vantor::http
