// A disk folder in a fresh temporary directory, removed with its files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qvd {

class DiskFolder {
 public:
  DiskFolder();
  ~DiskFolder();
  DiskFolder(const DiskFolder&) = delete;
  DiskFolder& operator=(const DiskFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` in the folder, as text.
  std::string Path(std::string_view name) const { return path_.string() + "/" + std::string(name); }
  // Writes a file with exactly these bytes.
  void Write(std::string_view name, std::string_view bytes) const;
  // Writes DISKID.QVD (or another name) from lines ended with CR LF.
  void WriteLines(std::string_view name, const std::vector<std::string>& lines) const;

 private:
  std::filesystem::path path_;
};

// Lines joined with CR LF after each.
std::string DosLines(const std::vector<std::string>& lines);

}  // namespace qvd
