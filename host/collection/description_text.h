// The text rules of disk descriptions (FILE_ID.DIZ, DESC.SDI, FILES.BBS) and
// of telling a text file from another: bytes in, lines out, nothing read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvd {

// A description's lines kept: enough for any real FILE_ID.DIZ, each cut to a
// page row.
constexpr std::size_t DescriptionMaxLines = 100;
constexpr std::size_t DescriptionLineWidth = 78;

// The bytes without their ANSI escape sequences (ESC [ ... and the other
// two-byte ones, also a sequence cut by the end): such files colour their
// text for a terminal, and a sequence from a file must never reach one. A
// lone ESC stays, to be shown as its glyph like any control byte.
std::string WithoutAnsi(std::string_view bytes);

// True when the bytes hold an ANSI escape sequence.
bool HasAnsi(std::string_view bytes);

// A description file's lines as code page 437 text: CR LF, a lone CR or LF
// ends a line, Ctrl-Z ends the text, ANSI sequences are out, spaces at the
// ends of lines and blank lines before the first and after the last are
// dropped; control bytes stay, for their glyphs. At most DescriptionMaxLines
// lines of at most DescriptionLineWidth characters.
std::vector<std::string> DescriptionLines(std::string_view bytes);

// The description FILES.BBS gives `file_name` (any case): the rest of the
// line that starts with that name, and the continuation lines after it
// (lines that begin with spaces or `|`), as DescriptionLines gives them.
// Empty when the file is not named there.
std::vector<std::string> FilesBbsLines(std::string_view files_bbs, std::string_view file_name);

// A file's first bytes make it a text file: mostly printable code page 437
// (tabs, form feeds and a closing Ctrl-Z count as printable), no NUL, and
// line ends often enough for lines a viewer can show. An empty file is text.
constexpr std::size_t TextSampleBytes = 4096;
bool LooksLikeText(std::string_view sample);

// A DOS program by its name: .COM, .EXE or .BAT, in any case.
bool IsDosProgramName(std::string_view name);

// What --check says of a FILE_ID.DIZ that breaks its convention (at most 10
// lines of at most 45 characters, plain ASCII without escape sequences):
// one short note for each rule broken, none when it keeps them all.
std::vector<std::string> DizConventionNotes(std::string_view bytes);

// The DOS programs a description names (words such as INSTALL.EXE or
// GO.BAT), upper case, each once, in their order.
std::vector<std::string> ProgramsNamed(const std::vector<std::string>& lines);

}  // namespace qvd
