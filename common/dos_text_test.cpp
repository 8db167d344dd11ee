// The DOS text-file reader: line rules, files from a folder and from memory, the disk's error
// codes.
#include "common/dos_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_folder.h"
#include "scripted_machine.h"

namespace qvd {
namespace {

// Reads the whole text as the loader does: lines while not at the end, with
// copies or with views into the blocks, from a file of a folder or one held
// in memory.
std::vector<std::string> ReadAll(std::string_view bytes, std::size_t limit, bool views,
                                 bool memory) {
  DiskFolder disk;
  ScriptedMachine machine(disk.path());
  if (memory) {
    machine.File("T.TXT", bytes);
  } else {
    disk.Write("T.TXT", bytes);
  }
  DosTextFile file;
  EXPECT_EQ(file.Open(machine, "T.TXT"), 0);
  std::vector<std::string> lines;
  std::string line;
  std::string_view view;
  while (!file.AtEnd()) {
    if (views) {
      EXPECT_EQ(file.ReadLineView(limit, view, line), 0);
      lines.emplace_back(view);
    } else {
      EXPECT_EQ(file.ReadLine(limit, line), 0);
      lines.push_back(line);
    }
  }
  EXPECT_EQ(file.Close(), 0);
  return lines;
}

struct ReaderCase {
  const char* name;
  std::string bytes;
  std::size_t limit;
  std::vector<std::string> lines;
};

TEST(DosTextFile, FollowsTheDosLineRules) {
  const std::string long_line(300000, 'x');  // crosses the read blocks
  const std::vector<ReaderCase> cases = {
      {"crlf", "one\r\ntwo\r\n", 255, {"one", "two"}},
      {"last line without end", "one\r\ntwo", 255, {"one", "two"}},
      {"bare cr", "a\rb\r", 255, {"a", "b"}},
      {"lone lf from a Linux copy", "a\nb\n", 255, {"a", "b"}},
      {"empty lines", "\r\n\r\nx\r\n", 255, {"", "", "x"}},
      {"ctrl-z ends the text",
       "a\r\nb\x1A"
       "c\r\nd\r\n",
       255,
       {"a", "b"}},
      {"ctrl-z at a line start",
       "a\r\n\x1A"
       "b\r\n",
       255,
       {"a"}},
      {"empty file", "", 255, {}},
      {"cut and rest skipped", "abcdef\r\nxy\r\n", 3, {"abc", "xy"}},
      {"long line skipped unheld",
       long_line + "\r\nnext\r\n",
       255,
       {std::string(255, 'x'), "next"}},
      {"cr lf split across blocks", std::string(65535, 'y') + "\r\nz", 4, {"yyyy", "z"}},
      {"line ends at a block's end", std::string(65534, 'y') + "\r\nz\r\n", 2, {"yy", "z"}},
      {"stop found past the 16-byte steps",
       std::string(37, 'k') + "\r\n" + std::string(20, 'm'),
       255,
       {std::string(37, 'k'), std::string(20, 'm')}},
      {"low bytes that end no line",
       std::string("\t\x00\x0C\x19\x1B", 5) + std::string(40, 'q') + "\t\x01\r\nr",
       255,
       {std::string("\t\x00\x0C\x19\x1B", 5) + std::string(40, 'q') + "\t\x01", "r"}},
      {"control bytes kept",
       std::string("\x1B[2J\x07\x00!\r\n", 9),
       255,
       {std::string("\x1B[2J\x07\x00!", 7)}},
  };
  for (const auto& c : cases) {
    for (const bool memory : {false, true}) {
      SCOPED_TRACE(memory ? "in memory" : "in a folder");
      EXPECT_EQ(ReadAll(c.bytes, c.limit, false, memory), c.lines) << c.name;
      EXPECT_EQ(ReadAll(c.bytes, c.limit, true, memory), c.lines) << c.name << " (views)";
    }
  }
}

// A cut line still tells its whole length, also when it spans blocks.
TEST(DosTextFile, LineLengthIsTheWholeLine) {
  DiskFolder disk;
  disk.Write("T.TXT",
             std::string(200000, 'x') + "\r\nabcdef\r\n" + std::string(65530, 'y') + "\r\n\r\nz");
  ScriptedMachine machine(disk.path());
  for (const bool views : {false, true}) {
    DosTextFile file;
    ASSERT_EQ(file.Open(machine, "T.TXT"), 0);
    std::vector<std::size_t> lengths;
    std::string line;
    std::string_view view;
    while (!file.AtEnd()) {
      EXPECT_EQ(views ? file.ReadLineView(3, view, line) : file.ReadLine(3, line), 0);
      lengths.push_back(file.LineLength());
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{200000, 6, 65530, 0, 1})) << views;
  }
}

TEST(DosTextFile, ReadingPastTheEndGivesEmptyLines) {
  DiskFolder disk;
  disk.Write("T.TXT", "only\r\n");
  ScriptedMachine machine(disk.path());
  DosTextFile file;
  ASSERT_EQ(file.Open(machine, "T.TXT"), 0);
  std::string line;
  EXPECT_EQ(file.ReadLine(255, line), 0);
  EXPECT_EQ(line, "only");
  for (int i = 0; i < 3; ++i) {
    line = "stale";
    EXPECT_EQ(file.ReadLine(255, line), 0);
    EXPECT_EQ(line, "");
  }
}

// Whatever code the disk answers reaches the reader's caller: an open's DOS
// error number at once, a read's at the read and again at the close, a
// close's at the close.
TEST(DosTextFile, TheDisksErrorCodesReachTheCaller) {
  struct Case {
    const char* what;
    DosFault fault;
    int open, read, close;
  } cases[] = {
      {"access denied", {.open = 5}, 5, 103, 103},
      {"too many open files", {.open = 4}, 4, 103, 103},
      {"path not found", {.open = 3}, 3, 103, 103},
      {"read error", {.read = 100}, 0, 100, 100},
      {"close error", {.close = 100}, 0, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedMachine machine;
    machine.File("T.TXT", "one\r\ntwo\r\n").Fail("t.txt", c.fault);
    DosTextFile file;
    EXPECT_EQ(file.Open(machine, "T.TXT"), c.open);
    std::string line;
    EXPECT_EQ(file.ReadLine(255, line), c.read);
    EXPECT_EQ(line, c.read == 0 ? "one" : "");
    EXPECT_EQ(file.Close(), c.close);
  }
}

TEST(DosTextFile, AFolderCannotBeReadAsText) {
  DiskFolder disk;
  std::filesystem::create_directory(disk.path() / "SUB");
  ScriptedMachine machine(disk.path());
  DosTextFile file;
  EXPECT_EQ(file.Open(machine, "SUB"), 5);
}

}  // namespace
}  // namespace qvd
