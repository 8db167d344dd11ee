// Job printers: when a job ends and where it goes.
#include "host/printer/printer_job.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "disk_folder.h"
#include "host/printer/printer_factory.h"
#include "linked_modules.h"
#include "printer_test_pdf.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using printer_test::PdfPageCount;
using printer_test::PdfPageLines;

// A pdf: printer on a clock the test moves.
struct PdfPort {
  // Starts at the clock's epoch and moves only when a test adds to it, so quiet spells pass
  // without sleeping.
  std::chrono::steady_clock::time_point now{};
  std::unique_ptr<PrinterPort> port;

  explicit PdfPort(const fs::path& path) {
    PrinterPortOptions options = LinkedPrinterOptions();
    options.paper = LetterPaper;
    // The lambda holds the address of this PdfPort, so the object must stay in place for as long
    // as the port may ask for the time.
    options.clock = [this] { return now; };
    port = OpenPrinterPort("pdf:" + path.string(), options);
  }
  void Send(const std::string& bytes) {
    EXPECT_EQ(port->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  }
  // A pdf: destination is a job printer.
  void Settle() { static_cast<JobPrinter&>(*port).Settle(); }
};

// Sorted because a directory iterator gives entries in no fixed order. Timed names start with date
// and time and end in a number, so name order can stand for job order. The iterator throws when
// the folder does not exist.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Joins the lines of all pages into one list. Page breaks are lost here, so the tests check
// PdfPageCount beside it.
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

  EXPECT_FALSE(pdf.port->Idle());  // no job: no call wanted
  pdf.Send("first\r\n");
  // The quiet spell is counted from this write. At 2999 ms Idle must still name the deadline, sent
  // + 3000 ms; one millisecond later the job is over, so the limit itself counts as quiet.
  const auto sent = pdf.now;
  pdf.now += 2999ms;
  EXPECT_EQ(pdf.port->Idle(), sent + 3000ms);  // the end of the quiet spell
  // Without this wait, a job ended too early could still be on its way to the disk, and the next
  // check would miss it.
  pdf.Settle();
  EXPECT_FALSE(fs::exists(folder));  // still the same job
  pdf.now += 1ms;
  pdf.port->Idle();
  pdf.Settle();
  ASSERT_EQ(FilesIn(folder).size(), 1u);  // the folder and the file, once the job has ended
  EXPECT_FALSE(pdf.port->Idle());         // the job is over: no call wanted

  // Blank lines around a form feed still make a job, and it ends like any other, but its document
  // is empty. That is why four jobs leave three files below.
  pdf.Send("\r\n\x0C\r\n");  // prints nothing: no file
  pdf.now += 3s;
  pdf.port->Idle();
  // The form feed and the blank line after the text must not add a page: this file is expected to
  // have exactly one.
  pdf.Send("second\x0C\r\n");
  pdf.now += 10s;
  // Write has to notice by itself that 10 s have gone by and end the job before it. Otherwise
  // "second" and "third" would share a file and the count would be two.
  pdf.Send("third");  // after a quiet spell, even with no idle call between
  // Ends the open job at once: the clock has not moved since "third" was written.
  pdf.port->Finish();

  const auto files = FilesIn(folder);
  ASSERT_EQ(files.size(), 3u);
  // qvdmenu-YYYYMMDD-HHMMSS-NNN.pdf
  const auto timed_name = [](const std::string& name) {
    const std::string digits = "qvdmenu-00000000-000000-000.pdf";
    if (name.size() != digits.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
      // In the pattern a 0 stands for any digit; every other character, such as a dash or the dot,
      // must match itself.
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

// With a file name as destination, a later job does not replace the earlier pages: the file is
// made to hold the whole run so far.
TEST(PdfJobs, FileNameGetsEveryPageOfTheRun) {
  DiskFolder disk;
  const fs::path file = disk.path() / "run.pdf";
  PdfPort pdf(file);
  EXPECT_EQ(pdf.port->Status(), 0x90);

  pdf.Send("one\r\n");
  pdf.now += 3s;
  pdf.port->Idle();
  pdf.Settle();
  EXPECT_EQ(PdfPageCount(file), 1);

  // Two printed pages, then a form feed with only a blank line after it, which adds none: 1 page
  // from the first job + 2 = 3.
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
  const std::string d = disk.path().string();
  struct Case {
    std::string destination;
    uint8_t status;
    std::string unready;  // why not, as said at the end of the run
  };
  const Case cases[] = {
      {"pdf:" + d, 0x90, ""},
      {"pdf:" + d + "/new/", 0x90, ""},
      {"pdf:" + d + "/new/deeper/", 0xB8,
       "pdf:" + d + "/new/deeper/: cannot make the folder " + d + "/new/deeper: " + d +
           "/new does not exist"},
      {"pdf:/dev/qvdmenu-test/", 0xB8,
       "pdf:/dev/qvdmenu-test/: cannot make the folder /dev/qvdmenu-test: /dev is a folder of "
       "the kernel's"},
      {"pdf:" + d + "/out.pdf", 0x90, ""},
      {"pdf:" + d + "/plain/sub/", 0xB8,
       "pdf:" + d + "/plain/sub/: cannot make the folder " + d + "/plain/sub: " + d +
           "/plain is not a folder"},
      {"pdf:" + d + "/plain/", 0xB8, "pdf:" + d + "/plain/: " + d + "/plain is not a folder"},
      {"pdf:" + d + "/plain/out.pdf", 0xB8,
       "pdf:" + d + "/plain/out.pdf: " + d + "/plain is not a folder"},
      {"pdf:" + d + "/missing/out.pdf", 0xB8,
       "pdf:" + d + "/missing/out.pdf: " + d + "/missing does not exist"},
      {"pdf:" + d + "/", 0x90, ""},
  };
  for (const Case& c : cases) {
    const auto port = OpenPrinterPort(c.destination, LinkedPrinterOptions());
    EXPECT_EQ(port->Unready(), "") << c.destination;  // not asked yet
    EXPECT_EQ(port->Status(), c.status) << c.destination;
    EXPECT_EQ(port->Unready(), c.unready) << c.destination;
  }
  // Asking made nothing.
  EXPECT_EQ(FilesIn(disk.path()), std::vector<fs::path>{plain});
  EXPECT_FALSE(fs::exists("/dev/qvdmenu-test"));
}

// The kernel's folders are never written, as root too, whatever name leads
// there: the file system decides. Neither asking nor a job makes anything;
// the job is kept in the cache folder instead, made the user's alone even
// under a umask that lets the group write.
TEST(PdfJobs, TheKernelsFoldersAreNotReady) {
  DiskFolder disk, cache;
  ::setenv("XDG_CACHE_HOME", (cache.path() / "home-cache").c_str(), 1);
  const mode_t umask_before = ::umask(002);
  fs::create_directory_symlink("/dev", disk.path() / "devices");
  fs::create_directory_symlink("/proc/self", disk.path() / "me");
  for (const std::string& path : std::vector<std::string>{
           "/dev/", "/dev", "/proc/", "/sys/", "/dev/qvdmenu-test.pdf", "/proc/qvdmenu.pdf",
           "/sys/kernel/qvdmenu/", (disk.path() / "devices").string() + "/",
           (disk.path() / "me" / "out.pdf").string()}) {
    std::chrono::steady_clock::time_point now{};
    PrinterPortOptions options = LinkedPrinterOptions();
    options.paper = LetterPaper;
    options.clock = [&now] { return now; };
    options.exit_pause = [&now](std::chrono::milliseconds step) { now += step; };
    auto port = OpenPrinterPort("pdf:" + path, options);
    EXPECT_EQ(port->Status(), 0xB8) << path;
    port->Write(reinterpret_cast<const uint8_t*>("a line\r\n"), 8);
    port->Finish();
    const std::vector<std::string> report = port->Report();
    ASSERT_EQ(report.size(), 1u) << path;
    EXPECT_NE(report[0].find("not delivered"), std::string::npos) << report[0];
  }
  for (const char* folder : {"/dev", "/proc", "/sys", "/sys/kernel"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.starts_with("qvdmenu") || name.starts_with(".qvdmenu")) << entry.path();
    }
  }
  ::umask(umask_before);
  EXPECT_EQ(fs::status(cache.path() / "home-cache" / "qvdmenu").permissions(),
            fs::perms::owner_all);
  ::unsetenv("XDG_CACHE_HOME");
}

// A folder the user cannot write into: the printer is not ready, whatever
// the document's name beneath it.
void ExpectReadOnlyFolderNotReady() {
  DiskFolder disk;
  const fs::path folder = disk.path() / "pdf";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(OpenPrinterPort("pdf:" + folder.string() + "/", LinkedPrinterOptions())->Status(),
            0xB8);
  EXPECT_EQ(
      OpenPrinterPort("pdf:" + (folder / "sub").string() + "/", LinkedPrinterOptions())->Status(),
      0xB8);
  EXPECT_EQ(
      OpenPrinterPort("pdf:" + (folder / "one.pdf").string(), LinkedPrinterOptions())->Status(),
      0xB8);
  // Why, for the end of the run.
  const auto port =
      OpenPrinterPort("pdf:" + (folder / "sub").string() + "/", LinkedPrinterOptions());
  port->Status();
  EXPECT_EQ(port->Unready(), "pdf:" + (folder / "sub").string() + "/: cannot make the folder " +
                                 (folder / "sub").string() + ": cannot write in " +
                                 folder.string() + ": Permission denied");
  fs::permissions(folder, fs::perms::owner_all);
}

// Runs `check` in a child process as the user nobody (65534, no groups):
// root writes into every folder. Answers the child's exit status, 0 when
// its checks passed (their failures are printed by the child).
int AsNobody(void (*check)()) {
  const pid_t child = ::fork();
  if (child == 0) {
    const gid_t nobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
        ::setresuid(nobody, nobody, nobody) != 0) {
      std::perror("cannot become the user nobody");
      ::_exit(2);
    }
    check();
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(PdfJobs, ReadOnlyFolderIsNotReady) {
  if (::geteuid() != 0) return ExpectReadOnlyFolderNotReady();
  EXPECT_EQ(AsNobody(ExpectReadOnlyFolderNotReady), 0);
}

// A sink the test holds: each Send waits until the test answers it.
class HeldSink final : public JobSink {
 public:
  // The test and the worker thread both use this, under `mutex`. It is held by shared_ptr because
  // a Send may still be waiting in it after the printer is gone.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> tried;  // the documents, in the order tried
    // A running total, never reset: the nth Send returns once this is n or more.
    int answers = 0;                 // Sends the test has let end
    // Read when a Send wakes, not stored per answer, so a test must see one Send through before it
    // changes this for the next.
    bool take = true;                // what they answer
  };
  explicit HeldSink(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  uint8_t Status() override { return 0x90; }
  bool Prepare(const std::string& job, Document& document, std::string&) override {
    document.bytes = job;
    return true;
  }
  bool Send(const Document& document, std::string& said) override {
    std::unique_lock lock(shared_->mutex);
    // Recorded and announced before the wait, so a test can tell that a try has begun while it is
    // still held.
    shared_->tried.push_back(document.bytes);
    shared_->changed.notify_all();
    // This try's place in the count. The second Send gets 2 and stays until `answers` reaches 2,
    // even if the first was answered long ago.
    const std::size_t mine = shared_->tried.size();
    shared_->changed.wait(lock, [&] { return shared_->answers >= static_cast<int>(mine); });
    said = shared_->take ? "taken" : "refused";
    return shared_->take;
  }

 private:
  std::shared_ptr<Shared> shared_;
};

TEST(JobHandOver, KeptInOrderAndTriedAgain) {
  auto shared = std::make_shared<HeldSink::Shared>();
  std::chrono::steady_clock::time_point now{};
  PrinterPortOptions options;
  options.clock = [&now] { return now; };
  JobPrinter printer(std::make_unique<HeldSink>(shared), options);
  const auto job = [&](const std::string& bytes) {
    printer.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    now += 3s;
    printer.Idle();  // returns while the sink holds the job
  };
  // Blocks until the worker has begun its nth try, so that the answer after it goes to a Send
  // known to be waiting.
  const auto wait_tried = [&](std::size_t n) {
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, [&] { return shared->tried.size() >= n; });
  };
  const auto answer = [&](bool take) {
    std::lock_guard lock(shared->mutex);
    shared->take = take;
    ++shared->answers;
    shared->changed.notify_all();
  };
  job("one");
  job("two");  // the first is still being handed over
  wait_tried(1);
  answer(false);  // refused: both wait
  printer.Settle();
  // The clock has stood still since the refusal, so the 5 s before the retry run from this moment:
  // nothing at 4999 ms, due at 5000.
  printer.Idle();
  now += 4999ms;
  printer.Idle();
  printer.Settle();
  // Read without the lock: Settle has returned and no retry is due, so no Send is running.
  EXPECT_EQ(shared->tried, std::vector<std::string>{"one"});
  now += 1ms;
  printer.Idle();  // the retry is due
  wait_tried(2);
  answer(true);
  // Once "one" is taken, "two" follows with no further Idle call or clock step.
  wait_tried(3);
  answer(true);
  printer.Settle();
  EXPECT_EQ(shared->tried, (std::vector<std::string>{"one", "one", "two"}));
  printer.Finish();
  // One line for each job; the refused try leaves no trace in it.
  EXPECT_EQ(printer.Report(),
            (std::vector<std::string>{"job 1: 3 bytes taken", "job 2: 3 bytes taken"}));
}

TEST(JobHandOver, EndOfRunKeepsWhatWasNotTaken) {
  DiskFolder cache;
  ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  auto shared = std::make_shared<HeldSink::Shared>();
  std::chrono::steady_clock::time_point now{};
  PrinterPortOptions options;
  options.clock = [&now] { return now; };
  options.exit_pause = [&now](std::chrono::milliseconds step) { now += step; };
  const auto start = now;
  {
    // Declared before the printer, whose `say` writes into it, so that it is destroyed after it.
    std::vector<std::string> told;
    options.say = [&told](const std::string& line) { told.push_back(line); };
    JobPrinter printer(std::make_unique<HeldSink>(shared), options);
    printer.Write(reinterpret_cast<const uint8_t*>("one"), 3);
    now += 3s;
    printer.Idle();
    // Still an open job when Finish is called, which has to end it and queue it behind the held
    // one.
    printer.Write(reinterpret_cast<const uint8_t*>("two"), 3);
    printer.Finish();  // the sink never answers
    // 3 s of quiet plus the full exit wait, to the millisecond: the pauses must add up to the
    // limit and not run past it.
    EXPECT_EQ(now - start, 3s + std::chrono::seconds(ExitWaitSeconds));
    EXPECT_EQ(told,
              std::vector<std::string>{"waiting up to 10 s for job 1 (3 bytes) to be handed over"});
    const auto report = printer.Report();
    ASSERT_EQ(report.size(), 2u);
    const std::string folder = (cache.path() / "qvdmenu").string();
    EXPECT_TRUE(
        report[0].starts_with("job 1: 3 bytes not delivered (it was not taken in time); "
                              "kept in " +
                              folder + "/qvdmenu-job1-"))
        << report[0];
    // Job 2 was never offered to the sink, since order is kept and job 1 still stood before it;
    // its reason says so.
    EXPECT_TRUE(
        report[1].starts_with("job 2: 3 bytes not delivered (an earlier job was not "
                              "delivered); kept in " +
                              folder + "/qvdmenu-job2-"))
        << report[1];
    // The path runs from the folder's name to the end of the line. HeldSink's Prepare copies the
    // job unchanged, so the kept file holds just "two".
    EXPECT_EQ(printer_test::FileBytes(report[1].substr(report[1].find(folder))), "two");
  }
  {
    std::lock_guard lock(shared->mutex);
    // The worker still sits in Send although the printer is gone. A total far above the number of
    // tries releases it and any later one.
    shared->answers = 100;  // lets the worker go
    shared->changed.notify_all();
  }
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace qvd
