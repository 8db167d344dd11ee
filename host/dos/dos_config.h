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

// What drive A: is.
enum class DriveAKind { Folder, FloppyImage };

// The names of the drives in the disk's folder, relative to it: DOSBox runs
// there and is given these, never the folder's own path (which may be long
// enough to overflow DOSBox's buffers, or hold what its shell takes for a
// redirection).
constexpr const char* DriveAFolder = "A";
constexpr const char* DriveAImage = "A.IMG";
constexpr const char* DriveCFolder = "C";
constexpr const char* ConfigFile = "dosbox.conf";
constexpr const char* LogFile = "dosbox.log";

// The line of the autoexec section that types `start_command` at the A>
// prompt, or nothing when there is nothing to type (an empty command or NONE
// in any case; spaces around it do not count). '%' is doubled so that it
// reaches the prompt as typed; a command the configuration reader would drop
// (one starting with '#', '%' or '[') runs unechoed behind '@'. `refused`
// says why a command holding control characters is not typed.
std::optional<std::string> StartLine(std::string_view start_command, std::string& refused);

// The whole configuration: a comment, then the autoexec section that mounts
// drive A: (the folder A, or the floppy image A.IMG mounted as a floppy) and
// the folder C as C:, both relative to the disk's folder DOSBox runs in,
// shuts the mount commands off (secure mode, so that nothing the disk runs
// can mount a folder of the host), logs onto A: and types the start line.
std::string DosboxConfig(DriveAKind kind, const std::optional<std::string>& start_line);

}  // namespace qvd
