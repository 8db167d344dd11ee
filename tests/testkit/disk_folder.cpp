// Disk folders for the tests: temporary directories with the files written.
#include "disk_folder.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace qvd {

DiskFolder::DiskFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qvd-disk-XXXXXX").string();
  // mkdtemp writes the name it chose over the six X's, so `pattern` must be writable and is stored
  // only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

DiskFolder::~DiskFolder() {
  std::error_code ec;
  // A test may have taken away rights on the folder, and removal needs them back. The `ec`
  // overloads report errors without throwing, which a destructor must not do.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void DiskFolder::Write(std::string_view name, std::string_view bytes) const {
  std::filesystem::path file = path_ / std::filesystem::path(std::string(name));
  // Lets `name` lie in a subfolder, such as "SUB/A.TXT".
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void DiskFolder::WriteLines(std::string_view name, const std::vector<std::string>& lines) const {
  Write(name, DosLines(lines));
}

// The last line gets its CR LF too; an empty list gives an empty string.
std::string DosLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

}  // namespace qvd
