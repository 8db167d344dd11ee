// The collection browser. Its page is drawn with the window stack and the
// screen layer as the menu's is: the title box (rows 1 to 4) names the
// collection and counts its disks, the list box (rows 5 to 20) shows a row
// for each disk with the bar on the highlighted one, rows 22 and 23 are the
// help lines (headings 2 and 3 of that disk) and row 25 the key line. Row
// 24 stays blank: a terminal of 24 rows shows row 25 in its place, so there
// everything shows.
#include "collection/browser.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "collection/disk_filter.h"
#include "common/shown_text.h"
#include "common/types.h"
#include "console/console.h"
#include "files/file_view.h"
#include "files/list_page.h"
#include "screen/screen.h"
#include "shell/shell.h"
#include "windows/windows.h"

namespace qvd {

namespace {

constexpr int HeadingWidth = 44;
constexpr int PlaceWidth = 26;
constexpr int ListBottomRow = ListTopRow + ListRows;  // the list box's bottom frame
constexpr int HelpRow = ListBottomRow + 2;
constexpr std::size_t MaxFilter = 40;

// The room "..." takes where text is cut.
constexpr std::size_t EllipsisWidth = 3;

// A path too long for its `width` shows its end behind "...", from a folder
// separator (or a word) on: the disk's or the collection's own name. A last
// name longer than the room shows its end.
std::string EndOf(const std::string& path, std::size_t width) {
  if (path.size() <= width) return path;
  if (width <= EllipsisWidth) return path.substr(path.size() - width);
  const std::size_t shortest = path.size() - (width - EllipsisWidth);
  std::size_t from = path.find_first_of("\\/ ", shortest);
  if (from == std::string::npos) {
    from = shortest;
  } else if (path[from] == ' ') {
    ++from;
  }
  return "..." + path.substr(from);
}

// A reason too long for its `width` ends at a word, behind which "..." says
// there was more; a first word longer than the room is cut.
std::string CutAtWord(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  if (width <= EllipsisWidth) return text.substr(0, width);
  const std::size_t room = width - EllipsisWidth;
  std::size_t end = text.rfind(' ', room);
  while (end != std::string::npos && end > 0 && text[end - 1] == ' ') --end;
  if (end == std::string::npos || end == 0) end = room;
  return text.substr(0, end) + "...";
}

std::string PlaceCell(std::string_view place) {
  return Padded(EndOf(HostTextOnPage(place), PlaceWidth), PlaceWidth);
}

class Browser {
 public:
  Browser(Program& p, Collection& c) : p_(p), c_(c) {}

  [[noreturn]] void Run() {
    scanning_ = c_.feed->Update(all_);
    Reshow();
    DrawPage();
    for (;;) {
      const uint8_t key = NextKey();
      if (filtering_) {
        FilterKey(key);
        continue;
      }
      if (key == KeyEsc) {
        if (filter_.empty()) break;
        SetFilter("");
        continue;
      }
      if (key == 0) {
        const uint8_t scan = GetKey(p_);
        if (scan == ScanF3) {
          OpenFiles();
        } else {
          Move(scan);
        }
      } else if (key == KeyEnter) {
        if (Highlighted() && Highlighted()->described()) {
          OpenFiles();
        } else {
          OpenHighlighted();
        }
      } else if (key == KeyBackspace) {
        if (!search_.empty()) search_.pop_back();
        Find(false);
      } else if (key == '/') {
        filtering_ = true;
        search_.clear();
        DrawKeyLine();
      } else if (key >= ' ' && key != 127) {
        Type(static_cast<char>(key));
      }
    }
    c_.feed->Stop();
    CloseWindow(p_, p_.windows, 15, 0);
    CloseWindow(p_, p_.windows, 15, 0);
    SayThankYou(p_);
    p_.machine.Exit(0);
  }

 private:
  // Waits for a key; while the scan goes on the list is brought up to date
  // between looks for one.
  uint8_t NextKey() {
    while (scanning_ && !KeyWaiting(p_)) {
      Pause(p_, BrowserPollMs);
      Refresh();
    }
    return GetKey(p_);
  }

  void Refresh() {
    if (!Sync()) return;
    DrawTitle();
    DrawList();
  }

  // Takes what the feed knows now; a whole new list keeps the same disk
  // highlighted. True when anything changed.
  bool Sync() {
    const std::size_t had = all_.size();
    const bool was_scanning = scanning_;
    const std::string place(Highlighted() ? Highlighted()->place() : "");
    scanning_ = c_.feed->Update(all_);
    if (all_.size() == had && scanning_ == was_scanning) return false;
    Reshow(place);
    return true;
  }

  // The disks the filter keeps, the highlighted one (by place) still
  // highlighted when it is among them.
  void Reshow(const std::string& place = "") {
    shown_.clear();
    for (std::size_t i = 0; i < all_.size(); ++i) {
      if (filter_.empty() || FilterMatches(all_[i], filter_)) shown_.push_back(i);
    }
    for (std::size_t i = 0; i < shown_.size() && !place.empty(); ++i) {
      if (Shown(static_cast<int>(i)).place() == place) selected_ = static_cast<int>(i);
    }
    selected_ = std::clamp(selected_, 0, std::max(0, Count() - 1));
  }

  int Count() const { return static_cast<int>(shown_.size()); }
  CollectionDisk& Shown(int i) { return all_[shown_[static_cast<std::size_t>(i)]]; }
  const CollectionDisk& Shown(int i) const { return all_[shown_[static_cast<std::size_t>(i)]]; }

  const CollectionDisk* Highlighted() const { return shown_.empty() ? nullptr : &Shown(selected_); }

  void SetFilter(const std::string& words) {
    const std::string place(Highlighted() ? Highlighted()->place() : "");
    filter_ = words;
    filtering_ = filtering_ && !words.empty();
    Reshow(place);
    DrawTitle();
    DrawList();
  }

  // A key while the filter is typed: Enter keeps it, ESC clears it, a
  // cursor key keeps it and moves.
  void FilterKey(uint8_t key) {
    if (key == 0) {
      filtering_ = false;
      Move(GetKey(p_));
    } else if (key == KeyEnter) {
      filtering_ = false;
      DrawKeyLine();
    } else if (key == KeyEsc) {
      filtering_ = false;
      SetFilter("");
    } else if (key == KeyBackspace) {
      SetFilter(filter_.empty() ? "" : filter_.substr(0, filter_.size() - 1));
    } else if (key >= ' ' && key != 127 && filter_.size() < MaxFilter) {
      SetFilter(filter_ + static_cast<char>(key));
    }
  }

  void DrawPage() {
    InitPage(p_, p_.windows);
    OpenWindow(p_, p_.windows, 6, 1, 74, 4, 15, 0, 0x0F, "The QUORVEL DISKERY presents");
    OpenWindow(p_, p_.windows, 2, 5, 79, ListBottomRow, 15, 0, 0x0F, "QUORVEL DISKERY Collection");
    DrawTitle();
    DrawList();
  }

  void DrawTitle() {
    WriteTitleLine(p_, EndOf(HostTextOnPage(c_.name), TitleWidth), 2, MakeAttr(15, 0));
    const std::size_t n = all_.size();
    std::string count = std::to_string(n) + (n == 1 ? " disk" : " disks");
    if (!filter_.empty()) count = std::to_string(shown_.size()) + " of " + count;
    if (scanning_) count += ", still looking for more ...";
    WriteTitleLine(p_, count, 3, MakeAttr(7, 0));
  }

  void DrawList() {
    const int count = Count();
    if (selected_ < top_) top_ = selected_;
    if (selected_ >= top_ + ListRows) top_ = selected_ - ListRows + 1;
    top_ = std::clamp(top_, 0, std::max(0, count - ListRows));
    for (int r = 0; r < ListRows; ++r) {
      const int i = top_ + r;
      std::string text;
      if (i < count) {
        const CollectionDisk& d = Shown(i);
        const std::string heading =
            d.Readable() ? ListHeading(d)
                         : "(" + CutAtWord(HostTextOnPage(d.problem()), HeadingWidth - 2) + ")";
        text = " " + Padded(heading, HeadingWidth) + "  " + PlaceCell(d.place()) + " ";
      }
      const Attr attr = i == selected_ && i < count ? MakeAttr(0, 7) : MakeAttr(7, 0);
      WriteAt(p_, Padded(text, ListRowWidth), ListTopRow + r, ListRowColumn, attr);
    }
    DrawHelp();
    DrawKeyLine();
  }

  void DrawHelp() {
    std::string first, second;
    if (const CollectionDisk* d = Highlighted()) {
      first = d->Readable() ? HelpLine(*d, 1) : "This disk cannot be read:";
      second =
          d->Readable() ? HelpLine(*d, 2) : CutAtWord(HostTextOnPage(d->problem()), HelpWidth - 1);
    }
    WriteHelpLines(p_, HelpRow, first, second);
  }

  // The key line, and on the list's bottom frame the prompt or, while a
  // search goes on, what was typed: row 25 is not seen on a terminal of 24.
  void DrawKeyLine() {
    std::string line =
        filtering_
            ? " Filter : " + filter_ + "_   Enter Keeps It   ESC Clears It"
            : " Up/Down  PgUp  PgDn  Home  End   Enter Opens   ESC Exits   Find : " + search_;
    WriteKeyLine(p_, line);
    std::string prompt = " Select a Disk using UP / Down Arrow Keys ";
    if (!search_.empty()) {
      prompt = " Find : " + Cut(search_, 40) + " ";
    } else if (filtering_ || !filter_.empty()) {
      prompt = " Filter : " + Cut(filter_, 40) + " ";
    }
    WriteAt(p_, std::string(76, '\xCD'), ListBottomRow, 3, 0x0F);
    WriteCharsAt(p_, "\xB5", ListBottomRow, 18);
    WriteAt(p_, prompt, ListBottomRow, 19, 0x0F);
    WriteCharsAt(p_, "\xC6", ListBottomRow, 19 + static_cast<int>(prompt.size()));
  }

  void Move(uint8_t scan) {
    const int last = Count() - 1;
    int to = selected_;
    switch (scan) {
      case ScanUp: --to; break;
      case ScanDown: ++to; break;
      case ScanPgUp: to -= ListRows; break;
      case ScanPgDn: to += ListRows; break;
      case ScanHome: to = 0; break;
      case ScanEnd: to = last; break;
      default: return;
    }
    search_.clear();
    selected_ = std::clamp(to, 0, std::max(0, last));
    DrawList();
  }

  // A letter typed: the search goes on, or starts anew after a pause.
  void Type(char c) {
    const long now = c_.now_ms();
    if (now - last_typed_ms_ >= SearchPauseMs) search_.clear();
    last_typed_ms_ = now;
    search_ += c;
    Find(true);
  }

  // Highlights the first disk from the highlighted one on (and round) whose
  // heading 1, description or place holds what was typed; beeps when none
  // does.
  void Find(bool beep) {
    const int count = Count();
    const std::string wanted = UpperText(search_);
    for (int step = 0; step < count && !wanted.empty(); ++step) {
      const int i = (selected_ + step) % count;
      if (FindMatches(Shown(i), wanted)) {
        selected_ = i;
        DrawList();
        return;
      }
    }
    if (beep && !wanted.empty()) ConsoleWrite(p_, "\x07");
    DrawKeyLine();
  }

  // A disk of the list, opened for its menu or for its file view.
  std::unique_ptr<DiskSource> OpenSource(const CollectionItem& item, std::string& error) {
    return c_.open ? c_.open(item, error) : item.OpenSource(c_.archive_module, error);
  }
  std::unique_ptr<ListedDisk> OpenListed(const CollectionItem& item, std::string& error) {
    return c_.open_listed ? c_.open_listed(item, error) : item.OpenListed(c_.archive_module, error);
  }

  // A disk that cannot be opened: it shows why, with a beep.
  void Unopened(CollectionDisk& d, const std::string& error) {
    if (d.Readable()) d = d.WithProblem(error.empty() ? "cannot be opened" : error);
    ConsoleWrite(p_, "\x07");
    DrawList();
  }

  // The highlighted disk's file view; the list comes back at the same disk.
  // A menu disk's title box shows its headings.
  void OpenFiles() {
    if (shown_.empty()) return;
    CollectionDisk& d = Shown(selected_);
    const CollectionItem item(c_.root, d);
    std::string error;
    std::unique_ptr<ListedDisk> disk = d.Readable() ? OpenListed(item, error) : nullptr;
    if (!disk) return Unopened(d, error);
    FileViewDisk view;
    view.name = std::string(d.place());
    view.description = SplitLines(d.description());
    if (!d.described()) {
      view.description = {std::string(d.field(Heading1Field)), std::string(d.field(Heading2Field)),
                          std::string(d.field(Heading3Field))};
    }
    view.disk = disk.get();
    view.use = c_.use;
    // A menu disk's program is the one its menu names, run by option 5.
    if (c_.run_program && d.described()) {
      view.run = [this, item](const std::string& path) { c_.run_program(item, path); };
      if (c_.last_program) view.last_run = c_.last_program(item);
    }
    RunFileView(p_, view);
    search_.clear();
    Sync();
    DrawPage();
  }

  // Runs the highlighted disk's menu as the program runs it for that disk
  // alone, then shows the list again at the same disk.
  void OpenHighlighted() {
    if (shown_.empty()) return;
    CollectionDisk& d = Shown(selected_);
    const CollectionItem chosen(c_.root, d);
    std::string error;
    std::unique_ptr<DiskSource> disk = d.Readable() ? OpenSource(chosen, error) : nullptr;
    if (!disk) return Unopened(d, error);
    c_.use(std::move(disk));
    std::string start_command;
    {
      auto menu = std::make_unique<Program>(p_.machine);
      RunMenu(*menu);
      start_command = menu->shell.Disk.StartCommand;
    }
    c_.use(nullptr);
    search_.clear();
    Sync();
    // The list is on the page before the hook runs, so that it is what the
    // terminal shows when it is taken back.
    DrawPage();
    if (c_.after_exit) c_.after_exit(chosen, start_command);
  }

  Program& p_;
  Collection& c_;
  std::vector<CollectionDisk> all_;  // as the feed has them
  std::vector<std::size_t> shown_;   // those the filter keeps, as indexes into all_
  std::string filter_;               // the filter's words; empty for none
  bool filtering_ = false;           // the filter is being typed
  bool scanning_ = false;
  int selected_ = 0;
  int top_ = 0;
  std::string search_;
  long last_typed_ms_ = -SearchPauseMs;
};

}  // namespace

void RunBrowser(Program& p, Collection& collection) {
  Browser browser(p, collection);
  browser.Run();
}

}  // namespace qvd
