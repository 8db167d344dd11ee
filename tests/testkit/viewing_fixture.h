// For the viewer's tests: a program on the scripted machine with the
// "README File" window open, as the shell opens it, over a temporary disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "disk_folder.h"
#include "page_picture.h"
#include "screen/screen.h"
#include "scripted_machine.h"
#include "shell/program.h"
#include "viewer/viewer.h"
#include "windows/windows.h"

namespace qvd {

struct Viewing {
  DiskFolder disk;
  ScriptedMachine machine{disk.path()};
  Program p{machine};

  Viewing() {
    InitPage(p, p.windows);
    OpenWindow(p, p.windows, 1, 1, 80, 24, 15, 0, 0x0F, "README File");
  }

  // Runs a viewing until the key script runs out, so that the lines are
  // still loaded for inspection.
  void ViewUntilScriptEnds(std::string_view name = "README.TXT") {
    try {
      ViewFile(p, p.viewer, 15, 0, name);
      ADD_FAILURE() << "the viewing ended before the script did";
    } catch (const KeysRanOut&) {
    }
  }

  // Goes on with the key loop of a viewing stopped that way.
  void ContinueUntilScriptEnds() {
    try {
      ViewLoop(p, p.viewer);
      ADD_FAILURE() << "the viewing ended before the script did";
    } catch (const KeysRanOut&) {
    }
  }

  // Screen row `row` between the frame's sides, trailing blanks removed.
  std::string Inside(int row) {
    std::string text;
    for (int col = 2; col <= 79; ++col)
      text += static_cast<char>(CharAt(machine.ShownPage(), row, col));
    return text.erase(text.find_last_not_of(' ') + 1);
  }

  // Extended keys for the letters of their scan codes ("GHIOPQ"), typed
  // characters for anything else.
  void Keys(std::string_view keys) {
    for (char c : keys) {
      if (std::string_view("GHIOPQ").find(c) != std::string_view::npos) {
        machine.Scan(static_cast<uint8_t>(c));
      } else {
        machine.Key(static_cast<uint8_t>(c));
      }
    }
  }
};

// "line 0", "line 1", ... as a DOS text.
inline std::string NumberedLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back("line " + std::to_string(i));
  return DosLines(lines);
}

}  // namespace qvd
