// Finding and loading one of the program's modules (qvdmenu-*.so) by the
// program's own location, and looking up its entry point.
#pragma once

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

}  // namespace qvd
