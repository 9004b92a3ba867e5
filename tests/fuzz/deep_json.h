// Nesting without bottom for the JSON harnesses. Mutations of short seeds never reach the depth
// at which a recursive copy, comparison or print runs out of stack, so each '~' in an input
// stands for arrays nested 100,000 levels deep and each '^' for as many nested objects: moved
// around by the mutations, they put deep values in every position of a document.
#pragma once

#include <string>
#include <string_view>

inline constexpr int kDeepMarkerLevels = 100000;

inline bool hasDeepMarkers(std::string_view text) {
  return text.find_first_of("~^") != std::string_view::npos;
}

inline std::string expandDeepMarkers(std::string_view text) {
  const auto levels = static_cast<std::size_t>(kDeepMarkerLevels);
  std::string out;
  for (const char c : text) {
    if (c == '~') {
      out.append(levels, '[');
      out.append(levels, ']');
    } else if (c == '^') {
      for (std::size_t i = 1; i < levels; ++i)
        out += R"({"a":)";
      out += "{}";
      out.append(levels - 1, '}');
    } else {
      out += c;
    }
  }
  return out;
}
