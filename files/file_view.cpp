// The file view's page, drawn as the menu's and the browser's: the title box
// (rows 1 to 5) shows the description's first three lines, the list box
// (rows 6 to 20) a row for each entry of the folder shown, rows 22 and 23 the
// help lines (the highlighted entry's path and what Enter does with it) and
// row 25 the key line.
#include "files/file_view.h"

#include <algorithm>

#include "common/io_errors.h"
#include "common/types.h"
#include "console/console.h"
#include "files/file_list.h"
#include "files/list_page.h"
#include "host/collection/description.h"
#include "host/collection/description_text.h"
#include "host/disk/borrowed_disk.h"
#include "screen/screen.h"
#include "shell/shell.h"
#include "viewer/viewer.h"
#include "windows/windows.h"

namespace qvd {

namespace {

constexpr int ListBottomRow = FileListTopRow + FileListRows;
constexpr int HelpRow = ListBottomRow + 2;
constexpr int DescriptionRows = 21;

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "\\" + name;
}

class FileView {
 public:
  FileView(Program& p, FileViewDisk& d) : p_(p), d_(d) {}

  void Run() {
    // The machine's disk is the view's until the view ends, however it ends
    // (a signal ends the program from inside a key wait): the disk lent is
    // its caller's and may be gone after.
    struct Lent {
      FileViewDisk& d;
      ~Lent() { d.use(nullptr); }
    } lent{d_};
    d_.use(std::make_unique<BorrowedDisk>(*d_.disk));
    OpenAtLastRun();
    DrawPage();
    for (;;) {
      const uint8_t key = GetKey(p_);
      if (key == 0) {
        const uint8_t scan = GetKey(p_);
        if (scan == ScanF2) {
          ShowDescription();
        } else {
          Move(scan);
        }
      } else if (key == KeyEnter) {
        Open();
      } else if (key == KeyEsc || key == KeyBackspace) {
        if (!folder_.empty()) {
          Up();
        } else if (key == KeyEsc) {
          break;
        }
      }
    }
  }

 private:
  // The folder of the program last run, with the bar on it; the root when
  // there is none or it is gone.
  void OpenAtLastRun() {
    const std::size_t cut = d_.last_run.rfind('\\');
    folder_ = cut == std::string::npos ? "" : d_.last_run.substr(0, cut);
    if (!Load()) {
      folder_.clear();
      Load();
      return;
    }
    const std::string name = d_.last_run.substr(cut == std::string::npos ? 0 : cut + 1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].folder && entries_[i].name == name) selected_ = static_cast<int>(i);
    }
  }

  // The entries of the folder shown; in a folder, ".." first.
  // False when the disk has no such folder.
  bool Load() {
    entries_.clear();
    const bool listed = d_.disk->List(folder_, entries_) == IoOk;
    if (!listed) entries_.clear();
    SortAsDos(entries_);
    if (!folder_.empty()) entries_.insert(entries_.begin(), DiskEntry{"..", true, 0, 0});
    selected_ = 0;
    top_ = 0;
    return listed;
  }

  void DrawPage() {
    InitPage(p_, p_.windows);
    OpenWindow(p_, p_.windows, 6, 1, 74, 5, 15, 0, 0x0F, "The QUORVEL DISKERY presents");
    OpenWindow(p_, p_.windows, 2, 6, 79, ListBottomRow, 15, 0, 0x0F, "QUORVEL DISKERY Files");
    DrawTitle();
    DrawList();
  }

  void DrawTitle() {
    std::vector<std::string> lines = d_.description;
    if (lines.empty()) lines.push_back(d_.name);
    lines.resize(3);
    WriteTitleLine(p_, lines[0], 2, MakeAttr(15, 0));
    WriteTitleLine(p_, lines[1], 3, MakeAttr(15, 7));
    WriteTitleLine(p_, lines[2], 4, MakeAttr(7, 0));
  }

  void DrawList() {
    const int count = static_cast<int>(entries_.size());
    if (selected_ < top_) top_ = selected_;
    if (selected_ >= top_ + FileListRows) top_ = selected_ - FileListRows + 1;
    top_ = std::clamp(top_, 0, std::max(0, count - FileListRows));
    for (int r = 0; r < FileListRows; ++r) {
      const int i = top_ + r;
      std::string text;
      if (i < count) text = "  " + DirRow(entries_[static_cast<std::size_t>(i)]);
      const Attr attr = i == selected_ && i < count ? MakeAttr(0, 7) : MakeAttr(7, 0);
      WriteAt(p_, Padded(text, ListRowWidth), FileListTopRow + r, ListRowColumn, attr);
    }
    DrawBottom();
    DrawHelp(Highlighted() ? WhatItIs(*Highlighted()) : "");
  }

  const DiskEntry* Highlighted() const {
    return entries_.empty() ? nullptr : &entries_[static_cast<std::size_t>(selected_)];
  }

  // The folder shown on the list's bottom frame, and the key line.
  void DrawBottom() {
    const std::string place = " A:\\" + Cut(folder_, 60) + " ";
    WriteAt(p_, std::string(76, '\xCD'), ListBottomRow, 3, 0x0F);
    WriteCharsAt(p_, "\xB5", ListBottomRow, 6);
    WriteAt(p_, place, ListBottomRow, 7, 0x0F);
    WriteCharsAt(p_, "\xC6", ListBottomRow, 7 + static_cast<int>(place.size()));
    const std::string keys =
        " Up/Down  PgUp  PgDn  Enter Opens  Backspace Up  F2 Description  ESC Back";
    WriteKeyLine(p_, keys);
  }

  void DrawHelp(const std::string& second) {
    std::string first;
    if (const DiskEntry* e = Highlighted())
      first = e->name == ".." ? "The folder above" : "A:\\" + Joined(folder_, e->name);
    WriteHelpLines(p_, HelpRow, first, second);
  }

  std::string WhatItIs(const DiskEntry& e) const {
    if (e.folder) return "A folder: Enter opens it";
    if (IsDosProgramName(e.name) && d_.run) return "A DOS program: Enter runs it in DOSBox";
    return IsDosProgramName(e.name) ? "A DOS program: Enter tells what it is"
                                    : "A file: Enter reads it if it is text";
  }

  void Move(uint8_t scan) {
    const int last = static_cast<int>(entries_.size()) - 1;
    int to = selected_;
    switch (scan) {
      case ScanUp: --to; break;
      case ScanDown: ++to; break;
      case ScanPgUp: to -= FileListRows; break;
      case ScanPgDn: to += FileListRows; break;
      case ScanHome: to = 0; break;
      case ScanEnd: to = last; break;
      default: return;
    }
    selected_ = std::clamp(to, 0, std::max(0, last));
    DrawList();
  }

  void Up() {
    const std::size_t cut = folder_.rfind('\\');
    const std::string left = cut == std::string::npos ? folder_ : folder_.substr(cut + 1);
    folder_ = cut == std::string::npos ? "" : folder_.substr(0, cut);
    Load();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].name == left) selected_ = static_cast<int>(i);
    }
    DrawList();
  }

  void Open() {
    const DiskEntry* e = Highlighted();
    if (e == nullptr) return;
    if (e->name == "..") return Up();
    const std::string path = Joined(folder_, e->name);
    if (e->folder) {
      folder_ = path;
      Load();
      DrawList();
      return;
    }
    if (d_.run && IsDosProgramName(e->name)) {
      // The machine draws the whole page again as it takes the terminal back.
      d_.run(path);
      return;
    }
    std::string head;
    const int code = ReadDiskFile(*d_.disk, path, TextSampleBytes, head);
    if (code != IoOk) {
      DrawHelp("Cannot be read (error " + std::to_string(code) + ")");
      return;
    }
    if (!LooksLikeText(head)) {
      DrawHelp(FileKindLine(e->name, head, e->size));
      return;
    }
    OpenWindow(p_, p_.windows, 1, 1, 80, 24, 15, 0, 0x0F, "README File");
    ViewFile(p_, p_.viewer, p_.shell.ShellFore, p_.shell.ShellBack, path);
    CloseWindow(p_, p_.windows, p_.shell.ShellFore, p_.shell.ShellBack);
    DrawBottom();
  }

  // The whole description in a window of its own, a page at a time.
  void ShowDescription() {
    OpenWindow(p_, p_.windows, 1, 1, 80, 24, 15, 0, 0x0F, "Description");
    const int count = static_cast<int>(d_.description.size());
    int top = 0;
    for (;;) {
      for (int r = 0; r < DescriptionRows; ++r) {
        const int i = top + r;
        const std::string line = i < count ? d_.description[static_cast<std::size_t>(i)] : "";
        WriteAt(p_, Padded(line, 78), 2 + r, 2, MakeAttr(7, 0));
      }
      const std::string keys = count == 0 ? " This disk has no description.   ESC Returns"
                                          : " Up/Down  PgUp  PgDn   ESC Returns";
      WriteKeyLine(p_, keys);
      const uint8_t key = GetKey(p_);
      if (key == KeyEsc || key == KeyEnter || key == KeyBackspace) break;
      if (key != 0) continue;
      const int last = std::max(0, count - DescriptionRows);
      switch (GetKey(p_)) {
        case ScanUp: --top; break;
        case ScanDown: ++top; break;
        case ScanPgUp: top -= DescriptionRows; break;
        case ScanPgDn: top += DescriptionRows; break;
        case ScanHome: top = 0; break;
        case ScanEnd: top = last; break;
        default: break;
      }
      top = std::clamp(top, 0, last);
    }
    CloseWindow(p_, p_.windows, 15, 0);
    DrawBottom();
  }

  Program& p_;
  FileViewDisk& d_;
  std::string folder_;  // the folder shown, as a DOS path; empty for the root
  std::vector<DiskEntry> entries_;
  int selected_ = 0;
  int top_ = 0;
};

}  // namespace

void RunFileView(Program& p, FileViewDisk& disk) {
  FileView view(p, disk);
  view.Run();
}

void RunLoneFileView(Program& p, FileViewDisk& disk) {
  RunFileView(p, disk);
  InitPage(p, p.windows);
  SayThankYou(p);
  p.machine.Exit(0);
}

}  // namespace qvd
