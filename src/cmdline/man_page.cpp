/*
 * Renders commands as roff pages. manPageCommands walks the tree to choose the commands, and
 * manPage builds one page by appending sections in a fixed order, leaving out those with an empty
 * body. Free text passes through paragraphs, which splits it into filled lines and literal blocks,
 * and roffEscape is applied to each piece before macros or font changes are put around it.
 * Escaping finished markup would destroy it, so helpers return text that is already escaped.
 */
#include "cmdline/man_page.h"

#include "base/text.h"
#include "cmdline/command_traits.h"
#include "cmdline/flag_default.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace vantor::cmdline {
namespace {

constexpr std::size_t kTabWidth = 4;

std::string trimRight(std::string_view s) {
  const auto end = s.find_last_not_of(" \t\r\n\v\f");
  return std::string(end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1));
}

// The code point of the UTF-8 sequence at `s[i]`, advancing `i`; U+FFFD for a broken one.
char32_t nextCodePoint(std::string_view s, std::size_t &i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(s[at]); };
  const unsigned char lead = byte(i);
  // 0 marks a byte that cannot start a sequence: ASCII, a continuation byte, or C0 and C1, which
  // could only encode overlong forms. Bytes from F5 up also match the three-byte test, so the next
  // line resets them.
  int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (lead >= 0xF5) length = 0;
  // Keeps the payload bits of the lead byte; each continuation byte then adds six. For E2 82 AC
  // the code goes 0x2, 0x82, 0x20AC.
  char32_t code = length == 4 ? lead & 0x07u : length == 3 ? lead & 0x0Fu : lead & 0x1Fu;
  if (length == 0 || i + static_cast<std::size_t>(length) > s.size()) {
    ++i;
    return U'\uFFFD';
  }
  for (int k = 1; k < length; ++k) {
    // Only the lead byte is skipped, so the byte that broke the sequence is read afresh and an
    // ASCII character there is not lost.
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return U'\uFFFD';
    }
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  i += static_cast<std::size_t>(length);
  // The sequence has the right shape but may hold a forbidden value, such as ED A0 80, which gives
  // the surrogate D800. All its bytes are already consumed, so it yields one replacement
  // character.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return U'\uFFFD';
  return code;
}

// A value inside a macro's double-quoted argument.
std::string macroArgument(std::string_view text) {
  // Escaping comes first: done after the quote replacement, it would turn the backslash of \(dq
  // into \e.
  std::string escaped = roffEscape(text);
  std::string out;
  for (char c : escaped)
    out += c == '"' ? std::string("\\(dq") : std::string(1, c);
  return "\"" + out + "\"";
}

std::string bold(std::string_view text) {
  return "\\fB" + roffEscape(text) + "\\fR";
}

std::string pageReference(const Command &command) {
  return bold(manPageName(command)) + "(1)";
}

std::size_t indentWidth(std::string_view line) {
  std::size_t width = 0;
  for (char c : line) {
    if (c == ' ') {
      ++width;
    } else if (c == '\t') {
      // A tab adds a fixed four columns rather than moving to the next tab stop. expandIndent
      // writes the same number of spaces, so the common indent can be cut by character count.
      width += kTabWidth;
    } else {
      break;
    }
  }
  return width;
}

std::string expandIndent(std::string_view line) {
  // A line of blanks alone has no such position; the clamp turns npos into an empty remainder.
  const std::size_t start = std::min(line.find_first_not_of(" \t"), line.size());
  return std::string(indentWidth(line), ' ') + std::string(line.substr(start));
}

// Lines kept as they are (an indented block: commands, tables), their common indent removed.
std::string literalBlock(const std::vector<std::string> &lines) {
  std::size_t common = std::string::npos;
  for (const auto &line : lines) {
    // Blank lines are left out, or a single one would bring the common indent down to zero. Lines
    // indented by 4, 6 and 4 come out indented by 0, 2 and 0.
    if (!text::trimSpace(line).empty()) common = std::min(common, indentWidth(line));
  }
  std::string out = ".RS 4\n.nf\n";
  for (const auto &line : lines) {
    const std::string expanded = expandIndent(trimRight(line));
    // The clamp covers blank lines, which are shorter than the common indent. Escaping follows the
    // cut so that a dot that has just become the first character is guarded.
    out += roffEscape(expanded.substr(std::min(common, expanded.size()))) + "\n";
  }
  return out + ".fi\n.RE\n";
}

// Help text as roff: blank lines part paragraphs, runs of indented lines stay as they are, other
// lines are filled.
std::string paragraphs(std::string_view text) {
  std::string out;
  std::vector<std::string> literal;
  // A blank line only notes that a break is due; the next text line writes it. Leading, repeated
  // and trailing blank lines therefore leave no stray .PP.
  bool paragraphPending = false;
  const auto flushLiteral = [&] {
    if (literal.empty()) return;
    out += literalBlock(literal);
    literal.clear();
  };
  for (const auto &raw : text::split(text, "\n")) {
    const std::string line = trimRight(raw);
    if (line.empty()) {
      // The flush must precede the test of out, or a text that opens with an indented block would
      // lose the break after it.
      flushLiteral();
      paragraphPending = !out.empty();
      continue;
    }
    const bool indented = line.front() == ' ' || line.front() == '\t';
    if (paragraphPending) {
      out += ".PP\n";
      paragraphPending = false;
    }
    if (indented) {
      literal.push_back(line);
      continue;
    }
    // Text that follows an indented block without a blank line still starts a new paragraph.
    if (!literal.empty()) {
      flushLiteral();
      out += ".PP\n";
    }
    out += roffEscape(text::trimSpace(line)) + "\n";
  }
  flushLiteral();
  return out;
}

std::string section(std::string_view title, const std::string &body) {
  return body.empty() ? "" : fmt::format(".SH {}\n{}", title, body);
}

std::string synopsis(const Command &command) {
  std::string forms;
  const std::string path = command.commandPath();
  if (command.runnable()) {
    const std::string use = command.useLine();
    // Relies on useLine starting with the command path: the path is set in bold and the remainder
    // in plain type. A use line shorter than the path would make substr throw.
    forms += bold(path) + roffEscape(std::string_view(use).substr(path.size())) + "\n";
  }
  if (command.hasAvailableSubCommands()) forms += bold(path) + " [command]\n";
  // A command with no action and no available children still shows its path, so the section is
  // never dropped.
  if (forms.empty()) forms = bold(path) + "\n";
  return ".nf\n" + forms + ".fi\n";
}

// The command list, the references and collect share this filter, so each child a page mentions
// also gets a page.
std::vector<const Command *> pagedChildren(const Command &command) {
  std::vector<const Command *> children;
  for (const Command *child : command.sortedCommands()) {
    if (child->isAvailable()) children.push_back(child);
  }
  return children;
}

std::string commandList(const Command &command) {
  std::string out;
  for (const Command *child : pagedChildren(command)) {
    out += ".TP\n" + pageReference(*child) + "\n" + paragraphs(child->shortHelp);
  }
  return out;
}

std::string flagList(const std::vector<const Flag *> &flags) {
  std::string out;
  for (const Flag *flag : flags) {
    if (!flag->isVisible()) continue;
    // Bold is applied to each spelling separately, so a tag reads \fB\-o\fR, \fB\-\-output\fR with
    // the type in italics after it.
    std::string tag = flag->shorthand.empty() ? "" : bold("-" + flag->shorthand) + ", ";
    tag += bold("--" + flag->name);
    if (const std::string type = flag->typeName(); !type.empty()) {
      tag += " \\fI" + roffEscape(type) + "\\fR";
    }
    std::string usage = flag->usage;
    if (const std::string fallback = defaultForHelp(*flag); !fallback.empty()) {
      usage += " (default " + fallback + ")";
    }
    out += ".TP\n" + tag + "\n" + paragraphs(usage);
  }
  return out;
}

std::string aliasesText(const Command &command) {
  if (command.aliases.empty()) return "";
  std::vector<std::string> names = {command.name()};
  names.insert(names.end(), command.aliases.begin(), command.aliases.end());
  return roffEscape(text::join(names, ", ")) + "\n";
}

std::string seeAlso(const Command &command) {
  std::vector<std::string> references;
  if (const Command *parent = command.parent()) references.push_back(pageReference(*parent));
  for (const Command *child : pagedChildren(command))
    references.push_back(pageReference(*child));
  return references.empty() ? "" : text::join(references, ",\n") + "\n";
}

// Parents come before their children, and the starting command is included without an availability
// check.
void collect(const Command &command, std::vector<const Command *> &into) {
  into.push_back(&command);
  for (const Command *child : pagedChildren(command))
    collect(*child, into);
}

} // namespace

std::string roffEscape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      // At least four hex digits, so é becomes \[u00E9]. nextCodePoint moves i past the whole
      // sequence, which is why the loop header has no increment.
      out += fmt::format("\\[u{:04X}]", static_cast<std::uint32_t>(nextCodePoint(text, i)));
      continue;
    }
    ++i;
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-"; // a minus sign, so that options copied from the page still work
    } else if (c == '\t') {
      out += ' ';
    } else if (std::iscntrl(static_cast<unsigned char>(c)) != 0) {
      // Newlines are dropped here too, so the result is a single roff line and callers must split
      // text beforehand.
      continue;
    } else {
      out += c;
    }
  }
  // A line that starts with a dot or a quote would be read as a request.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

std::string manPageName(const Command &command) {
  return text::join(text::fields(command.commandPath()), "-");
}

std::vector<const Command *> manPageCommands(const Command &root) {
  std::vector<const Command *> commands;
  collect(root, commands);
  return commands;
}

std::string manPage(const Command &command, const ManPageInfo &info) {
  std::string title = manPageName(command);
  std::transform(title.begin(), title.end(), title.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::string page =
      fmt::format(".TH {} 1 {} {} {}\n.nh\n", macroArgument(title), macroArgument(info.date),
                  macroArgument(info.source), macroArgument(info.manual));
  // The name, an escaped dash and a one-line description form the layout that manual page indexers
  // expect.
  page += section("NAME", roffEscape(manPageName(command)) + " \\- " +
                              roffEscape(text::trimSpace(command.shortHelp)) + "\n");
  page += section("SYNOPSIS", synopsis(command));
  page += section("DESCRIPTION",
                  paragraphs(command.longHelp.empty() ? command.shortHelp : command.longHelp));
  page += section("ALIASES", aliasesText(command));
  page += section("COMMANDS", commandList(command));
  page += section("EXAMPLES", command.example.empty()
                                  ? ""
                                  : literalBlock(text::split(trimRight(command.example), "\n")));
  page += section("OPTIONS", flagList(command.localFlags()));
  page += section("GLOBAL OPTIONS", flagList(command.inheritedFlags()));
  if (command.parent() == nullptr) {
    for (const auto &extra : info.rootSections)
      page += section(extra.title, paragraphs(extra.text));
  }
  page += section("SEE ALSO", seeAlso(command));
  return page;
}

} // namespace vantor::cmdline
