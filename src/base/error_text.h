// Outside text made fit for an error message: secrets the program sent are masked, and a long
// or multi-line text is cut to one short line that says how much was left out.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vantor::errtext {

// What stands in for a masked secret.
inline constexpr std::string_view kMask = "***";

// Secrets shorter than this are left alone: a value of a few characters also occurs inside
// ordinary words and numbers ("a", "404", "error"), so masking it would garble every message
// while hiding nothing that guessing would not find. The platform's tokens and keys are far
// longer.
inline constexpr std::size_t kMinimumMaskedSecret = 8;

// The longest message cut from outside text, in bytes.
inline constexpr std::size_t kMessageLimit = 300;

// Every occurrence of each secret (of at least kMinimumMaskedSecret bytes) replaced by kMask;
// longer secrets are replaced first, so one that contains another is masked whole.
std::string maskSecrets(std::string_view text, std::span<const std::string_view> secrets);

// The first line of the text, at most `limit` bytes (never splitting a UTF-8 sequence), followed
// by " … (N more bytes)" when anything was left out. A text of one short line is returned as it
// is.
std::string cutToLine(std::string_view text, std::size_t limit = kMessageLimit);

// The message for a server's text: trimmed of white space, secrets masked, cut to one line.
std::string fromOutside(std::string_view text, std::span<const std::string_view> secrets = {});

} // namespace vantor::errtext
