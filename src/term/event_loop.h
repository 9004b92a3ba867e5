// The event loop of a full-screen terminal program: a model that starts with commands, takes
// one message at a time and returns the next commands, and draws itself as text. Commands run
// on worker threads and each delivers at most one message; keys, window sizes and command
// results all reach the model through one queue, on the loop's thread.
#pragma once

#include "base/context.h"
#include "base/error.h"

#include <any>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vantor::term {

// A message of any type; models tell them apart with `std::any_cast<T>(&msg)`. An empty
// message is none and is not delivered.
using Msg = std::any;

// A key press: the key's text, or the name of the keystroke (see keyName in term/keys.h).
struct KeyMsg {
  std::string key;
};

// The terminal's size: sent once at the start and after every change.
struct WindowSizeMsg {
  int width = 0;
  int height = 0;
};

class Cmd {
public:
  using Task = std::function<Msg(const Context &)>;
  using Clock = std::chrono::system_clock;

  // Runs `task` on a worker thread and delivers its message. The context ends when the loop
  // ends.
  static Cmd task(Task task);
  // Delivers `fire(time it fired)` after `delay`, unless the loop ends first.
  static Cmd after(std::chrono::milliseconds delay, std::function<Msg(Clock::time_point)> fire);
  // Ends the loop after the current message.
  static Cmd quit();

  bool isQuit() const { return quit_; }
  // The delay of a timer; zero for other commands.
  std::chrono::milliseconds delay() const { return delay_; }
  // Runs the command where it stands (a timer skips its wait); used by the loop's workers and
  // by tests. An empty message for quit.
  Msg run(const Context &ctx) const;

private:
  Task task_;
  std::chrono::milliseconds delay_{0};
  bool quit_ = false;
};

using Cmds = std::vector<Cmd>;

struct View {
  std::string text;      // the screen, lines joined with "\n"
  bool altScreen = true; // false: the frame belongs on the normal screen
};

class Model {
public:
  virtual ~Model() = default;
  virtual Cmds init() = 0;
  virtual Cmds update(const Msg &msg) = 0;
  virtual View view() const = 0;
};

// Where the loop reads keys and draws. A terminal is put into raw mode while the loop runs;
// other descriptors (tests) are used as they are.
struct Terminal {
  int input = 0;
  int output = 1;
};

// Runs `model` on the terminal until a command quits or `ctx` ends: the alternate screen while
// running, and afterwards the last frame on the normal screen when the final view asks for
// it. The terminal's mode, cursor and screen are restored on every way out. Returns an error
// when the terminal fails (closes, cannot be written); an ended context is not an error.
Status runProgram(const Context &ctx, Model &model, Terminal terminal = {});

} // namespace vantor::term
