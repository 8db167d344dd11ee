// Finding and loading one of the program's modules (qvdmenu-*.so) by the
// program's own location, and looking up its entry point.
#pragma once

#include <cstdint>
#include <string>

namespace qvd {

struct ModuleEntry {
  void* entry = nullptr;  // the entry point; null when not loaded
  bool found = false;     // a file of that name was there
  std::string path;       // the file that was loaded
  std::string error;      // why it was not loaded, when found
};

// Looks for the module file `name` beside the program (a build tree), else
// in the library folder of the installation the program is in (wherever it
// was installed to), else in the one it was configured for. The first found
// is loaded and stays loaded for the rest of the run.
ModuleEntry LoadModuleEntry(const char* name, const char* entry);

// A module's table of C calls, as its entry point gives it for `version`.
template <typename Table>
struct ModuleTable {
  const Table* table = nullptr;
  bool found = false;  // a file of that name was there
  std::string error;   // why there is no table
};

template <typename Table>
ModuleTable<Table> LoadModuleTable(const char* name, const char* entry, uint32_t version) {
  using Entry = const Table* (*)(uint32_t);
  ModuleTable<Table> loaded;
  const ModuleEntry found = LoadModuleEntry(name, entry);
  loaded.found = found.found;
  if (found.entry == nullptr) {
    loaded.error = found.error;
  } else if ((loaded.table = reinterpret_cast<Entry>(found.entry)(version)) == nullptr) {
    loaded.error = found.path + " is of another version than the program";
  }
  return loaded;
}

}  // namespace qvd
