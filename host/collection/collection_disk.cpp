// A disk's record: its texts copied into one shared block.
#include "host/collection/collection_disk.h"

#include <algorithm>
#include <cstring>

namespace qvd {

// The texts are laid end to end without separators, and `ends_` keeps the running end of each.
// Places of 5 bytes and files of 5 give ends 5 and 10; an empty text repeats the end before it.
CollectionDisk::CollectionDisk(const DiskParts& parts)
    : kind_(parts.kind), described_(parts.described) {
  // Slots not named here start as null, so each part needs its pointer set before the size loop
  // dereferences it.
  std::array<const std::string*, PartCount> texts{&parts.place, &parts.file, &parts.inner,
                                                  &parts.problem};
  texts[DescriptionPart] = &parts.description;
  texts[ProgramsPart] = &parts.programs;
  for (int i = 0; i < DiskIdFields; ++i)
    texts[static_cast<std::size_t>(FirstFieldPart + i)] =
        &parts.fields[static_cast<std::size_t>(i)];
  std::size_t size = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    size += texts[i]->size();
    ends_[i] = static_cast<uint32_t>(size);
  }
  // The block is left uninitialised because the copies below fill it; it has at least one byte
  // even when all texts are empty.
  std::shared_ptr<char[]> text =
      std::make_shared_for_overwrite<char[]>(std::max<std::size_t>(size, 1));
  std::size_t at = 0;
  for (const std::string* t : texts) {
    std::memcpy(text.get() + at, t->data(), t->size());
    at += t->size();
  }
  text_ = std::move(text);
}

DiskParts CollectionDisk::Parts() const {
  DiskParts parts;
  parts.place = place();
  parts.file = file();
  parts.inner = inner();
  parts.kind = kind_;
  parts.problem = problem();
  for (int i = 0; i < DiskIdFields; ++i) parts.fields[static_cast<std::size_t>(i)] = field(i);
  parts.described = described_;
  parts.description = description();
  parts.programs = programs();
  return parts;
}

// Goes through `Parts` to build a new block, since copies of this record share the old one and
// must keep their own problem text.
CollectionDisk CollectionDisk::WithProblem(std::string_view problem) const {
  DiskParts parts = Parts();
  parts.problem = problem;
  return parts;
}

// Empty text gives no lines, but a line end at the very end gives a last empty one: "a\n" becomes
// "a" and "".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// Counts `i` from 0 and gives an empty view past the last line, just as for a blank line. The view
// points into the disk's own text, so it must not outlive that.
std::string_view DescriptionLine(const CollectionDisk& disk, std::size_t i) {
  std::string_view text = disk.description();
  for (; i > 0; --i) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  return text.substr(0, text.find('\n'));
}

// A described disk with a blank first line falls back to the last part of its place:
// "CD.ISO\BAD.ZIP" is listed as "BAD.ZIP".
std::string ListHeading(const CollectionDisk& disk) {
  if (!disk.described()) return std::string(disk.field(Heading1Field));
  const std::string_view first = DescriptionLine(disk, 0);
  if (!first.empty()) return std::string(first);
  const std::string_view place = disk.place();
  const std::size_t cut = place.rfind('\\');
  return std::string(cut == std::string_view::npos ? place : place.substr(cut + 1));
}

std::string HelpLine(const CollectionDisk& disk, int which) {
  if (!disk.described()) return std::string(disk.field(which == 1 ? Heading2Field : Heading3Field));
  return std::string(DescriptionLine(disk, static_cast<std::size_t>(which)));
}

}  // namespace qvd
