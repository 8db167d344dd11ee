// The print service printers against a private print service: a cupsd of
// its own in a temporary folder, listening on a socket there, with queues
// whose device is a loopback listener that keeps what each job sends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "disk_folder.h"
#include "host/printer/printer_factory.h"
#include "linked_modules.h"
#include "print_service.h"
#include "printer_test_pdf.h"
#include "test_locales.h"

extern char** environ;

namespace qvd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace printer_test;
using print_service::JobListener;
using print_service::Patience;
using print_service::PrivateService;
using print_service::Tools;

class PrintService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new PrivateService; }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    if (!service_->skip().empty()) GTEST_SKIP() << service_->skip();
    ASSERT_TRUE(service_->started())
        << "the private cupsd did not start; see " << (service_->folder() / "log/error_log");
  }

  PrinterPortOptions Options() const {
    PrinterPortOptions options = LinkedPrinterOptions();
    options.print_server = service_->socket();
    options.paper = LetterPaper;
    options.default_devices = {(service_->folder() / "no-lp0").string()};
    return options;
  }
  uint8_t Status(const std::string& destination) const {
    return OpenPrinterPort(destination, Options())->Status();
  }
  // Prints a job through a destination and returns what the queue's device
  // received.
  std::optional<std::string> Print(const std::string& destination, const std::string& bytes) {
    const std::size_t before = service_->listener().Count();
    auto port = OpenPrinterPort(destination, Options());
    EXPECT_EQ(port->Status(), 0x90) << destination;
    EXPECT_EQ(port->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    port->Finish();
    EXPECT_EQ(port->Problem(), "") << destination;
    return service_->listener().Job(before);
  }

  static PrivateService* service_;
};

PrivateService* PrintService::service_ = nullptr;

TEST_F(PrintService, JobArrivesAsOnePdfOfItsPages) {
  EnvSet no_lpdest("LPDEST", nullptr), no_printer("PRINTER", nullptr);
  const auto job = Print("cups:Q", ManualBytes());
  ASSERT_TRUE(job);
  const fs::path pdf = service_->folder() / "job.pdf";
  std::ofstream(pdf, std::ios::binary) << *job;
  EXPECT_TRUE(job->starts_with("%PDF-"));
  EXPECT_EQ(PdfPageCount(pdf), 3);
  EXPECT_EQ(PdfPageLines(pdf), ManualPages());

  // The raw queue gets the bytes as sent.
  EXPECT_EQ(Print("cups-raw:Q", ManualBytes()), ManualBytes());
  // With no printer device and no destination: the service's default.
  ASSERT_TRUE(service_->Run("lpadmin -p D -E -v socket://127.0.0.1:" +
                            std::to_string(service_->listener().port())));
  ASSERT_TRUE(service_->Run("lpadmin -d D"));
  const auto by_default = Print("",
                                "\x12"
                                "default\r\n");
  ASSERT_TRUE(service_->Run("lpadmin -x D"));  // no default again
  ASSERT_TRUE(by_default);
  EXPECT_TRUE(by_default->starts_with("%PDF-"));
}

TEST_F(PrintService, StatusFollowsTheQueue) {
  EnvSet no_lpdest("LPDEST", nullptr), no_printer("PRINTER", nullptr);
  ASSERT_TRUE(service_->Run("lpadmin -p R -E -v socket://127.0.0.1:9"));
  struct Step {
    const char* command;  // run before the status is read
    const char* destination;
    uint8_t status;
  };
  const Step steps[] = {
      {"", "cups:Q", 0x90},
      {"", "cups-raw:Q", 0x90},
      {"", "cups:R/instance", 0x90},
      {"cupsdisable Q", "cups:Q", 0x80},
      {"cupsenable Q", "cups:Q", 0x90},
      {"cupsreject Q", "cups:Q", 0x80},
      {"cupsaccept Q", "cups:Q", 0x90},
      {"", "cups:NoSuchQueue", 0xB8},
      {"", "cups", 0xB8},  // no default destination yet
      {"lpadmin -d R", "cups", 0x90},
      {"cupsdisable R", "cups", 0x80},
      {"cupsdisable Q", "", 0x80},  // no device: the service's default
  };
  for (const Step& step : steps) {
    if (*step.command != '\0') {
      ASSERT_TRUE(service_->Run(step.command)) << step.command;
    }
    EXPECT_EQ(Status(step.destination), step.status)
        << "after '" << step.command << "', " << step.destination;
  }
  // lp's order: LPDEST, then PRINTER, then the default (R, disabled).
  {
    EnvSet printer("PRINTER", "Q");
    EXPECT_EQ(Status("cups"), 0x80);
    ASSERT_TRUE(service_->Run("cupsenable Q"));
    EXPECT_EQ(Status("cups"), 0x90);
    EnvSet lpdest("LPDEST", "NoSuchQueue");
    EXPECT_EQ(Status("cups"), 0xB8);
  }
  EnvSet placeholder("PRINTER", "lp");  // means no choice
  EXPECT_EQ(Status("cups"), 0x80);
  ASSERT_TRUE(service_->Run("lpadmin -x R"));
}

TEST_F(PrintService, ServiceThatDoesNotAnswerReadsAsNoPrinter) {
  PrinterPortOptions options = Options();
  options.print_service_timeout = 100ms;
  ASSERT_EQ(OpenPrinterPort("cups:Q", options)->Status(), 0x90);

  // A service that takes the connection and never answers: the timeout,
  // not the service, ends each wait.
  EnvSet no_lpdest("LPDEST", nullptr), no_printer("PRINTER", nullptr);
  ::kill(service_->pid(), SIGSTOP);
  for (const char* destination : {"cups:Q", "cups", ""}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenPrinterPort(destination, options)->Status(), 0xB8) << destination;
    // Under libcups' fixed second of waiting for a 100-continue.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 950ms) << destination;
  }
  ::kill(service_->pid(), SIGCONT);

  // No service at all.
  options.print_server = (service_->folder() / "no-such.sock").string();
  EXPECT_EQ(OpenPrinterPort("cups:Q", options)->Status(), 0xB8);
  EXPECT_EQ(OpenPrinterPort("cups", options)->Status(), 0xB8);
  EXPECT_EQ(OpenPrinterPort("", options)->Status(), 0xB8);
}

// A minimal driver for a queue with a paper of its own: the print service's
// PDF filter lays the job on that paper (as any PPD queue's filters do), and
// the device receives the filtered PDF.
std::string PagePrinterPpd(const std::string& default_size) {
  return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
         "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"PAGE.PPD\"\n"
         "*Manufacturer: \"Test\"\n*Product: \"(Page Printer)\"\n*ModelName: \"Page Printer\"\n"
         "*ShortNickName: \"Page Printer\"\n*NickName: \"Page Printer\"\n"
         "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
         "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
         "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
         "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n"
         "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
         "*DefaultPageSize: " +
         default_size +
         "\n"
         "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
         "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
         "*PageSize Legal/US Legal: \"<</PageSize[612 1008]>>setpagedevice\"\n"
         "*CloseUI: *PageSize\n"
         "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n"
         "*DefaultPageRegion: " +
         default_size +
         "\n"
         "*PageRegion Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
         "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
         "*PageRegion Legal/US Legal: \"<</PageSize[612 1008]>>setpagedevice\"\n"
         "*CloseUI: *PageRegion\n"
         "*DefaultImageableArea: " +
         default_size +
         "\n"
         // Margins of a laser printer: 1/4 inch all round.
         "*ImageableArea Letter: \"18 18 594 774\"\n*ImageableArea A4: \"18 18 577 824\"\n"
         "*ImageableArea Legal: \"18 18 594 990\"\n"
         "*DefaultPaperDimension: " +
         default_size +
         "\n"
         "*PaperDimension Letter: \"612 792\"\n*PaperDimension A4: \"595 842\"\n"
         "*PaperDimension Legal: \"612 1008\"\n";
}

}  // namespace
}  // namespace qvd

// The C library does not free its copy of LOCPATH when newlocale reads a
// locale from there; the leak checker is told it is not ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace qvd {
namespace {

TEST_F(PrintService, PagesComeOutAsLaidOutOnTheQueuesPaper) {
  EnvSet no_lpdest("LPDEST", nullptr), no_printer("PRINTER", nullptr), no_all("LC_ALL", nullptr);
  const Locales locales;
  ASSERT_TRUE(locales.ok()) << "localedef";
  EnvSet locpath("LOCPATH", locales.path().c_str());
  const std::string device = "socket://127.0.0.1:" + std::to_string(service_->listener().port());
  for (const char* size : {"A4", "Letter", "Legal"}) {
    const fs::path ppd = service_->folder() / (std::string(size) + ".ppd");
    std::ofstream(ppd) << PagePrinterPpd(size);
    // No SNMP look-up of the device's page counter, which waits seconds.
    ASSERT_TRUE(service_->Run(std::string("lpadmin -p ") + size + "Queue -E -v '" + device +
                              "/?snmp=false' -P " + ppd.string()))
        << size;
  }
  struct Case {
    const char* queue;
    const char* locale;  // LC_PAPER
    Paper sheet;         // the delivered page
  };
  const Case cases[] = {
      {"A4Queue", "en_US.UTF-8", A4Paper},         {"A4Queue", "de_DE.UTF-8", A4Paper},
      {"LetterQueue", "en_US.UTF-8", LetterPaper}, {"LetterQueue", "de_DE.UTF-8", LetterPaper},
      {"LegalQueue", "en_US.UTF-8", LetterPaper},  {"LegalQueue", "de_DE.UTF-8", A4Paper},
  };
  constexpr double Margin = 18;  // the driver's quarter inch
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.queue) + ", LC_PAPER=" + c.locale);
    EnvSet paper("LC_PAPER", c.locale);
    PrinterPortOptions options = Options();
    options.paper.reset();  // the locale's
    const std::size_t before = service_->listener().Count();
    auto port = OpenPrinterPort(std::string("cups:") + c.queue, options);
    ASSERT_EQ(port->Status(), 0x90);
    const std::string bytes = ManualBytes();
    port->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    port->Finish();
    ASSERT_EQ(port->Report().size(), 1u);
    EXPECT_NE(port->Report()[0].find("3 pages sent to "), std::string::npos) << port->Report()[0];
    const auto job = service_->listener().Job(before);
    ASSERT_TRUE(job);
    const fs::path pdf = service_->folder() / "filtered.pdf";
    std::ofstream(pdf, std::ios::binary) << *job;

    const std::string info = Output("pdfinfo '" + pdf.string() + "'");
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.0f x %.0f pts", c.sheet.width, c.sheet.height);
    EXPECT_NE(info.find(expected), std::string::npos) << info;
    EXPECT_EQ(PdfPageLines(pdf), ManualPages());  // every line whole, on its page
    for (const auto& page : PdfPageWords(pdf)) {
      ASSERT_FALSE(page.empty());
      const PdfWord& first = page.front().front();
      EXPECT_GE(first.y_min, Margin - 1);  // inside the printable area
      EXPECT_GE(first.x_min, Margin - 0.5);
      // 10 characters an inch, 6 lines an inch: unscaled.
      EXPECT_NEAR((first.x_max - first.x_min) / first.text.size(), 7.2, 0.01) << first.text;
      EXPECT_NEAR(page[1].front().y_min - page[0].front().y_min, 12.0, 0.01);
    }
  }
}

TEST_F(PrintService, CupsAlonePicksWhatLpPicks) {
  EnvSet no_lpdest("LPDEST", nullptr), no_printer("PRINTER", nullptr);
  DiskFolder home;
  EnvSet own_home("HOME", home.path().string().c_str());
  const std::string device = "socket://127.0.0.1:" + std::to_string(service_->listener().port());
  ASSERT_TRUE(service_->Run("lpadmin -p Served -E -v " + device));
  ASSERT_TRUE(service_->Run("lpadmin -p Mine -E -v " + device));
  ASSERT_TRUE(service_->Run("lpadmin -d Served"));
  ASSERT_TRUE(service_->Run("cupsdisable Served"));  // tells the two apart: 80h
  // libcups reads HOME once in each thread: each look-up gets a new one.
  const auto status = [this](const char* destination) {
    uint8_t got = 0;
    std::thread([&] { got = Status(destination); }).join();
    return got;
  };
  EXPECT_EQ(status("cups"), 0x80);  // the service's default
  fs::create_directories(home.path() / ".cups");
  std::ofstream(home.path() / ".cups/lpoptions") << "Default Mine\n";
  EXPECT_EQ(status("cups"), 0x90);  // the user's lpoptions default
  {
    EnvSet printer("PRINTER", "Served");
    EXPECT_EQ(status("cups"), 0x80);  // PRINTER before lpoptions
  }
  ASSERT_TRUE(service_->Run("lpadmin -x Served"));
  ASSERT_TRUE(service_->Run("lpadmin -x Mine"));
}

// A queue that cannot print says why, for the line at the end of the run:
// no such queue, or no default queue; one that can says nothing.
TEST_F(PrintService, AQueueThatCannotPrintSaysWhy) {
  EnvSet no_lpdest("LPDEST", nullptr), no_printer("PRINTER", nullptr);
  DiskFolder home;
  EnvSet own_home("HOME", home.path().string().c_str());
  const auto unready = [this](const char* destination) {
    std::string why;
    std::thread([&] {  // libcups reads HOME once in each thread
      auto port = OpenPrinterPort(destination, Options());
      EXPECT_EQ(port->Status(), std::string_view(destination) == "cups:Q" ? 0x90 : 0xB8);
      why = port->Unready();
    })
        .join();
    return why;
  };
  EXPECT_EQ(unready("cups:NOPE"), "cups:NOPE: no such queue");
  EXPECT_EQ(unready("cups-raw:NOPE"), "cups-raw:NOPE: no such queue");
  EXPECT_EQ(unready("cups"), "cups: no default queue");
  EXPECT_EQ(unready("cups:Q"), "");
  // The default printer has its own line for no device and no queue.
  EXPECT_EQ(unready(""), "");
}

// A print service that takes the connection and never answers.
class SilentService {
 public:
  explicit SilentService(const fs::path& socket) : path_(socket.string()) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, std::min(path_.size(), sizeof address.sun_path - 1));
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    thread_ = std::thread([this] {
      for (int client; (client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        std::lock_guard lock(mutex_);
        clients_.push_back(client);
        accepted_.notify_all();
      }
    });
  }
  ~SilentService() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    for (int client : clients_) ::close(client);  // ends any wait on us
  }
  // Waits until `count` connections have been taken.
  bool Accepted(std::size_t count) {
    std::unique_lock lock(mutex_);
    return accepted_.wait_for(lock, Patience, [&] { return clients_.size() >= count; });
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable accepted_;
  std::vector<int> clients_;
};

// A service that does not answer, or is not there, is named.
TEST(SilentPrintService, TheServiceThatDidNotAnswerIsNamed) {
  DiskFolder folder;
  SilentService silent(folder.path() / "silent.sock");
  PrinterPortOptions options = LinkedPrinterOptions();
  options.print_service_timeout = 100ms;
  for (const char* socket : {"silent.sock", "none.sock"}) {
    options.print_server = (folder.path() / socket).string();
    for (const char* destination : {"cups:Q", "cups"}) {
      auto port = OpenPrinterPort(destination, options);
      EXPECT_EQ(port->Status(), 0xB8);
      EXPECT_EQ(port->Unready(), std::string(destination) + ": the service at " +
                                     options.print_server + " did not answer");
    }
  }
}

TEST(SilentPrintService, KeysGoOnAndTheEndIsBounded) {
  DiskFolder folder;
  SilentService silent(folder.path() / "silent.sock");
  EnvSet cache("XDG_CACHE_HOME", (folder.path() / "cache").string().c_str());
  std::chrono::steady_clock::time_point now{};
  std::vector<std::string> told;
  PrinterPortOptions options = LinkedPrinterOptions();
  options.print_server = (folder.path() / "silent.sock").string();
  options.paper = LetterPaper;
  options.clock = [&now] { return now; };
  options.exit_pause = [&now](std::chrono::milliseconds step) { now += step; };
  options.say = [&told](const std::string& line) { told.push_back(line); };
  auto port = OpenPrinterPort("cups:Q", options);

  const std::string bytes = ManualBytes();
  port->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  now += 3s;
  port->Idle();  // the job ends and goes to the worker
  ASSERT_TRUE(silent.Accepted(1));
  // The service holds the hand-over; the key loop's calls still return.
  for (int i = 0; i < 5; ++i) {
    now += 400ms;
    port->Idle();
  }
  port->Finish();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "waiting up to 10 s for job 1 (3 pages) to be handed over");
  const auto report = port->Report();
  ASSERT_EQ(report.size(), 1u);
  const std::string kept_in = "; kept in ";
  const auto at = report[0].find(kept_in);
  ASSERT_NE(at, std::string::npos) << report[0];
  EXPECT_TRUE(report[0].starts_with("job 1: 3 pages not delivered (")) << report[0];
  const fs::path kept = report[0].substr(at + kept_in.size());
  EXPECT_EQ(kept.parent_path(), folder.path() / "cache" / "qvdmenu");
  EXPECT_EQ(PdfPageLines(kept), ManualPages());
}

}  // namespace
}  // namespace qvd
