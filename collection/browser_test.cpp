// The collection browser on the scripted machine: its page, its keys, a
// disk's menu run from it and back, and a list that fills during a scan.
#include "collection/browser.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "disk_folder.h"
#include "host/collection/listed_folder.h"
#include "host/disk/folder_source.h"
#include "host/disk/switched_disk.h"
#include "page_picture.h"
#include "scripted_machine.h"
#include "switched_machine.h"

namespace qvd {
namespace {

// A scan told by the test: each Update hands over the next batch of disks;
// the scan ends after the last.
class ScriptedFeed : public DiskFeed {
 public:
  std::deque<std::vector<CollectionDisk>> batches;
  bool stopped = false;
  bool Update(std::vector<CollectionDisk>& disks) override {
    if (!batches.empty()) {
      disks.insert(disks.end(), batches.front().begin(), batches.front().end());
      batches.pop_front();
    }
    return !batches.empty();
  }
  void Stop() override { stopped = true; }
};

DiskParts Disk(const std::string& name, const std::string& place) {
  DiskParts d;
  d.place = place;
  d.file = place;
  d.kind = DiskKind::Folder;
  d.fields = {name, name + " heading 2", name + " heading 3", "NONE", "GO", "NONE"};
  return d;
}

struct BrowserFixture : ::testing::Test {
  SwitchedMachine machine;
  Program p{machine};
  ScriptedFeed feed;
  Collection collection;
  long now = 0;
  std::map<std::string, std::unique_ptr<DiskFolder>> folders;  // by place
  std::vector<std::string> opened;

  BrowserFixture() {
    collection.name = "/srv/shelf";
    collection.feed = &feed;
    collection.open = [this](const CollectionItem& item,
                             std::string& error) -> std::unique_ptr<DiskSource> {
      opened.emplace_back(item.disk().place());
      const auto it = folders.find(std::string(item.disk().place()));
      if (it == folders.end()) {
        error = "gone";
        return nullptr;
      }
      return std::make_unique<FolderSource>(it->second->path());
    };
    collection.open_listed = [this](const CollectionItem& item,
                                    std::string& error) -> std::unique_ptr<ListedDisk> {
      opened.emplace_back(item.disk().place());
      const auto it = folders.find(std::string(item.disk().place()));
      if (it == folders.end()) {
        error = "gone";
        return nullptr;
      }
      return std::make_unique<ListedFolder>(it->second->path());
    };
    collection.use = [this](std::unique_ptr<DiskSource> d) { machine.disk.Use(std::move(d)); };
    collection.now_ms = [this] { return now; };
  }

  // A disk of the collection that is a real folder with its DISKID.QVD.
  DiskParts FolderDisk(const std::string& name, const std::string& place) {
    DiskParts d = Disk(name, place);
    auto folder = std::make_unique<DiskFolder>();
    folder->WriteLines("DISKID.QVD", {d.fields.begin(), d.fields.end()});
    folders[place] = std::move(folder);
    return d;
  }

  // A described disk of the collection: a real folder with its files.
  DiskParts DescribedDisk(const std::string& description, const std::string& place) {
    DiskParts d;
    d.place = place;
    d.file = place;
    d.kind = DiskKind::Folder;
    d.described = true;
    d.description = description;
    d.programs = "GO.EXE";
    auto folder = std::make_unique<DiskFolder>();
    folder->Write("GO.EXE", "MZ");
    folders[place] = std::move(folder);
    return d;
  }

  std::optional<int> Run() {
    std::optional<int> code;
    try {
      code = CatchExit([this] { RunBrowser(p, collection); });
    } catch (const KeysRanOut&) {
    }
    return code;
  }
  const uint8_t* KeyPage(std::size_t i) { return machine.key_pages.at(i).data(); }
  std::string Row(std::size_t page, int row) { return PageText(KeyPage(page), row, row); }
};

constexpr const char* ThreeDisksText =
    "     ╒═╡ The QUORVEL DISKERY presents ╞══════════════════════════════════╕\n"
    "     │                            /srv/shelf                             │\n"
    "     │                              3 disks                              │\n"
    "     ╘═══════════════════════════════════════════════════════════════════╛\n"
    " ╒═╡ QUORVEL DISKERY Collection ╞═════════════════════════════════════════════╕\n"
    " │  Disk ALPHA                                    GAMES\\ALPHA.ZIP             │\n"
    " │  Disk BETA                                     GAMES\\BETA                  │\n"
    " │  (damaged archive (Truncated ZIP file...)      ...\\OLD\\UTILS\\BROKEN.ZIP    │\n"
    " │                                                                            │\n"
    " │                                                                            │\n"
    " │                                                                            │\n"
    " │                                                                            │\n"
    " │                                                                            │\n"
    " │                                                                            │\n"
    " │                                                                            │\n"
    " │                                                                            │\n"
    " │                                                                            │\n"
    " │                                                                            │\n"
    " │                                                                            │\n"
    " ╘═══════════════╡ Select a Disk using UP / Down Arrow Keys ╞═════════════════╛\n"
    "\n"
    "               Disk ALPHA heading 2\n"
    "               Disk ALPHA heading 3\n"
    "\n"
    " Up/Down  PgUp  PgDn  Home  End   Enter Opens   ESC Exits   Find :\n";

TEST_F(BrowserFixture, ThePageShowsTheCollectionItsDisksAndTheHighlightedOnesHeadings) {
  DiskParts broken = Disk("", "ARCHIVE\\OLD\\UTILS\\BROKEN.ZIP");
  broken.problem = "damaged archive (Truncated ZIP file header)";
  feed.batches = {
      {Disk("Disk ALPHA", "GAMES\\ALPHA.ZIP"), Disk("Disk BETA", "GAMES\\BETA"), broken}};
  machine.Key(KeyEsc);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(PageText(KeyPage(0), 1, 25), ThreeDisksText);
  // The bar on the first row of the list; the help lines and the key line reversed.
  const std::string attrs = PageAttrs(KeyPage(0), 6, 8);
  EXPECT_EQ(attrs.substr(0, attrs.find('\n')),
            ".wwrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrww");
  EXPECT_EQ(AttrAt(KeyPage(0), 7, 4), 0x07);
  EXPECT_EQ(AttrAt(KeyPage(0), 22, 15), 0x70);
  EXPECT_EQ(AttrAt(KeyPage(0), 25, 80), 0x70);
  EXPECT_TRUE(feed.stopped);
  // ESC ends with the thank-you line alone.
  EXPECT_EQ(PageText(machine.ShownPage(), 1, 2),
            "Thank-you for making THE QUORVEL DISKERY your choice in ShareWare !\n\n");
}

// A collection's path too long for the title box shows its end from a
// folder on, as a place too long for its column does: the collection's own
// name; one name longer than the room shows its end.
TEST_F(BrowserFixture, ALongCollectionPathShowsItsEnd) {
  collection.name = "/" + std::string(70, 'x') + "/SHELF";
  feed.batches = {{Disk("Disk ALPHA", "GAMES\\ALPHA.ZIP")}};
  machine.Key(KeyEsc);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Row(0, 2),
            "     │                             .../SHELF                             │\n");
  collection.name = "/srv/" + std::string(70, 'x');
  feed.batches = {{Disk("Disk ALPHA", "GAMES\\ALPHA.ZIP")}};
  machine.Key(KeyEsc);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Row(1, 2), "     │..." + std::string(64, 'x') + "│\n");
}

// Host names and reasons on the page: the letters code page 437 has show as
// themselves, others as '?'; a reason too long for its room ends at a word
// with "...", in the list and on the help line.
TEST_F(BrowserFixture, HostNamesShowTheirLettersAndLongReasonsEndAtAWord) {
  collection.name =
      "/srv/\xC3\x91"
      "and\xC3\xBA";  // Ñandú
  DiskParts broken = Disk("",
                          "\xC3\x9C"
                          "ber\\Caf\xC3\xA9.zip");  // Über\Café.zip
  broken.problem =
      "\xE6\x97\xA5.zip is a damaged archive: Truncated input file (needed 4 "
      "bytes, only 0 available) in entry README.TXT";
  DiskParts deep = Disk("Disk DEEP", "COLLECTED GAMES\\SPIELE F\xC3\x9CR KINDER\\GAME.ZIP");
  feed.batches = {{broken, deep}};
  machine.Scan(ScanDown).Key(KeyEsc);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Row(0, 2),
            "     │                            /srv/Ñandú                             │\n");
  EXPECT_EQ(Row(0, 6),
            " │  (?.zip is a damaged archive: Truncated...)    Über\\Café.zip               │\n");
  EXPECT_EQ(Row(0, 23), "               ?.zip is a damaged archive: Truncated input...\n");
  EXPECT_EQ(Row(1, 7),
            " │  Disk DEEP                                     ...FÜR KINDER\\GAME.ZIP      │\n");
}

TEST_F(BrowserFixture, KeysMoveTheBarOverALongList) {
  std::vector<CollectionDisk> disks;
  for (int i = 1; i <= 40; ++i)
    disks.push_back(Disk("Disk " + std::to_string(i), "D" + std::to_string(i)));
  feed.batches = {disks};
  machine.Scan(ScanDown)
      .Scan(ScanDown)
      .Scan(ScanUp)
      .Scan(ScanPgDn)
      .Scan(ScanPgDn)
      .Scan(ScanPgDn)
      .Scan(ScanPgUp)
      .Scan(ScanEnd)
      .Scan(ScanDown)
      .Scan(ScanHome)
      .Scan(ScanUp)
      .Key(KeyEsc);
  EXPECT_EQ(Run(), 0);
  // The help line names the highlighted disk before each key.
  const std::vector<int> expected = {1, 2, 3, 2, 16, 30, 40, 26, 40, 40, 1, 1};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Row(i, 22), "               Disk " + std::to_string(expected[i]) + " heading 2\n")
        << i;
  }
  // After End the list shows disks 27 to 40, the last on the bottom row, barred.
  EXPECT_TRUE(Row(8, 6).starts_with(" │  Disk 27 ")) << Row(8, 6);
  EXPECT_TRUE(Row(8, 19).starts_with(" │  Disk 40 ")) << Row(8, 19);
  EXPECT_EQ(AttrAt(KeyPage(8), 19, 5), 0x70);
}

TEST_F(BrowserFixture, TypingFindsADiskByHeadingOrPlaceAndAPauseStartsAnew) {
  feed.batches = {{Disk("Tide Tables", "GAMES\\TIDES.ZIP"), Disk("Chess Master", "GAMES\\CHESS"),
                   Disk("Checkbook", "HOME\\MONEY.ZIP"), Disk("Star Atlas", "SCIENCE\\SKY.IMG")}};
  machine.Text("che");  // "C" finds Chess Master; "CH", "CHE" stay there
  machine.Key('k');     // "CHEK": none holds it; a beep, the bar stays
  machine.Key(8);       // Backspace: "CHE"
  machine.Key('c');     // "CHEC": Checkbook
  machine.Key('s');     // after a pause of a second: "S", from Checkbook on
  machine.Key(KeyEsc);
  const std::vector<long> times = {0, 100, 200, 300, 400, 1400};
  std::size_t typed = 0;
  collection.now_ms = [&] { return times.at(typed++); };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(typed, times.size());
  const char* const keys = " Up/Down  PgUp  PgDn  Home  End   Enter Opens   ESC Exits   Find : ";
  auto heading = [&](std::size_t i) { return Row(i, 22); };
  EXPECT_EQ(heading(1), "               Chess Master heading 2\n");
  EXPECT_EQ(heading(3), "               Chess Master heading 2\n");
  EXPECT_EQ(Row(3, 25), std::string(keys) + "che\n");
  EXPECT_EQ(heading(4), "               Chess Master heading 2\n");
  EXPECT_EQ(Row(4, 25), std::string(keys) + "chek\n");
  EXPECT_EQ(machine.beeps, 1);
  EXPECT_EQ(Row(5, 25), std::string(keys) + "che\n");
  EXPECT_EQ(heading(6), "               Checkbook heading 2\n");
  EXPECT_EQ(heading(7), "               Star Atlas heading 2\n");
  EXPECT_EQ(Row(7, 25), std::string(keys) + "s\n");
  // Shown on the list's frame too, for a terminal of 24 rows.
  EXPECT_EQ(Row(4, 20),
            " ╘═══════════════╡ Find : chek ╞══════════════════════════════════════════════╛\n");
}

TEST_F(BrowserFixture, EnterRunsTheDisksMenuAsAloneAndItsExitComesBackToTheSameDisk) {
  feed.batches = {{FolderDisk("Disk ALPHA", "ALPHA"), FolderDisk("Disk BETA", "BETA")}};
  machine.Scan(ScanDown).Key(KeyEnter);
  machine.Scan(ScanUp).Key(KeyEnter);  // the menu: its bar to Exit, and Exit
  machine.Key(KeyEsc);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(opened, std::vector<std::string>{"BETA"});
  // The menu's first page is the one the program shows for that disk alone.
  ScriptedMachine alone(folders["BETA"]->path());
  Program p_alone{alone};
  alone.Scan(ScanUp).Key(KeyEnter);
  EXPECT_EQ(RunScripted(p_alone), 0);
  ASSERT_EQ(machine.key_pages.size(), 5u);
  EXPECT_EQ(machine.key_pages[2], alone.key_pages[0]);
  EXPECT_EQ(machine.key_pages[3], alone.key_pages[1]);
  // Back in the list at BETA; the thank-you line only at the very end.
  EXPECT_EQ(Row(4, 22), "               Disk BETA heading 2\n");
  EXPECT_EQ(AttrAt(KeyPage(4), 7, 5), 0x70);
  EXPECT_EQ(PageText(KeyPage(4), 1, 25).find("Thank-you"), std::string::npos);
  EXPECT_EQ(PageText(machine.ShownPage(), 1, 1),
            "Thank-you for making THE QUORVEL DISKERY your choice in ShareWare !\n");
}

TEST_F(BrowserFixture, ADiskThatCannotBeOpenedBeepsAndShowsWhy) {
  feed.batches = {{Disk("Disk GONE", "GONE.ZIP")}};
  machine.Key(KeyEnter).Key(KeyEnter).Key(KeyEsc);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(opened, std::vector<std::string>{"GONE.ZIP"});  // asked once; then it is known
  EXPECT_EQ(machine.beeps, 2);
  EXPECT_TRUE(Row(1, 6).starts_with(" │  (gone)  ")) << Row(1, 6);
  EXPECT_EQ(Row(1, 23), "               gone\n");
}

TEST_F(BrowserFixture, TheListFillsWhileTheScanGoesOnAndKeysWork) {
  feed.batches = {{Disk("Disk 1", "D1")}, {Disk("Disk 2", "D2")}, {}, {Disk("Disk 3", "D3")}};
  machine.Scan(ScanDown, 1);  // seen after one more look at the scan
  machine.Key(KeyEsc, 2);     // and this after two more: the last
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Row(0, 3),
            "     │                2 disks, still looking for more ...                │\n");
  EXPECT_EQ(Row(0, 22), "               Disk 1 heading 2\n");
  EXPECT_EQ(Row(1, 22), "               Disk 2 heading 2\n");
  EXPECT_EQ(Row(1, 3),
            "     │                              3 disks                              │\n");
  EXPECT_EQ(machine.pauses, (std::vector<int>{BrowserPollMs, BrowserPollMs, BrowserPollMs}));
}

// A described disk: its description's first line in the list (else its
// file name), the next two the help lines; type-to-find reads it too.
TEST_F(BrowserFixture, DescribedDisksShowTheirDescription) {
  feed.batches = {
      {Disk("Disk ALPHA", "ALPHA"),
       DescribedDisk("TIDE WATCH v2.1\nTide tables\nShareware $15\nMore", "G\\TIDE.ZIP"),
       DescribedDisk("", "G\\RUN.ZIP")}};
  machine.Scan(ScanDown).Scan(ScanDown).Scan(ScanUp).Scan(ScanUp).Text("shareware").Key(KeyEsc);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(
      Row(0, 7).starts_with(" │  TIDE WATCH v2.1                               G\\TIDE.ZIP"))
      << Row(0, 7);
  EXPECT_TRUE(Row(0, 8).starts_with(" │  RUN.ZIP                                       G\\RUN.ZIP"))
      << Row(0, 8);
  EXPECT_EQ(Row(1, 22), "               Tide tables\n");
  EXPECT_EQ(Row(1, 23), "               Shareware $15\n");
  EXPECT_EQ(Row(2, 22), "\n");
  // From ALPHA, "shareware" is found in TIDE's third line.
  EXPECT_EQ(Row(4, 22), "               Disk ALPHA heading 2\n");
  EXPECT_EQ(Row(machine.key_pages.size() - 1, 22), "               Tide tables\n");
  EXPECT_EQ(machine.beeps, 0);
}

// Enter on a described disk opens its file view, F3 a menu disk's; ESC there
// comes back to the list at the same disk.
TEST_F(BrowserFixture, TheFileViewOfADescribedDiskAndOfAMenuDisk) {
  feed.batches = {{FolderDisk("Disk ALPHA", "ALPHA"), DescribedDisk("TIDE WATCH", "TIDE")}};
  machine.Scan(ScanDown).Key(KeyEnter).Key(KeyEsc);
  machine.Scan(ScanUp).Scan(ScanF3).Key(KeyEsc);
  machine.Key(KeyEsc);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(opened, (std::vector<std::string>{"TIDE", "ALPHA"}));
  EXPECT_TRUE(Row(2, 6).starts_with(" ╒═╡ QUORVEL DISKERY Files ╞")) << Row(2, 6);
  EXPECT_EQ(Row(2, 2),
            "     │                            TIDE WATCH                             │\n");
  EXPECT_TRUE(Row(2, 7).starts_with(" │   GO       EXE")) << Row(2, 7);
  EXPECT_EQ(AttrAt(KeyPage(3), 7, 5), 0x70);  // back at TIDE
  EXPECT_TRUE(Row(3, 5).starts_with(" ╒═╡ QUORVEL DISKERY Collection ╞")) << Row(3, 5);
  // A menu disk's file view has its headings in the title box.
  EXPECT_EQ(Row(5, 2),
            "     │                            Disk ALPHA                             │\n");
  EXPECT_EQ(Row(5, 3),
            "     │                       Disk ALPHA heading 2                        │\n");
  EXPECT_TRUE(Row(5, 7).starts_with(" │   DISKID   QVD")) << Row(5, 7);
  EXPECT_EQ(Row(6, 22), "               Disk ALPHA heading 2\n");
}

// With --dos a described disk's program runs from its file view, with the
// disk; a menu disk's file view runs none (its program is its menu's).
TEST_F(BrowserFixture, WithDosAProgramOfADescribedDiskRunsFromItsFileView) {
  feed.batches = {{FolderDisk("Disk ALPHA", "ALPHA"), DescribedDisk("TIDE WATCH", "TIDE")}};
  folders["ALPHA"]->Write("GO.EXE", std::string("MZ\x90\0", 4));
  std::vector<std::string> ran;
  collection.run_program = [&](const CollectionItem& item, const std::string& path) {
    ran.push_back(std::string(item.disk().place()) + ": " + path);
  };
  machine.Scan(ScanDown).Key(KeyEnter).Key(KeyEnter).Key(KeyEsc);              // TIDE's GO.EXE
  machine.Scan(ScanUp).Scan(ScanF3).Scan(ScanDown).Key(KeyEnter).Key(KeyEsc);  // ALPHA's
  machine.Key(KeyEsc);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ran, std::vector<std::string>{"TIDE: GO.EXE"});
  EXPECT_EQ(Row(8, 23), "               a DOS program, 4 bytes\n");
}

// "/" filters the list by words in the headings, the description or the
// place, with the count in the title box; ESC clears it, and only then exits.
TEST_F(BrowserFixture, TheFilterKeepsTheDisksHoldingEveryWordTyped) {
  DiskParts letters = Disk("", "HOME\\LETTERS.ZIP");
  letters.described = true;
  letters.description = "Letter writer\nfor DOS 3.3";
  feed.batches = {{Disk("Tide Tables", "GAMES\\TIDES.ZIP"), Disk("Chess Master", "GAMES\\CHESS"),
                   letters, Disk("Star Atlas", "SCIENCE\\SKY.IMG")}};
  machine.Key('/').Text("games c").Key(KeyEnter).Key(KeyEsc);
  machine.Key('/').Text("dos").Key(KeyEnter).Key(KeyEsc).Key(KeyEsc);
  EXPECT_EQ(Run(), 0);
  // The title box's count line, without the spaces round it.
  auto count = [&](std::size_t page) {
    const std::string row = Row(page, 3);
    const std::size_t start = row.find_first_not_of(' ', row.find("│") + 3);
    return row.substr(start, row.find("  ", start) - start);
  };
  EXPECT_EQ(Row(1, 25), " Filter : _   Enter Keeps It   ESC Clears It\n");
  EXPECT_EQ(count(6), "2 of 4 disks");
  EXPECT_EQ(count(8), "1 of 4 disks");
  EXPECT_TRUE(Row(8, 6).starts_with(" │  Chess Master ")) << Row(8, 6);
  EXPECT_EQ(Row(8, 7), " │" + std::string(76, ' ') + "│\n");
  EXPECT_TRUE(Row(8, 20).starts_with(" ╘═══════════════╡ Filter : games c ╞")) << Row(8, 20);
  // Kept: the key line is the list's again, the filter still on the frame.
  EXPECT_TRUE(Row(9, 25).starts_with(" Up/Down  PgUp")) << Row(9, 25);
  EXPECT_TRUE(Row(9, 20).starts_with(" ╘═══════════════╡ Filter : games c ╞")) << Row(9, 20);
  // Cleared: every disk, the bar still on Chess Master.
  EXPECT_EQ(count(10), "4 disks");
  EXPECT_EQ(AttrAt(KeyPage(10), 7, 5), 0x70);
  // A word of the description.
  EXPECT_EQ(count(14), "1 of 4 disks");
  EXPECT_TRUE(Row(14, 6).starts_with(" │  Letter writer ")) << Row(14, 6);
  EXPECT_EQ(count(16), "4 disks");
}

}  // namespace
}  // namespace qvd
