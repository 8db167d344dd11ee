// What the checker finds on one disk: the facts of what the menu will hold,
// show and print, and the findings, each with its level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell_state.h"

namespace qvd {

// error: the menu cannot do what an option says; warning: the user will see
// something cut or odd; note: worth knowing.
enum class Level { Error, Warning, Note };

const char* LevelName(Level level);
// The level named "error", "warning" or "note"; false for any other name.
bool LevelNamed(std::string_view name, Level& level);

struct Finding {
  Level level;
  std::string code;     // stable, for scripts: "readme-not-found"
  std::string subject;  // "disk", "DISKID.QVD", "README", "manual", "start"
  std::string message;  // in words, texts in code page 437 (the host's for "disk")
};

struct NamedFile {
  std::string found_as;     // the name on the disk; empty when not found
  int open_error = 0;       // a file on the disk that cannot be opened: its DOS error
  bool looked_for = false;  // the menu goes to the disk for it
  uint64_t bytes = 0;
  int64_t lines = 0;        // lines in the file as the reader reads them
  bool whole = true;        // false: only the first `lines` lines (and `bytes`) were read
  bool at_ceiling = false;  // reading stopped at the checker's ceiling on bytes read
};

struct DiskReport {
  std::string disk;     // as given on the command line
  bool opened = false;  // false: the disk could not be opened at all
  std::string open_error;

  NamedFile diskid;  // DISKID.QVD
  DiskInfo info;     // the six fields as the menu holds them

  NamedFile readme;
  int64_t readme_lines_held = 0;   // lines the viewer holds
  uint64_t readme_list_bytes = 0;  // memory the viewer's line list takes

  NamedFile manual;
  int manual_pages = 0;            // pages that get print on them
  int64_t manual_condensed = 0;    // lines printed in condensed pitch
  uint64_t manual_bytes_sent = 0;  // bytes written to LPT1

  std::string start_found_as;  // the program the start command runs

  std::vector<Finding> findings;
  // The least level listed: findings below it are counted, not listed.
  Level shown = Level::Note;

  int Count(Level level) const;
  bool Shown(Level level) const { return level <= shown; }
};

}  // namespace qvd
