// The index of a collection kept between runs: a text file of records, one a
// line, fields between tabs, with backslash escapes for tab, line ends and
// the backslash.
#include "host/collection/collection_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace qvd {

namespace {

constexpr const char* Header = "qvdmenu collection index 2";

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

bool Unescape(const std::string& text, std::string& out) {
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
bool Fields(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    std::string field;
    if (!Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start),
                  field)) {
      return false;
    }
    fields.push_back(std::move(field));
    if (tab == std::string::npos) return true;
    start = tab + 1;
  }
}

bool Number(const std::string& text, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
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

// 64-bit FNV-1a: a short, stable file name for a path.
std::string Hash(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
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
  return folder + "/collection-" + Hash(full) + ".index";
}

bool LoadCollectionIndex(const std::string& path, CollectionIndex& index) {
  index.files.clear();
  const std::string file = CollectionIndexFile(path);
  if (file.empty()) return false;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != Header) return false;
  if (!std::getline(in, line) || line != "P\t" + Escape(FullPath(path))) return false;
  std::vector<std::string> f;
  while (std::getline(in, line)) {
    if (!Fields(line, f)) return false;
    long long a = 0, b = 0;
    if (f[0] == "F" && f.size() == 4 && Number(f[2], a) && Number(f[3], b) && a >= 0) {
      index.files.push_back({f[1], {static_cast<uint64_t>(a), b}, {}});
    } else if (f[0] == "D" && f.size() == 8 + DiskIdFields && !index.files.empty() &&
               Number(f[3], a) && a >= 0 && a <= static_cast<int>(DiskKind::ImageInArchive) &&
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
    } else {
      index.files.clear();
      return false;
    }
  }
  return true;
}

void SaveCollectionIndex(const std::string& path, const CollectionIndex& index) {
  const std::string file = CollectionIndexFile(path);
  if (file.empty()) return;
  const std::string folder = file.substr(0, file.rfind('/'));
  // The cache folder itself, and its parent where it is ~/.cache.
  ::mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  const std::string temp = file + "." + std::to_string(::getpid()) + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::FILE* out = ::fdopen(fd, "w");
  if (out == nullptr) {
    ::close(fd);
    ::unlink(temp.c_str());
    return;
  }
  // Written record by record: no copy of the whole index is made.
  std::fprintf(out, "%s\nP\t%s\n", Header, Escape(FullPath(path)).c_str());
  for (const FileRecord& r : index.files) {
    std::fprintf(out, "F\t%s\t%llu\t%lld\n", Escape(r.file).c_str(),
                 static_cast<unsigned long long>(r.stamp.size),
                 static_cast<long long>(r.stamp.mtime_ns));
    for (const CollectionDisk& d : r.disks) {
      std::fprintf(out, "D\t%s\t%s\t%d\t%s", Escape(d.place()).c_str(), Escape(d.inner()).c_str(),
                   static_cast<int>(d.kind()), Escape(d.problem()).c_str());
      for (int i = 0; i < DiskIdFields; ++i) {
        std::fputc('\t', out);
        std::fputs(Escape(d.field(i)).c_str(), out);
      }
      std::fprintf(out, "\t%d\t%s\t%s\n", d.described() ? 1 : 0, Escape(d.description()).c_str(),
                   Escape(d.programs()).c_str());
    }
  }
  const bool ok = !std::ferror(out);
  if (std::fclose(out) != 0 || !ok || ::rename(temp.c_str(), file.c_str()) != 0)
    ::unlink(temp.c_str());
}

}  // namespace qvd
