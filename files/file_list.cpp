// The rows of a disk's file view.
#include "files/file_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "host/disk/dos_time.h"

namespace qvd {

namespace {

// Bytes are compared one by one after folding to upper case, so a name that is the beginning of
// another sorts before it. The casts matter: toupper is undefined for a negative char, which a
// byte above 7Fh can be.
bool LessByName(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) <
           std::toupper(static_cast<unsigned char>(y));
  });
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The name in DIR's two columns, "NAME    EXT"; false when it is no 8.3 name.
bool ShortName(const std::string& name, std::string& columns) {
  // The last dot parts base and extension. A leading dot parts nothing, so ".profile" stays whole
  // as its base and the dot search below rejects it, as it does "a.b" from "a.b.c".
  const std::size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = base.size() == name.size() ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || base.find('.') != std::string::npos)
    return false;
  columns = base;
  // The ninth column is the space between base and extension, so "GO.BAT" gives "GO", seven
  // spaces, "BAT".
  columns.resize(9, ' ');
  columns += ext;
  columns.resize(12, ' ');
  return true;
}

std::string SizeColumn(const DiskEntry& e) {
  char size[24];
  if (e.folder) {
    std::snprintf(size, sizeof size, "%10s", "<DIR>");
  } else {
    std::snprintf(size, sizeof size, "%10llu", static_cast<unsigned long long>(e.size));
  }
  return size;
}

}  // namespace

void SortAsDos(std::vector<DiskEntry>& entries) {
  // Names that differ only in case compare equal, and the stable sort keeps them in the order they
  // came.
  std::stable_sort(entries.begin(), entries.end(), [](const DiskEntry& a, const DiskEntry& b) {
    if (a.folder != b.folder) return a.folder;
    return LessByName(a.name, b.name);
  });
}

std::string DirRow(const DiskEntry& entry) {
  std::string row;
  // ShortName leaves the row empty when it fails, so the fallback starts afresh.
  if (!ShortName(entry.name, row)) {
    row = entry.name.substr(0, 12);
    row.resize(12, ' ');
  }
  row += SizeColumn(entry);
  const std::string date = DosDateText(entry.dos_time);
  if (!date.empty()) row += "  " + date + "  " + DosClockText(entry.dos_time);
  // A dated row is 12 + 10 + 2 + 8 + 2 + 5 = 39 characters; the padding makes it 40, and a wider
  // size is cut here.
  row.resize(DirRowWidth, ' ');
  return row;
}

std::string FileKindLine(std::string_view name, std::string_view head, uint64_t size) {
  const std::string lower = Lower(name);
  auto starts = [&](std::string_view magic) { return head.starts_with(magic); };
  auto ends = [&](std::string_view end) { return lower.ends_with(end); };
  std::string what;
  // The first match wins, so the order decides: a ZIP archive named "x.com" is told as a DOS
  // program.
  if (starts("MZ") || starts("ZM")) {
    what = "a DOS program";
  } else if (ends(".com")) {
    what = "a DOS program";
  } else if (starts("PK\x03\x04") || starts("PK\x05\x06")) {
    what = "a ZIP archive";
  } else if (starts("7z\xBC\xAF\x27\x1C")) {
    what = "a 7z archive";
  } else if (starts("Rar!")) {
    // The length test comes first because substr throws when the head is shorter than its offset.
    what = "a RAR archive";
  } else if (head.size() >= 7 && head.substr(2, 3) == "-lh") {
    what = "an LHA archive";
  } else if (starts("MSCF")) {
    what = "a cabinet archive";
  } else if (starts("GIF8")) {
    what = "a GIF picture";
  } else if (head.size() >= 4 && head[0] == '\x0A' && head[2] == '\x01') {
    what = "a PCX picture";
  } else if (starts("BM")) {
    what = "a BMP picture";
  } else if (starts("RIFF")) {
    what = "a RIFF sound or video";
  } else if (starts("Creative Voice File")) {
    // The casts are needed where char is signed: AAh would be negative and never match.
    what = "a VOC sound";
  } else if (head.size() >= 512 && static_cast<unsigned char>(head[510]) == 0x55 &&
             static_cast<unsigned char>(head[511]) == 0xAA) {
    what = "a disk image";
  } else {
    what = "binary data";
  }
  return what + ", " + std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

}  // namespace qvd
