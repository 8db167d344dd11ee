// The text rules of descriptions: ANSI sequences out, DOS lines, FILES.BBS
// entries, the text-file test, the FILE_ID.DIZ convention.
#include "host/collection/description_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvd {
namespace {

using Lines = std::vector<std::string>;

// The function HasAnsi is expected to say yes exactly where WithoutAnsi changes the text, since
// both rely on the same measure of a sequence. A case whose `in` equals its `out` therefore also
// claims that it holds no sequence.
TEST(DescriptionText, AnsiSequencesAreTakenOut) {
  struct Case {
    std::string in, out;
  };
  // A hex escape takes in every hex digit after it, so `\x1b` before `cb` has to end its literal,
  // or the letters would become part of the escape.
  const std::vector<Case> cases = {
      {"\x1b[1;33mGOLD\x1b[0m RUSH", "GOLD RUSH"},
      {"\x1b[2J\x1b[HTop", "Top"},  // clear and home: never sent
      {"a\x1b"
       "cb",
       "ab"},  // ESC c, a reset
      {"a\x1b"
       "Mb",
       "ab"},                                // ESC M, two bytes
      {"cut\x1b[1;3", "cut"},                // cut by the end
      {"x\x1b[12\ry", "x\ry"},               // broken off by a line end, which stays
      {"lone \x1b", "lone \x1b"},            // a lone ESC is a glyph
      {"\x01\x02 smile", "\x01\x02 smile"},  // control bytes stay for their glyphs
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithoutAnsi(c.in), c.out) << c.in;
    EXPECT_EQ(HasAnsi(c.in), c.in != c.out) << c.in;
  }
}

TEST(DescriptionText, LinesAsDosReadsThem) {
  // The lone CR after "Tides" and the lone LF after "for" each end a line, while "after" lies
  // behind the Ctrl-Z and is never split into lines.
  EXPECT_EQ(DescriptionLines("\r\n\r\nTIDE WATCH v2.1  \r\nTides\rfor\nyou\r\n\r\n\x1a"
                             "after"),
            (Lines{"TIDE WATCH v2.1", "Tides", "for", "you"}));
  EXPECT_EQ(DescriptionLines("one\r\n\r\ntwo"), (Lines{"one", "", "two"}));
  // Sequences go before the blank-line rule is applied, so a line that holds only a colour change
  // counts as blank.
  EXPECT_EQ(DescriptionLines("\x1b[31m\r\n"), Lines{});
  EXPECT_EQ(DescriptionLines(""), Lines{});
  // Leading blank lines must not use up the line limit: were the 5000 stored, reading would stop
  // at 100 lines, before the x's. The 300 x's are then cut to 78.
  const Lines many = DescriptionLines(std::string(5000, '\n') + std::string(300, 'x'));
  ASSERT_EQ(many.size(), 1u);
  EXPECT_EQ(many[0].size(), DescriptionLineWidth);
  std::string long_file;
  for (int i = 0; i < 500; ++i) long_file += "line\r\n";
  EXPECT_EQ(DescriptionLines(long_file).size(), DescriptionMaxLines);
}

TEST(DescriptionText, FilesBbsEntries) {
  const std::string bbs =
      "| a stray continuation\r\n"
      "TIDE.ZIP     Tide Watch 2.1: tide tables\r\n"
      "             | for the whole coast\r\n"
      "   and every harbour\r\n"
      "GOLD.ZIP\tGold Rush, a mining game\r\n"
      "tidewtch.zip  not this one\r\n"
      "NODESC.ZIP\r\n"
      "LAST.ZIP  the last\r\n";
  // Both kinds of continuation are joined to the entry, without their indent and bar; GOLD.ZIP in
  // the first column ends it.
  EXPECT_EQ(FilesBbsLines(bbs, "tide.zip"),
            (Lines{"Tide Watch 2.1: tide tables", "for the whole coast", "and every harbour"}));
  EXPECT_EQ(FilesBbsLines(bbs, "GOLD.ZIP"), Lines{"Gold Rush, a mining game"});
  // An entry without text first yields one empty line, which the final tidying drops, so the
  // result equals that of a name not listed.
  EXPECT_EQ(FilesBbsLines(bbs, "NODESC.ZIP"), Lines{});
  EXPECT_EQ(FilesBbsLines(bbs, "LAST.ZIP"), Lines{"the last"});
  // The whole first word is compared, so the start of a name finds nothing.
  EXPECT_EQ(FilesBbsLines(bbs, "TIDE"), Lines{});
  EXPECT_EQ(FilesBbsLines(bbs, "MISSING.ZIP"), Lines{});
}

TEST(DescriptionText, TextFilesByTheirContent) {
  struct Case {
    std::string bytes;
    bool text;
  };
  // The NULs are made by count because appending a literal stops at its first NUL. A single one
  // already makes the sample data.
  std::string program = "MZ\x90";
  program += std::string(3, '\0') + "\x04\x00\x00\x00";
  // Odd bytes may be one in twenty: the Ctrl-Z inside the 27-byte text counts as one, and 1 * 20
  // <= 27 passes, while fifty 01h bytes in 102 give 1000 and fail. The 300 x's fail on the
  // 255-byte line limit instead.
  const std::vector<Case> cases = {
      {"", true},
      {"READ ME\r\n\tindented\r\n\x0c"
       "page two\r\n\x1a\x1a",
       true},
      {"\xC9\xCD\xCD\xBB box drawing\r\n\xC8\xCD\xCD\xBC\r\n", true},
      {"\x1b[1mbold\x1b[0m\r\n", true},
      {"one short line without an end", true},
      {program, false},
      {std::string(300, 'x'), false},  // one line no viewer keeps
      {"text\x1a"
       "and more after the end",
       true},
      {std::string(50, '\x01') + "\r\n" + std::string(50, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeText(c.bytes), c.text) << c.bytes;
}

TEST(DescriptionText, DosProgramNames) {
  for (const char* name : {"GO.COM", "install.exe", "Start.Bat"})
    EXPECT_TRUE(IsDosProgramName(name));
  // ".EXE" has no name before its dot and is under the five-character minimum; in "GAME.EXE.TXT"
  // just the last extension counts.
  for (const char* name : {"EXE", ".EXE", "README.TXT", "GAME.EXE.TXT", "COM"}) {
    EXPECT_FALSE(IsDosProgramName(name)) << name;
  }
}

TEST(DescriptionText, FileIdDizConvention) {
  EXPECT_EQ(DizConventionNotes("TIDE WATCH v2.1\r\nTide tables for the coast\r\n"), Lines{});
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "line\r\n";
  EXPECT_EQ(DizConventionNotes(eleven), Lines{"11 lines (at most 10)"});
  EXPECT_EQ(DizConventionNotes("ok\r\n" + std::string(46, 'w') + "\r\n"),
            Lines{"line 2 has 46 characters (at most 45)"});
  // Width is measured without the sequences, so these 45 characters keep the limit, and the ESC is
  // not reported a second time as a byte outside ASCII.
  EXPECT_EQ(DizConventionNotes("\x1b[1;33m" + std::string(45, 'c') + "\x1b[0m\r\n"),
            Lines{"ANSI escape sequences"});
  EXPECT_EQ(DizConventionNotes("caf\x82\r\n"), Lines{"bytes outside ASCII"});
}

TEST(DescriptionText, ProgramsNamedInADescription) {
  // The full stop after "go.bat" and the brackets around "setup.com" are no part of the words.
  // TOOLONGNAME has 11 characters before its dot, where DOS allows 8.
  EXPECT_EQ(ProgramsNamed({"Run INSTALL.EXE, then type go.bat.", "Needs VGA. Not README.TXT",
                           "(setup.com) and INSTALL.EXE again", "TOOLONGNAME.EXE"}),
            (Lines{"INSTALL.EXE", "GO.BAT", "SETUP.COM"}));
}

}  // namespace
}  // namespace qvd
