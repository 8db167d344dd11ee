// A kept copy keeps up with its disk: the disk's changes the program did not
// touch are taken, the program's own stay, another disk at the same path
// gets a fresh copy; half-made copies of killed runs go, a stopped copy
// leaves nothing, names no folder takes are left out with a line.
#include "host/dos/dos_kept.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "host/dos/dos_drives.h"
#include "linked_modules.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

// Checks what becomes of a kept copy when its disk, the program or both change between runs. Most
// tests lay out a disk in a temporary folder, prepare its drives, alter one side or both and
// prepare again, then compare the files on drive A:, the lines said and what is left in the data
// folder. That data folder is the state carried from one run to the next, so the order of the
// calls within a test matters. The last tests also call DosTimeSeconds, RecordText and ParseRecord
// directly.
std::map<std::string, std::string> Files(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = ReadFileBytes(entry.path().string());
    }
  }
  return files;
}

// Sorted, since a directory is listed in no set order and the tests compare with lists in name
// order.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The first three lines become the record's headings, without their line ends. Tests that write
// the same text again stay the same disk for PlaceFreshCopy, whatever else on it changes.
const std::string DiskId = "Disk 3: HELLO\r\nSays hello\r\nShareware\r\nNONE\r\nHELLO\r\nNONE\r\n";

// Adds and overwrites but removes nothing, so a second call edits the disk; a file that should go
// has to be removed by the test.
void WriteDisk(const fs::path& disk, const std::map<std::string, std::string>& files) {
  fs::create_directories(disk);
  for (const auto& [name, bytes] : files) {
    fs::create_directories((disk / name).parent_path());
    WriteFileBytes((disk / name).string(), bytes);
  }
}

DosDisk FolderDisk(const fs::path& path) {
  DosDisk disk;
  disk.path = path.string();
  disk.kind = DiskKind::Folder;
  return disk;
}

bool Prepare(const DosDisk& disk, const DiskFolder& temp, KeptDrives& drives,
             const std::function<bool()>& stopped = {}) {
  std::string error;
  const bool made = PrepareKeptDrives(disk, temp.Path("data"), drives, error, stopped);
  // A failure counts as an error only when no `stopped` was passed; a test that passes one checks
  // the result itself.
  EXPECT_TRUE(made || stopped) << error;
  return made;
}

TEST(KeptCopy, TheDisksChangesAreTakenUnlessTheProgramChangedTheFile) {
  DiskFolder temp;
  const fs::path disk = temp.Path("HELLO");
  WriteDisk(disk, {{"DISKID.QVD", DiskId},
                   {"HELLO.BAT", "ECHO one\r\n"},
                   {"GAME.CFG", "sound=1\r\n"},
                   {"DATA/LEVEL.DAT", "1"},
                   {"README", "old"}});
  KeptDrives drives;
  ASSERT_TRUE(Prepare(FolderDisk(disk), temp, drives));
  // The program changes its settings and saves a game.
  WriteFileBytes((drives.drive_a / "GAME.CFG").string(), "sound=0\r\n");
  // Not on the disk at the first run, so the first record has no entry for it.
  WriteFileBytes((drives.drive_a / "SAVE.GAM").string(), "level 2");
  // The disk is edited: HELLO.BAT and GAME.CFG changed, a file added, one
  // file gone.
  WriteDisk(disk, {{"HELLO.BAT", "ECHO two\r\n"},
                   {"GAME.CFG", "sound=2\r\n"},
                   {"DATA/NEW.DAT", "2"},
                   {"SAVE.GAM", "the disk's own"}});
  fs::remove(disk / "README");

  KeptDrives again;
  ASSERT_TRUE(Prepare(FolderDisk(disk), temp, again));
  EXPECT_EQ(again.folder, drives.folder);
  // README is not in the new record and is never looked at. SAVE.GAM is on the disk now but was
  // not in the old record, so the program's file of that name stays. GAME.CFG differs from its
  // recorded hash on both sides and stays too; HELLO.BAT differs only on the disk and is taken.
  EXPECT_EQ(Files(again.drive_a), (std::map<std::string, std::string>{
                                      {"DISKID.QVD", DiskId},
                                      {"HELLO.BAT", "ECHO two\r\n"},  // the disk's change
                                      {"GAME.CFG", "sound=0\r\n"},    // the program's
                                      {"DATA/LEVEL.DAT", "1"},
                                      {"DATA/NEW.DAT", "2"},    // new on the disk
                                      {"SAVE.GAM", "level 2"},  // the program's
                                      {"README", "old"},        // still kept
                                  }));
  ASSERT_EQ(again.said.size(), 1u);
  // SAVE.GAM is left as it was without being named: only a file that was recorded before can be
  // listed as kept.
  EXPECT_EQ(again.said[0], "drive A: in " + again.folder.string() +
                               " takes the disk's changes: refreshed HELLO.BAT; added "
                               "DATA/NEW.DAT; kept as the program left them GAME.CFG");
  // Only the kept folder is left: the fresh copy is gone.
  EXPECT_EQ(Names(temp.Path("data")), std::vector<std::string>{again.folder.filename().string()});

  // Nothing changed since: nothing is said; the program's change still stays.
  KeptDrives third;
  // The second run left a record with the hash of the disk's sound=2. The disk still has that, so
  // GAME.CFG passes as unchanged and is not listed again, though the kept file says sound=0.
  ASSERT_TRUE(Prepare(FolderDisk(disk), temp, third));
  EXPECT_TRUE(third.said.empty());
  EXPECT_EQ(ReadFileBytes((third.drive_a / "GAME.CFG").string()), "sound=0\r\n");
}

TEST(KeptCopy, AnotherDiskAtThePathGetsAFreshCopyTheOldMovedAside) {
  DiskFolder temp;
  const fs::path disk = temp.Path("DISK");
  WriteDisk(disk, {{"DISKID.QVD", DiskId}, {"HELLO.BAT", "ECHO one\r\n"}});
  KeptDrives drives;
  ASSERT_TRUE(Prepare(FolderDisk(disk), temp, drives));
  WriteFileBytes((drives.drive_a / "SAVE.GAM").string(), "mine");
  fs::remove_all(disk);
  // Other first three lines at the same path: the headings differ, so the whole folder is
  // exchanged and no file is merged.
  WriteDisk(disk, {{"DISKID.QVD", "Disk 9: OTHER\r\nx\r\ny\r\nNONE\r\nGO\r\nNONE\r\n"},
                   {"GO.BAT", "ECHO other\r\n"}});
  KeptDrives again;
  ASSERT_TRUE(Prepare(FolderDisk(disk), temp, again));
  EXPECT_EQ(again.folder, drives.folder);
  EXPECT_EQ(Names(again.drive_a), (std::vector<std::string>{"DISKID.QVD", "GO.BAT"}));
  // Nothing was moved aside before, so the first name tried, without a number, is free.
  const fs::path aside = drives.folder.string() + ".old";
  EXPECT_EQ(ReadFileBytes((aside / "A/SAVE.GAM").string()), "mine");
  ASSERT_EQ(again.said.size(), 1u);
  EXPECT_EQ(again.said[0], "another disk is at " + disk.string() +
                               " now: its copy is made anew, the old one is kept in " +
                               aside.string());
}

TEST(KeptCopy, AFloppyImageIsRefreshedWholeUnlessTheProgramWroteToIt) {
  DiskFolder temp;
  const std::string image = temp.Path("DISK.IMG");
  ASSERT_TRUE(MakeImage(image, 720, {{"DISKID.QVD", DiskId}, {"HELLO.BAT", "ECHO one\r\n"}}));
  OpenedDisk opened = OpenDisk(image, LinkedArchiveModule);
  DosDisk disk{image, DiskKind::Image, opened.disk.get(), nullptr, {}};
  KeptDrives drives;
  ASSERT_TRUE(Prepare(disk, temp, drives));
  ASSERT_EQ(drives.kind, DriveAKind::FloppyImage);
  // A new image at the same path with the same DISKID.QVD, so it is still the same disk.
  ASSERT_TRUE(MakeImage(image, 720, {{"DISKID.QVD", DiskId}, {"HELLO.BAT", "ECHO two\r\n"}}));
  KeptDrives again;
  ASSERT_TRUE(Prepare(disk, temp, again));
  // An image drive has one recorded file, so a single changed file inside it replaces the image as
  // a whole.
  EXPECT_EQ(ReadFileBytes(again.drive_a.string()), ReadFileBytes(image));
  EXPECT_EQ(again.said.size(), 1u);

  // The program wrote to its drive: the disk's next change is not taken.
  std::string bytes = ReadFileBytes(again.drive_a.string());
  // One flipped bit in the last byte keeps the size the same, so only the hash can tell that the
  // program wrote to the image.
  bytes[bytes.size() - 1] ^= 1;
  WriteFileBytes(again.drive_a.string(), bytes);
  ASSERT_TRUE(MakeImage(image, 720, {{"DISKID.QVD", DiskId}, {"HELLO.BAT", "ECHO three\r\n"}}));
  KeptDrives third;
  ASSERT_TRUE(Prepare(disk, temp, third));
  EXPECT_EQ(ReadFileBytes(third.drive_a.string()), bytes);
}

TEST(KeptCopy, HalfMadeCopiesOfKilledRunsGoButNotOneInProgress) {
  DiskFolder temp;
  const fs::path disk = temp.Path("DISK");
  WriteDisk(disk, {{"DISKID.QVD", DiskId}});
  const fs::path data = temp.Path("data");
  const std::string other = "OTHER-0123456789abcdef";
  fs::create_directories(data / (other + ".new-AbCdEf/A"));
  WriteFileBytes((data / (other + ".new-AbCdEf/A/BIG")).string(), std::string(4096, 'x'));
  // Kept folders of disks whose names only look so stay.
  const std::vector<std::string> kept = {"x.new-y.zip-0123456789abcdef", other + ".old",
                                         "OTHER.new-AbCdEf"};
  // The first has ".new-" in the middle but ends in the hex digits, the second ends in ".old", and
  // the third has no hex digits before ".new-". The leftover made above has both, in that order.
  for (const std::string& name : kept) fs::create_directories(data / name / "A");
  KeptDrives drives;
  ASSERT_TRUE(Prepare(FolderDisk(disk), temp, drives));
  std::vector<std::string> left = kept;
  left.push_back(drives.folder.filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Names(data), left);
  for (const std::string& name : kept) fs::remove_all(data / name);

  // Another run copying holds the data folder's lock: its copy stays.
  fs::create_directories(data / (other + ".new-GhIjKl/A"));
  const int lock = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Stands for another run at work. flock ties the lock to this open of the folder, so it counts
  // against other opens even in the same process. Closing it below gives the lock up, and the next
  // Prepare is expected to clear the leftover away.
  ASSERT_EQ(::flock(lock, LOCK_SH), 0);
  ASSERT_TRUE(Prepare(FolderDisk(disk), temp, drives));
  EXPECT_TRUE(fs::exists(data / (other + ".new-GhIjKl/A")));
  ::close(lock);
  ASSERT_TRUE(Prepare(FolderDisk(disk), temp, drives));
  EXPECT_FALSE(fs::exists(data / (other + ".new-GhIjKl")));
}

TEST(KeptCopy, AStoppedCopyLeavesNothing) {
  DiskFolder temp;
  const fs::path disk = temp.Path("DISK");
  std::map<std::string, std::string> files = {{"DISKID.QVD", DiskId}};
  for (int i = 0; i < 20; ++i) files["F" + std::to_string(i)] = std::string(100000, 'x');
  WriteDisk(disk, files);
  // Stopped at each point of the copy in turn.
  for (int at = 0; at < 30; at += 7) {
    SCOPED_TRACE(at);
    int asked = 0;
    KeptDrives drives;
    // Answers false `at` times and true from then on: with 7, the eighth question stops the copy.
    // The largest value is 28, so the copy has to ask at least 29 times for each round to be
    // stopped, which the 21 files of the disk are there to bring about.
    EXPECT_FALSE(Prepare(FolderDisk(disk), temp, drives, [&] { return asked++ >= at; }));
    // The data folder may have been made before the stop, so an empty one is accepted as well as
    // none.
    EXPECT_TRUE(!fs::exists(temp.Path("data")) || fs::is_empty(temp.Path("data")));
  }
}

TEST(KeptCopy, NamesNoFolderTakesAreLeftOutWithALine) {
  DiskFolder temp;
  const std::string zip = temp.Path("LONG.ZIP");
  // With ".TXT" the name has 308 bytes, over the 255 that common Linux file systems allow.
  const std::string long_name(304, 'N');
  const std::string make =
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1],'w')\n"
      "z.writestr('DISKID.QVD','Disk 1: L\\r\\nx\\r\\ny\\r\\nNONE\\r\\nGO\\r\\nNONE\\r\\n')\n"
      "z.writestr('GO.BAT','ECHO\\r\\n')\n"
      "z.writestr('" +
      long_name +
      ".TXT','long')\n"
      "z.close()\n";
  if (!RunCommand("python3 -c " + Quote(make) + " " + Quote(zip))) GTEST_SKIP() << "no python3";
  OpenedDisk opened = OpenDisk(zip, LinkedArchiveModule);
  ASSERT_TRUE(opened.disk) << opened.error;
  DosDisk disk{zip, opened.kind, opened.disk.get(), nullptr, {}};
  KeptDrives drives;
  ASSERT_TRUE(Prepare(disk, temp, drives));
  EXPECT_EQ(Names(drives.drive_a), (std::vector<std::string>{"DISKID.QVD", "GO.BAT"}));
  ASSERT_EQ(drives.said.size(), 1u);
  EXPECT_EQ(drives.said[0],
            "not on drive A: (name too long for a folder here): " + long_name + ".TXT");
  // The archive's own times are recorded.
  CopyRecord record;
  ASSERT_TRUE(ParseRecord(ReadFileBytes((drives.folder / RecordFile).string()), record));
  ASSERT_EQ(record.files.size(), 2u);
  // In name order the second file is GO.BAT. Python's writestr stamps an entry with the current
  // time, so the recorded time must be a recent one and not the 0 of an unknown time.
  EXPECT_GT(record.files[1].time, 1600000000) << record.files[1].name;
}

// The record holds each file as copied: its size, hash and the disk's time.
TEST(KeptCopy, TheRecordHoldsWhatEachFileWasCopiedFrom) {
  DiskFolder temp;
  const fs::path disk = temp.Path("DISK");
  WriteDisk(disk, {{"DISKID.QVD", DiskId}, {"DATA/LEVEL.DAT", "12345"}});
  // 400 days back, so that a time taken at the moment of copying could not pass for the disk's
  // own.
  const auto when = fs::last_write_time(disk / "DATA/LEVEL.DAT") - std::chrono::hours(24 * 400);
  fs::last_write_time(disk / "DATA/LEVEL.DAT", when);
  KeptDrives drives;
  ASSERT_TRUE(Prepare(FolderDisk(disk), temp, drives));
  CopyRecord record;
  ASSERT_TRUE(ParseRecord(ReadFileBytes((drives.folder / RecordFile).string()), record));
  EXPECT_EQ(record.headings,
            (std::vector<std::string>{"Disk 3: HELLO", "Says hello", "Shareware"}));
  ASSERT_EQ(record.files.size(), 2u);
  // "DATA/LEVEL.DAT" sorts before "DISKID.QVD", so it comes first in the record.
  const RecordedFile& level = record.files[0];
  EXPECT_EQ(level.name, "DATA/LEVEL.DAT");
  EXPECT_EQ(level.size, 5u);
  std::uint64_t hash = 0;
  ASSERT_TRUE(HashFile(drives.drive_a / "DATA/LEVEL.DAT", hash));
  EXPECT_EQ(level.hash, hash);
  struct stat st {};
  ASSERT_EQ(::stat((disk / "DATA/LEVEL.DAT").c_str(), &st), 0);
  EXPECT_EQ(level.time, st.st_mtime);
}

TEST(KeptCopy, DosTimesAreReadAsUtcSeconds) {
  EXPECT_EQ(DosTimeSeconds(0), 0);
  EXPECT_EQ(DosTimeSeconds(0x5A210000u), 1735689600);                   // 2025-01-01 00:00:00
  // 0x6021 splits into 12, 1 and 1; the last is in steps of two seconds, which gives the 2 at the
  // end of the sum.
  EXPECT_EQ(DosTimeSeconds(0x5A216021u), 1735689600 + 43200 + 60 + 2);  // 12:01:02
}

// Runs of one disk at once, first or later ones, each find one whole copy.
TEST(KeptCopy, RunsOfOneDiskAtOnceLeaveOneWholeCopy) {
  DiskFolder temp;
  const fs::path disk = temp.Path("DISK");
  std::map<std::string, std::string> files = {{"DISKID.QVD", DiskId}};
  for (int i = 0; i < 30; ++i) files["F" + std::to_string(i)] = std::string(20000, 'a' + i % 26);
  WriteDisk(disk, files);
  for (int round = 0; round < 10; ++round) {
    // The first round makes the copy, rounds 1 to 4 find it up to date, and from here on the four
    // runs compete to refresh one changed file.
    if (round == 5) WriteDisk(disk, {{"F0", "changed"}});
    std::vector<std::thread> runs;
    std::vector<KeptDrives> found(4);
    // Each thread writes its own element. A vector<bool> would pack the flags into shared bytes,
    // and these writes would then race.
    std::vector<int> made(4, 0);
    for (int i = 0; i < 4; ++i) {
      runs.emplace_back([&, i] {
        std::string error;
        made[i] = PrepareKeptDrives(FolderDisk(disk), temp.Path("data"), found[i], error);
      });
    }
    for (std::thread& run : runs) run.join();
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(made[i]) << round;
      EXPECT_EQ(Files(found[i].drive_a).size(), files.size()) << round;
    }
    // One entry means that no fresh copy was left over and no folder was moved aside by a run that
    // lost the race.
    EXPECT_EQ(Names(temp.Path("data")).size(), 1u) << round;
  }
  KeptDrives drives;
  ASSERT_TRUE(Prepare(FolderDisk(disk), temp, drives));
  EXPECT_EQ(ReadFileBytes((drives.drive_a / "F0").string()), "changed");
}

TEST(KeptCopy, RecordsReadBackAsWritten) {
  CopyRecord record;
  // Spaces, a '%', a control byte and an empty heading: each would break or vanish in a line split
  // at white space if it were written plainly.
  record.headings = {"Disk 1: A B", "100% \x01 odd", ""};
  // Given in name order because ParseRecord sorts what it reads. The name's '\n' would end its
  // line if it were not escaped, and the hash starts with a zero digit.
  record.files = {{"A B/%x\tz\n", 12, 1700000000, 0x0123456789abcdefull}, {"Z", 0, 0, 1}};
  CopyRecord back;
  ASSERT_TRUE(ParseRecord(RecordText(record), back));
  EXPECT_EQ(back.headings, record.headings);
  ASSERT_EQ(back.files.size(), 2u);
  EXPECT_EQ(back.files[0].name, record.files[0].name);
  EXPECT_EQ(back.files[0].size, 12u);
  EXPECT_EQ(back.files[0].time, 1700000000);
  EXPECT_EQ(back.files[0].hash, 0x0123456789abcdefull);
  // In turn: a kind of line that is not known, a size that is no number, a code with a character
  // that is no hex digit, and a code cut short.
  for (const char* bad : {"what 1\n", "file x 1 2 N\n", "heading %G0\n", "file 1 2 3 %4\n"}) {
    EXPECT_FALSE(ParseRecord(bad, back)) << bad;
  }
}

}  // namespace
}  // namespace qvd
