// The collection browser: a page in the menu's look listing the disks of a
// collection by their first heading; Enter runs a disk's menu, whose Exit
// comes back here, or opens a described disk's file view.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "collection/disk_feed.h"
#include "host/collection/collection_disk.h"
#include "host/collection/collection_item.h"
#include "host/disk/archive_module_client.h"
#include "host/disk/listed_disk.h"
#include "pc/disk_source.h"
#include "shell/program.h"

namespace qvd {

// What the browser works with, apart from the machine.
struct Collection {
  std::string name;  // shown in the title box
  DiskFeed* feed = nullptr;
  // The collection's root: each disk of the list is an item of it, which
  // opens itself (archives through `archive_module`).
  std::string root;
  ArchiveModuleGetter archive_module;
  // When set, how the disks of the list open instead (disks that are no
  // files of a collection): for the DOS file calls, and as a disk that lists
  // its folders; null and a short reason when one cannot be.
  std::function<std::unique_ptr<DiskSource>(const CollectionItem&, std::string& error)> open;
  std::function<std::unique_ptr<ListedDisk>(const CollectionItem&, std::string& error)> open_listed;
  // Makes a disk the one the machine's DOS file calls read.
  std::function<void(std::unique_ptr<DiskSource>)> use;
  // The clock, in milliseconds, for the pause that starts a search anew.
  std::function<long()> now_ms;
  // Called, when set, each time a disk's menu is left with its Exit, with
  // that disk and its start command; the list shows again when it returns.
  std::function<void(const CollectionItem&, const std::string& start_command)> after_exit;
  // Called, when set (--dos), with a described disk and the DOS path of one
  // of its programs that Enter chose in the disk's file view; the view
  // shows again when it returns.
  std::function<void(const CollectionItem&, const std::string& dos_path)> run_program;
  // With run_program: the program last run from a disk (its DOS path), for
  // its file view to open at.
  std::function<std::string(const CollectionItem&)> last_program;
};

// Layout of the browser's page.
constexpr int ListTopRow = 6;
constexpr int ListRows = 14;
constexpr int BrowserPollMs = 50;  // how often the list is brought up to date during a scan
constexpr long SearchPauseMs = 1000;

// Runs the browser until ESC, then ends the program with the thank-you line.
[[noreturn]] void RunBrowser(Program& p, Collection& collection);

}  // namespace qvd
