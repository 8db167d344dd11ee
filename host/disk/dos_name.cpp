// DOS names on a disk: split into folders, trimmed as DOS trims them, kept inside the disk.
#include "host/disk/dos_name.h"

#include "common/io_errors.h"

namespace qvd {

namespace {

// Changes ASCII letters only, whatever the locale; bytes above 127 stay as they are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void TrimSpaces(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

// One part as DOS reads it: "NAME .EXT " is "NAME.EXT", "NAME." is "NAME".
std::string TrimPart(std::string_view part) {
  // Without this the split at the last dot would turn ".." into "." and "." into nothing.
  if (part == "." || part == "..") return std::string(part);
  const std::size_t dot = part.rfind('.');
  if (dot == std::string_view::npos) {
    std::string name(part);
    TrimSpaces(name);
    return name;
  }
  std::string name(part.substr(0, dot));
  std::string ext(part.substr(dot + 1));
  TrimSpaces(name);
  TrimSpaces(ext);
  if (ext.empty()) return name;
  return name + "." + ext;
}

}  // namespace

// On any error the parts are left empty. On success they keep the caller's case; DosKey folds it.
int SplitDosName(std::string_view dos_name, std::vector<std::string>& parts) {
  parts.clear();
  if (dos_name.find('\0') != std::string_view::npos) return DosFileNotFound;
  if (dos_name.size() >= 2 && dos_name[1] == ':') {
    const char drive = Upper(dos_name[0]);
    if (drive != 'A' && drive != 'B') return DosPathNotFound;
    dos_name.remove_prefix(2);
  }
  if (dos_name.empty()) return DosFileNotFound;
  // Only one separator is dropped; a second one leaves an empty part, which is refused below.
  if (dos_name.front() == '\\' || dos_name.front() == '/') dos_name.remove_prefix(1);
  if (dos_name.empty()) return DosFileNotFound;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = dos_name.find_first_of("\\/", start);
    const bool last = end == std::string_view::npos;
    const std::string part =
        TrimPart(dos_name.substr(start, last ? std::string_view::npos : end - start));
    // Catches doubled and trailing separators and parts of only spaces: "DOCS\" ends in an empty
    // part.
    if (part.empty()) {
      parts.clear();
      return DosPathNotFound;
    }
    if (part == "..") {
      // At the root there is nothing to remove, so "..\..\X" is just X and no name leaves the
      // disk.
      if (!parts.empty()) parts.pop_back();
    } else if (part != ".") {
      parts.push_back(part);
    }
    if (last) break;
    start = end + 1;
  }
  // "DOCS\.." leads back to the root, which is no file.
  if (parts.empty()) return DosFileNotFound;
  return IoOk;
}

bool IsDosRoot(std::string_view dos_folder) {
  return dos_folder.empty() || dos_folder == "\\" || dos_folder == "/";
}

// A folder must not end in a separator, or the joined name gets an empty part that SplitDosName
// refuses.
std::string DosNameIn(std::string_view folder, std::string_view name) {
  if (IsDosRoot(folder)) return std::string(name);
  std::string inside(folder);
  inside += '\\';
  inside += name;
  return inside;
}

// The parts docs and manual.doc give DOCS\MANUAL.DOC, so names differing only in case share a key.
std::string DosKey(const std::vector<std::string>& parts) {
  std::string key;
  for (const std::string& part : parts) {
    if (!key.empty()) key += '\\';
    key += DosUpper(part);
  }
  return key;
}

std::string DosUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

// Nothing is trimmed here: "NAME." and "NAME" differ.
bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

}  // namespace qvd
