#include "platform/printer_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <linux/major.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "common/io_errors.h"
#include "platform/printer_status.h"

namespace qvd {

namespace {

using Clock = std::chrono::steady_clock;

// The usblp driver's printers are minors 0 to 15 of the USB character major.
constexpr unsigned UsbPrinterMinors = 16;
// How long one wait for a stalled descriptor lasts, and the rest after a
// wait that came back at once (the lp driver has no poll of its own).
constexpr int StallWaitMs = 10;
constexpr int StallRestMs = 2;

// Waits a little for a descriptor that took nothing to take bytes again.
void WaitWritable(int fd) {
  pollfd pfd{fd, POLLOUT, 0};
  if (::poll(&pfd, 1, StallWaitMs) > 0) ::poll(nullptr, 0, StallRestMs);
}

// Holds SIGPIPE back while it lives, so that a pipe whose reader has gone
// fails a write with EPIPE instead of ending the program. A SIGPIPE raised
// meanwhile is taken away unless one was pending before.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
  }
  ~SigpipeHeld() {
    if (raised_ && !was_pending_) {
      const timespec now{};
      sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;
  void Raised() { raised_ = true; }

 private:
  sigset_t pipe_, saved_;
  bool was_pending_ = false;
  bool raised_ = false;
};

// Writes all bytes to a non-blocking descriptor. Returns 0, or `error_code`
// on an error or when nothing went through for `stall_limit`.
int WriteAll(int fd, const uint8_t* bytes, std::size_t count,
             std::chrono::milliseconds stall_limit, int error_code) {
  SigpipeHeld sigpipe;
  auto progress = Clock::now();
  while (count > 0) {
    const ssize_t wrote = ::write(fd, bytes, count);
    if (wrote < 0 && errno == EPIPE) sigpipe.Raised();
    if (wrote > 0) {
      bytes += wrote;
      count -= static_cast<std::size_t>(wrote);
      progress = Clock::now();
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return error_code;
    if (Clock::now() - progress >= stall_limit) return error_code;
    WaitWritable(fd);
  }
  return IoOk;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A printer device. It is opened non-blocking, so a busy printer makes a
// write come back instead of the driver retrying it without end.
class DevicePrinter : public PrinterPort {
 public:
  DevicePrinter(std::vector<std::string> paths, std::chrono::milliseconds stall_limit)
      : paths_(std::move(paths)), stall_limit_(stall_limit) {
    Open();
  }
  ~DevicePrinter() override { CloseFd(fd_); }

  uint8_t Status() override {
    if (fd_ < 0 && !Open()) return BiosNoPrinter;
    if (kind_ == Kind::Raw) return BiosPrinterReady;
    int status = 0;
    if (::ioctl(fd_, LPGETSTATUS, &status) != 0) {
      // The printer has gone (a USB printer unplugged): open it afresh later.
      CloseFd(fd_);
      return BiosNoPrinter;
    }
    const auto byte = static_cast<uint8_t>(status);
    return kind_ == Kind::Parallel ? BiosStatusFromParallel(byte) : BiosStatusFromUsb(byte);
  }

  int Write(const uint8_t* bytes, std::size_t count) override {
    if (fd_ < 0 && !Open()) return RtDeviceWriteFault;
    return WriteAll(fd_, bytes, count, stall_limit_, RtDeviceWriteFault);
  }

 private:
  enum class Kind { Parallel, Usb, Raw };

  // Opens the first path that is a character device and opens for writing.
  bool Open() {
    for (const std::string& path : paths_) {
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) continue;
      if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        continue;
      }
      fd_ = fd;
      kind_ = KindOf(st.st_rdev);
      return true;
    }
    return false;
  }

  static Kind KindOf(dev_t device) {
    if (major(device) == LP_MAJOR) return Kind::Parallel;
    if (major(device) == USB_CHAR_MAJOR && minor(device) < UsbPrinterMinors) return Kind::Usb;
    return Kind::Raw;
  }

  std::vector<std::string> paths_;
  std::chrono::milliseconds stall_limit_;
  int fd_ = -1;
  Kind kind_ = Kind::Raw;
};

// Printing to a file. The file is opened afresh at every status query (and
// not before the first), so the printer is ready exactly while the path can
// be opened for writing, and the bytes go to the file the path names now. Non-blocking, so a named pipe with
// no reader reads as not ready rather than hanging the open.
class FilePrinter : public PrinterPort {
 public:
  FilePrinter(std::string path, std::chrono::milliseconds stall_limit)
      : path_(std::move(path)), stall_limit_(stall_limit) {}
  ~FilePrinter() override { CloseFd(fd_); }

  uint8_t Status() override { return Reopen() ? BiosPrinterReady : BiosNoPrinter; }

  int Write(const uint8_t* bytes, std::size_t count) override {
    if (fd_ < 0 && !Reopen()) return RtDiskWriteError;
    return WriteAll(fd_, bytes, count, stall_limit_, RtDiskWriteError);
  }

 private:
  bool Reopen() {
    const int fd = ::open(path_.c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    // The new descriptor comes first, so a pipe's reader never sees its
    // last writer go.
    CloseFd(fd_);
    fd_ = fd;
    return fd_ >= 0;
  }

  std::string path_;
  std::chrono::milliseconds stall_limit_;
  int fd_ = -1;
};

// A character or block device, or a missing path under /dev, which is never
// made into a file.
bool IsDevicePath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
  return path.starts_with("/dev/");
}

}  // namespace

std::unique_ptr<PrinterPort> OpenPrinterPort(const std::string& destination) {
  return OpenPrinterPort(destination, PrinterPortOptions{});
}

std::unique_ptr<PrinterPort> OpenPrinterPort(const std::string& destination,
                                             const PrinterPortOptions& options) {
  if (destination.empty()) {
    return std::make_unique<DevicePrinter>(options.default_devices, options.stall_limit);
  }
  if (IsDevicePath(destination)) {
    return std::make_unique<DevicePrinter>(std::vector<std::string>{destination},
                                           options.stall_limit);
  }
  return std::make_unique<FilePrinter>(destination, options.stall_limit);
}

}  // namespace qvd
