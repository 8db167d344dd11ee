// DOS names on a disk: split into folders, trimmed as DOS trims them, kept inside the disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvd {

// Turns a DOS name into the parts of a path from the disk's root. "\" and "/"
// separate folders; a leading "\" is the root, and so is a drive letter A: or
// B: (the current folder of a disk is always its root); "." is dropped and
// ".." drops the part before it but never climbs above the root; spaces at the
// end of the name and of the extension are trimmed, and a final "." with no
// extension goes. Returns 0 and the parts, or a DOS error number: 2 for an
// empty name or one holding NUL, 3 for an empty folder part, a trailing
// separator or another drive.
int SplitDosName(std::string_view dos_name, std::vector<std::string>& parts);

// The parts joined with "\" and in upper case: the key names are matched by.
std::string DosKey(const std::vector<std::string>& parts);

// Whether a folder's DOS name names the disk's root: "", "\" or "/".
bool IsDosRoot(std::string_view dos_folder);

// The DOS name of `name` inside `folder` (a root name for the root):
// FOLDER\NAME, or NAME alone. The one rule by which a disk's names are made.
std::string DosNameIn(std::string_view folder, std::string_view name);

// ASCII letters in upper case, everything else as it is.
std::string DosUpper(std::string_view text);

// Whether two names are the same for DOS: equal without regard to case.
bool SameDosName(std::string_view a, std::string_view b);

}  // namespace qvd
