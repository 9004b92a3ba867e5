// Custom domain names and their products: validation never trips over any text, and the host
// of a valid domain is already in its normal form once normalised.
#include "apitypes/domain_host.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);

  // The first line is the host, each further line a product.
  vantor::apitypes::Domain domain;
  std::size_t newline = text.find('\n');
  domain.host = std::string(text.substr(0, newline));
  while (newline != std::string_view::npos) {
    const std::size_t start = newline + 1;
    newline = text.find('\n', start);
    domain.products.emplace_back(text.substr(start, newline - start));
  }
  const std::string normal = vantor::apitypes::normalizeDomainHost(domain.host);
  if (vantor::apitypes::validate(domain) && vantor::apitypes::normalizeDomainHost(normal) != normal)
    std::abort();
  return 0;
}
