// The index of a collection kept between runs: a text file of records, one a
// line, fields between tabs, with backslash escapes for tab, line ends and
// the backslash. Its last line counts the records and bytes before it and
// holds their hash, so that an index cut or damaged anywhere is seen as such
// and not used at all.
#include "host/collection/collection_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include "host/disk/descriptor.h"

namespace qvd {

namespace {

constexpr const char* Header = "qvdmenu collection index 3";

// 64-bit FNV-1a. Each step is a bijection of the state, so a change to any
// one byte always changes the hash: a flipped byte is never missed.
struct Fnv64 {
  uint64_t value = 14695981039346656037ull;
  void Add(std::string_view bytes) {
    for (const char c : bytes) {
      value ^= static_cast<unsigned char>(c);
      value *= 1099511628211ull;
    }
  }
};

std::string Hex(uint64_t value) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
  return hex;
}

std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

// The fields of a line, unescaped; false on a bad escape.
bool Fields(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  for (;;) {
    const std::size_t tab = line.find('\t');
    std::string field;
    if (!Unescape(line.substr(0, tab), field)) return false;
    fields.push_back(std::move(field));
    if (tab == std::string_view::npos) return true;
    line.remove_prefix(tab + 1);
  }
}

bool Number(const std::string& text, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

// Digits only, of the base (lower-case for 16): the end line is read
// strictly, so that no changed byte in it reads as the same number.
bool Digits(const std::string& text, unsigned base, uint64_t& value) {
  if (text.empty() || text.size() > (base == 16 ? 16u : 19u)) return false;
  value = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return false;
    }
    value = value * base + digit;
  }
  return true;
}

// The collection's full path, the key of its cache file.
std::string FullPath(const std::string& path) {
  char full[PATH_MAX];
  return ::realpath(path.c_str(), full) != nullptr ? std::string(full) : std::string();
}

std::string CacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/qvdmenu";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/qvdmenu";
  return "";
}

std::string IndexName(const std::string& full) {
  Fnv64 hash;
  hash.Add(full);
  return "collection-" + Hex(hash.value) + ".index";
}

// The cache folder, held open, when it is the user's own and nobody else may
// write to it (another could otherwise put an index there that lists what
// they like, or links where the index is written). -1 when it is missing or
// refused, with the reason in `refusal` when refused.
int OpenCacheFolder(const std::string& folder, std::string& refusal) {
  refusal.clear();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  if (st.st_uid != ::geteuid()) {
    refusal = "the cache folder " + folder + " belongs to another user; it is not used";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refusal = "the cache folder " + folder + " can be written by others; it is not used";
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// One record line (without its line end) added to `index`; false when it is none.
bool AddRecord(std::string_view line, CollectionIndex& index) {
  std::vector<std::string> f;
  if (!Fields(line, f)) return false;
  long long a = 0, b = 0;
  if (f[0] == "F" && f.size() == 4 && Number(f[2], a) && Number(f[3], b) && a >= 0) {
    index.files.push_back({f[1], {static_cast<uint64_t>(a), b}, {}});
    return true;
  }
  // A disk: its place, inner path, kind, problem, six fields, and whether it
  // is described, its description and its programs.
  if (f[0] == "D" && f.size() == 8 + DiskIdFields && !index.files.empty() && Number(f[3], a) &&
      a >= 0 && a <= static_cast<int>(DiskKind::ImageInArchive) &&
      (f[5 + DiskIdFields] == "0" || f[5 + DiskIdFields] == "1")) {
    DiskParts d;
    d.file = index.files.back().file;
    d.place = std::move(f[1]);
    d.inner = std::move(f[2]);
    d.kind = static_cast<DiskKind>(a);
    d.problem = std::move(f[4]);
    for (int i = 0; i < DiskIdFields; ++i)
      d.fields[static_cast<std::size_t>(i)] = std::move(f[5 + static_cast<std::size_t>(i)]);
    d.described = f[5 + DiskIdFields] == "1";
    d.description = std::move(f[6 + DiskIdFields]);
    d.programs = std::move(f[7 + DiskIdFields]);
    index.files.back().disks.emplace_back(d);
    return true;
  }
  return false;
}

// What the end line holds: the records and bytes before it, and their hash.
struct Tally {
  uint64_t records = 0;
  uint64_t bytes = 0;
  Fnv64 hash;

  std::string EndLine() const {
    return "E\t" + std::to_string(records) + "\t" + std::to_string(bytes) + "\t" + Hex(hash.value) +
           "\n";
  }
  bool Matches(std::string_view line) const {
    std::vector<std::string> f;
    uint64_t r = 0, b = 0, h = 0;
    return Fields(line, f) && f.size() == 4 && f[0] == "E" && Digits(f[1], 10, r) &&
           Digits(f[2], 10, b) && f[3].size() == 16 && Digits(f[3], 16, h) && r == records &&
           b == bytes && h == hash.value;
  }
};

// Reads a whole index of the collection `full` from `in`: false at the first
// thing amiss, and then nothing of it is to be used.
bool ReadIndex(std::FILE* in, const std::string& full, CollectionIndex& index) {
  Tally tally;
  char* buffer = nullptr;
  std::size_t capacity = 0;
  bool ok = true, ended = false;
  for (uint64_t number = 0; ok; ++number) {
    const ssize_t n = ::getline(&buffer, &capacity, in);
    if (n <= 0) break;
    const std::string_view raw(buffer, static_cast<std::size_t>(n));
    // A line cut short, or anything after the end line.
    if (raw.back() != '\n' || ended) {
      ok = false;
      break;
    }
    const std::string_view line = raw.substr(0, raw.size() - 1);
    if (number == 0) {
      ok = line == Header;
    } else if (number == 1) {
      ok = line == "P\t" + Escape(full);
    } else if (line.substr(0, 2) == "E\t") {
      ok = ended = tally.Matches(line);
      continue;
    } else {
      ok = AddRecord(line, index);
      ++tally.records;
    }
    tally.hash.Add(raw);
    tally.bytes += raw.size();
  }
  std::free(buffer);
  return ok && ended && !std::ferror(in);
}

bool WriteIndex(std::FILE* out, const std::string& full, const CollectionIndex& index) {
  Tally tally;
  std::string line;
  // Written record by record: no copy of the whole index is made.
  const auto put = [&] {
    line += '\n';
    tally.hash.Add(line);
    tally.bytes += line.size();
    std::fwrite(line.data(), 1, line.size(), out);
  };
  line = Header;
  put();
  line = "P\t" + Escape(full);
  put();
  for (const FileRecord& r : index.files) {
    line = "F\t" + Escape(r.file) + "\t" + std::to_string(r.stamp.size) + "\t" +
           std::to_string(r.stamp.mtime_ns);
    put();
    ++tally.records;
    for (const CollectionDisk& d : r.disks) {
      line = "D\t" + Escape(d.place()) + "\t" + Escape(d.inner()) + "\t" +
             std::to_string(static_cast<int>(d.kind())) + "\t" + Escape(d.problem());
      for (int i = 0; i < DiskIdFields; ++i) line += "\t" + Escape(d.field(i));
      line += std::string(d.described() ? "\t1\t" : "\t0\t") + Escape(d.description()) + "\t" +
              Escape(d.programs());
      put();
      ++tally.records;
    }
  }
  const std::string end = tally.EndLine();
  std::fwrite(end.data(), 1, end.size(), out);
  return std::fflush(out) == 0 && !std::ferror(out);
}

// A name for the index while it is written, that nobody can have guessed.
std::string TempName(const std::string& name) {
  std::random_device random;
  const uint64_t bits = (static_cast<uint64_t>(random()) << 32) ^ random();
  return name + "." + Hex(bits) + ".new";
}

// Gives the unnamed file `fd` the name `temp` in `dir`.
bool Link(int fd, int dir, const std::string& temp) {
  if (::linkat(fd, "", dir, temp.c_str(), AT_EMPTY_PATH) == 0) return true;
  // AT_EMPTY_PATH needs a privilege most users lack; /proc's link does not.
  return ::linkat(AT_FDCWD, FdPath(fd).c_str(), dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Names the unnamed file `fd` in `dir` under a new temporary name, in `temp`.
bool NameUnnamed(int fd, int dir, const std::string& name, std::string& temp) {
  for (int tries = 0; tries < 8; ++tries) {
    const std::string t = TempName(name);
    if (Link(fd, dir, t)) {
      temp = t;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// A new file made under a new temporary name in `dir`, in `temp`, with
// O_EXCL: what another put there (a link above all) is never opened.
int MakeNamed(int dir, const std::string& name, std::string& temp) {
  for (int tries = 0; tries < 8; ++tries) {
    const std::string t = TempName(name);
    const int fd =
        ::openat(dir, t.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      temp = t;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Writes the index to `fd` (and closes it); false when it is not whole.
bool WriteAndClose(int fd, const std::string& full, const CollectionIndex& index) {
  std::FILE* out = ::fdopen(fd, "w");
  if (out == nullptr) {
    ::close(fd);
    return false;
  }
  const bool ok = WriteIndex(out, full, index);
  return std::fclose(out) == 0 && ok;
}

// The index written into an unnamed file (O_TMPFILE) of `dir`, named when
// whole under a new temporary name, in `temp`.
bool WriteUnnamed(int dir, const std::string& name, const std::string& full,
                  const CollectionIndex& index, std::string& temp) {
  const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::FILE* out = ::fdopen(fd, "w");
  if (out == nullptr) {
    ::close(fd);
    return false;
  }
  const bool named = WriteIndex(out, full, index) && NameUnnamed(fd, dir, name, temp);
  if (std::fclose(out) == 0 || !named) return named;
  ::unlinkat(dir, temp.c_str(), 0);
  temp.clear();
  return false;
}

// The index written into a file made under a new temporary name, in `temp`.
bool WriteNamed(int dir, const std::string& name, const std::string& full,
                const CollectionIndex& index, std::string& temp) {
  const int fd = MakeNamed(dir, name, temp);
  if (fd < 0) return false;
  if (WriteAndClose(fd, full, index)) return true;
  ::unlinkat(dir, temp.c_str(), 0);
  return false;
}

// Writes the index into `dir` as `name`, replacing the one there at once. It
// is written into a file of its own: an unnamed one (O_TMPFILE), named when
// whole, where the file system has them and lets it be named, else one made
// under a name nobody can have guessed; then renamed into place.
void WriteIndexFile(int dir, const std::string& name, const std::string& full,
                    const CollectionIndex& index) {
  std::string temp;
  if (!WriteUnnamed(dir, name, full, index, temp) && !WriteNamed(dir, name, full, index, temp))
    return;
  if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) ::unlinkat(dir, temp.c_str(), 0);
}

}  // namespace

const char* KindName(DiskKind kind) {
  switch (kind) {
    case DiskKind::Folder: return "folder";
    case DiskKind::Archive: return "archive";
    case DiskKind::Image: return "image";
    case DiskKind::ImageInArchive: return "image-in-archive";
    case DiskKind::None: break;
  }
  return "unknown";
}

std::string CollectionIndexFile(const std::string& path) {
  const std::string folder = CacheFolder();
  const std::string full = FullPath(path);
  if (folder.empty() || full.empty()) return "";
  return folder + "/" + IndexName(full);
}

bool LoadCollectionIndex(const std::string& path, CollectionIndex& index, std::string* refusal) {
  index.files.clear();
  if (refusal != nullptr) refusal->clear();
  const std::string folder = CacheFolder();
  const std::string full = FullPath(path);
  if (folder.empty() || full.empty()) return false;
  std::string why;
  const int dir = OpenCacheFolder(folder, why);
  if (refusal != nullptr) *refusal = why;
  if (dir < 0) return false;
  // O_NONBLOCK: a FIFO in the index's place must not hold the start.
  const int fd = ::openat(dir, IndexName(full).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  ::close(dir);
  if (fd < 0) return false;
  struct stat st {};
  std::FILE* in = nullptr;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (in = ::fdopen(fd, "r")) == nullptr) {
    ::close(fd);
    return false;
  }
  CollectionIndex read;
  const bool whole = ReadIndex(in, full, read);
  std::fclose(in);
  if (whole) index = std::move(read);
  return whole;
}

void SaveCollectionIndex(const std::string& path, const CollectionIndex& index) {
  const std::string folder = CacheFolder();
  const std::string full = FullPath(path);
  if (folder.empty() || full.empty()) return;
  // The cache folder itself, and its parent where it is ~/.cache: only the
  // user's to read and write.
  ::mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  std::string refusal;
  const int dir = OpenCacheFolder(folder, refusal);
  if (dir < 0) return;
  // One made before, by a wider umask, is narrowed.
  ::fchmod(dir, 0700);
  WriteIndexFile(dir, IndexName(full), full, index);
  ::close(dir);
}

}  // namespace qvd
