// DOS file services on a Linux folder: names are matched as DOS matches them.
#pragma once

#include <filesystem>
#include <string_view>

namespace qvd {

// Finds the file a DOS name means inside `dir`: letters match without regard
// to case (an exact match wins), and "\" as well as "/" separates folders.
// Returns 0 and the path, or the DOS error number: 2 when the file does not
// exist, 3 when a folder on the way does not.
int DosResolve(const std::filesystem::path& dir, std::string_view dos_name,
               std::filesystem::path& found);

// Opens a DOS name for reading. Returns 0 and a descriptor, or the DOS error
// number (2, 3, 4 too many open files, 5 access denied or not a regular
// file: a folder, FIFO, socket or device). It never waits.
int DosOpenRead(const std::filesystem::path& dir, std::string_view dos_name, int& fd);

}  // namespace qvd
