// A disk's file view: the disk's files as DOS lists them, in the menu's
// look, for a disk with or without DISKID.QVD. Enter opens a folder, or reads
// a text file in the README viewer; F2 shows the whole description.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/disk/listed_disk.h"
#include "pc/disk_source.h"
#include "shell/program.h"

namespace qvd {

struct FileViewDisk {
  // Shown in the title box when there is no description.
  std::string name;
  // The description's lines (code page 437); the first three in the title box.
  std::vector<std::string> description;
  // The disk listed; it stays its caller's.
  ListedDisk* disk = nullptr;
  // Makes a disk the one the machine's DOS file calls read (the viewer reads
  // through them); null when the view ends.
  std::function<void(std::unique_ptr<DiskSource>)> use;
  // With --dos: runs a DOS program of the disk (its DOS path) in DOSBox and
  // returns when DOSBox ends; unset, Enter on a program says what it is.
  std::function<void(const std::string& dos_path)> run;
  // The program last run from this disk (its DOS path): the view opens with
  // the bar on it, in its folder.
  std::string last_run;
};

// Layout of the view's page.
constexpr int FileListTopRow = 7;
constexpr int FileListRows = 13;

// Runs the view until ESC at the disk's root; the page is the
// caller's to draw again.
void RunFileView(Program& p, FileViewDisk& disk);

// The view of a disk named alone: the view, then the thank-you line and the
// program's end, as the menu ends.
[[noreturn]] void RunLoneFileView(Program& p, FileViewDisk& disk);

}  // namespace qvd
