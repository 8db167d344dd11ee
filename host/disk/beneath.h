// Opening a path of a disk folder so that it never leads outside the folder,
// whatever symbolic links lie on the way.
#pragma once

#include <string_view>

namespace qvd {

// How a path is kept beneath its folder: by the kernel (openat2 with
// RESOLVE_BENEATH, where the kernel has it, else as Walk does), or by a walk
// one component at a time that reads each link itself.
enum class Beneath { Kernel, Walk };

// Opens `relative` ("a/b/c", "" for the folder itself) beneath the folder
// open as `root_fd`, with open(2)'s `flags`. A link is followed while it
// stays beneath the folder; one that leads out (an absolute link, or ".."
// past the folder) fails with EXDEV, a chain of more than 40 links with
// ELOOP. Returns the descriptor, or -1 and errno as open(2) sets it.
int OpenBeneath(int root_fd, std::string_view relative, int flags, Beneath way = Beneath::Kernel);

}  // namespace qvd
