// qvdmenu: the diskette's user menu in a terminal. Reads the command line, opens
// the disk (a folder, an archive or a floppy image) and runs the program on a
// terminal machine. The print and archive modules are loaded from here
// (host/module), at their first use.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/check_command.h"
#include "cli/command_line.h"
#include "collection/browser.h"
#include "collection/collection_check.h"
#include "collection/disk_feed.h"
#include "collection/list_command.h"
#include "collection/start_lines.h"
#include "common/exit_codes.h"
#include "common/shown_text.h"
#include "files/file_view.h"
#include "host/collection/collection_item.h"
#include "host/collection/collection_scan.h"
#include "host/collection/path_class.h"
#include "host/disk/disk.h"
#include "host/disk/switched_disk.h"
#include "host/dos/dos_run.h"
#include "host/module/loaded_modules.h"
#include "host/terminal/terminal_machine.h"
#include "shell/program.h"

namespace {

// The folder is counted no further than this many disks, nor longer.
constexpr std::size_t MaxDisksCounted = 1000;
constexpr std::chrono::milliseconds MaxCountTime{2000};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "qvdmenu: %s (try 'qvdmenu --help')\n",
               qvd::ShownOnTerminal(message).c_str());
  return qvd::ExitUsage;
}

// Writes --help or --version; a standard output that takes it not whole
// (a full disk, a closed pipe) fails the program.
int Say(const std::string& text) {
  std::signal(SIGPIPE, SIG_IGN);
  const bool wrote = std::fputs(text.c_str(), stdout) >= 0;
  if (std::fflush(stdout) != 0 || !wrote || std::ferror(stdout)) {
    std::fprintf(stderr, "qvdmenu: cannot write to standard output: %s\n", std::strerror(errno));
    return qvd::ExitFailure;
  }
  return qvd::ExitOk;
}

bool OnTerminal() {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return true;
  std::fputs("qvdmenu: standard input and output must be a terminal\n", stderr);
  return false;
}

// Takes the terminal for the menu or the browser, with the command line's
// display choices; false after the line that says why not.
bool StartTerminal(qvd::TerminalMachine& machine, const qvd::CommandLine& line) {
  if (line.theme_palette) machine.SetPalette(qvd::Palette::Terminal);
  std::string error;
  if (machine.Start(error)) return true;
  std::fprintf(stderr, "qvdmenu: %s\n", error.c_str());
  return false;
}

// Runs `program` on the terminal machine until it ends, then gives the
// terminal back and has the printer report; answers the program's exit code.
int RunToEnd(qvd::TerminalMachine& machine, const std::function<void()>& program) {
  int code = qvd::ExitOk;
  try {
    program();
  } catch (const qvd::ProgramEnded& end) {
    code = end.code;
  }
  machine.Finish();
  return code;
}

// The browser over a collection whose scan has begun. However it ends (ESC,
// a signal, a disk's runtime error), the scan is stopped before it returns.
int Browse(const qvd::CommandLine& line, qvd::ScanFeed& feed) {
  if (!OnTerminal()) return qvd::ExitFailure;
  auto disk = std::make_unique<qvd::SwitchedDisk>();
  qvd::SwitchedDisk* switched = disk.get();
  qvd::TerminalMachine machine(std::move(disk), line.printer, qvd::LoadedPrintModule);
  if (!StartTerminal(machine, line)) return qvd::ExitFailure;
  qvd::Collection collection;
  collection.name = qvd::CollectionTitle(line.disk);
  collection.feed = &feed;
  collection.root = line.disk;
  collection.archive_module = qvd::LoadedArchiveModule;
  collection.use = [switched](std::unique_ptr<qvd::DiskSource> d) { switched->Use(std::move(d)); };
  collection.now_ms = [] {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
  };
  if (line.dos) {
    // Each disk's menu left: its program runs as for the disk alone, on the
    // terminal given back, and the list comes back when DOSBox ends. What
    // goes wrong is said by its line there; the browser goes on.
    collection.after_exit = [&machine, &line](const qvd::CollectionItem& item,
                                              const std::string& start_command) {
      machine.WithTerminalGivenBack([&] {
        std::fprintf(stderr, "qvdmenu: %s: %s\n",
                     qvd::ShownOnTerminal(std::string(item.disk().place())).c_str(),
                     qvd::DosRunsLine);
        qvd::RunCollectionDiskProgram(item, qvd::LoadedArchiveModule, start_command,
                                      line.dos_unconfined);
      });
    };
    collection.run_program = [&machine, &line](const qvd::CollectionItem& item,
                                               const std::string& dos_path) {
      machine.WithTerminalGivenBack([&] {
        std::fprintf(stderr, "qvdmenu: %s\\%s: %s\n",
                     qvd::ShownOnTerminal(std::string(item.disk().place())).c_str(),
                     qvd::ShownOnTerminal(dos_path).c_str(), qvd::DosRunsFromFilesLine);
        qvd::RunCollectionDiskProgram(item, qvd::LoadedArchiveModule, "", line.dos_unconfined,
                                      dos_path);
      });
    };
    collection.last_program = [](const qvd::CollectionItem& item) {
      return qvd::LastProgramRunAt(item.KeptName());
    };
  }
  auto program = std::make_unique<qvd::Program>(machine);
  const int code = RunToEnd(machine, [&] { qvd::RunBrowser(*program, collection); });
  feed.Stop();
  return code;
}

// The described disk (no DISKID.QVD, but a description or DOS programs)
// that `path` is, once its scan has ended with it alone.
std::optional<qvd::CollectionDisk> DescribedAlone(qvd::ScanFeed& feed) {
  std::vector<qvd::CollectionDisk> disks;
  while (feed.Update(disks)) {
  }
  if (disks.size() == 1 && disks[0].described() && disks[0].Readable()) return disks[0];
  return std::nullopt;
}

// The file view of a described disk named alone: the archive the start
// opened (`classified`) when it is one, else the disk opened as an item.
int ShowFiles(const qvd::CommandLine& line, const qvd::CollectionItem& item,
              std::optional<qvd::PathClass> classified) {
  std::string error;
  std::unique_ptr<qvd::ListedDisk> listed = classified && classified->disk.disk
                                                ? std::move(classified->disk.disk)
                                                : item.OpenListed(qvd::LoadedArchiveModule, error);
  if (!listed) {
    std::fprintf(stderr, "qvdmenu: %s: %s\n", qvd::ShownOnTerminal(line.disk).c_str(),
                 qvd::ShownOnTerminal(error).c_str());
    return qvd::ExitNoInput;
  }
  if (!OnTerminal()) return qvd::ExitFailure;
  auto disk = std::make_unique<qvd::SwitchedDisk>();
  qvd::SwitchedDisk* switched = disk.get();
  qvd::TerminalMachine machine(std::move(disk), line.printer, qvd::LoadedPrintModule);
  if (!StartTerminal(machine, line)) return qvd::ExitFailure;
  qvd::FileViewDisk view;
  view.name = std::string(item.disk().place());
  view.description = qvd::SplitLines(item.disk().description());
  view.disk = listed.get();
  view.use = [switched](std::unique_ptr<qvd::DiskSource> d) { switched->Use(std::move(d)); };
  if (line.dos) {
    view.run = [&machine, &line, &item](const std::string& dos_path) {
      machine.WithTerminalGivenBack([&] {
        std::fprintf(stderr, "qvdmenu: %s: %s\n", qvd::ShownOnTerminal(dos_path).c_str(),
                     qvd::DosRunsFromFilesLine);
        qvd::RunCollectionDiskProgram(item, qvd::LoadedArchiveModule, "", line.dos_unconfined,
                                      dos_path);
      });
    };
    view.last_run = qvd::LastProgramRunAt(item.KeptName());
  }
  auto program = std::make_unique<qvd::Program>(machine);
  return RunToEnd(machine, [&] { qvd::RunLoneFileView(*program, view); });
}

// After the missing-file line of a folder that is no disk, started without
// DISK: how many disks the folder holds, found now the menu has ended.
void SayDisksHere() {
  const qvd::DiskCount found =
      qvd::CountDisksInside(".", qvd::LoadedArchiveModule, MaxDisksCounted, MaxCountTime);
  if (found.count == 0) return;
  const std::string many = (found.whole ? "" : "at least ") + std::to_string(found.count) + " disk";
  std::fprintf(stderr,
               "qvdmenu: this folder holds %s%s but none at its top; 'qvdmenu .' lists them\n",
               many.c_str(), found.count == 1 ? "" : "s");
}

}  // namespace

int main(int argc, char** argv) {
  const qvd::CommandLine line = qvd::ParseCommandLine(std::vector<std::string>(argv, argv + argc));
  switch (line.action) {
    case qvd::CommandLine::Action::UsageError: return UsageError(line.error);
    case qvd::CommandLine::Action::Help: return Say(qvd::UsageText());
    case qvd::CommandLine::Action::Version:
      return Say(std::string("qvdmenu ") + QVD_VERSION + "\n");
    case qvd::CommandLine::Action::Check: {
      qvd::CheckOptions options;
      options.archive_module = qvd::LoadedArchiveModule;
      if (!line.level.empty()) qvd::LevelNamed(line.level, options.level);
      const std::string first = line.disks.empty() ? "." : line.disks.front();
      return qvd::WithLineUntilOutput(first, [&](std::FILE* out, std::FILE* err) {
        return qvd::RunCollectionCheck(line.disks,
                                       line.json ? qvd::CheckFormat::Json : qvd::CheckFormat::Plain,
                                       line.jobs > 0 ? line.jobs : qvd::ProcessorCount(), options,
                                       out, err, isatty(STDERR_FILENO) != 0);
      });
    }
    case qvd::CommandLine::Action::List:
      return qvd::WithLineUntilOutput(line.disk, [&](std::FILE* out, std::FILE* err) {
        return qvd::RunList(line.disk, line.json, qvd::LoadedArchiveModule, out, err);
      });
    case qvd::CommandLine::Action::Run: break;
  }
  // DOSBox and its box are there, or the run ends before the terminal is taken.
  if (line.dos) {
    if (const int code = qvd::DosRunPossible(qvd::DosHostFromEnvironment(line.dos_unconfined));
        code != qvd::ExitOk) {
      return code;
    }
  }
  // What the path is, decided once, before the terminal is taken: a disk
  // (opened, and read in place), a collection (its browser, once the first
  // disk is found) or neither. The current folder is never scanned for the
  // menu. Either wait, when long, says how far it has come (Waited).
  const std::string disk_path = line.disk.empty() ? "." : line.disk;
  qvd::StartClock started;
  qvd::PathClass path;
  auto classify = [&] { path = qvd::ClassifyPath(disk_path, qvd::LoadedArchiveModule); };
  // A folder is classified in a few calls: its menu starts without a wait
  // (a thread) to answer for. An archive or image is read for it.
  struct stat st {};
  if (::stat(disk_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    classify();
  } else {
    qvd::Waited(started, qvd::ReadingLine(disk_path), [&] {
      qvd::HoldStart();
      classify();
    });
  }
  if (path.kind == qvd::PathKind::Neither) {
    // The disk's name as given: a file name's escape sequences stay off the
    // terminal.
    std::fprintf(stderr, "qvdmenu: %s\n", qvd::ShownOnTerminal(path.error).c_str());
    return qvd::ExitNoInput;
  }
  if (!OnTerminal()) return qvd::ExitFailure;
  // A collection, or a disk without DISKID.QVD that may be a described
  // disk: the scan tells.
  if (!line.disk.empty() && (path.kind == qvd::PathKind::Collection || qvd::LacksDiskId(path))) {
    qvd::ScanFeed feed(line.disk, qvd::LoadedArchiveModule, std::move(path));
    bool first = false;
    qvd::Waited(started, qvd::LookingLine(disk_path, feed), [&] { first = feed.WaitForFirst(); });
    if (first) {
      // Said before the terminal is taken: it stays above the prompt once
      // the browser has left.
      if (!feed.CacheRefusal().empty())
        std::fprintf(stderr, "qvdmenu: %s\n", qvd::ShownOnTerminal(feed.CacheRefusal()).c_str());
      return Browse(line, feed);
    }
    feed.Stop();
    if (const std::optional<qvd::CollectionDisk> described = DescribedAlone(feed))
      return ShowFiles(line, qvd::CollectionItem(line.disk, *described), feed.TakeClassified());
    // No disk in it: the menu says what is missing, read from the path as
    // it was opened (not opened again).
    if (std::optional<qvd::PathClass> classified = feed.TakeClassified())
      path = std::move(*classified);
  }
  std::unique_ptr<qvd::DiskSource> disk = qvd::TakeSource(path.disk);
  qvd::TerminalMachine machine(std::move(disk), line.printer, qvd::LoadedPrintModule);
  if (!StartTerminal(machine, line)) return qvd::ExitFailure;
  auto program = std::make_unique<qvd::Program>(machine);
  const int code = RunToEnd(machine, [&] { qvd::RunProgram(*program); });
  if (line.disk.empty() && path.kind == qvd::PathKind::Collection && code == qvd::ExitNoInput) {
    SayDisksHere();
  }
  // Left with option 5: the disk's program runs, as the Execute dialog
  // tells, once the terminal is given back.
  if (!line.dos || code != qvd::ExitOk || program->shell.MenuChoice != 5) return code;
  return qvd::RunDiskProgramAt(disk_path, qvd::LoadedArchiveModule,
                               program->shell.Disk.StartCommand, line.dos_unconfined);
}
