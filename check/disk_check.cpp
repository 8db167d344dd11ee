// Checking one disk. The disk description is read by the shell's
// ReadDiskInfo, the README loaded by the viewer's LoadLines and the manual
// printed by PrintDocument, all on a check machine; the findings come from
// what they hold and send, and from the files' raw text.
#include "check/disk_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <system_error>

#include "check/check_machine.h"
#include "check/plural.h"
#include "check/text_facts.h"
#include "common/exit_codes.h"
#include "common/io_errors.h"
#include "common/types.h"
#include "console/console.h"
#include "host/disk/disk.h"
#include "host/disk/folder_source.h"
#include "host/memory/memory_bounds.h"
#include "printing/printing.h"
#include "screen/screen.h"
#include "shell/program.h"
#include "shell/shell.h"
#include "shell/shell_layout.h"
#include "viewer/line_list.h"
#include "windows/windows.h"

namespace qvd {

namespace {

// The checks below name this file in their findings both as subject and in the text, so the name
// passed to ReadTextFacts is kept in one place.
constexpr const char* DiskIdName = "DISKID.QVD";
constexpr int DiskIdLines = 6;
// Both end columns belong to the title, hence the + 1: columns 3 to 10 would hold 8 characters.
constexpr std::size_t TitleWidth = TitleLastColumn - TitleFirstColumn + 1;
constexpr std::size_t NormalPitchColumns = 80;
// The start command has the rest of its row inside the Execute dialog's frame.
constexpr std::size_t StartRoom = ExecuteRight - ExecuteTextColumn - ExecutePrompt.size();

// "None" and "none" are names like any other; only "NONE" means no README.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal with three iterators reads as many characters
  // of b as a has. The casts matter too: toupper is undefined for a negative char, which bytes
  // above 7Fh can be.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The four bytes are two digits, the "h" and the terminating zero, so 0x1B gives "1Bh". A wider
// code would be cut by snprintf.
std::string Hex(uint8_t code) {
  char text[4];
  std::snprintf(text, sizeof text, "%02Xh", code);
  return text;
}

// Pads the code to three digits: 2 gives "Runtime error 002".
std::string RuntimeError(int code) {
  char text[32];
  std::snprintf(text, sizeof text, "Runtime error %03d", code);
  return text;
}

// Runs the menu's own procedures on a check machine and turns what they leave behind into
// findings. The description comes first, since the later checks take names and fields from
// r_.info. A procedure that would end the program throws ProgramEnded instead, which each step
// catches and reports. The report and the machine are borrowed and must outlive the checker.
class Checker {
 public:
  // p_ is initialised from the member machine_, which works because machine_ is declared before
  // it.
  Checker(DiskReport& report, CheckMachine& machine)
      : r_(report), machine_(machine), p_(std::make_unique<Program>(machine_)) {}

  // Without a readable DISKID.QVD there are no headings or file names to check, so the run ends
  // with the one finding ReadDescription added. After that the steps are independent: a README
  // that fails does not stop the start command or the manual from being checked.
  void Run() {
    InitPage(*p_, p_->windows);
    if (!ReadDescription()) return;
    CheckHeadings();
    CheckReadme();
    CheckStart();
    CheckManual();
  }

 private:
  void Add(Level level, const char* code, const char* subject, std::string message) {
    r_.findings.push_back({level, code, subject, std::move(message)});
  }

  // Line ends and an early Ctrl-Z, the same for every text file.
  void CheckRawText(const TextFacts& f, const char* subject) {
    if (f.ctrl_z_line != 0 && f.bytes_after_ctrl_z != 0) {
      Add(Level::Warning, "ctrl-z-early", subject,
          "a Ctrl-Z on line " + std::to_string(f.ctrl_z_line) + " ends the text: " +
              Plural(static_cast<int64_t>(f.bytes_after_ctrl_z), "byte", "bytes") +
              " after it are never read");
    }
    // Each comparison adds 0 or 1, so 10 CR LF and 2 LF give 2 kinds and the mixed note. In the
    // branch after it at most one kind is present; a file with CR alone gets no finding.
    const int kinds = (f.crlf > 0) + (f.lf > 0) + (f.cr > 0);
    if (kinds > 1) {
      Add(Level::Note, "line-ends-mixed", subject,
          "mixed line ends: " + std::to_string(f.crlf) + " CR LF, " + std::to_string(f.lf) +
              " LF, " + std::to_string(f.cr) + " CR; each ends a line");
    } else if (f.crlf == 0 && f.lf > 0) {
      Add(Level::Note, "line-ends-lf", subject,
          "line ends are LF only; the menu reads them as line ends, DOS itself would not");
    }
  }

  // Copies the facts into the report but leaves at_ceiling alone, so a value CheckReadme set
  // earlier is still there when NoteCeiling looks. It overwrites whole, which is why NoteCeiling
  // has to come after it. A missing file keeps open_error 0; found_as and open_error tell the two
  // cases apart.
  static void Fill(NamedFile& file, const TextFacts& f) {
    file.looked_for = true;
    file.found_as = f.found_as;
    file.open_error = f.refused() ? f.open_error : 0;
    file.bytes = f.bytes;
    file.lines = f.lines;
    file.whole = f.whole;
  }

  // Where the checker's ceiling on bytes read stopped a file, when it did
  // since the last look: the file's figures are then those of its first part.
  void NoteCeiling(NamedFile& file, const char* subject, const std::string& name) {
    // TakeCeilingReached stands first so that it is called in either case and the machine's flag
    // is cleared for the next file. The second test catches a ceiling met in an earlier read of
    // the same file.
    if (!machine_.TakeCeilingReached() && !file.at_ceiling) return;
    file.at_ceiling = true;
    file.whole = false;
    Add(Level::Note, "read-ceiling", subject,
        "the checker reads at most " + std::to_string(machine_.ReadCeiling()) +
            " bytes of a file: " + name +
            " was read that far and no further, so its figures are those of its first part");
  }

  // Reads the file twice: for its raw facts, then through the menu's ReadDiskInfo. The facts are
  // taken first because the handler needs them to tell why the menu stopped. Returns false when
  // the menu could not get past this file.
  bool ReadDescription() {
    // Drops a flag left by an earlier read, so that NoteCeiling speaks of this file alone.
    machine_.TakeCeilingReached();
    const TextFacts f = ReadTextFacts(machine_, DiskIdName, MaxText, {});
    Fill(r_.diskid, f);
    try {
      ReadDiskInfo(*p_);
      NoteCeiling(r_.diskid, DiskIdName, DiskIdName);
    } catch (const ProgramEnded& e) {
      // The menu ends with ExitNoInput both for a file that is absent and for one that is there
      // but refuses to open; f.refused() separates the two. Another code means that the file
      // opened for the menu in some way but reading it failed.
      if (e.code == ExitNoInput && f.refused()) {
        Add(Level::Error, "diskid-unopenable", DiskIdName,
            "DISKID.QVD cannot be opened: " + DosOpenError(f.open_error) +
                ": the menu shows only its missing-file line");
      } else if (e.code == ExitNoInput) {
        Add(Level::Error, "diskid-missing", DiskIdName,
            "DISKID.QVD is not on the disk: the menu shows only its missing-file line");
      } else {
        Add(Level::Error, "diskid-unreadable", DiskIdName,
            "reading DISKID.QVD stops the menu with " + RuntimeError(e.code));
      }
      return false;
    }
    // Copied into the report here, before the other checks, which read their fields and names from
    // r_.info.
    r_.info = p_->shell.Disk;
    const int64_t lines = r_.diskid.lines;
    if (lines < DiskIdLines) {
      const std::string empty = lines + 1 == DiskIdLines
                                    ? "line 6 reads"
                                    : "lines " + std::to_string(lines + 1) + " to 6 read";
      Add(Level::Warning, "diskid-short", DiskIdName,
          "DISKID.QVD has " + Plural(lines, "line", "lines") + ": " + empty + " as empty");
    } else if (lines > DiskIdLines) {
      Add(Level::Note, "diskid-long", DiskIdName,
          Plural(lines - DiskIdLines, "line after line 6 is", "lines after line 6 are") +
              " not read");
    }
    // Lengths past the sixth line are ignored, since the menu does not read those lines. The index
    // counts from 0, the message from 1.
    for (std::size_t i = 0; i < f.first_lengths.size() && i < DiskIdLines; ++i) {
      if (f.first_lengths[i] <= MaxText) continue;
      Add(Level::Warning, "field-cut", DiskIdName,
          "line " + std::to_string(i + 1) + " has " + std::to_string(f.first_lengths[i]) +
              " characters: the menu keeps the first 255");
    }
    CheckRawText(f, DiskIdName);
    return true;
  }

  // Takes the heading as the menu shows it, so heading 2 must come with its padding. One heading
  // gets at most one finding: the off-screen case is tested first, and the box is looked at only
  // when the start is on the screen.
  void CheckHeading(int n, const Text& shown) {
    const int length = static_cast<int>(shown.size());
    const int start = HeadingColumn(length);
    const std::string what = "heading " + std::to_string(n) + " is " + std::to_string(length) +
                             " characters" + (n == 2 ? " with its two spaces each side" : "");
    if (start < 1) {
      Add(Level::Warning, "heading-off-screen", DiskIdName,
          what +
              ": it would start left of column 1, so the menu shows its first 80 "
              "characters from column 1 over the title box's frame");
    } else if (start < TitleFirstColumn || start + length - 1 > TitleLastColumn) {
      // The last column is start + length - 1: 10 characters from column 36 end at column 45.
      // Passing the box on either side is enough for the warning.
      Add(Level::Warning, "heading-too-wide", DiskIdName,
          what + ", over the " + std::to_string(TitleWidth) +
              " the title box holds: it covers the box's frame");
    }
  }

  void CheckHeadings() {
    const DiskInfo& d = r_.info;
    CheckHeading(1, d.Heading1);
    // Measured with its padding, because that is what takes up the columns. The control byte check
    // below gets the bare field, so the position it reports counts from the start of the text in
    // the file.
    CheckHeading(2, PaddedHeading2(d.Heading2));
    CheckHeading(3, d.Heading3);
    CheckFieldControls("heading 1", d.Heading1);
    CheckFieldControls("heading 2", d.Heading2);
    CheckFieldControls("heading 3", d.Heading3);
    CheckFieldControls("the start command", d.StartCommand);
  }

  // A field the page shows (a heading, the start command) in which control
  // bytes show as PC glyphs.
  void CheckFieldControls(const std::string& what, const Text& field) {
    int64_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
      // The count goes up only for a control byte, and the index is kept only when the count was
      // still 0. Control bytes at indexes 4 and 9 give count 2 and first 4, reported as character
      // 5.
      if (IsControlByte(static_cast<uint8_t>(field[i])) && count++ == 0) first = i;
    }
    // Must come before the message: with nothing found, first is still 0 and field[first] would
    // not be a control byte.
    if (count == 0) return;
    Add(Level::Warning, "diskid-control-bytes", DiskIdName,
        what + " holds " + Plural(count, "control byte", "control bytes") +
            ", shown as PC glyphs (first at character " + std::to_string(first + 1) + ": " +
            Hex(static_cast<uint8_t>(field[first])) + ")");
  }

  // Opens the README, loads it with the viewer's LoadLines, takes what is needed from the held
  // lines, then reads the raw text as far as those lines go. Comparing the two shows whether the
  // viewer had to leave lines out.
  void CheckReadme() {
    const Text& name = r_.info.ReadmeName;
    // An exact comparison: "none" goes on to be opened as a file, and when that fails the message
    // adds the hint about capitals.
    if (name == NoReadme) {
      Add(Level::Note, "readme-none", "README", "no README: option 1 says the disk has none");
      return;
    }
    // Opened and closed: the file stays open on the disk, to be read on
    // when the viewer loads it.
    int handle = 0;
    const int open_error = machine_.DosOpen(name, handle);
    // There is a handle to close only when the open succeeded.
    if (open_error == IoOk) machine_.DosClose(handle);
    if (open_error != IoOk) {
      const std::string shows = "option 1 shows \"IoError = " + std::to_string(open_error) + "\"";
      if (name.empty()) {
        Add(Level::Error, "readme-name-empty", "README", "line 4 is empty: " + shows);
      } else if (open_error > DosPathNotFound) {
        // On the disk, but it does not open.
        r_.readme.found_as = machine_.NameOnDisk(name);
        // This path returns before Fill is reached, so the name and the error are recorded by
        // hand. DOS codes up to 3 mean that the file or its path was not found; a higher one, such
        // as 5 for access denied, means something else stood in the way.
        r_.readme.open_error = open_error;
        Add(Level::Error, "readme-unopenable", "README",
            Quoted(name) + " cannot be opened: " + DosOpenError(open_error) + ": " + shows);
      } else {
        const bool marker_case = SameIgnoringCase(name, NoReadme);
        Add(Level::Error, "readme-not-found", "README",
            Quoted(name) + " is not on the disk: " + shows +
                (marker_case ? " (only NONE in capitals means no README)" : ""));
      }
      return;
    }
    // Cleared just before the load, so the flag taken after it tells of the load alone.
    machine_.TakeCeilingReached();
    try {
      LoadLines(*p_, p_->viewer, name);
    } catch (const ProgramEnded& e) {
      Add(Level::Error, "readme-unreadable", "README",
          "reading " + Quoted(name) + " stops the menu with " + RuntimeError(e.code));
      return;
    }
    // The ceiling, not the viewer's memory, may have ended the load.
    r_.readme.at_ceiling = machine_.TakeCeilingReached();
    // Has to run between the load and ReleaseLines: it walks the viewer's nodes, and the count it
    // stores limits the read of the raw text below.
    ReadHeldLines();
    ReleaseLines(p_->viewer);
    // Only the lines the viewer holds are shown, so the text is read as far
    // as them and no further: past that, all that matters is that more follows.
    const TextFacts f =
        ReadTextFacts(machine_, name, LineNodeText, {LineNodeText, MaxText}, r_.readme_lines_held);
    // Saved now because NoteCeiling also sets at_ceiling when the raw read, not the load, met the
    // ceiling. The test below asks only about the load.
    const bool load_at_ceiling = r_.readme.at_ceiling;
    Fill(r_.readme, f);
    NoteCeiling(r_.readme, "README", Quoted(name));
    // Text follows the last held line and the ceiling did not end the load, so the viewer's memory
    // did. It tests f.whole, as NoteCeiling may have cleared the report's copy.
    if (!f.whole && !load_at_ceiling) {
      Add(Level::Warning, "readme-too-large", "README",
          "the viewer holds only the first " + Plural(r_.readme_lines_held, "line", "lines") +
              " (" + Plural(static_cast<int64_t>(f.bytes), "byte", "bytes") +
              "): the rest of the README does not fit its memory");
    }
    // Testing whole as well keeps an empty README apart from one that was read only in part.
    if (f.whole && r_.readme.lines == 0) {
      Add(Level::Warning, "readme-empty", "README",
          "the README has no lines: the viewer shows an empty page");
    }
    // The two limits are counted separately, so a line may be in both findings: one of 100
    // characters is counted here alone, one of 300 here and again in the note on 255.
    if (const LinesOver over = CountLinesOver(f, LineNodeText); over.count > 0) {
      Add(Level::Warning, "readme-cut-78", "README",
          Plural(over.count, "line is", "lines are") +
              " longer than 78 characters: the viewer "
              "shows the first 78 (first on line " +
              std::to_string(over.first) + ")");
    }
    if (const LinesOver over = CountLinesOver(f, MaxText); over.count > 0) {
      Add(Level::Note, "readme-cut-255", "README",
          Plural(over.count, "line is", "lines are") +
              " longer than 255 characters: the rest "
              "is skipped (first on line " +
              std::to_string(over.first) + ")");
    }
    CheckRawText(f, "README");
  }

  // The lines as the viewer holds them: their count, their memory and the
  // control bytes that show as glyphs.
  void ReadHeldLines() {
    const ViewerState& v = p_->viewer;
    r_.readme_lines_held = v.TotalLines;
    int64_t control = 0, first_line = 0;
    uint8_t first_code = 0;
    for (const LineNode* node = v.FirstLine; node; node = node->Next) {
      // Each node with its text is rounded up to a multiple of 8 bytes: 94 bytes become (94 + 7) /
      // 8 * 8 = 96, and 96 stay 96.
      r_.readme_list_bytes += (sizeof(LineNode) + node->Length + 7) / 8 * 8;
      for (char c : node->Text()) {
        if (!IsControlByte(static_cast<uint8_t>(c))) continue;
        // Only the first control byte sets the line and the code for the message. LineNo counts
        // from 0, hence the + 1.
        if (control++ == 0) {
          first_line = node->LineNo + 1;
          first_code = static_cast<uint8_t>(c);
        }
      }
    }
    if (control > 0) {
      Add(Level::Warning, "readme-control-bytes", "README",
          Plural(control, "control byte shows", "control bytes show") +
              " as a PC glyph (first on line " + std::to_string(first_line) + ": " +
              Hex(first_code) + ")");
    }
  }

  // The start command's first word, looked for as DOS would run it: as
  // typed, with .COM, .EXE or .BAT, its name cut to eight characters.
  void CheckStart() {
    const Text& command = r_.info.StartCommand;
    const std::size_t begin = command.find_first_not_of(' ');
    // npos covers both an empty line and one of nothing but spaces.
    if (begin == std::string::npos) {
      Add(Level::Warning, "start-empty", "start",
          "line 5 is empty: option 2 shows \"type :\" with no command");
      return;
    }
    // Measures the whole command, arguments and leading spaces included, while the lookup below
    // uses its first word alone.
    if (command.size() > StartRoom) {
      Add(Level::Warning, "start-too-wide", "start",
          "line 5 is " + std::to_string(command.size()) + " characters: option 2 has room for " +
              std::to_string(StartRoom) +
              " after its prompt, so the rest runs over the dialog's frame");
    }
    // In "  GO /X" the word begins at 2 and the next space is at 4, so two characters are taken.
    // With no later space find gives npos, and npos - begin still reaches past the end, so substr
    // takes the rest.
    std::string word = command.substr(begin, command.find(' ', begin) - begin);
    // "A:GO" becomes "GO", since the lookup is on this disk whatever the drive letter. The size
    // test leaves a bare "A:" as it is, so the word does not become empty.
    if (word.size() > 2 && word[1] == ':') word.erase(0, 2);
    const std::size_t slash = word.find_last_of("\\/");
    // The search starts after the last slash, so a dot in a folder, as in "..\GO", is not taken
    // for the start of an extension.
    const std::size_t dot = word.find('.', slash == std::string::npos ? 0 : slash + 1);
    const std::string folder = slash == std::string::npos ? "" : word.substr(0, slash + 1);
    // In "BIN\INSTALLER.EXE" the folder is the first 4 characters and the dot is at 13, so the
    // base is 13 - 4 = 9 characters, "INSTALLER".
    std::string base = word.substr(
        folder.size(), dot == std::string::npos ? std::string::npos : dot - folder.size());
    std::vector<std::string> candidates;
    // "INSTALLER.EXE" gives itself and "INSTALLE.EXE". Without an extension each form is tried as
    // .COM, .EXE and .BAT, the order in which DOS looks. A base of eight characters or fewer gives
    // the same names twice.
    for (const std::string& b : {base, Cut(base, 8)}) {
      if (dot != std::string::npos) {
        candidates.push_back(folder + b + word.substr(dot));
      } else {
        for (const char* ext : {".COM", ".EXE", ".BAT"}) candidates.push_back(folder + b + ext);
      }
    }
    // The first candidate found ends the check without a finding.
    for (const std::string& candidate : candidates) {
      if (FindDosFile(machine_, candidate, r_.start_found_as)) return;
    }
    // Names only the forms with the base cut to eight: "INSTALLE.COM, .EXE or .BAT" for
    // "INSTALLER", or the last candidate when the command gave an extension.
    const std::string tried =
        dot == std::string::npos ? folder + Cut(base, 8) + ".COM, .EXE or .BAT" : candidates.back();
    Add(Level::Note, "start-not-found", "start",
        Quoted(word) + " is not a program on the disk (no " + tried + ")");
  }

  // Deals first with the names for which option 3 prints nothing, then reads the raw text and
  // prints the manual on the check machine. The page and sheet figures come from what the printer
  // received, the line figures from the text.
  void CheckManual() {
    const Text& name = r_.info.ManualName;
    if (IsNoManual(name)) {
      Add(Level::Note, "manual-none", "manual", "no manual: option 3 says the disk has none");
      return;
    }
    if (name.empty()) {
      Add(Level::Warning, "manual-name-empty", "manual",
          "line 6 is empty: option 3 says the disk has no manual");
      return;
    }
    // Safe to call front() only because the empty name has returned above.
    if (name.front() == '>') {
      Add(Level::Warning, "manual-silent", "manual",
          "the manual's name starts with \">\": option 3 prints nothing and says nothing");
      return;
    }
    machine_.TakeCeilingReached();
    const TextFacts f =
        ReadTextFacts(machine_, name, PrintLineText, {NormalPitchColumns, PrintLineText});
    Fill(r_.manual, f);
    // Replaces whatever keys were left with a single Enter. ReadKey takes it off the list and
    // throws KeysRanOut if printing asks for another.
    machine_.keys = {PcKey{KeyEnter, 0}};  // the paper prompt
    try {
      PrintDocument(*p_, p_->printing, 15, 0, name);
      // Comes after the printing so that it covers both the raw read and the printing's own read
      // of the file.
      NoteCeiling(r_.manual, "manual", Quoted(name));
    } catch (const ProgramEnded& e) {
      const std::string stops = " option 3 stops the menu with " + RuntimeError(e.code);
      // The exception carries only an exit code, so the facts read beforehand decide which error
      // it was: found but not readable, refused, or not there.
      if (f.found()) {
        Add(Level::Error, "manual-unreadable", "manual", "printing " + Quoted(name) + stops);
      } else if (f.refused()) {
        Add(Level::Error, "manual-unopenable", "manual",
            Quoted(name) + " cannot be opened: " + DosOpenError(f.open_error) + ":" + stops);
      } else {
        Add(Level::Error, "manual-not-found", "manual",
            Quoted(name) + " is not on the disk:" + stops);
      }
      return;
    }
    r_.manual_bytes_sent = machine_.printed_bytes;
    // printed_pages goes up when a form feed ends a page with print on it. page_inked adds the
    // last page if no feed followed: two ended pages and one begun make 3.
    r_.manual_pages = machine_.printed_pages + machine_.page_inked;
    // Lines over 132 characters are over 80 too, so they count in both: one of 100 is condensed,
    // one of 140 is condensed and cut.
    const LinesOver condensed = CountLinesOver(f, NormalPitchColumns);
    const LinesOver cut = CountLinesOver(f, PrintLineText);
    r_.manual_condensed = condensed.count;
    if (condensed.count > 0) {
      Add(Level::Note, "manual-condensed", "manual",
          Plural(condensed.count, "line prints", "lines print") +
              " in condensed pitch, being longer than 80 characters (first on line " +
              std::to_string(condensed.first) + ")");
    }
    if (cut.count > 0) {
      Add(Level::Warning, "manual-cut", "manual",
          Plural(cut.count, "line is", "lines are") +
              " longer than 132 characters: the rest of each is not printed (first on line " +
              std::to_string(cut.first) + ")");
    }
    CheckFormFeeds();
    if (f.control_bytes > 0) {
      Add(Level::Warning, "manual-control-bytes", "manual",
          Plural(f.control_bytes, "control byte goes", "control bytes go") +
              " to the printer as a code, not a character (first on line " +
              std::to_string(f.control_first_line) + ": " + Hex(f.control_first_code) + ")");
    }
    CheckRawText(f, "manual");
  }

  // The manual's own form feeds, by the sheets that came out of the printer.
  void CheckFormFeeds() {
    // The sheets were filled as PrinterWrite passed the bytes on, so this is meaningful only after
    // PrintDocument has run. Blank and short sheets are separate findings and may both appear.
    const PrintedSheets& s = machine_.sheets;
    if (s.blank_sheets > 0) {
      Add(Level::Warning, "manual-feed-blank", "manual",
          Plural(s.blank_sheets, "sheet comes", "sheets come") +
              " out blank: a form feed in the manual feeds a sheet with nothing printed on it "
              "(first on line " +
              std::to_string(s.first_blank_line) + ")");
    }
    if (s.short_sheets > 0) {
      Add(Level::Warning, "manual-feed-short", "manual",
          Plural(s.short_sheets, "page comes", "pages come") +
              " out short: printing counts its lines on past the manual's form feeds, so its "
              "own page break ends the page begun on line " +
              std::to_string(s.first_short_line) + " after " +
              Plural(s.first_short_lines, "line", "lines"));
    }
    // Given only when neither warning above was, since it says that the pages come out as the
    // manual sets them.
    if (s.manual_feeds > 0 && s.blank_sheets == 0 && s.short_sheets == 0) {
      Add(Level::Note, "manual-feeds", "manual",
          Plural(s.manual_feeds, "form feed starts a new page", "form feeds start new pages") +
              " (first on line " + std::to_string(s.first_feed_line) +
              "); the pages come out as the manual sets them");
    }
  }

  DiskReport& r_;
  CheckMachine& machine_;
  // Declared last, so it is destroyed first, while the references above are still in place.
  std::unique_ptr<Program> p_;
};

}  // namespace

const char* LevelName(Level level) {
  switch (level) {
    case Level::Error: return "error";
    case Level::Warning: return "warning";
    case Level::Note: return "note";
  }
  // Reached only by a value outside the three named levels, for example one made by a cast; it
  // also gives the function a return on each path.
  return "note";
}

// Compares with LevelName's own words, so the spelling lives in one place. The match is exact,
// capitals included, and level is left as it was when nothing matches.
bool LevelNamed(std::string_view name, Level& level) {
  for (const Level each : {Level::Error, Level::Warning, Level::Note}) {
    if (name != LevelName(each)) continue;
    level = each;
    return true;
  }
  return false;
}

int DiskReport::Count(Level level) const {
  int n = 0;
  // The comparison adds 1 or 0. Findings are counted whatever level the report is set to show.
  for (const Finding& f : findings) n += f.level == level;
  return n;
}

namespace {

// The report of a disk that cannot be opened, and why: its one finding.
void Unopenable(DiskReport& report, std::string why) {
  // The assignment to findings drops those gathered before, so the report ends with this one
  // alone. open_error has to be set first, because the message is built from it. The reason is
  // taken by value, so a caller may pass the report's own open_error.
  report.opened = false;
  report.open_error = std::move(why);
  report.findings = {
      {Level::Error, "disk-unopenable", "disk", "the disk cannot be opened: " + report.open_error}};
}

// Runs the checker on a disk's machine and orders its findings: errors
// first, then warnings, then notes; each level in the order found.
void Run(DiskReport& report, CheckMachine& machine, const CheckOptions& options) {
  report.shown = options.level;
  // Has to precede the checker, whose first step already reads a file.
  machine.SetReadCeiling(options.read_ceiling);
  Checker(report, machine).Run();
  // A file found damaged as it was read makes the archive one that is not
  // opened, as one found damaged in listing it is: what was read of it
  // before is not all there is, so the report says that alone.
  if (const std::string damage = machine.Damage(); !damage.empty()) {
    // A fresh report puts the figures back to their defaults; only the disk's name and the level
    // to show are carried over. The name is moved out before the old report is overwritten.
    DiskReport damaged;
    damaged.disk = std::move(report.disk);
    damaged.shown = report.shown;
    Unopenable(damaged, DamagedArchive(damage));
    report = std::move(damaged);
    return;
  }
  // Leans on Level declaring its values from Error to Note. The stable sort is what keeps findings
  // of one level in the order they were added.
  std::stable_sort(report.findings.begin(), report.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.level < b.level; });
}

}  // namespace

DiskReport CheckDisk(const std::string& disk, const CheckOptions& options) {
  DiskReport report;
  report.disk = disk;
  // Set here as well as in Run, because a disk that does not open returns before Run is called.
  report.shown = options.level;
  OpenedDisk opened = OpenDisk(disk, options.archive_module);
  report.open_error = std::move(opened.error);
  std::unique_ptr<ListedDisk> listed = std::move(opened.disk);
  // OpenDisk may give no reason, in which case the report says "not a disk".
  if (opened.kind == DiskKind::None) {
    Unopenable(report, report.open_error.empty() ? "not a disk" : report.open_error);
    return report;
  }
  report.opened = true;
  // Tests whether a limit was given, not its value, so a limit of 0 is used as it stands.
  const std::size_t heap_limit = options.heap_limit ? *options.heap_limit : ReadmeHeapLimit();
  // No listed disk at this point means a folder, which the machine reads from its root path. An
  // archive or image is handed over to the machine, which owns it from then on.
  std::unique_ptr<CheckMachine> machine =
      listed ? std::make_unique<CheckMachine>(std::move(listed), heap_limit)
             : std::make_unique<CheckMachine>(FolderDiskRoot(disk), heap_limit);
  Run(report, *machine, options);
  return report;
}

// For a disk that is already open: ownership passes to the machine, and the name serves only for
// the report. The report starts as opened, but Run can still turn it into an unopenable one if
// damage came to light during the reads.
DiskReport CheckListedDisk(const std::string& name, std::unique_ptr<ListedDisk> disk,
                           const CheckOptions& options) {
  DiskReport report;
  report.disk = name;
  report.opened = true;
  CheckMachine machine(std::move(disk),
                       options.heap_limit ? *options.heap_limit : ReadmeHeapLimit());
  Run(report, machine, options);
  return report;
}

}  // namespace qvd
