// A disk's record: its texts copied into one shared block.
#include "host/collection/collection_disk.h"

#include <algorithm>
#include <cstring>

namespace qvd {

CollectionDisk::CollectionDisk(const DiskParts& parts) : kind_(parts.kind) {
  std::array<const std::string*, PartCount> texts{&parts.place, &parts.file, &parts.inner,
                                                  &parts.problem};
  for (int i = 0; i < DiskIdFields; ++i)
    texts[static_cast<std::size_t>(FirstFieldPart + i)] =
        &parts.fields[static_cast<std::size_t>(i)];
  std::size_t size = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    size += texts[i]->size();
    ends_[i] = static_cast<uint32_t>(size);
  }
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
  return parts;
}

CollectionDisk CollectionDisk::WithProblem(std::string_view problem) const {
  DiskParts parts = Parts();
  parts.problem = problem;
  return parts;
}

}  // namespace qvd
