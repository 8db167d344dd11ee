// A disk's kept copy and what it was copied from: each run copies the disk
// afresh beside the kept copy, and the kept copy takes from it what the disk
// changed and the program did not. The record beside drive A: holds the
// disk's headings and each file's name, size, time and hash as copied.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/dos/dos_config.h"
#include "host/dos/dos_drives.h"

namespace qvd {

// The record's file in a disk's folder.
constexpr const char* RecordFile = "copied-from.txt";

// One file of drive A: as copied from the disk (an image drive: A.IMG).
struct RecordedFile {
  std::string name;  // relative to the drive's folder, '/' between folders
  std::uintmax_t size = 0;
  std::int64_t time = 0;  // the disk's file's time (seconds since 1970), 0 unknown
  std::uint64_t hash = 0;
};

struct CopyRecord {
  std::vector<std::string> headings;  // DISKID.QVD's first three lines
  std::vector<RecordedFile> files;    // sorted by name
};

// The disk's time of the file `name` of drive A: ('/' between folders;
// A.IMG for an image drive), in seconds since 1970; 0 unknown.
using DiskTimeOf = std::function<std::int64_t(const std::string& name)>;

// The disk's own times of drive A:'s files: a folder disk's files' (as they
// are now: the time is told, not trusted), an image's, or the times its
// listing states.
DiskTimeOf DiskTimes(const DosDisk& disk, DriveAKind kind);

// The record of the drive A: in `folder` (the folder A, or the image A.IMG),
// each file's time from `time_of`.
CopyRecord RecordOfDrive(const std::filesystem::path& folder, DriveAKind kind,
                         const DiskTimeOf& time_of);

// A time as DOS keeps it (the date in the high 16 bits), in seconds since
// 1970 read as UTC; 0 for none.
std::int64_t DosTimeSeconds(std::uint32_t dos_time);

// The record as a text of lines, and read back; false for a text that is no
// record.
std::string RecordText(const CopyRecord& record);
bool ParseRecord(const std::string& text, CopyRecord& record);

// A 64-bit hash of the file's bytes (FNV-1a: it tells changes, not secrets);
// false when it cannot be read.
bool HashFile(const std::filesystem::path& path, std::uint64_t& hash);

// What a refresh did, for the line that says so.
struct Refreshed {
  std::vector<std::string> changed;  // taken from the disk over the old copy
  std::vector<std::string> added;    // new on the disk
  std::vector<std::string> kept;     // changed on the disk and by the program: the program's stays
};

// Puts the fresh copy in `fresh` (drive A:, C: and its record written there)
// in the place of the disk's folder `folder`: moved there whole when there is
// none; when the one there was copied from another disk (other headings), the
// old one is moved aside (its new name in `moved_aside`) and the fresh one
// takes its place; else the old one takes the disk's changes from the fresh
// one file by file. False and the error when a move fails.
bool PlaceFreshCopy(const std::filesystem::path& fresh, const std::filesystem::path& folder,
                    DriveAKind kind, Refreshed& refreshed, std::filesystem::path& moved_aside,
                    std::string& error);

// The line that says what a refresh did, or empty when it did nothing.
std::string RefreshedLine(const Refreshed& refreshed, const std::filesystem::path& folder);

}  // namespace qvd
