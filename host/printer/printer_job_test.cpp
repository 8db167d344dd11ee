#include "host/printer/printer_job.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "disk_folder.h"
#include "host/printer/printer_port.h"
#include "printer_test_pdf.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using printer_test::PdfPageCount;
using printer_test::PdfPageLines;

// A pdf: printer on a clock the test moves.
struct PdfPort {
  std::chrono::steady_clock::time_point now{};
  std::unique_ptr<PrinterPort> port;

  explicit PdfPort(const fs::path& path) {
    PrinterPortOptions options;
    options.paper = LetterPaper;
    options.clock = [this] { return now; };
    port = OpenPrinterPort("pdf:" + path.string(), options);
  }
  void Send(const std::string& bytes) {
    EXPECT_EQ(port->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  }
};

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> Text(const fs::path& pdf) {
  std::vector<std::string> lines;
  for (const auto& page : PdfPageLines(pdf)) lines.insert(lines.end(), page.begin(), page.end());
  return lines;
}

TEST(PdfJobs, FolderGetsANewFileForEachJob) {
  DiskFolder disk;
  const fs::path folder = disk.path() / "Documents";
  PdfPort pdf(folder.string() + "/");
  EXPECT_EQ(pdf.port->Status(), 0x90);  // ready, and nothing made yet
  EXPECT_FALSE(fs::exists(folder));

  pdf.Send("first\r\n");
  pdf.now += 2999ms;
  pdf.port->Idle();
  EXPECT_FALSE(fs::exists(folder));  // still the same job
  pdf.now += 1ms;
  pdf.port->Idle();
  ASSERT_EQ(FilesIn(folder).size(), 1u);  // the folder and the file, as the job ends

  pdf.Send("\r\n\x0C\r\n");  // prints nothing: no file
  pdf.now += 3s;
  pdf.port->Idle();
  pdf.Send("second\x0C\r\n");
  pdf.now += 10s;
  pdf.Send("third");  // after a quiet spell, even with no idle call between
  pdf.port->Finish();

  const auto files = FilesIn(folder);
  ASSERT_EQ(files.size(), 3u);
  // qvdmenu-YYYYMMDD-HHMMSS-NNN.pdf
  const auto timed_name = [](const std::string& name) {
    const std::string digits = "qvdmenu-00000000-000000-000.pdf";
    if (name.size() != digits.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
      if (digits[i] == '0' ? !digit : name[i] != digits[i]) return false;
    }
    return true;
  };
  const std::vector<std::string> texts[] = {{"first"}, {"second"}, {"third"}};
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(timed_name(files[i].filename().string())) << files[i];
    EXPECT_EQ(PdfPageCount(files[i]), 1) << files[i];
    EXPECT_EQ(Text(files[i]), texts[i]) << files[i];
  }
}

TEST(PdfJobs, FileNameGetsEveryPageOfTheRun) {
  DiskFolder disk;
  const fs::path file = disk.path() / "run.pdf";
  PdfPort pdf(file);
  EXPECT_EQ(pdf.port->Status(), 0x90);

  pdf.Send("one\r\n");
  pdf.now += 3s;
  pdf.port->Idle();
  EXPECT_EQ(PdfPageCount(file), 1);

  pdf.Send("two\x0C\r\nthree\r\n\x0C\r\n");
  pdf.port->Finish();
  EXPECT_EQ(PdfPageCount(file), 3);
  EXPECT_EQ(Text(file), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(FilesIn(disk.path()), std::vector<fs::path>{file});  // no temporary left
}

TEST(PdfJobs, ReadyWhileTheFolderCanBeWritten) {
  DiskFolder disk;
  disk.Write("plain", "a file, not a folder");
  const fs::path plain = disk.path() / "plain";
  struct Case {
    std::string destination;
    uint8_t status;
  };
  const Case cases[] = {
      {"pdf:" + disk.path().string(), 0x90},
      {"pdf:" + (disk.path() / "new").string() + "/", 0x90},
      {"pdf:" + (disk.path() / "new" / "deeper").string() + "/", 0xB8},
      {"pdf:/dev/qvdmenu-test/", 0xB8},
      {"pdf:" + (disk.path() / "out.pdf").string(), 0x90},
      {"pdf:" + (plain / "sub").string() + "/", 0xB8},
      {"pdf:" + (plain / "out.pdf").string(), 0xB8},
      {"pdf:" + (disk.path() / "missing" / "out.pdf").string(), 0xB8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenPrinterPort(c.destination)->Status(), c.status) << c.destination;
  }
  // Asking made nothing.
  EXPECT_EQ(FilesIn(disk.path()), std::vector<fs::path>{plain});
  EXPECT_FALSE(fs::exists("/dev/qvdmenu-test"));
}

TEST(PdfJobs, ReadOnlyFolderIsNotReady) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into every folder";
  DiskFolder disk;
  const fs::path folder = disk.path() / "pdf";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(OpenPrinterPort("pdf:" + folder.string() + "/")->Status(), 0xB8);
  EXPECT_EQ(OpenPrinterPort("pdf:" + (folder / "sub").string() + "/")->Status(), 0xB8);
  EXPECT_EQ(OpenPrinterPort("pdf:" + (folder / "one.pdf").string())->Status(), 0xB8);
  fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
}  // namespace qvd
