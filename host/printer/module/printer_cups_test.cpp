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
#include "printer_test_pdf.h"
#include "print_service.h"

extern char** environ;

namespace qvd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace printer_test;
using print_service::JobListener;
using print_service::PrivateService;
using print_service::Patience;
using print_service::Tools;

// Sets an environment variable for its lifetime.
class EnvSet {
 public:
  EnvSet(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvSet() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class PrintService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new PrivateService; }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    if (!service_->skip().empty()) GTEST_SKIP() << service_->skip();
    ASSERT_TRUE(service_->started()) << "the private cupsd did not start; see "
                                     << (service_->folder() / "log/error_log");
  }

  PrinterPortOptions Options() const {
    PrinterPortOptions options;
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
  const auto by_default = Print("", "\x12" "default\r\n");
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

}  // namespace
}  // namespace qvd
