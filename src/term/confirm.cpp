#include "term/confirm.h"

#include "term/raw_mode.h"
#include "term/tty.h"
#include "term/width.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vantor::term {

namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return; // a terminal that takes no output cannot show the prompt either
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The terminal the prompt talks to: standard input and error where they are terminals, the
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
  explicit FrameWriter(int fd) : fd_(fd) { writeAll(fd_, kHideCursor); }
  ~FrameWriter() {
    writeAll(fd_, "\n");
    writeAll(fd_, kShowCursor);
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
    writeAll(fd_, frame);
  }

private:
  int fd_;
  int rowsDrawn_ = 0;
};

} // namespace

ConfirmModel::ConfirmModel(ConfirmPrompt prompt)
    : prompt_(std::move(prompt)), affirmativeFocused_(prompt_.affirmativeFirst) {}

std::optional<ConfirmAnswer> ConfirmModel::press(const Key &key) {
  switch (key.type) {
  case KeyType::Left:
  case KeyType::Right:
  case KeyType::Tab:
  case KeyType::BackTab:
    affirmativeFocused_ = !affirmativeFocused_;
    return std::nullopt;
  case KeyType::Enter:
    return affirmativeFocused_ ? ConfirmAnswer::Yes : ConfirmAnswer::No;
  case KeyType::Escape:
  case KeyType::CtrlC:
    return ConfirmAnswer::Aborted;
  case KeyType::Rune:
    switch (key.rune) {
    case U'h':
    case U'l':
      affirmativeFocused_ = !affirmativeFocused_;
      return std::nullopt;
    case U'y':
    case U'Y':
      affirmativeFocused_ = true;
      return ConfirmAnswer::Yes;
    case U'n':
    case U'N':
      affirmativeFocused_ = false;
      return ConfirmAnswer::No;
    default:
      return std::nullopt;
    }
  default:
    return std::nullopt;
  }
}

std::vector<std::string> ConfirmModel::view(const Palette &palette) const {
  auto choice = [&palette](const std::string &label, bool focused) {
    return focused ? palette.title.render("[ " + label + " ]")
                   : palette.muted.render("  " + label + "  ");
  };
  return {palette.title.render(prompt_.title),
          "  " + choice(prompt_.affirmative, affirmativeFocused_) + "   " +
              choice(prompt_.negative, !affirmativeFocused_)};
}

Result<ConfirmAnswer> runConfirm(const ConfirmPrompt &prompt, const Context &context) {
  // The palette may ask the terminal for its background: done before the prompt owns the keys.
  const Palette &colors = palette();
  VANTOR_TRY_ASSIGN(PromptTerminal terminal, PromptTerminal::open());
  VANTOR_TRY_ASSIGN(RawMode raw, RawMode::enter(terminal.in()));
  ConfirmModel model(prompt);
  FrameWriter frames(terminal.out());
  KeyReader keys(terminal.in(), context);
  frames.draw(model.view(colors));
  while (true) {
    auto key = keys.next();
    if (!key) {
      if (context.error()) return ConfirmAnswer::Aborted;
      return fail(key.error());
    }
    const std::optional<ConfirmAnswer> answer = model.press(*key);
    frames.draw(model.view(colors));
    if (answer) return *answer;
  }
}

} // namespace vantor::term
