// The bytes that put frames of a full-screen program on a terminal: entering the alternate
// screen, redrawing it in place, and leaving the last frame on the normal screen.
#pragma once

#include <string>
#include <string_view>

namespace vantor::term {

class ScreenWriter {
public:
  // Switches to the alternate screen, hides the cursor and clears the screen.
  std::string enter();

  // Draws `frame` (lines joined by "\n") from the top-left corner, each line at its own row,
  // so nothing scrolls and nothing flickers. Empty when the frame equals the one on screen.
  // After `invalidate()` the screen is cleared first.
  std::string draw(std::string_view frame);

  // The size changed: the next frame clears the screen before drawing.
  void invalidate();

  // The terminal's number of rows, so that rows below a shorter frame are cleared.
  void setRows(int rows);

  // Leaves the alternate screen, shows the cursor and prints `lastFrame` on the normal screen
  // with a line end after it (nothing when it is empty). Empty when the alternate screen was
  // not entered or was left already.
  std::string leave(std::string_view lastFrame);

  bool active() const { return active_; }

private:
  bool active_ = false;
  bool clearFirst_ = true;
  int rows_ = 0;
  std::string shown_;
};

} // namespace vantor::term
