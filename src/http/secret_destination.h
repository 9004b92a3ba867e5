// Where a credential may be sent: over https to any host, in plain http only to this machine
// (a local gateway or test server), so a URL handed out by a server cannot draw a key across
// the network in the clear.
#pragma once

#include "base/error.h"

#include <string_view>

namespace vantor::http {

// "localhost", an IPv4 address in 127.0.0.0/8 or the IPv6 address ::1 (with or without the
// brackets of a URL).
bool isLoopbackHost(std::string_view host);

// Succeeds for an https URL and for an http URL whose host is a loopback host. Otherwise:
// "refusing to send <what> to <url>: plain http to another machine - use https" (the URL quoted,
// its password hidden), the same for another scheme, or "<what>: invalid URL <url>: <reason>".
Status checkSecretDestination(std::string_view url, std::string_view what);

} // namespace vantor::http
