// Agent instances.
#include "apitypes/agent.h"

#include "client/client.h"
#include "client/collection.h"

namespace vantor::client {

namespace {

using apitypes::Agent;

// Ties the Agent type to its path once, so the methods below can't drift apart in the endpoint
// they use.
constexpr Collection<Agent> kAgents{"/v1/agents"};

} // namespace

// Gives the caller one complete vector; ListAgentsPage is the variant for callers that handle
// limit and cursor themselves.
Result<std::vector<Agent>> Client::ListAgents(const Context &ctx) const {
  return kAgents.all(ctx, *this);
}

Result<apitypes::Page<Agent>> Client::ListAgentsPage(const Context &ctx,
                                                     const ListOptions &options) const {
  return kAgents.page(ctx, *this, options);
}

Result<Agent> Client::GetAgent(const Context &ctx, std::string_view name) const {
  return kAgents.get(ctx, *this, name);
}

Result<Agent> Client::CreateAgent(const Context &ctx, const Agent &agent) const {
  return kAgents.create(ctx, *this, agent);
}

// Takes the same Agent as CreateAgent, but the reply is parsed as AgentDryRunResult, hence the
// explicit template argument.
Result<apitypes::AgentDryRunResult> Client::DryRunAgent(const Context &ctx,
                                                        const Agent &agent) const {
  return kAgents.dryRun<apitypes::AgentDryRunResult>(ctx, *this, agent);
}

Status Client::DeleteAgent(const Context &ctx, std::string_view name) const {
  return kAgents.remove(ctx, *this, name);
}

} // namespace vantor::client
