// Host text (a path, an argument) as it may be written to a terminal on its
// own line: a file name can hold escape sequences, line ends and bytes that
// are no UTF-8, and none of them may reach the terminal as such.
#pragma once

#include <string>
#include <string_view>

namespace qvd {

// `text` with every control character (C0, DEL, the UTF-8 encoded C1 range)
// and every byte that is not part of a valid UTF-8 character shown as '?';
// all else is kept as it is.
std::string ShownOnTerminal(std::string_view text);

// `text` with every byte that is not part of a valid UTF-8 character
// replaced by U+FFFD, all else kept: a host name that is no UTF-8 in a
// format whose text must be (JSON).
std::string ValidUtf8(std::string_view text);

// Host text (a file or folder name, a reason) as the page shows it, in code
// page 437: each UTF-8 character the page has a glyph for becomes that code
// ("\xC3\x91" for U+00D1 becomes A5h), a control character its PC glyph
// (as --list shows it), and every other character, and every byte that is
// not part of a valid UTF-8 character, '?'.
std::string HostTextOnPage(std::string_view text);

}  // namespace qvd
