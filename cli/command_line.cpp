// The command line, read with getopt_long as GNU programs read theirs.
#include "cli/command_line.h"

#include <getopt.h>

#include <string_view>

namespace qvd {

namespace {

// The leading colon makes getopt_long return ':' for a lacking value, apart from '?' for a refused
// option; the parser words the two differently. A colon after p and C means that they take a
// value. With no '+' in front, options are still found after operands, so "DISK -p x" works.
constexpr const char* ShortOptions = ":hVp:C:";
// Long options with no short form.
constexpr int CheckOption = 1000;
// Values from 1000 up lie above every character code, so no long option can be mistaken in the
// switch for a short one such as 'h'.
constexpr int FormatOption = 1001;
constexpr int DosOption = 1002;
constexpr int PaletteOption = 1003;
constexpr int ListOption = 1004;
constexpr int JobsOption = 1005;
constexpr int LevelOption = 1006;
constexpr int DosUnconfinedOption = 1007;
// The bound serves twice: as the largest N that --jobs accepts, and as the point where its digit
// loop gives up before the number could overflow.
constexpr int MaxJobs = 1024;

// A null flag field makes getopt_long return the last field, so --help comes back as 'h' and
// --printer as 'p' and each shares a case with its short form. The all-null entry must stay last:
// getopt_long and the loops over the names here stop at it.
const option LongOptions[] = {
    {"check", no_argument, nullptr, CheckOption},
    {"dos", no_argument, nullptr, DosOption},
    {"unconfined-dos", no_argument, nullptr, DosUnconfinedOption},
    {"format", required_argument, nullptr, FormatOption},
    {"list", no_argument, nullptr, ListOption},
    {"jobs", required_argument, nullptr, JobsOption},
    {"level", required_argument, nullptr, LevelOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"printer", required_argument, nullptr, 'p'},
    {"palette", required_argument, nullptr, PaletteOption},
    {nullptr, 0, nullptr, 0},
};

// Starts from a fresh CommandLine, so nothing read before the error leaks out: a caller that gets
// UsageError finds only `error` set and the other fields at their defaults.
CommandLine Refused(std::string error) {
  CommandLine line;
  line.action = CommandLine::Action::UsageError;
  line.error = std::move(error);
  return line;
}

// How the option that lacks its value was written: --printer in full, even
// when abbreviated, or -x.
std::string OptionLackingValue(const char* word, int short_option) {
  // The long-only values must be caught first, as they are no characters and the cast at the end
  // would make nonsense of them. What remains is 'p' or 'C'. Only 'p' has a long form, so a word
  // that begins with "--", such as "--pri", can only mean --printer, while "-hp" gives "-p".
  if (short_option == FormatOption) return "--format";
  if (short_option == PaletteOption) return "--palette";
  if (short_option == JobsOption) return "--jobs";
  if (short_option == LevelOption) return "--level";
  if (word != nullptr && std::string_view(word).starts_with("--")) return "--printer";
  return std::string("-") + static_cast<char>(short_option);
}

// The full name of the long option whose value is `val`.
std::string LongOptionName(int val) {
  // Takes the value and not the typed word, so an abbreviation is reported by its full name:
  // "--vers=1" leaves 'V' in optopt and gives "--version".
  for (const option* o = LongOptions; o->name; ++o) {
    if (o->val == val) return std::string("--") + o->name;
  }
  return "";
}

}  // namespace

// Tells the two refusals apart by counting the names that begin with `name`. With the options
// here, "l" begins both list and level, so the text is "option '--l' is ambiguous; possibilities:
// '--list' '--level'"; "xyz" begins none and is "unrecognized". The names appear in the order of
// `names`. An exact match gets no treatment of its own, since getopt_long accepts one before it
// would refuse the word.
std::string UnknownLongOption(std::string_view name, const std::vector<std::string_view>& names) {
  std::string matches;
  int count = 0;
  for (const std::string_view known : names) {
    if (!known.starts_with(name)) continue;
    matches += " '--" + std::string(known) + "'";
    ++count;
  }
  const std::string word = "'--" + std::string(name) + "'";
  if (count > 1) return "option " + word + " is ambiguous; possibilities:" + matches;
  return "unrecognized option " + word;
}

// Works in two stages. The getopt_long loop checks each option's value by itself and returns at
// the first bad one, so a bad option is refused even after --help. Only then, with all options
// known, are combinations judged and the operands from optind on handed out: --list takes exactly
// one collection, --check any number of disks, a plain run at most one. The options may therefore
// come in any order. getopt keeps its state in globals (optind, optopt, optarg), so two calls must
// not overlap in different threads.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // A copy, because getopt_long wants writable char pointers and `args` is const. The scan begins
  // at index 1, so an empty list gets a program name to fill index 0.
  std::vector<std::string> words = args.empty() ? std::vector<std::string>{"qvdmenu"} : args;
  std::vector<char*> argv;
  // The pointers, and later optarg, point into the strings of `words`, so `words` must neither
  // grow nor change from here on. getopt_long reorders only the pointers in `argv`; `words` keeps
  // the typed order.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Counted from `words`, so the closing null in `argv` is left out.
  const int argc = static_cast<int>(words.size());

  CommandLine line;
  bool disk_given = false;
  // Whether an option was given is kept apart from its value, because a value may equal the
  // default: "--format text" leaves `json` false and "--palette vga" leaves `theme_palette` false,
  // yet both must still be refused where they have no use.
  bool check = false, format_given = false, palette_given = false;
  bool list = false, jobs_given = false, level_given = false;
  std::string second_folder;  // a -C after the first
  optind = 0;                 // a full restart of getopt's scan, for every call
  // Keeps getopt from writing its own messages to standard error; the caller gets the wording in
  // `error` instead.
  opterr = 0;
  for (;;) {
    const int got = getopt_long(argc, argv.data(), ShortOptions, LongOptions, nullptr);
    if (got == -1) break;
    switch (got) {
      case 'h': line.action = CommandLine::Action::Help; break;
      case 'V':
        // Help wins over version in either order: -h sets the action unconditionally, while -V
        // leaves a Help that is already there.
        if (line.action != CommandLine::Action::Help) line.action = CommandLine::Action::Version;
        break;
      case 'p':
        // An empty `printer` stands for the default destination, and the checks below read it as
        // "not given", so an empty value must not get through. Of several --printer options the
        // last one counts.
        if (optarg[0] == '\0') return Refused("--printer needs a destination");
        line.printer = optarg;
        break;
      case 'C':
        if (optarg[0] == '\0') return Refused("-C needs a folder");
        // Must run before disk_given is set, or the first folder would count as its own second.
        // With "-C a -C b -C c", `disk` is a, second_folder is b and `disks` holds all three.
        // Whether more than one is allowed is known only once --check has been seen or not, so the
        // refusal waits until after the loop.
        if (disk_given && second_folder.empty()) second_folder = optarg;
        if (!disk_given) line.disk = optarg;
        line.disks.push_back(optarg);
        disk_given = true;
        break;
      case CheckOption: check = true; break;
      case DosOption: line.dos = true; break;
      // Sets `dos` as well, so the later checks on `dos` cover both options, and a --dos that
      // follows does not take the unconfined choice back.
      case DosUnconfinedOption: line.dos = line.dos_unconfined = true; break;
      case ListOption: list = true; break;
      case JobsOption: {
        const std::string_view value = optarg;
        int jobs = 0;
        // Only plain digits pass: a sign, a blank or a letter sets 0, which the range check
        // refuses, as it does an empty value. The bound is tested before each further digit, so
        // `jobs` never exceeds 1024 * 10 + 9 = 10249. "12345" stops at the 5, with 1234 already
        // too large; "2000" ends the loop normally and is refused by the range check; "007" is 7.
        for (char c : value) {
          if (c < '0' || c > '9' || jobs > MaxJobs) {
            jobs = 0;
            break;
          }
          jobs = jobs * 10 + (c - '0');
        }
        if (jobs < 1 || jobs > MaxJobs) {
          return Refused("--jobs takes a number from 1 to " + std::to_string(MaxJobs) + ", not '" +
                         std::string(value) + "'");
        }
        line.jobs = jobs;
        jobs_given = true;
        break;
      }
      case LevelOption: {
        const std::string_view value = optarg;
        // The match is exact, with no abbreviations or capitals. `level` stays empty when the
        // option is absent, which stands for all findings.
        if (value != "error" && value != "warning" && value != "note") {
          return Refused("--level takes error, warning or note, not '" + std::string(value) + "'");
        }
        line.level = value;
        level_given = true;
        break;
      }
      case FormatOption:
        if (std::string_view(optarg) != "text" && std::string_view(optarg) != "json") {
          return Refused("--format takes text or json, not '" + std::string(optarg) + "'");
        }
        // Assigned either way, not just set for json, so the last --format wins: "--format json
        // --format text" gives text.
        line.json = std::string_view(optarg) == "json";
        format_given = true;
        break;
      case PaletteOption:
        if (std::string_view(optarg) != "terminal" && std::string_view(optarg) != "vga") {
          return Refused("--palette takes terminal or vga, not '" + std::string(optarg) + "'");
        }
        line.theme_palette = std::string_view(optarg) == "terminal";
        palette_given = true;
        break;
      case ':':
        // The value is missing only when the option ends the command line, and getopt_long has by
        // then stepped past it, so argv[optind - 1] is the word as typed and optopt holds the
        // option's value.
        return Refused("option " + OptionLackingValue(argv[optind - 1], optopt) + " needs a value");
      default: {
        const std::string word = argv[optind - 1] ? argv[optind - 1] : "";
        if (word.starts_with("--")) {
          // A known option that takes no value, given one: getopt_long names
          // it in optopt, which it leaves 0 for an unknown or ambiguous one.
          if (optopt != 0 && word.find('=') != std::string::npos) {
            return Refused("option '" + LongOptionName(optopt) + "' doesn't allow an argument");
          }
          std::vector<std::string_view> names;
          for (const option* o = LongOptions; o->name; ++o) names.emplace_back(o->name);
          // Cuts the name out between "--" and '='. For "--colour=red" the '=' is at 8, so 6
          // characters are taken, "colour". Without '=', find gives npos, and npos - 2 is still so
          // large that substr takes the rest of the word.
          return Refused(UnknownLongOption(word.substr(2, word.find('=') - 2), names));
        }
        return Refused(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
      }
    }
  }
  // The rules on combinations hold only when something is to be run, listed or checked: "--help
  // --jobs 4" still shows the help, with no complaint that --check is absent.
  const bool runs = line.action == CommandLine::Action::Run;
  // Comes before the separate branches for the two, since the --list branch returns and would
  // otherwise quietly drop --check.
  if (runs && check && list) return Refused("--check and --list do not go together");
  if (runs && format_given && !check && !list)
    return Refused("--format goes with --check or --list");
  if (runs && jobs_given && !check) return Refused("--jobs goes with --check");
  if (runs && level_given && !check) return Refused("--level goes with --check");
  // Only --check takes several disks; elsewhere a second -C is refused as a
  // second DISK is.
  if (runs && !check && !second_folder.empty()) {
    if (list) return Refused("--list takes one COLLECTION, not also '" + second_folder + "'");
    return Refused("one -C DIR at most, not also '" + second_folder + "'");
  }
  if (runs && list) {
    if (!line.printer.empty()) return Refused("--printer has no use with --list");
    if (palette_given) return Refused("--palette has no use with --list");
    if (line.dos) return Refused("--dos has no use with --list");
    // `disk` may already hold a -C folder, in which case even the first operand is one too many.
    // Otherwise the first operand fills it and the next is refused: "--list a b" names b in the
    // error.
    for (int i = optind; i < argc; ++i) {
      if (argv[i][0] == '\0') return Refused("COLLECTION is empty");
      if (!line.disk.empty()) {
        return Refused("--list takes one COLLECTION, not also '" + std::string(argv[i]) + "'");
      }
      line.disk = argv[i];
    }
    if (line.disk.empty()) return Refused("--list needs a COLLECTION");
    // Replaces the list instead of adding to it, so `disks` holds the collection exactly once,
    // whether it came from -C, which has already added it, or from an operand, which has not.
    line.disks = {line.disk};
    line.action = CommandLine::Action::List;
    return line;
  }
  if (runs && check) {
    // Options that concern only the menu are refused, not ignored, so that a script does not
    // believe they had an effect.
    if (!line.printer.empty()) return Refused("--printer has no use with --check");
    if (palette_given) return Refused("--palette has no use with --check");
    if (line.dos) return Refused("--dos has no use with --check");
    // getopt_long has moved the operands behind the options in argv.
    for (int i = optind; i < argc; ++i) {
      if (argv[i][0] == '\0') return Refused("DISK is empty");
      // The -C folders are already in `disks`, so they come before the operands wherever they were
      // typed: "--check x -C y" gives y, x. With neither, the list stays empty, meaning the
      // current folder. `disk` is not set from operands here.
      line.disks.push_back(argv[i]);
    }
    line.action = CommandLine::Action::Check;
    return line;
  }
  // getopt_long has moved the operands behind the options in argv.
  for (int i = optind; i < argc; ++i) {
    const std::string operand = argv[i];
    // The first operand is taken if it is not empty and no -C was given. Everything else falls
    // through to the refusals, where -C is tested first so that the message names the real
    // conflict. Only `disk` is filled, not `disks`; with no operand and no -C it stays empty for
    // the current folder.
    if (line.disk.empty() && !disk_given && !operand.empty()) {
      line.disk = operand;
      continue;
    }
    if (disk_given) return Refused("-C DIR and DISK both name the disk; give one of them");
    if (operand.empty()) return Refused("DISK is empty");
    return Refused("one DISK at most, not also '" + operand + "'");
  }
  return line;
}

// One string literal joined from adjacent pieces, so the pointer stays valid for the whole run and
// must not be freed. Nothing in it is derived from the tables above: a new option, or a changed
// set of words for --format, --level or --palette, has to be written in here by hand.
const char* UsageText() {
  return "Usage: qvdmenu [OPTION]... [DISK]\n"
         "   or: qvdmenu [OPTION]... COLLECTION\n"
         "   or: qvdmenu --check [--format text|json] [--jobs N] [--level LEVEL]\n"
         "                       [DISK|COLLECTION]...\n"
         "   or: qvdmenu --list [--format text|json] COLLECTION\n"
         "Shows the user menu of the disk DISK (default: the current folder): the\n"
         "title box with the headings of DISKID.QVD and the menu of its five options.\n"
         "DISK is a folder, an archive (ZIP, LZH, 7z, CAB, RAR, TAR, ISO) or a\n"
         "floppy image (FAT12 or FAT16, also alone inside an archive), read in place.\n"
         "A COLLECTION is a folder or an archive (an ISO, a ZIP) that is no disk but\n"
         "holds disks: up to 8 folders deep, and inside archives to three levels. It\n"
         "opens a list of its disks by their first heading; Enter runs a disk's\n"
         "menu, whose Exit comes back to the list. A disk without DISKID.QVD that\n"
         "has a FILE_ID.DIZ or DESC.SDI, a line in the FILES.BBS beside it, or DOS\n"
         "programs is listed by its description, and Enter (as DISK alone: the start)\n"
         "opens its files; F3 opens any disk's files, / filters the list. The list\n"
         "is kept in $XDG_CACHE_HOME/qvdmenu/ (~/.cache/qvdmenu/), so that the next\n"
         "start shows it at once and reads again only the files that changed.\n"
         "Without DISK the current folder is never searched for disks.\n"
         "\n"
         "Options:\n"
         "  -C DIR                the same as naming DIR as DISK\n"
         "  -p, --printer=DEST    send what is printed on LPT1 to DEST:\n"
         "                          a device such as /dev/lp0 or /dev/usb/lp0\n"
         "                          pdf:DIR/       a new PDF file in DIR for each job\n"
         "                          pdf:FILE.pdf   every page of the run in one PDF file\n"
         "                          cups, cups:QUEUE   the print service, as PDF jobs\n"
         "                          cups-raw:QUEUE     the print service, bytes unchanged\n"
         "                          any other path     a file the bytes are appended to\n"
         "                        (default: /dev/lp0, else /dev/usb/lp0, else the print\n"
         "                        service's default queue)\n"
         "                        At the end, jobs still on their way to the print\n"
         "                        service are waited for at most 10 s; one not taken\n"
         "                        is kept as a PDF in ~/.cache/qvdmenu/\n"
         "  --palette=PAL         the page's colours: vga (the PC's, the default where\n"
         "                        the terminal has 256 colours or says COLORTERM=\n"
         "                        truecolor or 24bit) or terminal (its 16 theme colours)\n"
         "  --dos                 when the menu is left with option 5, run the disk's\n"
         "                        program in DOSBox (package dosbox): drive A: is a\n"
         "                        copy of the disk kept in $XDG_DATA_HOME/qvdmenu/dos/\n"
         "                        (else ~/.local/share/qvdmenu/dos/), drive C: a folder\n"
         "                        beside it; the disk itself is never written. DOSBox\n"
         "                        starts on A: with the start command typed. In a\n"
         "                        COLLECTION's list, the list comes back when DOSBox\n"
         "                        ends. DOSBox runs in a box (package bubblewrap)\n"
         "                        without the network, seeing of the host's files\n"
         "                        only the disk's kept folder\n"
         "  --unconfined-dos      as --dos, but DOSBox runs without the box: what the\n"
         "                        disk's program sets in DOSBox reaches the network\n"
         "                        and the user's files\n"
         "  --check               check each DISK (a folder, archive or floppy image;\n"
         "                        default: the current folder) as the menu would\n"
         "                        read, show and print it, with no terminal: a report\n"
         "                        per disk, findings as error, warning, note\n"
         "                        (each disk of a COLLECTION, in list order, then a\n"
         "                        line of totals; a line on standard error, when a\n"
         "                        terminal, counts them)\n"
         "  --jobs=N              with --check: check N disks at a time (default: the\n"
         "                        number of processors)\n"
         "  --level=LEVEL         with --check: list the findings of LEVEL and above,\n"
         "                        error, warning or note (the default: all); all of\n"
         "                        them are counted\n"
         "  --list                list the disks of COLLECTION, one a line: its address,\n"
         "                        kind and the six lines of DISKID.QVD, between tabs\n"
         "                        (\"error: WHY\" for a disk that cannot be read)\n"
         "  --format=FMT          with --check or --list: text (the default) or json\n"
         "                        (one JSON object a line)\n"
         "  -h, --help            show this help and exit\n"
         "  -V, --version         show the version and exit\n"
         "  --                    end of the options: the next word is DISK\n"
         "\n"
         "Keys:\n"
         "  Up, Down         move the menu bar (it wraps at both ends); the mouse\n"
         "                   wheel too, where the terminal turns it into arrow keys\n"
         "  Enter            run the highlighted option; start printing\n"
         "  ESC              close a dialog; cancel printing\n"
         "  any key          stop printing the manual, after the current line\n"
         "  PgUp, PgDn, Up, Down, Home, End   page through the README file; after\n"
         "                   End, Up first walks a hidden cursor row back up (up to\n"
         "                   20 presses) before the page scrolls; End beeps at the\n"
         "                   bottom only when the file fills a page (21 lines)\n"
         "  Option 4 prints the order form at once, with no prompt.\n"
         "  In the list of a COLLECTION: Up, Down, PgUp, PgDn, Home, End move the\n"
         "  bar; letters find the next disk whose heading or place holds them\n"
         "  (Backspace takes one back; after a second's pause a search starts anew);\n"
         "  Enter runs the disk's menu (with --dos, its Exit runs the disk's\n"
         "  program and the list comes back after); ESC ends.\n"
         "  Pasted text is ignored where the terminal marks pastes (bracketed paste);\n"
         "  a terminal that does not sends a paste as typed keys.\n"
         "\n"
         "Exit status:\n"
         "  0     the menu was left with option 5\n"
         "  1     standard input or output is not a terminal, the terminal cannot\n"
         "        place the cursor (TERM), or --help/--version could not be written\n"
         "  64    a usage error\n"
         "  66    the disk cannot be opened (no such file, no disk, damaged), or\n"
         "        it has no DISKID.QVD (the menu says so); --list: no disk of\n"
         "        COLLECTION could be read; a COLLECTION that holds no disk\n"
         "  --dos, after option 5: DOSBox's exit status; 69 DOSBox is not installed\n"
         "        or has no display, or (before the menu) its box cannot be made,\n"
         "        73 drive A: cannot be made (in a COLLECTION's\n"
         "        list: the line, and the list again; ESC there exits with 0)\n"
         "  --check: 0 no disk has an error, 1 one has, 64 a usage error, 66 a disk\n"
         "        cannot be opened\n"
         "  N     after the line \"Runtime error N at ...\": that I/O error's number\n"
         "        (2 file not found, 3 path not found, 4 too many open files,\n"
         "        5 access denied, 100 read error, 101 write error, 160 device\n"
         "        write fault, 161 device read fault)\n"
         "  129, 130, 131, 143   ended by SIGHUP or a lost terminal, SIGINT (Ctrl-C),\n"
         "        SIGQUIT, SIGTERM\n"
         "\n"
         "Terminal:\n"
         "  The menu is 80 x 25 cells and stands at the top left of a larger\n"
         "  terminal. At 80 x 24 rows 1 to 24 show, and the viewer's status line\n"
         "  (row 25) takes the last row. A smaller terminal shows the size needed\n"
         "  until it is enlarged (xterm: resize -s 25 80; in tmux the status bar\n"
         "  takes one row). Without colours, or with NO_COLOR set to a non-empty\n"
         "  value, it shows as on a monochrome display. Outside a UTF-8 locale only\n"
         "  ASCII is sent: frames in the terminal's line drawing (or + - = |),\n"
         "  other glyphs as look-alikes.\n"
         "\n"
         "Environment:\n"
         "  NO_COLOR         non-empty: monochrome, whatever the terminal can show\n"
         "  COLORTERM        truecolor or 24bit: the PC's colours sent exactly\n"
         "  ESCDELAY         milliseconds the ESC key waits for the rest of a key's\n"
         "                   sequence, 0 to 10000 (default and otherwise: 25); ESC and\n"
         "                   a letter within that time are Alt with the letter\n";
}

}  // namespace qvd
