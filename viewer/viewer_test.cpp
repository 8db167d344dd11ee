// The README viewer on the scripted machine: keys, scrolling, the status line.
#include "viewer/viewer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "viewing_fixture.h"

namespace qvd {
namespace {

const char StatusText[] =
    "Viewing Options : Page Up   Page Down   Up/Down Arrow   Home   End   ESC to Exit";

struct KeyCase {
  int lines;
  std::string keys;  // extended keys by scan letter, see Viewing::Keys
  int64_t top;       // TopLine's LineNo afterwards
  int beeps;
  int cursor_row;
};

class ViewKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(ViewKeyTest, MovesTheTopLineAsTheTableSays) {
  const KeyCase& c = GetParam();
  Viewing view;
  view.disk.Write("README.TXT", NumberedLines(c.lines));
  view.Keys(c.keys);
  view.ViewUntilScriptEnds();
  const ViewerState& v = view.p.viewer;
  EXPECT_EQ(v.TopLine->LineNo, c.top);
  EXPECT_EQ(view.machine.beeps, c.beeps);
  EXPECT_EQ(v.CursorRow, c.cursor_row);
  EXPECT_EQ(view.Inside(2), "line " + std::to_string(c.top));
}

const std::string Ups20(20, 'H');

INSTANTIATE_TEST_SUITE_P(
    Keys, ViewKeyTest,
    testing::Values(
        KeyCase{100, "Q", 21, 0, 1}, KeyCase{100, "QQ", 42, 0, 1}, KeyCase{100, "QQQ", 63, 0, 1},
        KeyCase{100, "QQQQ", 79, 0, 1}, KeyCase{100, "QQQQQ", 79, 0, 1},
        KeyCase{100, "O", 79, 0, 21}, KeyCase{100, "OO", 79, 1, 21}, KeyCase{100, "OG", 0, 0, 1},
        KeyCase{100, "G", 0, 1, 1}, KeyCase{100, "QQI", 21, 0, 1}, KeyCase{100, "QI", 0, 0, 1},
        KeyCase{100, "I", 0, 0, 1}, KeyCase{100, "OI", 58, 0, 21},
        // After End, 20 presses of Up only count the invisible cursor up.
        KeyCase{100, "OH", 79, 0, 20}, KeyCase{100, "O" + Ups20, 79, 0, 1},
        KeyCase{100, "O" + Ups20 + "H", 78, 0, 1}, KeyCase{100, "PH", 0, 0, 1},
        KeyCase{100, "PPP", 3, 0, 1},
        // Any other key costs one more Up before Up scrolls.
        KeyCase{100, "PxH", 1, 0, 1}, KeyCase{100, "PxHH", 0, 0, 1}, KeyCase{100, "x?", 0, 0, 3},
        KeyCase{10, "P", 0, 0, 1}, KeyCase{10, "Q", 0, 0, 1}, KeyCase{10, "O", 0, 0, 21},
        KeyCase{10, "G", 0, 1, 1}, KeyCase{10, "H", 0, 0, 1}, KeyCase{21, "O", 0, 1, 1},
        KeyCase{21, "P", 0, 0, 1}, KeyCase{22, "PP", 1, 0, 1}, KeyCase{22, "O", 1, 0, 21}),
    // Named by the file's lines and the keys: "Lines100_OG".
    [](const testing::TestParamInfo<KeyCase>& param_info) {
      std::string name = "Lines" + std::to_string(param_info.param.lines) + "_";
      for (const char c : param_info.param.keys) name += std::isalnum(c) ? c : '_';
      return name;
    });

// In a short file End repaints the same page without a beep; Home beeps
// and leaves the page alone.
TEST(ViewFile, EndInAShortFileRedrawsAndHomeBeeps) {
  Viewing view;
  view.disk.Write("README.TXT", NumberedLines(10));
  view.ViewUntilScriptEnds();
  WriteCharsAt(view.p, "scribble", 2, 2);
  view.Keys("G");
  view.ContinueUntilScriptEnds();
  EXPECT_EQ(view.Inside(2), "scribble");
  EXPECT_EQ(view.machine.beeps, 1);
  view.Keys("O");
  view.ContinueUntilScriptEnds();
  EXPECT_EQ(view.Inside(2), "line 0");
  EXPECT_EQ(view.machine.beeps, 1);
}

// Typed characters act as the extended key with that scan code.
TEST(ViewFile, TypedCapitalPScrollsDown) {
  Viewing view;
  view.disk.Write("README.TXT", NumberedLines(100));
  view.machine.Text("PPQ");
  view.ViewUntilScriptEnds();
  EXPECT_EQ(view.p.viewer.TopLine->LineNo, 23);
}

TEST(ViewFile, ShowsTheKeyHelpAndTheFirstPage) {
  Viewing view;
  view.disk.Write("README.TXT", NumberedLines(100));
  view.ViewUntilScriptEnds();
  const uint8_t* page = view.machine.ShownPage();
  EXPECT_EQ(PageText(page, 25, 25), StatusText + std::string("\n"));
  EXPECT_EQ(PageAttrs(page, 25, 25), std::string(80, 'r') + "\n");
  for (int row = 2; row <= 22; ++row)
    EXPECT_EQ(view.Inside(row), "line " + std::to_string(row - 2));
  EXPECT_EQ(view.Inside(23), "");
}

TEST(ViewFile, DownScrollsAndUpBringsThePageBack) {
  Viewing view;
  view.disk.Write("README.TXT", NumberedLines(100));
  view.Keys("P");
  view.ViewUntilScriptEnds();
  for (int row = 2; row <= 22; ++row)
    EXPECT_EQ(view.Inside(row), "line " + std::to_string(row - 1));
  EXPECT_EQ(view.Inside(23), "");

  view.Keys("H");
  view.ContinueUntilScriptEnds();
  for (int row = 2; row <= 22; ++row)
    EXPECT_EQ(view.Inside(row), "line " + std::to_string(row - 2));
  EXPECT_EQ(view.Inside(23), "line 21");  // pushed out below the page, and left there
}

// Window row 22 can still hold a line pushed out before a page move; a
// later Down moves it onto the last page row, which must show only its new line.
TEST(ViewFile, DownAfterAPageMoveShowsOnlyTheNewLastRow) {
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) lines.push_back("line " + std::to_string(i));
  lines[41] += std::string(60, 'x');
  Viewing view;
  view.disk.Write("README.TXT", DosLines(lines));
  view.Keys("QHQ");
  view.ViewUntilScriptEnds();
  EXPECT_EQ(view.p.viewer.TopLine->LineNo, 41);
  EXPECT_EQ(view.Inside(23), lines[41]);
  view.Keys("P");
  view.ContinueUntilScriptEnds();
  EXPECT_EQ(view.Inside(22), "line 62");
}

TEST(ViewFile, PagesAFileOfMoreThan32767Lines) {
  Viewing view;
  view.disk.Write("README.TXT", NumberedLines(40000));
  view.Keys("O");
  view.ViewUntilScriptEnds();
  const ViewerState& v = view.p.viewer;
  EXPECT_EQ(v.TotalLines, 40000);
  EXPECT_EQ(v.LastLine->LineNo, 39999);
  EXPECT_EQ(v.TopLine->LineNo, 39979);
  EXPECT_EQ(view.Inside(22), "line 39999");
  view.Keys("IPO");
  view.ContinueUntilScriptEnds();
  EXPECT_EQ(v.TopLine->LineNo, 39979);
  EXPECT_EQ(view.machine.beeps, 0);
}

TEST(ViewFile, MissingFileShowsTheCodeAndEscLeaves) {
  Viewing view;
  view.Keys("GHIOPQx");
  view.machine.Key(KeyEsc);
  ViewFile(view.p, view.p.viewer, 15, 0, "MISSING.TXT");
  const uint8_t* page = view.machine.ShownPage();
  EXPECT_EQ(view.Inside(2), "IoError = 2");
  EXPECT_EQ(PageText(page, 25, 25), StatusText + std::string("\n"));
  EXPECT_EQ(PageAttrs(page, 25, 25), std::string(80, 'r') + "\n");
  EXPECT_EQ(view.machine.KeysLeft(), 0u);
  EXPECT_EQ(view.machine.beeps, 0);
}

// A README that is not a regular file is refused at once, whatever it is:
// an endless device through a symlink, a FIFO nobody writes, a folder.
TEST(ViewFile, ReadmeThatIsNotAFileShowsAccessDenied) {
  for (const char* kind : {"device", "FIFO", "folder"}) {
    Viewing view;
    const std::filesystem::path name = view.disk.path() / "README.TXT";
    if (kind == std::string_view("device")) std::filesystem::create_symlink("/dev/zero", name);
    if (kind == std::string_view("FIFO")) {
      ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    }
    if (kind == std::string_view("folder")) std::filesystem::create_directory(name);
    view.machine.Key(KeyEsc);
    ViewFile(view.p, view.p.viewer, 15, 0, "README.TXT");
    EXPECT_EQ(view.Inside(2), "IoError = 5") << kind;
    EXPECT_EQ(view.machine.KeysLeft(), 0u) << kind;
  }
}

TEST(ViewFile, EmptyFileIgnoresEveryKeyButEsc) {
  Viewing view;
  view.disk.Write("README.TXT", "");
  view.Keys("GHIOPQx");
  view.machine.Key(KeyEsc);
  ViewFile(view.p, view.p.viewer, 15, 0, "README.TXT");
  EXPECT_EQ(view.machine.KeysLeft(), 0u);
  EXPECT_EQ(view.machine.beeps, 0);
  for (int row = 2; row <= 23; ++row) EXPECT_EQ(view.Inside(row), "");
}

TEST(ViewFile, EscReleasesEveryLine) {
  Viewing view;
  view.disk.Write("README.TXT", NumberedLines(100));
  view.Keys("QP");
  view.machine.Key(KeyEsc);
  ViewFile(view.p, view.p.viewer, 15, 0, "README.TXT");
  const ViewerState& v = view.p.viewer;
  EXPECT_EQ(v.Lines.BytesHeld(), 0u);
  EXPECT_EQ(v.FirstLine, nullptr);
  EXPECT_EQ(v.TopLine, nullptr);
  EXPECT_EQ(v.LastLine, nullptr);
}

// A heap too small for the file shows its first part and pages in it.
TEST(ViewFile, SmallHeapShowsTheFirstPart) {
  Viewing view;
  view.disk.Write("README.TXT", NumberedLines(5000));
  view.machine.heap_limit = 4000;
  view.Keys("O");
  view.ViewUntilScriptEnds();
  const ViewerState& v = view.p.viewer;
  ASSERT_GT(v.TotalLines, 21);
  EXPECT_LT(v.TotalLines, 5000);
  EXPECT_EQ(v.TopLine->LineNo, v.TotalLines - 21);
  EXPECT_EQ(view.Inside(22), "line " + std::to_string(v.TotalLines - 1));
}

// ESC typed while the README loads stops the load before its next block and
// ends the viewing, as ESC in the viewer does; the keys before it were for
// the viewer and go with it, the keys after it stay for the menu.
TEST(ViewFile, EscDuringTheLoadEndsTheViewingAtOnce) {
  Viewing view;
  view.disk.Write("README.TXT", NumberedLines(200000));  // some 30 blocks
  view.machine.keys_reach_work = true;
  int reads = 0;
  view.machine.on_read = [&] {
    if (++reads == 3) view.Keys("Q\x1bx");  // PgDn, ESC, x, typed during the load
  };
  ViewFile(view.p, view.p.viewer, 15, 0, "README.TXT");
  EXPECT_EQ(reads, 3);  // not one block more
  EXPECT_EQ(view.machine.KeysLeft(), 1u);
  EXPECT_EQ(view.p.viewer.ViewKey, KeyEsc);
  EXPECT_EQ(view.p.viewer.Lines.BytesHeld(), 0u);
  EXPECT_EQ(view.p.viewer.FirstLine, nullptr);
}

// After half a second of loading (the machine's clock), the status row says
// how far the load has come; the key help is back once it is done.
TEST(ViewFile, ALongLoadSaysHowFarItHasCome) {
  for (const long ms_per_read : {40L, 100L}) {
    SCOPED_TRACE(ms_per_read);
    Viewing view;
    view.disk.Write("README.TXT", NumberedLines(100000));  // 17 blocks of 64 KB
    view.machine.ms_per_read = ms_per_read;
    std::vector<std::string> status_rows;
    view.machine.on_read = [&] {
      status_rows.push_back(PageText(view.machine.ShownPage(), 25, 25));
    };
    view.Keys("Q");
    view.ViewUntilScriptEnds();
    ASSERT_GT(status_rows.size(), 10u);
    const std::string help = std::string(StatusText) + "\n";
    EXPECT_EQ(PageText(view.machine.ShownPage(), 25, 25), help);
    // 100 ms a read: 500 ms have passed before the sixth read; 40 ms: before
    // the fourteenth.
    const std::size_t first = ms_per_read == 100 ? 5 : 13;
    for (std::size_t i = 0; i < status_rows.size(); ++i) {
      if (i < first) {
        EXPECT_EQ(status_rows[i], help) << i;
      } else {
        EXPECT_TRUE(status_rows[i].starts_with("Loading: ")) << i << status_rows[i];
        EXPECT_NE(status_rows[i].find(" MB read, "), std::string::npos) << status_rows[i];
        EXPECT_NE(status_rows[i].find(" lines   ESC to stop"), std::string::npos) << status_rows[i];
      }
    }
    if (ms_per_read == 100) {  // the last word before the end: the lines read so far
      EXPECT_TRUE(status_rows.back().starts_with("Loading: 1 MB read, ")) << status_rows.back();
    }
    EXPECT_EQ(view.p.viewer.TotalLines, 100000);
  }
}

// The whole program: option 1 opens the viewer on the disk's README, and
// ESC brings back the menu exactly as it was.
TEST(ViewFile, MenuOptionOneViewsTheReadmeAndEscRestoresTheMenu) {
  auto run = [](DiskFolder& disk, ScriptedMachine& machine) {
    disk.WriteLines("DISKID.QVD",
                    {"Heading one", "Heading two", "Heading three", "readme.doc", "GO", "NONE"});
    disk.Write("README.DOC", NumberedLines(30));
    Program p(machine);
    try {
      RunProgram(p);
    } catch (const KeysRanOut&) {
    }
    return std::vector<uint8_t>(machine.ShownPage(), machine.ShownPage() + 4000);
  };
  DiskFolder plain_disk;
  ScriptedMachine plain(plain_disk.path());
  const auto menu = run(plain_disk, plain);

  DiskFolder disk;
  ScriptedMachine viewing(disk.path());
  viewing.Key(KeyEnter).Scan(ScanDown);
  const auto shown = run(disk, viewing);
  EXPECT_EQ(PageText(shown.data(), 2, 2),
            "\xE2\x94\x82line 1" + std::string(72, ' ') + "\xE2\x94\x82\n");
  EXPECT_EQ(PageText(shown.data(), 25, 25), StatusText + std::string("\n"));

  DiskFolder back_disk;
  ScriptedMachine back(back_disk.path());
  back.Key(KeyEnter).Scan(ScanDown).Key(KeyEsc);
  EXPECT_EQ(run(back_disk, back), menu);
}

}  // namespace
}  // namespace qvd
