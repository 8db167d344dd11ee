// Finding and loading one of the program's modules by the program's own location.
#include "host/module/module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

namespace qvd {

namespace {

namespace fs = std::filesystem;

// For a program at /opt/q/bin/menu the order is /opt/q/bin, then QVD_MODULE_SUBDIR under /opt/q,
// then QVD_MODULE_DIR. If the link cannot be read, only the last remains.
std::vector<fs::path> ModuleCandidates(const char* name) {
  std::vector<fs::path> candidates;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    candidates.push_back(self.parent_path() / name);
    candidates.push_back(self.parent_path().parent_path() / QVD_MODULE_SUBDIR / name);
  }
  candidates.push_back(fs::path(QVD_MODULE_DIR) / name);
  return candidates;
}

}  // namespace

// The first candidate that exists decides: if it fails to load or lacks the entry, later ones are
// not tried. The handle stays open, which keeps the returned entry address valid.
ModuleEntry LoadModuleEntry(const char* name, const char* entry) {
  ModuleEntry module;
  for (const fs::path& candidate : ModuleCandidates(name)) {
    std::error_code ec;
    if (!fs::exists(candidate, ec)) continue;
    module.found = true;
    module.path = candidate.string();
    // RTLD_NOW makes an unresolved symbol fail here, with a message.
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      module.error = dlerror();
      return module;
    }
    module.entry = dlsym(handle, entry);
    if (module.entry == nullptr) module.error = module.path + " lacks its entry point";
    return module;
  }
  module.error = std::string(name) + " not found";
  return module;
}

}  // namespace qvd
