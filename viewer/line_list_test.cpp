// The README line list: loading, open errors, the heap limit.
#include "viewer/line_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "viewing_fixture.h"

namespace qvd {
namespace {

using namespace std::string_literals;

// The texts of the list, checking every link and line number on the way.
std::vector<std::string> ListedTexts(const ViewerState& v) {
  std::vector<std::string> texts;
  const LineNode* prev = nullptr;
  for (const LineNode* n = v.FirstLine; n; prev = n, n = n->Next) {
    EXPECT_EQ(n->Prev, prev);
    // The size before this text is added is the node's 0-based number, so a skipped or repeated
    // number shows at once.
    EXPECT_EQ(n->LineNo, static_cast<int64_t>(texts.size()));
    // The view carries its length, so a zero byte inside a line survives the copy.
    texts.emplace_back(n->Text());
  }
  // The walk leaves `prev` on the last node, or null for an empty list, where LastLine must be
  // null too. TopLine equals FirstLine only until a key pages, so this helper fits a fresh load.
  EXPECT_EQ(v.LastLine, prev);
  EXPECT_EQ(v.TopLine, v.FirstLine);
  EXPECT_EQ(v.TotalLines, static_cast<int64_t>(texts.size()));
  return texts;
}

struct LoadCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

class LoadLinesTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadLinesTest, KeepsTheLinesOfTheText) {
  Viewing view;
  view.disk.Write("README.TXT", GetParam().bytes);
  // The name is given in lower case although the disk holds README.TXT, so each case also relies
  // on a lookup that ignores case.
  LoadLines(view.p, view.p.viewer, "readme.txt");
  EXPECT_EQ(ListedTexts(view.p.viewer), GetParam().lines);
  EXPECT_TRUE(view.p.viewer.Redraw);
}

const std::string Long100(100, 'a');
// Only 78 of these characters are kept. The other 99,922 must be skipped without becoming lines of
// their own, or "next" would not be the second line.
const std::string Huge(100000, 'b');

INSTANTIATE_TEST_SUITE_P(
    Texts, LoadLinesTest,
    testing::Values(
        LoadCase{"three", "one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
        LoadCase{"cut to 78", Long100 + "\r\nnext\r\n", {Long100.substr(0, 78), "next"}},
        LoadCase{"longer than 255", Huge + "\r\nnext\r\n", {Huge.substr(0, 78), "next"}},
        LoadCase{"Ctrl-Z ends the text",
                 "a\r\nb\x1A"
                 "c\r\nd\r\n",
                 {"a", "b"}},
        LoadCase{"no final line end", "a\r\nlast", {"a", "last"}}, LoadCase{"empty", "", {}},
        LoadCase{"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
        LoadCase{"control bytes kept",
                 "\x1B]0;t\x07\0\x1B[31m\x01\r\n"s,
                 {"\x1B]0;t\x07\0\x1B[31m\x01"s}}),
    [](const auto& param_info) {
      // GoogleTest wants unique names without spaces or punctuation: "cut to 78" becomes
      // "cut_to_78".
      std::string name;
      for (char c : std::string(param_info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(LoadLines, UnopenableFileShowsTheCodeAndLoadsNothing) {
  const std::pair<const char*, int> cases[] = {{"MISSING.TXT", 2}, {"", 2}, {"LOCKED.TXT", 5}};
  for (const auto& [name, code] : cases) {
    Viewing view;
    // The file exists, so code 5 can come only from the scripted open failure and not from a
    // missing name, which gives 2.
    view.disk.Write("LOCKED.TXT", "x\r\n");
    view.machine.Fail("LOCKED.TXT", {.open = 5});
    LoadLines(view.p, view.p.viewer, name);
    EXPECT_EQ(view.Inside(2), "IoError = " + std::to_string(code)) << '"' << name << '"';
    EXPECT_EQ(view.p.viewer.FirstLine, nullptr);
    EXPECT_FALSE(view.p.viewer.Redraw);
  }
}

// A read that fails while the README loads stops the program at the read,
// with the README's reading location, whether it is the first read or one
// in the middle of the file.
TEST(LoadLines, ReadErrorStopsTheProgramAtTheRead) {
  for (const std::size_t after : {std::size_t{0}, std::size_t{100000}}) {
    Viewing view;
    view.disk.Write("README.TXT", NumberedLines(20000));
    view.machine.Fail("README.TXT", {.read = 100, .read_after = after});
    EXPECT_THROW(LoadLines(view.p, view.p.viewer, "README.TXT"), ProgramEnded) << after;
    EXPECT_EQ(view.machine.exit_code, 100) << after;
    EXPECT_EQ(view.machine.stdout_text, "Runtime error 100 at 0004:0001.\r\n") << after;
  }
}

TEST(LoadLines, SmallHeapStopsTheLoadWithTheLinesSoFar) {
  for (std::size_t limit : {0, 100, 2000, 50000}) {
    Viewing view;
    view.disk.Write("README.TXT", NumberedLines(5000));
    view.machine.heap_limit = limit;
    LoadLines(view.p, view.p.viewer, "README.TXT");
    const auto texts = ListedTexts(view.p.viewer);
    EXPECT_LT(texts.size(), 5000u);
    EXPECT_LE(view.p.viewer.Lines.BytesHeld(), limit);
    // At 2000 bytes up to 64 nodes fit (ten of 30 bytes, then 54 of 31), more than the 21 rows of
    // a page.
    if (limit >= 2000) {
      EXPECT_GT(texts.size(), 21u) << limit;
    }
  }
}

TEST(LoadLines, FreeHeapCountsWhatTheNodesTake) {
  Viewing view;
  view.disk.Write("README.TXT", NumberedLines(5000));
  LoadLines(view.p, view.p.viewer, "README.TXT");
  std::size_t kept = 0;
  for (const LineNode* n = view.p.viewer.FirstLine; n; n = n->Next)
    kept += sizeof(LineNode) + n->Length;
  // Room is the limit less what was handed out, so the difference is what the nodes took, not what
  // the range has made usable.
  const std::size_t used = view.machine.heap_limit - FreeHeap(view.p.viewer);
  EXPECT_GE(used, kept);
  EXPECT_LE(used, kept + 5000 * LineArena::Alignment + 64);
  EXPECT_FALSE(view.p.viewer.LowMemory);
}

TEST(LineArena, HoldsNoMoreThanItsLimitAndReleasesAtOnce) {
  LineArena arena;
  arena.Begin(std::make_unique<HeapLineMemory>(), 3u << 20);
  EXPECT_EQ(arena.Room(), 3u << 20);
  // 31 pieces come to 3,100,000 of the 3,145,728 bytes; the 45,728 left cannot hold another, which
  // ends the loop.
  std::size_t given = 0;
  while (arena.Allocate(100'000)) given += 100'000;
  EXPECT_GT(given, 2u << 20);
  EXPECT_LE(arena.BytesHeld(), 3u << 20);
  EXPECT_LT(arena.Room(), 100'000u + 64);
  // Release clears the pointers but keeps the limit, so the full room is back without a new Begin.
  // The destructor's second Release then finds no range and does nothing.
  arena.Release();
  EXPECT_EQ(arena.BytesHeld(), 0u);
  EXPECT_EQ(arena.Room(), 3u << 20);
}

}  // namespace
}  // namespace qvd
