// The change history of orders.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/json_codec.h"
#include "base/timefmt.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::apitypes {

// One change to an order.
struct HistoryEvent {
  Timestamp at;
  std::string actorKind;
  std::string actorSubject;
  std::string actorIP;
  std::string userAgent;
  std::string verb;
  std::string kind;
  std::string name;
  std::string tenant;
  std::int64_t generation = 0; // object generation after the change
  std::string phase;           // phase after the change
  Json diff;                   // passed through as the server sent it, member order kept
  std::string result;
  std::string requestID;
  std::string message;
  // Not a member of the record: the diff's JSON text as the server wrote it (white space and
  // escapes kept), set by the client that read the reply; empty when unknown.
  std::string diffText;
};
VANTOR_FIELDS(HistoryEvent, (at, "at", kAlways), (actorKind, "actorKind", kAlways),
              (actorSubject, "actorSubject", kOmitEmpty), (actorIP, "actorIP", kOmitEmpty),
              (userAgent, "userAgent", kOmitEmpty), (verb, "verb", kAlways),
              (kind, "kind", kAlways), (name, "name", kAlways), (tenant, "tenant", kOmitEmpty),
              (generation, "generation", kOmitEmpty), (phase, "phase", kOmitEmpty),
              (diff, "diff", kOmitEmpty), (result, "result", kOmitEmpty),
              (requestID, "requestID", kOmitEmpty), (message, "message", kOmitEmpty))

struct HistoryList {
  std::vector<HistoryEvent> items;
  Timestamp since; // start of the period answered
};
VANTOR_FIELDS(HistoryList, (items, "items", kAlways), (since, "since", kAlways))

// The options of a history request; they become query parameters, never a body.
struct HistoryQuery {
  std::string kind;
  std::string object;
  Timestamp since;        // the zero time: not set
  std::int64_t limit = 0; // 0 or less: the server's default
};

} // namespace vantor::apitypes
