// The files of a disk as a check reads them: each read from the disk once.
// The checker asks several questions of one file (its lines as the menu
// reads them, its raw bytes, whether it opens, how it prints), and each
// question used to read it anew: three or four reads of every file, and
// answers that disagree when a file changes or fails differently on a
// second read. Here the first open reads from the disk, the bytes read are
// kept, and every later open is served from them, reading on from the
// disk only past what was read before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/disk_source.h"

namespace qvd {

class HeldFiles {
 public:
  // `ceiling`: the most bytes given of one file; reading stops there as at
  // the file's end. The bytes kept of all files together stay within it
  // too: a file no open holds is let go once they would not.
  HeldFiles(DiskSource& disk, std::size_t ceiling) : disk_(disk), ceiling_(ceiling) {}
  ~HeldFiles();
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;

  // As DiskSource's, with the handles of this object.
  int Open(std::string_view dos_name, int& handle);
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got);
  int Close(int handle);

  // Whether a file opens (0, or its DOS error), without reading it.
  int OpenError(std::string_view dos_name);

  // Whether a read stopped at the ceiling of a file that had more, since
  // the last call; clears it.
  bool TakeCeilingReached();

  std::size_t ceiling() const { return ceiling_; }
  void set_ceiling(std::size_t ceiling) { ceiling_ = ceiling; }

  // The key a DOS name is held under: two spellings of one name ("readme.txt",
  // "A:\README.TXT") share it.
  static std::string Key(std::string_view dos_name);

 private:
  struct File {
    int open_error = 0;
    // Read so far, from the file's start, in blocks of BlockBytes: every
    // block full but the last.
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::size_t size = 0;
    bool ended = false;         // no more to read: its end, an error or the ceiling
    int read_error = 0;         // the read that ended it failed so
    int close_error = 0;        // closing it on the disk failed so
    bool past_ceiling = false;  // ended at the ceiling with more after it
    int source = -1;            // the disk's handle while more can be read
    int users = 0;              // handles open on it
  };
  struct Handle {
    File* file;
    std::size_t at;
  };

  void ReadOn(File& file);
  void EndSource(File& file);
  void LetGoOfOthers(const File& kept);

  DiskSource& disk_;
  std::size_t ceiling_;
  std::map<std::string, File> files_;
  std::map<int, Handle> handles_;
  int next_handle_ = 5;   // DOS gives the first file of a program handle 5
  std::size_t held_ = 0;  // bytes kept, of all files
  bool ceiling_reached_ = false;
};

}  // namespace qvd
