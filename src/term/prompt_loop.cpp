#include "term/prompt_loop.h"

#include "base/write_all.h"
#include "term/raw_mode.h"
#include "term/tty.h"
#include "term/width.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace vantor::term {

namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

// A terminal that takes no output cannot show the form either: there is nothing to report to.
void show(int fd, std::string_view data) {
  (void)writeAll(fd, data);
}

// The terminal the form talks to: standard input and error where they are terminals, the
// controlling terminal for what they are not.
class PromptTerminal {
public:
  static Result<PromptTerminal> open() {
    PromptTerminal t;
    t.in_ = isTerminal(STDIN_FILENO) ? STDIN_FILENO : -1;
    t.out_ = isTerminal(STDERR_FILENO) ? STDERR_FILENO : -1;
    if (t.in_ < 0 || t.out_ < 0) {
      t.owned_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (t.owned_ < 0) return fail("no terminal to ask on");
      if (t.in_ < 0) t.in_ = t.owned_;
      if (t.out_ < 0) t.out_ = t.owned_;
    }
    return t;
  }
  PromptTerminal(PromptTerminal &&other) noexcept
      : in_(other.in_), out_(other.out_), owned_(other.owned_) {
    other.owned_ = -1;
  }
  PromptTerminal &operator=(PromptTerminal &&) = delete;
  ~PromptTerminal() {
    if (owned_ >= 0) ::close(owned_);
  }
  int in() const { return in_; }
  int out() const { return out_; }

private:
  PromptTerminal() = default;
  int in_ = -1, out_ = -1, owned_ = -1;
};

// Draws frames in place: each frame replaces the rows the previous one took.
class FrameWriter {
public:
  explicit FrameWriter(int fd) : fd_(fd) { show(fd_, kHideCursor); }
  ~FrameWriter() {
    show(fd_, "\n");
    show(fd_, kShowCursor);
  }
  FrameWriter(const FrameWriter &) = delete;
  FrameWriter &operator=(const FrameWriter &) = delete;

  void draw(const std::vector<std::string> &lines) {
    std::string frame = "\r";
    if (rowsDrawn_ > 1) frame += "\x1b[" + std::to_string(rowsDrawn_ - 1) + "A";
    frame += "\x1b[J";
    const int columns = terminalSize(fd_).value_or(Size{80, 24}).columns;
    rowsDrawn_ = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) frame += "\n";
      frame += lines[i];
      // A line wider than the terminal wraps onto further rows.
      const int width = displayWidth(lines[i]);
      rowsDrawn_ += width == 0 ? 1 : (width + columns - 1) / columns;
    }
    show(fd_, frame);
  }

private:
  int fd_;
  int rowsDrawn_ = 0;
};

} // namespace

const Error &abortedError() {
  static const Error error("user aborted");
  return error;
}

Status runPromptLoop(const Context &context, const std::function<std::vector<std::string>()> &view,
                     const std::function<bool(const Key &)> &press) {
  VANTOR_TRY_ASSIGN(PromptTerminal terminal, PromptTerminal::open());
  VANTOR_TRY_ASSIGN(RawMode raw, RawMode::enter(terminal.in()));
  FrameWriter frames(terminal.out());
  KeyReader keys(terminal.in(), context);
  frames.draw(view());
  while (true) {
    auto key = keys.next();
    if (!key) {
      if (auto ended = context.error()) return fail(*ended);
      return fail(key.error());
    }
    const bool over = press(*key);
    frames.draw(view());
    if (over) return {};
  }
}

} // namespace vantor::term
