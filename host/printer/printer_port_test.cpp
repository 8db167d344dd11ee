// LPT1 destinations: files, devices, pipes and the default printer.
#include "host/printer/printer_factory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/io_errors.h"
#include "disk_folder.h"
#include "host/printer/printer_status.h"
#include "linked_modules.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int WriteText(PrinterPort& port, std::string_view text) {
  return port.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(PrinterStatus, ParallelRegisterReadsAsTheBiosReportsIt) {
  struct Case {
    uint8_t reg, bios;
  };
  const Case cases[] = {
      {0xD8, 0x90},  // ready
      {0xDF, 0x90},  // the low bits are no lines
      {0x58, 0x10},  // busy
      {0xC8, 0x80},  // not selected: off line
      {0xF8, 0xB0},  // paper out
      {0xD0, 0x98},  // nERROR low: error
      {0x98, 0xD0},  // nACK low: acknowledge
      {0xFF, 0xB0},  // nothing drives the lines
      {0x00, 0x48},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BiosStatusFromParallel(c.reg), c.bios) << std::hex << int(c.reg);
  }
}

TEST(PrinterStatus, UsbPortStatusReadsAsTheBiosReportsIt) {
  struct Case {
    uint8_t port, bios;
  };
  const Case cases[] = {
      {0x18, 0x90},  // ready
      {0x1F, 0x90},  // the other bits are reserved
      {0x08, 0x80},  // not selected: off line
      {0x38, 0xB0},  // paper empty
      {0x10, 0x98},  // error
      {0x00, 0x88},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BiosStatusFromUsb(c.port), c.bios) << std::hex << int(c.port);
  }
}

TEST(PrinterStatus, PrintQueueStateReadsAsTheBiosByte) {
  struct Case {
    QueueState queue;
    uint8_t bios;
  };
  const Case cases[] = {
      {{true, true, 3, true, {"none"}}, 0x90},                  // idle
      {{true, true, 4, true, {"connecting-to-device"}}, 0x90},  // processing
      {{true, true, 4, true, {"toner-low-warning", "cups-waiting-for-job-completed"}}, 0x90},
      {{true, true, 5, true, {"paused"}}, 0x80},   // cupsdisable
      {{true, true, 5, false, {"paused"}}, 0x80},  // and cupsreject
      {{true, true, 3, false, {"none"}}, 0x80},    // only rejecting
      {{true, true, 4, true, {"media-empty-error"}}, 0xA0},
      {{true, true, 5, true, {"media-needed"}}, 0xA0},
      {{true, true, 4, true, {"other-warning", "media-jam-report"}}, 0xA0},
      {{true, true, 4, true, {"door-open-error"}}, 0x88},  // another problem
      {{true, true, 5, true, {"paused", "door-open-error"}}, 0x80},
      {{true, false, 0, false, {}}, 0xB8},   // no such queue
      {{false, false, 0, false, {}}, 0xB8},  // no answer
  };
  for (const Case& c : cases) {
    std::string reasons;
    for (const std::string& r : c.queue.reasons) reasons += r + " ";
    EXPECT_EQ(BiosStatusFromQueue(c.queue), c.bios) << c.queue.state << " " << reasons;
  }
}

TEST(PrinterPort, PrintToFileAppendsTheBytesExactly) {
  DiskFolder folder;
  const fs::path out = folder.path() / "lpt1.prn";
  folder.Write("lpt1.prn", "before\r\n");
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);

  auto port = OpenPrinterPort(out.string());
  EXPECT_EQ(port->Status(), 0x90);
  EXPECT_EQ(WriteText(*port, bytes), IoOk);
  EXPECT_EQ(WriteText(*port, "\x0C\r\n"), IoOk);
  EXPECT_EQ(port->Status(), 0x90);
  EXPECT_EQ(WriteText(*port, "after"), IoOk);

  EXPECT_EQ(FileText(out), "before\r\n" + bytes + "\x0C\r\nafter");
}

TEST(PrinterPort, FileIsReadyWhileItCanBeOpened) {
  DiskFolder folder;
  const fs::path dir = folder.path() / "spool";
  auto port = OpenPrinterPort((dir / "out.prn").string());

  EXPECT_EQ(port->Status(), 0xB8);
  EXPECT_EQ(WriteText(*port, "lost"), RtDiskWriteError);
  fs::create_directory(dir);
  EXPECT_EQ(port->Status(), 0x90);
  EXPECT_EQ(WriteText(*port, "kept"), IoOk);
  fs::remove_all(dir);
  EXPECT_EQ(port->Status(), 0xB8);

  EXPECT_EQ(OpenPrinterPort(folder.path().string())->Status(), 0xB8);  // a folder
}

// Asking for the status makes nothing: the file comes with the first byte,
// and a missing folder is not ready and stays missing.
TEST(PrinterPort, StatusOfAFileCreatesNothing) {
  DiskFolder folder;
  const fs::path out = folder.path() / "out.prn";
  auto port = OpenPrinterPort(out.string());
  EXPECT_EQ(port->Status(), 0x90);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(WriteText(*port, "x"), IoOk);
  EXPECT_EQ(FileText(out), "x");

  const fs::path deep = folder.path() / "a" / "b" / "out.prn";
  auto nowhere = OpenPrinterPort(deep.string());
  EXPECT_EQ(nowhere->Status(), 0xB8);
  EXPECT_FALSE(fs::exists(folder.path() / "a"));
}

// A print-to-file path on the kernel's file systems is never written, as
// root too: a file of /proc that can be written (the thread's name), a new
// one in /sys, and the same reached through a link.
TEST(PrinterPort, FilesOfTheKernelAreNotPrintedTo) {
  DiskFolder disk;
  fs::create_directory_symlink("/proc/self", disk.path() / "me");
  for (const std::string& path :
       std::vector<std::string>{"/proc/self/comm", "/proc/thread-self/comm", "/sys/qvdmenu.prn",
                                (disk.path() / "me" / "comm").string()}) {
    auto port = OpenPrinterPort(path);
    EXPECT_EQ(port->Status(), 0xB8) << path;
    EXPECT_EQ(port->Write(reinterpret_cast<const uint8_t*>("x\n"), 2), 101) << path;
  }
  EXPECT_FALSE(fs::exists("/sys/qvdmenu.prn"));
}

TEST(PrinterPort, FileWriteFailureGivesTheDiskWriteError) {
  DiskFolder folder;
  const fs::path out = folder.path() / "out.prn";
  auto port = OpenPrinterPort(out.string());
  ASSERT_EQ(port->Status(), 0x90);
  // The file may grow to 10 bytes; past that a write fails (EFBIG).
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 10;
  const auto saved_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int code = WriteText(*port, "0123456789abcdef");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);

  EXPECT_EQ(code, RtDiskWriteError);
  EXPECT_EQ(FileText(out), "0123456789");
}

TEST(PrinterPort, NamedPipeIsReadyWhileItHasAReader) {
  DiskFolder folder;
  const fs::path pipe = folder.path() / "lpt1.fifo";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  auto port = OpenPrinterPort(pipe.string());
  EXPECT_EQ(port->Status(), 0xB8);  // nobody reads it: not ready, and no hang

  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(port->Status(), 0x90);
  EXPECT_EQ(WriteText(*port, "page\x0C"), IoOk);
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 5);
  EXPECT_EQ(std::string(got, 5), "page\x0C");

  // The reader goes: the write fails, and the program lives on.
  close(reader);
  EXPECT_EQ(WriteText(*port, "more"), RtDiskWriteError);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(PrinterPort, CharacterDeviceWithoutPrinterStatusIsReadyWhileOpen) {
  auto sink = OpenPrinterPort("/dev/null");
  EXPECT_EQ(sink->Status(), 0x90);
  EXPECT_EQ(WriteText(*sink, "page\x0C"), IoOk);

  // A device that refuses the bytes is a device write fault, not a file's.
  auto full = OpenPrinterPort("/dev/full");
  EXPECT_EQ(full->Status(), 0x90);
  EXPECT_EQ(WriteText(*full, "page\x0C"), RtDeviceWriteFault);
}

TEST(PrinterPort, MissingDevicesMeanNoPrinter) {
  DiskFolder folder;
  const std::string absent1 = (folder.path() / "lp0").string();
  const std::string absent2 = (folder.path() / "usblp0").string();
  PrinterPortOptions options = LinkedPrinterOptions();
  options.print_server = (folder.path() / "no-print-service.sock").string();

  options.default_devices = {absent1, absent2};
  auto none = OpenPrinterPort("", options);
  EXPECT_EQ(none->Status(), 0xB8);
  EXPECT_EQ(WriteText(*none, "x"), RtDeviceWriteFault);

  options.default_devices = {absent1, "/dev/null"};
  EXPECT_EQ(OpenPrinterPort("", options)->Status(), 0x90);

  // A missing device is never made into a file.
  const std::string missing = "/dev/qvd-test-no-such-printer";
  auto port = OpenPrinterPort(missing);
  EXPECT_EQ(port->Status(), 0xB8);
  EXPECT_EQ(WriteText(*port, "x"), RtDeviceWriteFault);
  EXPECT_FALSE(fs::exists(missing));
}

TEST(PrinterPort, StalledDeviceWriteComesBack) {
  // A terminal nobody reads fills up and then takes nothing, as a busy
  // printer does.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminals here";
  }
  PrinterPortOptions options;
  options.stall_limit = std::chrono::milliseconds(0);
  auto port = OpenPrinterPort(ptsname(master), options);
  ASSERT_EQ(port->Status(), 0x90);

  const std::string flood(1 << 20, 'x');
  EXPECT_EQ(WriteText(*port, flood), RtDeviceWriteFault);
  close(master);
}

TEST(PrinterPort, AStalledWriteGivesUpOnlyWhenAskedTo) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminals here";
  }
  PrinterPortOptions options;
  options.stall_limit = std::chrono::hours(1);  // only giving up can end this write
  options.stall_check = std::chrono::milliseconds(0);
  int asked = 0;
  options.give_up_stalled_write = [&asked] { return ++asked == 3; };
  auto port = OpenPrinterPort(ptsname(master), options);
  ASSERT_EQ(port->Status(), 0x90);

  const std::string flood(1 << 20, 'x');
  EXPECT_EQ(WriteText(*port, flood), RtDeviceWriteFault);
  EXPECT_EQ(asked, 3);
  close(master);
}

}  // namespace
}  // namespace qvd
