// The pdf:PATH printer: each job's pages drawn into PDF files on disk. A
// file appears whole or not at all: it is written under a temporary name in
// its folder, flushed to the disk, and then given its name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "host/printer/kernel_places.h"
#include "host/printer/module/printer_pdf.h"
#include "host/printer/module/printer_services.h"
#include "host/printer/printer_job.h"
#include "host/printer/printer_status.h"

namespace qvd {

namespace {

namespace fs = std::filesystem;

// A folder that can be written and is none of the kernel's (root may write
// into /dev, and a PDF there would be a file among the devices).
bool WritableFolder(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0 &&
         !OnKernelFileSystem(folder.string());
}

// A missing folder that printing may make: one directly inside an existing
// folder that can be written.
bool MayMakeFolder(const fs::path& folder) {
  std::string name = folder.string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const fs::path path(name);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) return false;
  const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  return WritableFolder(parent);
}

// Why an existing folder cannot take the files; empty when it can.
std::string WhyNotWritable(const fs::path& folder) {
  if (OnKernelFileSystem(folder.string())) return folder.string() + " is a folder of the kernel's";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return "cannot write in " + folder.string() + ": " + std::strerror(errno);
  }
  return {};
}

// Why the files cannot go in `folder`: empty when they can, or when it is
// missing and printing may make it.
std::string WhyNoFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return WhyNotWritable(folder);
  if (MayMakeFolder(folder)) return {};
  std::string name = folder.string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const fs::path path(name);
  if (fs::exists(fs::symlink_status(path, ec))) return name + " is not a folder";
  const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  const std::string making = "cannot make the folder " + name + ": ";
  if (!fs::exists(parent, ec)) return making + parent.string() + " does not exist";
  if (!fs::is_directory(parent, ec)) return making + parent.string() + " is not a folder";
  return making + WhyNotWritable(parent);
}

// Writes `data` to a new temporary file in `folder`; returns its path, or
// an empty one with the reason in `error`.
fs::path WriteTemporary(const fs::path& folder, const std::string& data, std::string& error) {
  std::string name = (folder / ".qvdmenu-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
    return {};
  }
  // mkstemp makes the file private; a PDF gets the user's usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  const bool ok = WriteWhole(fd, data) && ::fsync(fd) == 0;
  const int saved_errno = errno;
  if (::close(fd) != 0 || !ok) {
    error = "cannot write " + name + ": " + std::strerror(ok ? errno : saved_errno);
    ::unlink(name.c_str());
    return {};
  }
  return name;
}

// A name that sorts by time: qvdmenu-YYYYMMDD-HHMMSS-MMM.pdf in local time,
// `bump` thousandths later when that name is taken.
std::string TimedName(std::chrono::system_clock::time_point when, int bump) {
  when += std::chrono::milliseconds(bump);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char name[64];
  std::strftime(name, sizeof name, "qvdmenu-%Y%m%d-%H%M%S", &local);
  char full[80];
  std::snprintf(full, sizeof full, "%s-%03d.pdf", name, static_cast<int>(millis));
  return full;
}

// A folder of the kernel's, which its status said before the job came.
bool Refuse(const fs::path& folder, std::string& said) {
  said = "will not write in " + folder.string() + ": it is a folder of the kernel's";
  return false;
}

class PdfSink : public JobSink {
 public:
  explicit PdfSink(const PrinterPortOptions& options)
      : printer_(options.paper ? *options.paper : PaperFromLocale()) {}

  std::string Problem() const override { return printer_.Problem(); }

  bool Prepare(const std::string& job, Document& document, std::string& error) override {
    std::vector<PrintedPage> pages = printer_.Print(job);
    if (pages.empty()) return true;  // nothing printed: no document
    document.pages = static_cast<int>(pages.size());
    return Render(std::move(pages), document.bytes, error);
  }

 protected:
  uint8_t ReadyIf(bool ready) const {
    return ready && printer_.Problem().empty() ? BiosPrinterReady : BiosNoPrinter;
  }
  // Draws a job's pages into the PDF its file gets; false with the reason.
  virtual bool Render(std::vector<PrintedPage> pages, std::string& pdf, std::string& error) = 0;

  VirtualPrinter printer_;
};

// Each job a new file in a folder.
class PdfFolderSink final : public PdfSink {
 public:
  PdfFolderSink(fs::path folder, const PrinterPortOptions& options)
      : PdfSink(options), folder_(std::move(folder)) {}

  // Makes nothing: a missing folder is made when a job is written.
  uint8_t Status() override {
    const std::string why = WhyNoFolder(folder_);
    unready_ = why.empty() ? "" : "pdf:" + folder_.string() + ": " + why;
    return ReadyIf(why.empty());
  }
  std::string Unready() const override { return unready_; }

  bool Send(const Document& document, std::string& said) override {
    if (MayMakeFolder(folder_)) ::mkdir(folder_.c_str(), 0777);
    if (OnKernelFileSystem(folder_.string())) return Refuse(folder_, said);
    const fs::path temporary = WriteTemporary(folder_, document.bytes, said);
    if (temporary.empty()) return false;
    // A name already taken (two jobs in one thousandth, or another run) is
    // never replaced: the next thousandth is tried.
    const auto now = std::chrono::system_clock::now();
    for (int bump = 0; bump < 1000; ++bump) {
      const fs::path name = folder_ / TimedName(now, bump);
      if (::link(temporary.c_str(), name.c_str()) == 0) {
        ::unlink(temporary.c_str());
        said = "written to " + name.string();
        return true;
      } else if (errno == EEXIST) {
        continue;
      } else if (std::error_code ec; fs::exists(name, ec) || ec) {
        continue;
      } else if (::rename(temporary.c_str(), name.c_str()) == 0) {
        // A file system without hard links (a FAT stick): a plain rename,
        // once the name was seen free.
        said = "written to " + name.string();
        return true;
      } else {
        said = "cannot write " + name.string() + ": " + std::strerror(errno);
        break;
      }
    }
    if (said.empty()) said = "no free name in " + folder_.string();
    ::unlink(temporary.c_str());
    return false;
  }

 private:
  bool Render(std::vector<PrintedPage> pages, std::string& pdf, std::string& error) override {
    return printer_.Render(pages, pdf, error);
  }

  fs::path folder_;
  std::string unready_;  // why the last status found no folder to write in
};

// One file for the whole run, rewritten with all pages after each job.
class PdfOneFileSink final : public PdfSink {
 public:
  PdfOneFileSink(fs::path file, const PrinterPortOptions& options)
      : PdfSink(options), file_(std::move(file)) {
    folder_ = file_.parent_path().empty() ? fs::path(".") : file_.parent_path();
  }

  uint8_t Status() override {
    std::error_code ec;
    std::string why;
    if (!fs::is_directory(folder_, ec)) {
      why = fs::exists(folder_, ec) ? folder_.string() + " is not a folder"
                                    : folder_.string() + " does not exist";
    } else if (fs::is_directory(file_, ec)) {
      why = file_.string() + " is a folder";
    } else {
      why = WhyNotWritable(folder_);
    }
    unready_ = why.empty() ? "" : "pdf:" + file_.string() + ": " + why;
    return ReadyIf(why.empty());
  }
  std::string Unready() const override { return unready_; }

  bool Send(const Document& document, std::string& said) override {
    if (OnKernelFileSystem(folder_.string())) return Refuse(folder_, said);
    const fs::path temporary = WriteTemporary(folder_, document.bytes, said);
    if (temporary.empty()) return false;
    if (::rename(temporary.c_str(), file_.c_str()) != 0) {
      said = "cannot write " + file_.string() + ": " + std::strerror(errno);
      ::unlink(temporary.c_str());
      return false;
    }
    said = "written to " + file_.string();
    return true;
  }

 private:
  // Every page of the run so far: the file is rewritten whole.
  bool Render(std::vector<PrintedPage> pages, std::string& pdf, std::string& error) override {
    for (PrintedPage& page : pages) pages_.push_back(std::move(page));
    return printer_.Render(pages_, pdf, error);
  }

  fs::path file_;
  fs::path folder_;
  std::vector<PrintedPage> pages_;
  std::string unready_;  // why the last status found the file could not be written
};

}  // namespace

std::unique_ptr<JobSink> MakePdfFileSink(const std::string& path,
                                         const PrinterPortOptions& options) {
  if (path.empty()) return std::make_unique<PdfFolderSink>(".", options);  // pdf: alone
  std::error_code ec;
  if (path.ends_with('/') || fs::is_directory(path, ec)) {
    return std::make_unique<PdfFolderSink>(path, options);
  }
  return std::make_unique<PdfOneFileSink>(path, options);
}

}  // namespace qvd
