// DOSBox's configuration for one disk and the names it is kept under.
#include "host/dos/dos_config.h"

#include <cstdint>
#include <cstdio>

namespace qvd {

namespace fs = std::filesystem;

namespace {

// Names the folder one disk's files are kept in and makes the text of DOSBox's configuration for
// it. StartLine turns the disk's start command into a batch line, or nothing, and DosboxConfig
// puts that line at the end of the [autoexec] section. The functions only compute strings and
// paths and touch no file. A key holds at most 32 characters of name, a dash and 16 hex digits.
constexpr std::size_t KeyNameChars = 32;

bool KeyChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// FNV-1a, 64 bits: a stable hash of the path, not a secret.
uint64_t PathHash(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

bool ControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

// The hash covers the whole path, so that files of one name in different folders are kept apart;
// the readable part alone would mix them.
std::string DiskKey(const std::string& canonical_path) {
  const std::string last = fs::path(canonical_path).filename().string();
  std::string name;
  for (unsigned char c : last) {
    if (name.size() == KeyNameChars) break;
    name += KeyChar(c) ? static_cast<char>(c) : '_';
  }
  // Leading dots and dashes go, so a key is no hidden name and no option; a name of nothing else
  // becomes "disk".
  const std::size_t lead = name.find_first_not_of(".-");
  name = lead == std::string::npos ? "" : name.substr(lead);
  if (name.empty()) name = "disk";
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(PathHash(canonical_path)));
  return name + "-" + hash;
}

std::optional<fs::path> DosDataFolder(const char* xdg_data_home, const char* home) {
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
    return fs::path(xdg_data_home) / "qvdmenu" / "dos";
  }
  if (home != nullptr && home[0] == '/') return fs::path(home) / ".local/share/qvdmenu/dos";
  return std::nullopt;
}

// Nothing with `refused` empty means no program to start; nothing with `refused` filled means the
// command was turned down.
std::optional<std::string> StartLine(std::string_view start_command, std::string& refused) {
  refused.clear();
  const std::string command = Trimmed(start_command);
  if (command.empty() || Upper(command) == "NONE") return std::nullopt;
  std::string line;
  for (unsigned char c : command) {
    // A line break would add a line of its own to the autoexec section.
    if (ControlByte(c) && c != '\t') {
      refused = "the start command holds a control character";
      return std::nullopt;
    }
    line += static_cast<char>(c);
    // A batch line reads %% as one %, so DIR %1 is written DIR %%1.
    if (c == '%') line += '%';
  }
  // DOSBox would skip a line starting with # or % and take [ for a section; a leading @ only turns
  // off the echo.
  if (line[0] == '#' || line[0] == '%' || line[0] == '[') line = "@" + line;
  return line;
}

std::string DosboxConfig(DriveAKind kind, const std::optional<std::string>& start_line) {
  std::string text =
      "# DOSBox's configuration for one disk, written by qvdmenu --dos when it\n"
      "# first ran the disk's program; DOSBox is given this file only. Drive A:\n"
      "# is the kept copy of the disk, drive C: the folder beside it. Settings\n"
      "# changed here stay; delete the file to have it written anew.\n"
      "[autoexec]\n";
  if (kind == DriveAKind::FloppyImage) {
    text += std::string("@imgmount a ") + DriveAImage + " -t floppy >nul\n";
  } else {
    text += std::string("@mount a ") + DriveAFolder + " -t floppy >nul\n";
  }
  text += std::string("@mount c ") + DriveCFolder + " >nul\n";
  // From here on nothing can mount a folder of the host or boot an image.
  text += "@z:\\config.com -securemode >nul\n";
  text += "@a:\n";
  if (start_line) text += *start_line + "\n";
  return text;
}

}  // namespace qvd
