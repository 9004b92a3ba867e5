/*
 * Compares the exact escape sequences that styles and palettes produce, so the order of attributes
 * inside a sequence counts as well as the colour. Style cases wrap a short text at each colour
 * level; palette cases look at the opening sequence alone, for a light and a dark background. With
 * colour off, both must give the text back unchanged.
 */
#include "term/palette.h"
#include "term/style.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::term {
namespace {

TEST(Style, RendersForegroundBoldFaintAndReset) {
  // Split into bytes, 0x01, 0x4C and 0x6A give the 1;76;106 of the true-colour cases.
  const Rgb accent = Rgb::fromHex(0x014C6A);
  struct Case {
    const char *name;
    Style style;
    std::string want;
  };
  // The lower levels map the same accent to a near colour: index 23 is 16 + 36*0 + 6*1 + 1, the
  // cube entry 0,95,95, and code 36 is cyan.
  const Case cases[] = {
      {"foreground", Style(ColorLevel::TrueColor).foreground(accent),
       "\x1b[38;2;1;76;106mLive\x1b[0m"},
      {"bold foreground", Style(ColorLevel::TrueColor).foreground(accent).bold(),
       "\x1b[1;38;2;1;76;106mLive\x1b[0m"},
      {"faint", Style(ColorLevel::TrueColor).faint(), "\x1b[2mLive\x1b[0m"},
      {"degraded to 256 colours", Style(ColorLevel::Ansi256).foreground(accent).bold(),
       "\x1b[1;38;5;23mLive\x1b[0m"},
      {"degraded to 16 colours", Style(ColorLevel::Basic16).foreground(accent),
       "\x1b[36mLive\x1b[0m"},
      {"no colour: unchanged", Style(ColorLevel::None).foreground(accent).bold(), "Live"},
      {"a style without attributes: unchanged", Style(ColorLevel::TrueColor), "Live"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.style.render("Live"), c.want) << c.name;
}

TEST(Style, StylesEveryLineOnItsOwn) {
  const Style bold = Style(ColorLevel::TrueColor).bold();
  // Each non-empty line opens and resets by itself, so no style runs across a newline; the blank
  // line and the end after the last newline get no codes.
  EXPECT_EQ(bold.render("a\n\nb\n"), "\x1b[1ma\x1b[0m\n\n\x1b[1mb\x1b[0m\n");
  EXPECT_EQ(bold.render(""), "");
}

TEST(Palette, NamedStylesFollowTheBackground) {
  struct Case {
    bool dark;
    std::string muted, subtle, good, bad, accent, title, warn, hint, boxBorder;
  };
  // Title is the accent in bold, hint is muted in faint, and the box border equals subtle, so
  // changing one of those colours alters two expectations per background.
  const Case cases[] = {
      {false, "\x1b[38;2;68;68;68m", "\x1b[38;2;214;238;252m", "\x1b[38;2;30;122;74m",
       "\x1b[38;2;177;7;58m", "\x1b[38;2;1;76;106m", "\x1b[1;38;2;1;76;106m",
       "\x1b[1;38;2;122;104;1m", "\x1b[2;38;2;68;68;68m", "\x1b[38;2;214;238;252m"},
      {true, "\x1b[38;2;202;223;235m", "\x1b[38;2;10;59;82m", "\x1b[38;2;49;188;113m",
       "\x1b[38;2;227;85;128m", "\x1b[38;2;111;168;208m", "\x1b[1;38;2;111;168;208m",
       "\x1b[1;38;2;235;200;3m", "\x1b[2;38;2;202;223;235m", "\x1b[38;2;10;59;82m"},
  };
  for (const Case &c : cases) {
    const Palette p = Palette::make(ColorLevel::TrueColor, c.dark);
    EXPECT_EQ(p.muted.start(), c.muted) << c.dark;
    EXPECT_EQ(p.subtle.start(), c.subtle) << c.dark;
    EXPECT_EQ(p.good.start(), c.good) << c.dark;
    EXPECT_EQ(p.bad.start(), c.bad) << c.dark;
    EXPECT_EQ(p.accent.start(), c.accent) << c.dark;
    EXPECT_EQ(p.title.start(), c.title) << c.dark;
    EXPECT_EQ(p.warn.start(), c.warn) << c.dark;
    EXPECT_EQ(p.hint.start(), c.hint) << c.dark;
    EXPECT_EQ(p.box.border.start(), c.boxBorder) << c.dark;
    EXPECT_EQ(p.box.paddingVertical, 0);
    EXPECT_EQ(p.box.paddingHorizontal, 2);
  }
}

TEST(Palette, WithoutColourNothingIsStyled) {
  const Palette p = Palette::make(ColorLevel::None, true);
  for (const Style *style :
       {&p.muted, &p.subtle, &p.good, &p.bad, &p.accent, &p.title, &p.warn, &p.hint, &p.box.border})
    EXPECT_EQ(style->render("x"), "x");
}

} // namespace
} // namespace vantor::term
