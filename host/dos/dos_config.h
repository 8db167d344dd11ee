// DOSBox's configuration for one disk: the folder its kept drives live in, the
// mount lines of drives A: and C:, and the start command typed at the A> prompt.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qvd {

// A name for the disk's folder of kept drives: letters, digits, '.', '_' and
// '-' only, never starting with '.' or '-': the last part of `canonical_path`
// (the disk's absolute path with links resolved), cut to 32 characters, then
// '-' and 16 hexadecimal digits of a hash of the whole path, so that two disks
// of the same name in different places keep apart.
std::string DiskKey(const std::string& canonical_path);

// The folder that holds every disk's kept drives: $XDG_DATA_HOME/qvdmenu/dos
// when XDG_DATA_HOME is an absolute path, else $HOME/.local/share/qvdmenu/dos.
// Nothing when neither is absolute. Arguments are the variables' values, null
// for unset.
std::optional<std::filesystem::path> DosDataFolder(const char* xdg_data_home, const char* home);

// Why DOSBox cannot be given `path` in a mount line, or empty when it can: the
// path is quoted, so spaces and other bytes pass, but not '"' (it would end
// the quotes), '%' (the autoexec lines are a batch file's), '<', '>' and '|'
// (its shell takes them as redirections even inside quotes) and control
// characters; and the path must be absolute.
std::string MountPathProblem(const std::filesystem::path& path);

// What drive A: is.
enum class DriveAKind { Folder, FloppyImage };

// The line of the autoexec section that types `start_command` at the A>
// prompt, or nothing when there is nothing to type (an empty command or NONE
// in any case; spaces around it do not count). '%' is doubled so that it
// reaches the prompt as typed; a command the configuration reader would drop
// (one starting with '#', '%' or '[') runs unechoed behind '@'. `refused`
// says why a command holding control characters is not typed.
std::optional<std::string> StartLine(std::string_view start_command, std::string& refused);

// The whole configuration: a comment, then the autoexec section that mounts
// `drive_a` (a folder, or a floppy image mounted as a floppy) as A: and the
// folder `drive_c` as C:, shuts the mount commands off (secure mode, so that
// nothing the disk runs can mount a folder of the host), logs onto A: and
// types the start line. The two paths must have passed MountPathProblem.
std::string DosboxConfig(DriveAKind kind, const std::filesystem::path& drive_a,
                         const std::filesystem::path& drive_c,
                         const std::optional<std::string>& start_line);

}  // namespace qvd
