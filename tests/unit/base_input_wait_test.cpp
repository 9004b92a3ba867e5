/*
 * Checks what ends a wait for input on a descriptor: a byte to read, the end of the input, or the
 * end of the context. Each case sets up a pipe and a context, starts a cancelling thread if
 * needed, then makes one blocking call and compares its status. End of input counts as ready,
 * since a read would then return at once.
 */
#include "base/input_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <unistd.h>

namespace vantor {
namespace {

using namespace std::chrono_literals;

// Owns both ends of a pipe and closes what is still open when it goes out of scope.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void closeWriter() {
    ::close(fds[1]);
    // Marks the end as closed so that the destructor does not close the number again, which by
    // then could belong to another descriptor.
    fds[1] = -1;
  }
};

TEST(InputWait, EndsWithInputItsEndOrTheContext) {
  enum class Ends { Ready, Canceled, DeadlineExceeded };
  struct Case {
    const char *name;
    bool input;       // a byte waits in the pipe
    bool writerGone;  // the write end is closed (end of input)
    bool cancelFirst; // the context is cancelled before the wait
    bool cancelLater; // the context is cancelled from another thread during the wait
    bool deadline;    // the context has a short deadline
    Ends ends;
  };
  // When two things hold at once, a context that has already ended wins over waiting input, while
  // waiting input wins over a deadline still to come.
  const Case cases[] = {
      {"input waiting", true, false, false, false, false, Ends::Ready},
      {"end of input", false, true, false, false, false, Ends::Ready},
      {"input and a deadline", true, false, false, false, true, Ends::Ready},
      {"cancelled while blocked", false, false, false, true, false, Ends::Canceled},
      {"cancelled first, input waiting", true, false, true, false, false, Ends::Canceled},
      {"deadline while blocked", false, false, false, false, true, Ends::DeadlineExceeded},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    if (c.input) {
      ASSERT_EQ(::write(pipe.fds[1], "x", 1), 1);
    }
    if (c.writerGone) pipe.closeWriter();
    const Context ctx = c.deadline ? Context().withTimeout(50ms) : Context().withCancel();
    if (c.cancelFirst) ctx.cancel();
    // Declared after the pipe and the context, so the thread is joined at the end of the case
    // before they go away.
    std::optional<std::jthread> canceller;
    if (c.cancelLater)
      canceller.emplace([ctx] {
        std::this_thread::sleep_for(50ms);
        ctx.cancel();
      });

    InputWait wait(pipe.fds[0], ctx);
    const Status ready = wait.ready();
    switch (c.ends) {
    case Ends::Ready:
      EXPECT_TRUE(ready) << ready.error().message();
      break;
    case Ends::Canceled:
      ASSERT_FALSE(ready);
      EXPECT_TRUE(errors::is(ready.error(), Context::canceledError()));
      break;
    case Ends::DeadlineExceeded:
      ASSERT_FALSE(ready);
      EXPECT_TRUE(errors::is(ready.error(), Context::deadlineExceededError()));
      break;
    }
  }
}

} // namespace
} // namespace vantor
