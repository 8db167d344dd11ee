// The file view's rows: DOS's order, DIR's columns, what a file is.
#include "files/file_list.h"

#include <gtest/gtest.h>

#include "host/disk/dos_time.h"

namespace qvd {
namespace {

// Plain byte order would put "GAMES" before "data", as capitals have the lower codes, so this
// order holds only if case is ignored.
TEST(FileList, FoldersComeFirstThenFilesEachByNameWithoutCase) {
  std::vector<DiskEntry> entries = {{"zeta.txt", false, 1, 0},
                                    {"GAMES", true, 0, 0},
                                    {"Alpha.exe", false, 2, 0},
                                    {"data", true, 0, 0},
                                    {"beta.com", false, 3, 0}};
  SortAsDos(entries);
  std::vector<std::string> names;
  for (const DiskEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"data", "GAMES", "Alpha.exe", "beta.com", "zeta.txt"}));
}

// The stamp has the date in its high 16 bits and the time in the low ones; its year counts from
// 1980, so 15 is 1995. A stamp of 0 leaves the date and time columns blank.
TEST(FileList, RowsHaveDirsColumns) {
  // 1995-03-07 14:05:00 as DOS keeps it.
  const uint32_t stamp = (15u << 25 | 3u << 21 | 7u << 16) | (14u << 11 | 5u << 5);
  struct Case {
    DiskEntry entry;
    std::string row;
  } cases[] = {
      {{"README.TXT", false, 1234, stamp}, "README   TXT      1234  03-07-95  14:05"},
      {{"GAMES", true, 0, stamp}, "GAMES            <DIR>  03-07-95  14:05"},
      {{"GO.BAT", false, 0, 0}, "GO       BAT         0"},
      {{"a long host name.txt", false, 5, 0}, "a long host          5"},
      {{".profile", false, 5, 0}, ".profile             5"},
  };
  for (const Case& c : cases) {
    std::string row = c.row;
    // The expected rows are written without trailing spaces, so they are padded to the full width
    // that DirRow returns.
    row.resize(DirRowWidth, ' ');
    EXPECT_EQ(DirRow(c.entry), row) << c.entry.name;
  }
}

// The size is passed apart from the head, so each line says 9 bytes whatever the head's length.
// TINY.COM is known by its name alone, and DATA.DAT needs an explicit length because its first
// byte is a null.
TEST(FileList, AFileThatIsNotTextIsToldByItsFirstBytes) {
  struct Case {
    std::string name, head, line;
  } cases[] = {
      {"GAME.EXE", "MZ\x90\x00", "a DOS program, 9 bytes"},
      {"TINY.COM", "\xB4\x09\xCD\x21", "a DOS program, 9 bytes"},
      {"MORE.ZIP", "PK\x03\x04", "a ZIP archive, 9 bytes"},
      {"PIC.GIF", "GIF89a", "a GIF picture, 9 bytes"},
      {"DATA.DAT", std::string("\x00\x01\x02", 3), "binary data, 9 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileKindLine(c.name, c.head, 9), c.line) << c.name;
  // One byte takes the singular, and a head this short must pass the checks at later offsets
  // unharmed.
  EXPECT_EQ(FileKindLine("ONE.DAT", std::string(1, '\0'), 1), "binary data, 1 byte");
}

}  // namespace
}  // namespace qvd
