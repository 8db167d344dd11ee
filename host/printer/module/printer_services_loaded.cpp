// The PDF and print service printers, loaded from their module when one is
// first asked for its status or given a job. Until then nothing of cairo,
// fontconfig or libcups is in the process. A module that cannot be loaded
// makes a printer that is off, with the reason as its problem. Only the
// module's table of C calls crosses (platform/printer_module_abi.h).
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "host/printer/module/printer_module_sink.h"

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
  const QvdPrintModule* table = nullptr;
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
    // Kept loaded for the rest of the run.
    const auto entry =
        reinterpret_cast<QvdPrintModuleEntry>(dlsym(handle, QVD_PRINT_MODULE_ENTRY));
    if (entry == nullptr) {
      module.error = candidate.string() + " lacks its entry point";
    } else if ((module.table = entry(QVD_PRINT_MODULE_VERSION)) == nullptr) {
      module.error = candidate.string() + " is of another version than the program";
    }
    return module;
  }
  module.error = std::string("PDF and print service printing is not installed (") + ModuleName +
                 " not found)";
  return module;
}

// Loaded at most once a run: the library stays in the process once it is in.
const QvdPrintModule* Loaded(std::string& error) {
  static const Module module = Load();
  error = module.error;
  return module.table;
}

}  // namespace

std::unique_ptr<JobSink> PdfFileSink(const std::string& path, const PrinterPortOptions& options) {
  return ModulePdfFileSink(Loaded, path, options);
}

std::unique_ptr<JobSink> PrintQueueSink(const std::string& queue, bool raw,
                                        const PrinterPortOptions& options) {
  return ModulePrintQueueSink(Loaded, queue, raw, options);
}

}  // namespace qvd
