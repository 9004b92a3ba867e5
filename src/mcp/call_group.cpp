#include "mcp/call_group.h"

#include <system_error>

namespace vantor::mcp {

void CallGroup::spawn(std::function<void()> task) {
  reap();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto shared = std::make_shared<std::function<void()>>(std::move(task));
  try {
    std::thread thread([shared, finished] {
      (*shared)();
      finished->store(true);
    });
    calls_.push_back(Call{std::move(thread), std::move(finished)});
  } catch (const std::system_error &) {
    // No thread to be had: the call still gets its answer, only later.
    (*shared)();
  }
}

void CallGroup::reap() {
  std::erase_if(calls_, [](Call &call) {
    if (!call.finished->load()) return false;
    call.thread.join();
    return true;
  });
}

void CallGroup::wait() {
  for (Call &call : calls_)
    call.thread.join();
  calls_.clear();
}

} // namespace vantor::mcp
