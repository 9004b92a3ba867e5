// Keys typed on a terminal in raw mode: decoding of the bytes and a cancellable reader.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "base/input_wait.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::term {

enum class KeyType {
  Rune,
  Enter,
  Tab,
  BackTab,
  Backspace,
  Escape,
  CtrlC,
  Up,
  Down,
  Right,
  Left,
  Unknown
};

struct Key {
  KeyType type = KeyType::Unknown;
  char32_t rune = 0; // for KeyType::Rune

  friend bool operator==(const Key &, const Key &) = default;
};

// The keys in `bytes`. An ESC that starts no known sequence is the escape key; an unknown
// sequence is one Unknown key; text decodes rune by rune.
std::vector<Key> decodeKeys(std::string_view bytes);

// True when `bytes` ends in the first part of an escape sequence (ESC, "ESC [" with parameters
// but no final byte, "ESC O"): the rest is probably still on its way.
bool endsInPartialEscape(std::string_view bytes);

// How a key is named to a screen: its text for a printable rune, otherwise the name of the
// keystroke ("enter", "tab", "shift+tab", "backspace", "esc", "ctrl+c", "up", "down", "right",
// "left", "space" for a blank, "unknown").
std::string keyName(const Key &key);

// Reads keys from a terminal file descriptor in raw mode. A wait ends when `context` is
// cancelled or its deadline passes.
class KeyReader {
public:
  KeyReader(int fd, Context context);
  ~KeyReader();
  KeyReader(const KeyReader &) = delete;
  KeyReader &operator=(const KeyReader &) = delete;

  // The next key; the context's error when it ended, an error when the terminal closed.
  Result<Key> next();

private:
  Status fill();
  int fd_;
  InputWait wait_;
  std::deque<Key> pending_;
};

} // namespace vantor::term
