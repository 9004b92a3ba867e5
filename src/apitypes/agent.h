// Hosted agent instances in the tenant's workspace.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/json_codec.h"
#include "apitypes/page.h"
#include "base/timefmt.h"

#include <optional>
#include <string>

namespace vantor::apitypes {

struct AgentStatus {
  std::string phase;
  std::string message;
};
VANTOR_FIELDS(AgentStatus, (phase, "phase", kOmitEmpty), (message, "message", kOmitEmpty))

struct Agent {
  std::string name;
  std::string model;         // workspace-gateway alias; the agent's key reaches only this model
  std::string approvals;     // approvals mode (default off)
  std::string memory;        // long-term memory provider ("hindsight")
  std::string endpointModel; // chat model under which the agent itself is reachable
  std::optional<AgentStatus> status;
  std::optional<Timestamp> createdAt;
};
VANTOR_FIELDS(Agent, (name, "name", kAlways), (model, "model", kAlways),
              (approvals, "approvals", kOmitEmpty), (memory, "memory", kOmitEmpty),
              (endpointModel, "endpointModel", kOmitEmpty), (status, "status", kOmitEmpty),
              (createdAt, "createdAt", kOmitEmpty))

// Reply to an agent dry run: the agent as the server would store it and its rendering.
struct AgentDryRunResult {
  Agent agent;
  Json rendered;
};
VANTOR_FIELDS(AgentDryRunResult, (agent, "agent", kAlways), (rendered, "rendered", kAlways))

using AgentList = Page<Agent>;

} // namespace vantor::apitypes
