// The file view on the scripted machine over a real folder disk: its page,
// folders and going up, the README viewer for a text file, the line for
// another file, and the whole description.
#include "files/file_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_folder.h"
#include "host/collection/listed_folder.h"
#include "host/disk/switched_disk.h"
#include "page_picture.h"
#include "scripted_machine.h"
#include "switched_machine.h"

namespace qvd {
namespace {

struct FileViewFixture : ::testing::Test {
  DiskFolder folder;
  SwitchedMachine machine;
  Program p{machine};
  ListedFolder disk{folder.path()};
  FileViewDisk view;
  int uses = 0;

  FileViewFixture() {
    folder.Write("README.TXT", "Read me first\r\nThe second line\r\n");
    folder.Write("TIDE.EXE", std::string("MZ\x90\0\x03\0", 6));
    folder.Write("DATA/PORTS.DAT", "x");
    folder.Write("DATA/NOTES.TXT", "Ports\r\n");
    folder.Write("BIN/GO.BAT", "@echo off\r\n");
    view.name = "GAMES\\TIDE.ZIP";
    view.description = {"TIDE WATCH v2.1", "Tide tables", "Shareware $15"};
    view.disk = &disk;
    view.use = [this](std::unique_ptr<DiskSource> d) {
      ++uses;
      machine.disk.Use(std::move(d));
    };
  }

  void Run() {
    try {
      RunFileView(p, view);
    } catch (const KeysRanOut&) {
      ADD_FAILURE() << "the view did not end";
    }
  }
  const uint8_t* KeyPage(std::size_t i) { return machine.key_pages.at(i).data(); }
  std::string Row(std::size_t page, int row) { return PageText(KeyPage(page), row, row); }
  // The name of the entry on list row `r` (from 0) of a key's page.
  std::string Entry(std::size_t page, int r) {
    const std::string row = Row(page, FileListTopRow + r);
    return row.substr(row.find("│") + 6, 12);  // "│" is three bytes
  }
};

TEST_F(FileViewFixture, ThePageShowsTheDescriptionAndTheFilesAsDosListsThem) {
  machine.Key(KeyEsc);
  Run();
  const std::string page = PageText(KeyPage(0), 1, 25);
  EXPECT_EQ(Row(0, 2),
            "     │                          TIDE WATCH v2.1                          │\n");
  EXPECT_EQ(Row(0, 3),
            "     │                            Tide tables                            │\n");
  EXPECT_EQ(Row(0, 4),
            "     │                           Shareware $15                           │\n");
  EXPECT_TRUE(Row(0, 6).starts_with(" ╒═╡ QUORVEL DISKERY Files ╞")) << Row(0, 6);
  EXPECT_EQ(Entry(0, 0), "BIN         ");
  EXPECT_EQ(Entry(0, 1), "DATA        ");
  EXPECT_EQ(Entry(0, 2), "README   TXT");
  EXPECT_EQ(Entry(0, 3), "TIDE     EXE");
  EXPECT_NE(Row(0, 7).find("<DIR>"), std::string::npos);
  EXPECT_NE(Row(0, 9).find("      32  "), std::string::npos) << Row(0, 9);  // README's size
  EXPECT_TRUE(Row(0, 20).starts_with(" ╘═══╡ A:\\ ╞")) << Row(0, 20);
  EXPECT_EQ(Row(0, 22), "               A:\\BIN\n");
  EXPECT_EQ(Row(0, 23), "               A folder: Enter opens it\n");
  EXPECT_EQ(Row(0, 25),
            " Up/Down  PgUp  PgDn  Enter Opens  Backspace Up  F2 Description  ESC Back\n");
  // The bar on the first row; the help lines and the key line reversed.
  EXPECT_EQ(AttrAt(KeyPage(0), 7, 5), 0x70);
  EXPECT_EQ(AttrAt(KeyPage(0), 8, 5), 0x07);
  EXPECT_EQ(AttrAt(KeyPage(0), 22, 15), 0x70);
  EXPECT_EQ(AttrAt(KeyPage(0), 25, 80), 0x70);
  // The disk is the machine's while the view runs, and no longer after.
  EXPECT_EQ(uses, 2);
  int handle = 0;
  EXPECT_NE(machine.DosOpen("README.TXT", handle), 0);
}

TEST_F(FileViewFixture, EnterOpensAFolderAndEscOrBackspaceGoBackUpToIt) {
  machine.Scan(ScanDown).Key(KeyEnter);  // DATA
  machine.Key(8);                        // Backspace: up, the bar on DATA
  machine.Key(KeyEnter);                 // DATA again
  machine.Scan(ScanDown).Key(KeyEnter);  // NOTES.TXT ... its viewing
  machine.Key(KeyEsc);                   // ends it
  machine.Key(KeyEsc);                   // up
  machine.Key(8);                        // at the root Backspace does nothing
  machine.Key(KeyEsc);                   // and ESC ends the view
  Run();
  EXPECT_EQ(Entry(2, 0), "..          ");
  EXPECT_EQ(Entry(2, 1), "NOTES    TXT");
  EXPECT_EQ(Entry(2, 2), "PORTS    DAT");
  EXPECT_TRUE(Row(2, 20).starts_with(" ╘═══╡ A:\\DATA ╞")) << Row(2, 20);
  EXPECT_EQ(Row(2, 22), "               The folder above\n");
  EXPECT_EQ(Row(3, 22), "               A:\\DATA\n");
  EXPECT_EQ(Row(5, 22), "               A:\\DATA\\NOTES.TXT\n");
  EXPECT_TRUE(Row(6, 1).starts_with("╒═╡ README File ╞")) << Row(6, 1);
  EXPECT_EQ(Row(6, 2),
            "│Ports                                                                         │\n");
  EXPECT_EQ(Row(8, 22), "               A:\\DATA\n");
  EXPECT_EQ(Row(9, 22), "               A:\\DATA\n");
  EXPECT_EQ(machine.KeysLeft(), 0u);
}

TEST_F(FileViewFixture, ATextFileOpensInTheReadmeViewerAnotherFileIsNamed) {
  machine.Scan(ScanDown).Scan(ScanDown).Key(KeyEnter);  // README.TXT
  machine.Scan(ScanDown);                               // the viewer's keys
  machine.Key(KeyEsc);
  machine.Scan(ScanDown).Key(KeyEnter);  // TIDE.EXE
  machine.Key(KeyEsc);
  Run();
  EXPECT_TRUE(Row(3, 1).starts_with("╒═╡ README File ╞")) << Row(3, 1);
  EXPECT_EQ(Row(3, 2),
            "│Read me first                                                                 │\n");
  EXPECT_EQ(Row(3, 3),
            "│The second line                                                               │\n");
  // Back in the list as it was, the bar on README.TXT.
  EXPECT_EQ(PageText(KeyPage(5), 1, 24), PageText(KeyPage(2), 1, 24));
  EXPECT_EQ(Row(5, 25), Row(0, 25));
  EXPECT_EQ(Row(7, 22), "               A:\\TIDE.EXE\n");
  EXPECT_EQ(Row(7, 23), "               a DOS program, 6 bytes\n");
}

TEST_F(FileViewFixture, F2ShowsTheWholeDescriptionAPageAtATime) {
  for (int i = 4; i <= 30; ++i) view.description.push_back("Line " + std::to_string(i));
  machine.Scan(ScanF2).Scan(ScanPgDn).Key(KeyEsc).Key(KeyEsc);
  Run();
  EXPECT_TRUE(Row(1, 1).starts_with("╒═╡ Description ╞")) << Row(1, 1);
  EXPECT_TRUE(Row(1, 2).starts_with("│TIDE WATCH v2.1  ")) << Row(1, 2);
  EXPECT_TRUE(Row(1, 22).starts_with("│Line 21  ")) << Row(1, 22);
  // A page on: the last 21 lines.
  EXPECT_TRUE(Row(2, 2).starts_with("│Line 10  ")) << Row(2, 2);
  EXPECT_TRUE(Row(2, 22).starts_with("│Line 30  ")) << Row(2, 22);
  EXPECT_EQ(PageText(KeyPage(3), 1, 25), PageText(KeyPage(0), 1, 25));
}

// With --dos, Enter on a program runs it (its DOS path from the disk's
// root); on a text file it still opens the viewer.
TEST_F(FileViewFixture, WithARunEnterOnAProgramRunsIt) {
  std::vector<std::string> ran;
  view.run = [&](const std::string& path) { ran.push_back(path); };
  machine.Key(KeyEnter).Scan(ScanDown).Key(KeyEnter);  // BIN, GO.BAT
  machine.Key(KeyEsc);                                 // up
  machine.Scan(ScanEnd).Key(KeyEnter);                 // TIDE.EXE
  machine.Scan(ScanUp).Key(KeyEnter).Key(KeyEsc);      // README.TXT, viewed
  machine.Key(KeyEsc);
  Run();
  EXPECT_EQ(ran, (std::vector<std::string>{"BIN\\GO.BAT", "TIDE.EXE"}));
  EXPECT_EQ(Row(3, 23), "               A DOS program: Enter runs it in DOSBox\n");
  EXPECT_TRUE(Row(8, 1).starts_with("╒═╡ README File ╞")) << Row(8, 1);
}

// The view opens at the program last run, in its folder; at the root when
// that is gone.
TEST_F(FileViewFixture, TheViewOpensAtTheProgramLastRun) {
  view.last_run = "BIN\\GO.BAT";
  machine.Key(KeyEsc).Key(KeyEsc);
  Run();
  EXPECT_TRUE(Row(0, 20).starts_with(" ╘═══╡ A:\\BIN ╞")) << Row(0, 20);
  EXPECT_EQ(Row(0, 22), "               A:\\BIN\\GO.BAT\n");
  view.last_run = "GONE\\GO.BAT";
  machine.key_pages.clear();
  machine.Key(KeyEsc);
  Run();
  EXPECT_TRUE(Row(0, 20).starts_with(" ╘═══╡ A:\\ ╞")) << Row(0, 20);
  EXPECT_EQ(Row(0, 22), "               A:\\BIN\n");
}

// A program ended from inside the view (here: the keys run out) leaves the
// machine without the disk it was lent.
TEST_F(FileViewFixture, TheLentDiskIsGivenBackHoweverTheViewEnds) {
  machine.Scan(ScanDown);
  EXPECT_THROW(RunFileView(p, view), KeysRanOut);
  EXPECT_EQ(uses, 2);
  int handle = 0;
  EXPECT_NE(machine.DosOpen("README.TXT", handle), 0);
}

TEST_F(FileViewFixture, WithoutADescriptionTheTitleBoxNamesTheDisk) {
  view.description.clear();
  machine.Key(KeyEsc);
  Run();
  EXPECT_EQ(Row(0, 2),
            "     │                          GAMES\\TIDE.ZIP                           │\n");
}

}  // namespace
}  // namespace qvd
