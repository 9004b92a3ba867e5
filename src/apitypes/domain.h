// Custom domains bound to the workspace by CNAME.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/page.h"
#include "base/timefmt.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vantor::apitypes {

struct Domain {
  std::string host;                  // normalised host name
  std::vector<std::string> products; // "inference", "portal", "chat", "code"
  std::string target;                // CNAME target to set
  std::vector<std::string> records;  // DNS records to create
  bool verified = false;             // DNS check passed
  std::optional<Timestamp> verifiedAt;
  std::optional<Timestamp> checkedAt;
  std::vector<std::string> hosts; // host names served
  std::string problem;            // what the check found wrong
  std::string note;
};
VANTOR_FIELDS(Domain, (host, "host", kAlways), (products, "products", kOmitEmpty),
              (target, "target", kOmitEmpty), (records, "records", kOmitEmpty),
              (verified, "verified", kAlways), (verifiedAt, "verifiedAt", kOmitEmpty),
              (checkedAt, "checkedAt", kOmitEmpty), (hosts, "hosts", kOmitEmpty),
              (problem, "problem", kOmitEmpty), (note, "note", kOmitEmpty))

// In JSON a page record like the others; its YAML form differs (see yamlValue).
using DomainList = Page<Domain>;

// The value to write as YAML for a domain list: its own keys in lower case (items, nextcursor,
// hasmore), none of them left out; the domains keep their usual keys. YAML output of a
// DomainList goes through this, not through toJson.
nlohmann::ordered_json yamlValue(const DomainList &list);

} // namespace vantor::apitypes
