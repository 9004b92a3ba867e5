// The `domain` command group: binding the tenant's own domains to its workspace by CNAME.
#pragma once

#include "apitypes/domain.h"
#include "cli/kit/options.h"

#include <memory>
#include <string>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newDomainCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newDomainBindCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newDomainListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newDomainGetCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newDomainUnbindCommand(RootOptions &options);

// "pending CNAME", "verified", or "verified" and the local date and time of the check.
std::string domainState(const apitypes::Domain &domain);

// Host, products, state and target, then the served hosts, problem and note when there are.
std::string domainText(const apitypes::Domain &domain);

// The DNS records still to set for an unverified domain, and how to check them; empty when
// nothing is left to do.
std::string dnsInstructions(const apitypes::Domain &domain, const std::string &host);

} // namespace vantor::cli
