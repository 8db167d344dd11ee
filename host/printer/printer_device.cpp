// Printer devices: raw writes with a stall limit, and the drivers' status.
#include "host/printer/printer_device.h"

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
#include "host/printer/kernel_places.h"
#include "host/printer/printer_stall.h"
#include "host/printer/printer_status.h"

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

// Writes all bytes to a non-blocking descriptor, through stalls (see
// WriteThroughStalls). Returns 0 or `error_code`.
int WriteAll(int fd, const uint8_t* bytes, std::size_t count, const PrinterPortOptions& options,
             int error_code) {
  SigpipeHeld sigpipe;
  const WriteSome write_some = [&](const uint8_t* data, std::size_t size) -> long {
    for (;;) {
      const ssize_t wrote = ::write(fd, data, size);
      if (wrote >= 0) return wrote;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      if (errno == EPIPE) sigpipe.Raised();
      return -1;
    }
  };
  StallRules rules;
  rules.limit = options.stall_limit;
  rules.now = [] { return Clock::now(); };
  rules.wait = [fd] { WaitWritable(fd); };
  rules.check_every = options.stall_check;
  rules.give_up = options.give_up_stalled_write;
  return WriteThroughStalls(bytes, count, write_some, rules, error_code);
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

DevicePrinter::DevicePrinter(std::vector<std::string> paths, const PrinterPortOptions& options)
    : paths_(std::move(paths)), options_(options) {
  Open();
}

DevicePrinter::~DevicePrinter() { CloseFd(fd_); }

uint8_t DevicePrinter::Status() {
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

int DevicePrinter::Write(const uint8_t* bytes, std::size_t count) {
  if (fd_ < 0 && !Open()) return RtDeviceWriteFault;
  return WriteAll(fd_, bytes, count, options_, RtDeviceWriteFault);
}

bool DevicePrinter::Open() {
  if (fd_ >= 0) return true;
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

DevicePrinter::Kind DevicePrinter::KindOf(dev_t device) {
  if (major(device) == LP_MAJOR) return Kind::Parallel;
  if (major(device) == USB_CHAR_MAJOR && minor(device) < UsbPrinterMinors) return Kind::Usb;
  return Kind::Raw;
}

FilePrinter::FilePrinter(std::string path, const PrinterPortOptions& options)
    : path_(std::move(path)), options_(options) {}

FilePrinter::~FilePrinter() { CloseFd(fd_); }

// An existing file (or pipe) is opened here and kept open for the writes; a
// missing one is ready while its folder can be written, and is made by the
// first byte printed, so a print the user cancels leaves nothing behind.
// Nothing on the kernel's file systems is ever written (a file of /proc or
// /sys that root could write would change the system).
uint8_t FilePrinter::Status() {
  if (Reopen(false)) {
    if (!OnKernelFileSystem(fd_)) return BiosPrinterReady;
    CloseFd(fd_);
    return BiosNoPrinter;
  }
  if (errno != ENOENT || OnKernelFileSystem(path_)) return BiosNoPrinter;
  const std::string::size_type slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
  struct stat st {};
  const bool writable = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                        ::access(folder.c_str(), W_OK | X_OK) == 0;
  return writable ? BiosPrinterReady : BiosNoPrinter;
}

int FilePrinter::Write(const uint8_t* bytes, std::size_t count) {
  if (fd_ < 0 && (OnKernelFileSystem(path_) || !Reopen(true))) return RtDiskWriteError;
  return WriteAll(fd_, bytes, count, options_, RtDiskWriteError);
}

bool FilePrinter::Reopen(bool create) {
  const int fd = ::open(
      path_.c_str(),
      O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  const int saved_errno = errno;
  // The new descriptor comes first, so a pipe's reader never sees its last
  // writer go.
  CloseFd(fd_);
  fd_ = fd;
  errno = saved_errno;
  return fd_ >= 0;
}

bool IsDevicePath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
  return path.starts_with("/dev/");
}

}  // namespace qvd
