/*
 * Picks the hint for an error by testing from the most specific kind to the most general and
 * returning at the first match, so the order of the tests decides.
 */
#include "cli/kit/error_hints.h"

#include "base/error_hint.h"
#include "client/client.h"
#include "client/foreign_reply.h"
#include "http/trust.h"

namespace vantor::cli {

std::vector<std::string> errorHints(const Error &error) {
  // A hint the error carries itself wins over the fixed hints for its kind.
  if (const Hint *hint = errors::as<Hint>(error)) return {hint->line};
  if (errors::as<http::CertificateProblem>(error) != nullptr) {
    return {"To trust a private certificate authority: --certificate-authority FILE, or",
            "certificate-authority: FILE in the context in config.yaml, or SSL_CERT_FILE."};
  }
  if (errors::as<http::Unreachable>(error) != nullptr) return {kUnreachableHint};
  // A web page's 401 says more about the server than about the token.
  if (client::isForeignReply(error)) return {kForeignServerHint};
  if (client::statusCode(error) == 401) return {kRefusedTokenHint};
  return {};
}

} // namespace vantor::cli
