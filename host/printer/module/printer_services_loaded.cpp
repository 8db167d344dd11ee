// The PDF and print service printers, loaded from their module when one is
// first asked for its status or given a job. Until then nothing of cairo,
// fontconfig or libcups is in the process. A module that cannot be loaded
// makes a printer that is off, with the reason as its problem.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "host/printer/module/printer_services.h"
#include "host/printer/printer_status.h"

namespace qvd {

namespace {

namespace fs = std::filesystem;

constexpr const char* ModuleName = "qvdmenu-print.so";

// The module's folder: beside the program (a build tree), else the library
// folder of the installation the program is in (wherever it was installed
// to), else the one it was configured for.
std::vector<fs::path> ModuleCandidates() {
  std::vector<fs::path> candidates;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    candidates.push_back(self.parent_path() / ModuleName);
    candidates.push_back(self.parent_path().parent_path() / QVD_MODULE_SUBDIR / ModuleName);
  }
  candidates.push_back(fs::path(QVD_MODULE_DIR) / ModuleName);
  return candidates;
}

struct Module {
  PdfFileSinkMaker pdf = nullptr;
  PrintQueueSinkMaker queue = nullptr;
  std::string error;
};

Module Load() {
  Module module;
  for (const fs::path& candidate : ModuleCandidates()) {
    std::error_code ec;
    if (!fs::exists(candidate, ec)) continue;
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      module.error = dlerror();
      return module;
    }
    module.pdf = reinterpret_cast<PdfFileSinkMaker>(dlsym(handle, PdfFileSinkEntry));
    module.queue = reinterpret_cast<PrintQueueSinkMaker>(dlsym(handle, PrintQueueSinkEntry));
    if (!module.pdf || !module.queue) module.error = candidate.string() + " lacks its entry points";
    return module;  // kept loaded for the rest of the run
  }
  module.error = std::string("PDF and print service printing is not installed (") + ModuleName +
                 " not found)";
  return module;
}

// Loaded at most once a run: the library stays in the process once it is in.
const Module& Loaded() {
  static const Module module = Load();
  return module;
}

// A sink that becomes the real one at its first use.
class LoadedSink final : public JobSink {
 public:
  explicit LoadedSink(std::function<JobSink*(const Module&)> make) : make_(std::move(make)) {}

  uint8_t Status() override { return Get() ? sink_->Status() : BiosNoPrinter; }
  void Deliver(const std::string& job) override {
    if (Get()) sink_->Deliver(job);
  }
  std::string Problem() const override {
    if (sink_) return sink_->Problem();
    return tried_ ? Loaded().error : std::string();
  }

 private:
  JobSink* Get() {
    if (!tried_) {
      tried_ = true;
      const Module& module = Loaded();
      if (module.error.empty()) sink_.reset(make_(module));
    }
    return sink_.get();
  }

  std::function<JobSink*(const Module&)> make_;
  std::unique_ptr<JobSink> sink_;
  bool tried_ = false;
};

}  // namespace

std::unique_ptr<JobSink> PdfFileSink(const std::string& path, const PrinterPortOptions& options) {
  return std::make_unique<LoadedSink>(
      [path, options](const Module& m) { return m.pdf(path, options); });
}

std::unique_ptr<JobSink> PrintQueueSink(const std::string& queue, bool raw,
                                        const PrinterPortOptions& options) {
  return std::make_unique<LoadedSink>(
      [queue, raw, options](const Module& m) { return m.queue(queue, raw, options); });
}

}  // namespace qvd
