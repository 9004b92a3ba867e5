// Tar archives laid out by hand for the tests: the ustar fields at their offsets, written here
// independently of the program's own header code.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vantor::tar::testing {

inline void field(std::string &block, std::size_t offset, std::string_view value) {
  block.replace(offset, value.size(), value);
}

// One header block: name@0 mode@100 uid@108 gid@116 size@124 mtime@136 checksum@148
// type@156 linkname@157 magic@257 version@263.
inline std::string header(std::string_view name, char type, std::size_t size = 0,
                          std::string_view link = "", std::string_view mode = "0000644") {
  std::string block(512, '\0');
  field(block, 0, name.substr(0, 100));
  field(block, 100, mode);
  field(block, 108, "0000000");
  field(block, 116, "0000000");
  char number[13];
  std::snprintf(number, sizeof number, "%011zo", size);
  field(block, 124, number);
  field(block, 136, "14664726620"); // 1725148560
  block[156] = type;
  field(block, 157, link.substr(0, 100));
  field(block, 257,
        std::string_view("ustar\0"
                         "00",
                         8));
  field(block, 148, "        ");
  unsigned sum = 0;
  for (unsigned char c : block)
    sum += c;
  std::snprintf(number, sizeof number, "%06o", sum);
  field(block, 148, std::string_view(number, 7)); // six digits and a NUL, then the space
  return block;
}

inline std::string padded(std::string_view data) {
  std::string out(data);
  out.append((512 - data.size() % 512) % 512, '\0');
  return out;
}

inline std::string file(std::string_view name, std::string_view content) {
  return header(name, '0', content.size()) + padded(content);
}

inline std::string end() {
  return std::string(1024, '\0');
}

} // namespace vantor::tar::testing
