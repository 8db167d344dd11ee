// qvdmenu --list: the disks of a collection, for scripts and curators.
#include "collection/list_command.h"

#include <cstdio>

#include "common/exit_codes.h"
#include "common/shown_text.h"
#include "host/collection/collection_cache.h"
#include "host/collection/collection_item.h"
#include "host/collection/collection_scan.h"
#include "pc/cp437.h"

namespace qvd {

namespace {

// Turns the disks of a scan into text for scripts. RunList passes the kept index to the scan and
// prints each disk from the scan's callback, through ListLine or ListJson. Both take host names
// through PlaceText and disk fields through Cp437ToUtf8, so control characters are glyphs before
// any tab, quote or line end of the format is added. These keys stand in the order of
// disk.field(i), and the two must change together.
constexpr const char* JsonKeys[DiskIdFields] = {"heading1", "heading2", "heading3",
                                                "readme",   "start",    "manual"};

// A JSON string of `text`; a host name's bytes that are no UTF-8 come out
// as U+FFFD, so that the object stays JSON.
void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : ValidUtf8(text)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// A host name in a line: its control characters as glyphs too.
std::string PlaceText(std::string_view place) {
  std::string out;
  for (const char c : place) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are copied as they are, so UTF-8 in a host name survives.
    if (u < 0x20 || u == 0x7F) {
      AppendUtf8(out, Cp437ToUnicode(u));
    } else {
      out += c;
    }
  }
  return out;
}

// A described disk's kind, for a menu disk its kind of file.
const char* ListKind(const CollectionDisk& disk) {
  return disk.described() && disk.Readable() ? "described" : KindName(disk.kind());
}

void AppendJsonLines(std::string& out, std::string_view text, bool cp437) {
  out += '[';
  const std::vector<std::string> lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += ',';
    AppendJsonString(out, cp437 ? Cp437ToUtf8(lines[i]) : PlaceText(lines[i]));
  }
  out += ']';
}

}  // namespace

std::string ListLine(const std::string& root, const CollectionDisk& disk) {
  std::string line = PlaceText(DiskAddress(root, disk)) + "\t" + ListKind(disk);
  if (!disk.Readable()) return line + "\terror: " + PlaceText(disk.problem()) + "\n";
  // A described disk: its description's first three lines where a menu
  // disk has its headings, the other three fields empty.
  if (disk.described()) {
    for (std::size_t i = 0; i < 3; ++i) line += "\t" + Cp437ToUtf8(DescriptionLine(disk, i));
    return line + "\t\t\t\n";
  }
  for (int i = 0; i < DiskIdFields; ++i) line += "\t" + Cp437ToUtf8(disk.field(i));
  return line + "\n";
}

std::string ListJson(const std::string& root, const CollectionDisk& disk) {
  std::string out = "{\"path\":";
  AppendJsonString(out, PlaceText(DiskAddress(root, disk)));
  out += ",\"place\":";
  AppendJsonString(out, PlaceText(disk.place()));
  out += ",\"kind\":";
  AppendJsonString(out, ListKind(disk));
  if (!disk.Readable()) {
    out += ",\"error\":";
    AppendJsonString(out, PlaceText(disk.problem()));
  } else if (disk.described()) {
    out += ",\"description\":";
    AppendJsonLines(out, disk.description(), true);
    out += ",\"programs\":";
    AppendJsonLines(out, disk.programs(), false);
  } else {
    for (int i = 0; i < DiskIdFields; ++i) {
      out += ",\"";
      out += JsonKeys[i];
      out += "\":";
      AppendJsonString(out, Cp437ToUtf8(disk.field(i)));
    }
  }
  return out + "}\n";
}

int RunList(const std::string& path, bool json, const ArchiveModuleGetter& archive_module,
            std::FILE* out, std::FILE* err) {
  bool readable = false;
  CollectionIndex earlier;
  std::string refusal;
  const bool cached = LoadCollectionIndex(path, earlier, &refusal);
  if (!refusal.empty()) std::fprintf(err, "qvdmenu: %s\n", ShownOnTerminal(refusal).c_str());
  ScanOptions options;
  options.archive_module = archive_module;
  options.earlier = cached ? &earlier : nullptr;
  options.found = [&](const CollectionDisk& disk) {
    readable |= disk.Readable();
    std::fputs((json ? ListJson(path, disk) : ListLine(path, disk)).c_str(), out);
  };
  CollectionIndex index;
  std::string error;
  if (!ScanCollection(path, options, index, error)) {
    std::fprintf(err, "qvdmenu: %s\n", error.c_str());
    return ExitNoInput;
  }
  if (HoldsDisksInside(index)) SaveCollectionIndex(path, index);
  if (std::fflush(out) != 0 || std::ferror(out)) return ExitFailure;
  if (!readable) {
    std::fprintf(err, "qvdmenu: %s: no disk in it could be read\n", path.c_str());
    return ExitNoInput;
  }
  return ExitOk;
}

}  // namespace qvd
