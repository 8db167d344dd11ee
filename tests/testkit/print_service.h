// A private print service for tests: a cupsd of its own in a temporary
// folder, listening on a socket there, with one queue Q whose device is a
// loopback listener that keeps what each job sends. It runs as root only;
// elsewhere skip() says why it cannot.
#pragma once

#include <arpa/inet.h>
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
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "disk_folder.h"

extern char** environ;

namespace qvd {
namespace print_service {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char Cupsd[] = "/usr/sbin/cupsd";
constexpr char Tools[] = "/usr/sbin/";  // lpadmin, cupsdisable, ...
// How long the service may take to start, and a job to arrive: far more
// than either takes, so only a fault reaches it.
constexpr auto Patience = 20s;

// Takes connections on a loopback port and keeps what each one sent.
class JobListener {
 public:
  JobListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~JobListener() {
    ::shutdown(fd_, SHUT_RDWR);  // ends the accept
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }

  // Job number `index` (from 0), once it has come in whole.
  std::optional<std::string> Job(std::size_t index) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, Patience, [&] { return jobs_.size() > index; })) return {};
    return jobs_[index];
  }
  std::size_t Count() {
    std::lock_guard lock(mutex_);
    return jobs_.size();
  }

 private:
  void Serve() {
    for (;;) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      std::string job;
      char buffer[65536];
      ssize_t got;
      while ((got = ::read(client, buffer, sizeof buffer)) > 0) job.append(buffer, got);
      ::close(client);
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      arrived_.notify_all();
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> jobs_;
};

// A private cupsd with one queue, Q, printing to the listener.
class PrivateService {
 public:
  PrivateService() {
    if (::geteuid() != 0) {
      skip_ = "the print service tests run as root (cupsd with a folder of its own)";
      return;
    }
    const std::string lpadmin = std::string(Tools) + "lpadmin";
    if (::access(Cupsd, X_OK) != 0 || ::access(lpadmin.c_str(), X_OK) != 0) {
      skip_ = "no cupsd or lpadmin here (Debian: cups, cups-client)";
      return;
    }
    // The backends run as lp and read the spooled jobs from here.
    fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    for (const char* folder : {"etc", "spool", "cache", "state", "log"}) {
      fs::create_directory(root_.path() / folder);
    }
    Configure();
    const std::string conf = (root_.path() / "etc/cupsd.conf").string();
    const std::string files = (root_.path() / "etc/cups-files.conf").string();
    const char* argv[] = {Cupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    if (::posix_spawn(&pid_, Cupsd, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
      return;
    }
    started_ = Answers() &&
               Run("lpadmin -p Q -E -v socket://127.0.0.1:" + std::to_string(listener_.port()));
  }
  ~PrivateService() {
    if (pid_ > 0) {
      ::kill(pid_, SIGCONT);
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  const std::string& skip() const { return skip_; }
  bool started() const { return started_; }
  std::string socket() const { return (root_.path() / "cups.sock").string(); }
  pid_t pid() const { return pid_; }
  JobListener& listener() { return listener_; }
  const fs::path& folder() const { return root_.path(); }

  // Runs a CUPS command on this service; true when it succeeds.
  bool Run(const std::string& command) const {
    const std::string tool = command.substr(0, command.find(' '));
    return std::system((Tools + tool + " -h '" + socket() + "'" + command.substr(tool.size()) +
                        " >/dev/null 2>&1")
                           .c_str()) == 0;
  }

 private:
  void Configure() {
    const fs::path& r = root_.path();
    std::ofstream(r / "etc/cups-files.conf")
        << "User lp\nGroup lp\nSystemGroup root\nFileDevice Yes\n"
        << "ServerRoot " << (r / "etc").string() << "\nRequestRoot " << (r / "spool").string()
        << "\nCacheDir " << (r / "cache").string() << "\nStateDir " << (r / "state").string()
        << "\nTempDir " << (r / "spool").string() << "\nAccessLog "
        << (r / "log/access_log").string() << "\nErrorLog " << (r / "log/error_log").string()
        << "\nPageLog " << (r / "log/page_log").string() << "\n";
    std::ofstream(r / "etc/cupsd.conf")
        << "Listen " << socket() << "\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
        << "LogLevel warn\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
  }

  // Waits for the service to take connections on its socket.
  bool Answers() const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket();
    if (path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    const auto give_up = std::chrono::steady_clock::now() + Patience;
    while (std::chrono::steady_clock::now() < give_up) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (up) return true;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return false;  // it stopped
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  DiskFolder root_;
  JobListener listener_;
  std::string skip_;
  pid_t pid_ = -1;
  bool started_ = false;
};

}  // namespace print_service
}  // namespace qvd
