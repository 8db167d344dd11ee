// qvdmenu --check as a user runs it: no terminal, a report on standard
// output, and the exit status of the worst disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "disk_folder.h"
#include "e2e_kit.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

// Runs `qvdmenu --check ARGS` (shell words) in the folder `cwd`.
ProgramRun RunCheck(const std::string& args, const std::string& cwd = ".") {
  // The words go into the command line as they are, so a caller quotes each path itself; two
  // quoted paths in one string are two disks to check.
  return RunProgram("--check " + args, cwd);
}

TEST(CheckE2e, SampleDiskHasOnlyItsNotes) {
  const ProgramRun run = RunCheck(Quote(QVD_SAMPLE_DISK));
  EXPECT_EQ(run.status, 0) << run.out;
  // The match begins at the colon, which leaves out the disk's name, as that depends on where the
  // sample lies. The newline at its end matters too: under --level=warning the same line goes on
  // with "(the notes not shown)".
  EXPECT_NE(run.out.find(": 0 errors, 0 warnings, 2 notes\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("prints 3 pages, 39 lines condensed"), std::string::npos) << run.out;
}

TEST(CheckE2e, ArchiveAndImageOfTheSampleCheckAsTheFolder) {
  const std::string folder = QVD_SAMPLE_DISK;
  // The folder is named last, so its report is reports[2], the one the archive and the image are
  // held against.
  const ProgramRun run =
      RunCheck("--format json '" + folder + ".zip' '" + folder + ".img' " + Quote(folder));
  EXPECT_EQ(run.status, 0) << run.out;
  std::istringstream lines(run.out);
  std::vector<nlohmann::json> reports;
  // In JSON each disk's report is one object on a line of its own, so the output is parsed line by
  // line, not as one document. A malformed line makes parse throw, which fails the test.
  for (std::string line; std::getline(lines, line);) reports.push_back(nlohmann::json::parse(line));
  // An ASSERT, since the loop below reads reports[2] and must not run with fewer reports.
  ASSERT_EQ(reports.size(), 3u);
  for (const nlohmann::json& report : reports) {
    EXPECT_EQ(report["findings"], reports[2]["findings"]) << report["disk"];
    EXPECT_EQ(report["manual"], reports[2]["manual"]) << report["disk"];
    EXPECT_EQ(report["readme"]["lines_held"], 302) << report["disk"];
  }
}

TEST(CheckE2e, ErrorsAndUnopenableDisksSetTheStatus) {
  DiskFolder faulty;
  // Three headings, then the README, the start command and the manual. The folder holds nothing
  // but this file, so both documents named are missing and give one error each; GO is not there
  // either, but adds none to the 2 expected.
  faulty.WriteLines("DISKID.QVD", {"One", "Two", "Three", "README.TXT", "GO", "MANUAL.DOC"});
  const ProgramRun errors = RunCheck("--format json " + Quote(faulty.path().string()));
  EXPECT_EQ(errors.status, 1) << errors.out;
  const nlohmann::json report = nlohmann::json::parse(errors.out);
  EXPECT_EQ(report["errors"], 2);  // no README, no manual
  // The faulty disk alone gives 1 and a path that cannot be opened gives 66; checked together, the
  // run ends with 66, whichever disk came first on the line being no excuse for the lower one.
  EXPECT_EQ(RunCheck(Quote(faulty.path().string()) + " /nonexistent/disk").status, 66);
}

// The disks' names are the host's (UTF-8), kept as they are in the report
// and its JSON; a control character in one is shown as '?', in the report's
// line and in the unopenable disk's finding.
TEST(CheckE2e, DiskNamesAreTheHostsText) {
  DiskFolder temp;
  const std::filesystem::path folder = temp.path() / "Spiele f\xC3\xBCr Kinder";
  std::filesystem::create_directories(folder);
  // NONE stands where a file would be named, so a folder with only DISKID.QVD still has 0 errors.
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // program reads it.
  std::ofstream(folder / "DISKID.QVD") << "One\r\nTwo\r\nThree\r\nNONE\r\nNONE\r\nNONE\r\n";
  // ESC ]0; up to BEL is the sequence that sets a terminal's window title: printed raw, this name
  // would act on the terminal instead of being shown.
  const std::filesystem::path hostile = temp.path() / "evil\x1b]0;owned\x07.zip";
  std::ofstream(hostile) << "not a disk";
  const ProgramRun text = RunCheck(Quote(folder.string()) + " " + Quote(hostile.string()));
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << text.out;
  // rfind with position 0 can match only at the start, so this asks that the report begin with the
  // folder's name, its UTF-8 bytes unchanged.
  EXPECT_EQ(text.out.rfind(folder.string() + ": 0 errors", 0), 0u) << text.out;
  // One '?' for each control character, here ESC and BEL; the printable "]0;owned" between them
  // stays.
  const std::string shown = (temp.path() / "evil?]0;owned?.zip").string();
  EXPECT_NE(text.out.find("\n" + shown + ": 1 error"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("the disk cannot be opened: " + shown + ": neither"), std::string::npos)
      << text.out;
  std::istringstream lines(
      RunCheck("--format json " + Quote(folder.string()) + " " + Quote(hostile.string())).out);
  std::vector<nlohmann::json> reports;
  for (std::string line; std::getline(lines, line);) reports.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0]["disk"], folder.string());
  EXPECT_EQ(reports[1]["disk"], shown);
  EXPECT_EQ(reports[1]["open_error"], shown + ": neither a folder, an archive nor a disk image");
}

// A ZIP whose README alone is encrypted (Info-ZIP's zip encrypts per file):
// the README is on the disk but cannot be opened, in the file's line, the
// finding and the JSON.
TEST(CheckE2e, AnEncryptedReadmeIsOnTheDiskButCannotBeOpened) {
  DiskFolder files;
  const std::filesystem::path sample = QVD_SAMPLE_DISK;
  for (const char* name : {"DISKID.QVD", "README.TXT", "TIDES.DOC"}) {
    std::filesystem::copy_file(sample / name, files.path() / name);
  }
  const std::string zip = (files.path() / "secret.zip").string();
  // Two runs of zip on one archive: the first adds the README with a password, the second adds the
  // other two files without one. DISKID.QVD has to stay readable, or the check would not get as
  // far as the README. The && makes the status 0 only if both runs succeed.
  ASSERT_EQ(std::system(("cd " + Quote(files.path().string()) + " && zip -q -P secret '" + zip +
                         "' README.TXT && zip -q '" + zip + "' DISKID.QVD TIDES.DOC")
                            .c_str()),
            0);
  const ProgramRun text = RunCheck("'" + zip + "'");
  // The disk itself opens, so this is an error on a disk (1), not a disk that cannot be opened
  // (66).
  EXPECT_EQ(text.status, 1) << text.out;
  EXPECT_NE(text.out.find("  README      README.TXT: cannot be opened: DOS error 5, access "
                          "denied\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  error    README      \"README.TXT\" cannot be opened: DOS error 5, "
                          "access denied: option 1 shows \"IoError = 5\"\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("not on the disk"), std::string::npos) << text.out;
  const nlohmann::json report = nlohmann::json::parse(RunCheck("--format json '" + zip + "'").out);
  EXPECT_EQ(report["readme"]["found"], true);
  EXPECT_EQ(report["readme"]["open_error"], 5);
  EXPECT_EQ(report["findings"][0]["code"], "readme-unopenable");
}

TEST(CheckE2e, CurrentFolderWhenNoDiskIsNamed) {
  // No disk follows the option, so the working folder is what gets checked, and it is reported as
  // ".". The value is joined with '=' here, where other tests give it as a separate word.
  const ProgramRun run = RunCheck("--format=json", QVD_SAMPLE_DISK);
  EXPECT_EQ(run.status, 0);
  const nlohmann::json report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report["disk"], ".");
  EXPECT_EQ(report["manual"]["pages"], 3);
}

// --level keeps the findings from that level up; the counts stay whole.
TEST(CheckE2e, LevelKeepsFindingsFromItUp) {
  const ProgramRun warnings = RunCheck("--level=warning " + Quote(QVD_SAMPLE_DISK));
  EXPECT_EQ(warnings.status, 0);
  EXPECT_NE(warnings.out.find(": 0 errors, 0 warnings, 2 notes (the notes not shown)\n"),
            std::string::npos)
      << warnings.out;
  // A finding's line starts with two spaces and its level. The counts line has "2 notes" with a
  // single space before it, so it cannot match by accident.
  EXPECT_EQ(warnings.out.find("  note "), std::string::npos) << warnings.out;
  EXPECT_NE(RunCheck("--level note " + Quote(QVD_SAMPLE_DISK)).out.find("  note "),
            std::string::npos);
  const ProgramRun json = RunCheck("--format json --level error " + Quote(QVD_SAMPLE_DISK));
  const nlohmann::json report = nlohmann::json::parse(json.out);
  // At level error both notes are left out of the list, yet the count read next is still 2.
  EXPECT_EQ(report["findings"].size(), 0u);
  EXPECT_EQ(report["notes"], 2);
  EXPECT_EQ(RunCheck("--level=info " + Quote(QVD_SAMPLE_DISK)).status, 64);
}

TEST(CheckE2e, UnknownFormatIsAUsageError) {
  const ProgramRun run = RunCheck("--format xml " + Quote(QVD_SAMPLE_DISK));
  EXPECT_EQ(run.status, 64);
  // Standard output stays empty on a usage error, so whatever reads the report gets no partial
  // one.
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace qvd
