// A REST collection of records of type T at one path: its pages, its items by name, creates,
// dry runs and deletes. The endpoint methods of each resource group are one-line uses of it.
// Used by the client's own sources only.
#pragma once

#include "client/client.h"
#include "client/list_pages.h"
#include "client/typed_call.h"
#include "client/url_encoding.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantor::client {

template <class T> struct Collection {
  std::string_view path; // "/v1/<collection>"

  // "/v1/<collection>/<escaped name>".
  std::string item(std::string_view name) const { return itemPath(path, name); }

  Result<std::vector<T>> all(const Context &ctx, const Client &client) const {
    return listAll<T>(ctx, client, path);
  }
  Status each(const Context &ctx, const Client &client, const PageSink<T> &sink) const {
    return eachPage<T>(ctx, client, path, {}, sink);
  }
  Result<apitypes::Page<T>> page(const Context &ctx, const Client &client,
                                 const ListOptions &options) const {
    return listPage<T>(ctx, client, path, options);
  }
  Result<T> get(const Context &ctx, const Client &client, std::string_view name) const {
    return call<T>(client, ctx, "GET", item(name));
  }
  // A POST to the bare collection: the client's create rule gives it an idempotency key.
  template <class Reply = T, class Request = T>
  Result<Reply> create(const Context &ctx, const Client &client, const Request &record) const {
    return call<Reply>(client, ctx, "POST", path, record);
  }
  // Validates on the server and creates nothing; keyed like a create.
  template <class Reply>
  Result<Reply> dryRun(const Context &ctx, const Client &client, const T &record) const {
    return call<Reply>(client, ctx, "POST", std::string(path) + "?dryRun=true", record);
  }
  Status remove(const Context &ctx, const Client &client, std::string_view name) const {
    return callNoReply(client, ctx, "DELETE", item(name));
  }
};

} // namespace vantor::client
