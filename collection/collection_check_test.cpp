// --check over a collection: every disk, in list order, whatever the jobs.
#include "collection/collection_check.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "disk_folder.h"
#include "linked_modules.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

// What one finished run left behind: its exit status, its JSON reports in the order they were
// written, and the raw text of its error stream, carriage returns of the progress line included.
struct Checked {
  int status;
  std::vector<nlohmann::json> reports;
  std::string err;
};

// Runs the check in JSON with both streams held in memory, then parses the output line by line,
// one report to a line. A line that is not JSON makes the parse throw, so stray text in the output
// fails the test that called this.
Checked CheckAll(const std::vector<std::string>& disks, int jobs, bool progress = false) {
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  CheckOptions options;
  options.archive_module = LinkedArchiveModule;
  Checked c;
  c.status = RunCollectionCheck(disks, CheckFormat::Json, jobs, options, out, err, progress);
  // The buffers and sizes of open_memstream are settled only by a flush or close, so both streams
  // are closed before their text is read. The buffers outlive the streams and are freed by hand
  // below.
  std::fclose(out);
  std::fclose(err);
  std::istringstream lines(std::string(out_text, out_size));
  for (std::string line; std::getline(lines, line);)
    c.reports.push_back(nlohmann::json::parse(line));
  c.err.assign(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  return c;
}

// The text a check writes to its standard output.
std::string CheckText(const std::vector<std::string>& disks, Level level = Level::Note) {
  char* out_text = nullptr;
  std::size_t out_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  CheckOptions options;
  options.archive_module = LinkedArchiveModule;
  options.level = level;
  // Two jobs, and the status is dropped: callers look at the text alone.
  RunCollectionCheck(disks, CheckFormat::Plain, 2, options, out, stderr, false);
  std::fclose(out);
  std::string text(out_text, out_size);
  std::free(out_text);
  return text;
}

class CollectionCheck : public ::testing::Test {
 protected:
  // Runs before each test of the fixture. The shelf ends up with eight disks: DISK1 to DISK6 and
  // the two ZIPs inside BUNDLE.ZIP. A failed ASSERT here keeps the test body from running on half
  // a shelf.
  void SetUp() override {
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    for (int i = 1; i <= 6; ++i) {
      const std::string name = "DISK" + std::to_string(i);
      shelf.WriteLines(name + "/DISKID.QVD", {"Disk " + name, "", "", "NONE", "GO", "NONE"});
    }
    // One that the menu cannot read: its README is missing.
    shelf.WriteLines("DISK3/DISKID.QVD", {"Disk DISK3", "", "", "README.TXT", "GO", "NONE"});
    // And two inside a ZIP of ZIPs, one of them cut short.
    const std::string dir = shelf.Path("make");
    fs::create_directories(dir);
    WriteFileBytes(dir + "/DISKID.QVD", DosLines({"Disk INNER", "", "", "NONE", "GO", "NONE"}));
    // Zipping from within the folder puts DISKID.QVD at the root of INNER.ZIP, with no folder
    // before its name. The loose copy is then removed, leaving the folder to the archives.
    ASSERT_TRUE(
        RunCommand("cd " + Quote(dir) + " && zip -q INNER.ZIP DISKID.QVD && rm DISKID.QVD"));
    // Forty bytes reach just past the first entry's header, 30 fixed bytes and the 10 of the name
    // DISKID.QVD. The directory at the end of the ZIP is lost, so the file starts as a ZIP but
    // cannot be read as one.
    WriteFileBytes(dir + "/CUT.ZIP", ReadFileBytes(dir + "/INNER.ZIP").substr(0, 40));
    ASSERT_TRUE(RunCommand("cd " + Quote(dir) + " && zip -q -0 " + Quote(shelf.Path("BUNDLE.ZIP")) +
                           " INNER.ZIP CUT.ZIP"));
    // The scratch folder lies inside the shelf, so it has to go before a scan, which would
    // otherwise come upon the loose ZIPs as well.
    fs::remove_all(dir);
  }
  // The cache is kept apart from the shelf, so that nothing stored there turns up in a scan of the
  // shelf.
  DiskFolder cache, shelf;
};

TEST_F(CollectionCheck, EachDiskInListOrderTheWorstStatusAndTheSameWithManyJobs) {
  const Checked one = CheckAll({shelf.path().string()}, 1);
  const std::string root = shelf.path().string();
  std::vector<std::string> names;
  for (const nlohmann::json& r : one.reports) names.push_back(r["disk"]);
  // CUT.ZIP comes before INNER.ZIP although it was zipped after it: the list goes by name, not by
  // the order of entries in the archive.
  EXPECT_EQ(names,
            (std::vector<std::string>{root + "/BUNDLE.ZIP/CUT.ZIP", root + "/BUNDLE.ZIP/INNER.ZIP",
                                      root + "/DISK1", root + "/DISK2", root + "/DISK3",
                                      root + "/DISK4", root + "/DISK5", root + "/DISK6"}));
  // DISK3 has an error too, which alone would give 1, but a disk that cannot be opened outranks
  // it.
  EXPECT_EQ(one.status, 66);  // the cut ZIP cannot be opened
  EXPECT_EQ(one.reports[0]["opened"], false);
  EXPECT_EQ(one.reports[1]["opened"], true);
  EXPECT_EQ(one.reports[1]["diskid"]["found_as"], "DISKID.QVD");
  EXPECT_EQ(one.err, "");
  const Checked many = CheckAll({shelf.path().string()}, 4, true);
  ASSERT_EQ(many.reports.size(), one.reports.size());
  for (std::size_t i = 0; i < one.reports.size(); ++i)
    EXPECT_EQ(many.reports[i], one.reports[i]) << i;
  EXPECT_EQ(many.status, 66);
  // Searched for, not compared whole: the total grows while the scan goes on, so earlier counts
  // vary from run to run, and the line is blanked at the end. The last report is written once all
  // eight disks are listed, so this count is certain.
  EXPECT_NE(many.err.find("\rqvdmenu: 8 of 8 disks checked"), std::string::npos) << many.err;
  // Without the cut ZIP the worst is DISK3's error.
  fs::remove(shelf.Path("BUNDLE.ZIP"));
  EXPECT_EQ(CheckAll({shelf.path().string()}, 3).status, 1);
}

TEST_F(CollectionCheck, ADiskNamedIsCheckedAsOneDiskAndNothingNamedIsTheCurrentFolder) {
  const Checked disk = CheckAll({shelf.Path("DISK1")}, 2);
  ASSERT_EQ(disk.reports.size(), 1u);
  EXPECT_EQ(disk.reports[0]["disk"], shelf.Path("DISK1"));
  EXPECT_EQ(disk.status, 0);
  // The status is left unchecked, since it depends on the folder the test is run from.
  const Checked none = CheckAll({}, 2);
  ASSERT_EQ(none.reports.size(), 1u);
  EXPECT_EQ(none.reports[0]["disk"], ".");
}

TEST_F(CollectionCheck, ReportsKeepTheOrderOfTheNamesAndOfEachListWhileTheScanGoesOn) {
  // Enough disks that many jobs check some while the scan still finds more.
  for (int i = 10; i < 70; ++i) {
    // Numbers from 10 to 69 all have two digits, so the order by name is also the order by number.
    const std::string name = "MORE/D" + std::to_string(i);
    shelf.WriteLines(name + "/DISKID.QVD", {"Disk " + name, "", "", "NONE", "GO", "NONE"});
  }
  DiskFolder empty;
  // The names overlap on purpose: DISK2 and MORE are also inside the shelf, and are reported again
  // where they are named. The empty folder holds no disk, so it gets one report under its own
  // name.
  const std::vector<std::string> names = {shelf.path().string(), shelf.Path("DISK2"),
                                          empty.path().string(), shelf.Path("MORE")};
  const Checked one = CheckAll(names, 1);
  // The shelf gives its 8 disks at 0 to 7 and MORE's 60 at 8 to 67, then DISK2 is at 68, the empty
  // folder at 69, and MORE again from 70 to 129.
  ASSERT_EQ(one.reports.size(), 8u + 60u + 1u + 1u + 60u);
  EXPECT_EQ(one.reports[8]["disk"], shelf.path().string() + "/MORE/D10");
  EXPECT_EQ(one.reports[68]["disk"], shelf.Path("DISK2"));
  EXPECT_EQ(one.reports[69]["disk"], empty.path().string());
  EXPECT_EQ(one.reports[70]["disk"], shelf.Path("MORE") + "/D10");
  // Repeated because threads finish in a different order each time, and one run could come out
  // right by luck.
  for (int run = 0; run < 3; ++run) {
    const Checked many = CheckAll(names, 16, run == 0);
    ASSERT_EQ(many.reports.size(), one.reports.size());
    for (std::size_t i = 0; i < one.reports.size(); ++i)
      ASSERT_EQ(many.reports[i], one.reports[i]) << "run " << run << ", report " << i;
    EXPECT_EQ(many.status, one.status);
  }
}

// The text of a check over a collection ends with its totals, each disk
// counted by its worst finding whatever the level listed; one disk named
// alone has none. --level keeps the findings from that level up.
TEST_F(CollectionCheck, TextEndsWithTheTotalsAndTheLevelKeepsFindingsFromItUp) {
  const std::string all = CheckText({shelf.path().string()});
  // The two errors are CUT.ZIP, which cannot be opened, and DISK3; disks with notes alone count as
  // fine. The first line end closes the last report and the second makes the blank line before the
  // totals.
  const std::string totals = "\n\n8 disks checked: 2 with errors, 0 with warnings, 6 fine\n";
  EXPECT_TRUE(all.ends_with(totals)) << all;
  EXPECT_NE(all.find("\n  note     "), std::string::npos) << all;
  const std::string errors = CheckText({shelf.path().string()}, Level::Error);
  EXPECT_TRUE(errors.ends_with(totals)) << errors;
  // The line start and padding match a listed finding only, not the word "notes" in a disk's
  // summary line, which stays.
  EXPECT_EQ(errors.find("\n  note     "), std::string::npos) << errors;
  EXPECT_NE(errors.find("\n  error    README      \"README.TXT\" is not on the disk"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("/DISK1: 0 errors, 0 warnings, 3 notes (the notes not shown)\n"),
            std::string::npos)
      << errors;
  // Two disks named are totalled; one alone, or JSON, is not.
  EXPECT_TRUE(CheckText({shelf.Path("DISK1"), shelf.Path("DISK3")})
                  .ends_with("\n\n2 disks checked: 1 with errors, 0 with warnings, 1 fine\n"));
  EXPECT_EQ(CheckText({shelf.Path("DISK1")}).find("checked:"), std::string::npos);
  // Totals written as a JSON object would parse, but would have no "disk".
  for (const nlohmann::json& r : CheckAll({shelf.path().string()}, 2).reports)
    EXPECT_TRUE(r.contains("disk")) << r;
}

// A warning, not only an error, keeps a disk from being counted fine.
TEST(CheckTotals, EachDiskCountsByItsWorstFinding) {
  CheckTotals totals;
  auto report = [](std::vector<Level> levels) {
    DiskReport r;
    for (Level l : levels) r.findings.push_back({l, "code", "disk", "why"});
    return r;
  };
  // Three findings of different levels still add one disk, under errors alone, so the three counts
  // sum to the number checked.
  totals.Add(report({Level::Note, Level::Warning, Level::Error}));
  totals.Add(report({Level::Warning, Level::Note}));
  totals.Add(report({Level::Note}));
  totals.Add(report({}));
  EXPECT_EQ(totals.Line(), "4 disks checked: 1 with errors, 1 with warnings, 2 fine\n");
  CheckTotals one;
  // A count of one takes the singular, "1 disk".
  one.Add(report({}));
  EXPECT_EQ(one.Line(), "1 disk checked: 0 with errors, 0 with warnings, 1 fine\n");
}

}  // namespace
}  // namespace qvd
