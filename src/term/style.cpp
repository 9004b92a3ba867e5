/*
 * Keeps the start sequence ready-made, so that rendering only copies it. Each setter records its
 * attribute and calls rebuild(), which derives start_ from all the fields again, so the order of
 * different setters makes no difference. render() reads only start_, and an empty one means plain
 * text.
 */
#include "term/style.h"

namespace vantor::term {

Style &Style::foreground(Rgb color) {
  foreground_ = color;
  rebuild();
  return *this;
}

Style &Style::bold() {
  bold_ = true;
  rebuild();
  return *this;
}

Style &Style::faint() {
  faint_ = true;
  rebuild();
  return *this;
}

void Style::rebuild() {
  start_.clear();
  if (level_ == ColorLevel::None) return;
  std::string parameters;
  auto add = [&parameters](std::string_view parameter) {
    if (parameter.empty()) return;
    if (!parameters.empty()) parameters += ';';
    parameters += parameter;
  };
  if (bold_) add("1");
  if (faint_) add("2");
  if (foreground_) add(foregroundParameters(*foreground_, level_));
  if (!parameters.empty()) start_ = "\x1b[" + parameters + "m";
}

std::string Style::render(std::string_view text) const {
  if (start_.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + start_.size() + kResetSequence.size());
  while (true) {
    // For "a\n\nb" only a and b are styled; the empty line stays a bare newline.
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) {
      out += start_;
      out += line;
      out += kResetSequence;
    }
    if (end == std::string_view::npos) break;
    out += '\n';
    text.remove_prefix(end + 1);
  }
  return out;
}

} // namespace vantor::term
