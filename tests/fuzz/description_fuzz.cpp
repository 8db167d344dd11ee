// Fuzz target: the readers of disk descriptions (FILE_ID.DIZ, DESC.SDI,
// FILES.BBS) on any bytes: no ANSI sequence is left in what they give, the
// lines keep their limits and hold no line end, and the checks of the
// convention, the programs named and the text test never fail. The first
// byte is the length of the file name looked for in FILES.BBS, the name
// the bytes after it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_machine.h"
#include "host/collection/description_text.h"

using namespace qvd;
using namespace qvd::fuzz;

namespace {

void CheckLines(const std::vector<std::string>& lines) {
  Check(lines.size() <= DescriptionMaxLines, "too many lines");
  for (const std::string& line : lines) {
    Check(line.size() <= DescriptionLineWidth, "a line too long");
    Check(line.find_first_of("\r\n") == std::string::npos, "a line end in a line");
    Check(!HasAnsi(line), "an ANSI sequence in a line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t name_size = std::min<std::size_t>(data[0] % 16, size - 1);
  const std::string_view name(reinterpret_cast<const char*>(data + 1), name_size);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1 + name_size),
                               size - 1 - name_size);
  const std::string plain = WithoutAnsi(bytes);
  Check(!HasAnsi(plain), "an ANSI sequence left");
  Check(plain.size() <= bytes.size(), "bytes added");
  Check(HasAnsi(bytes) == (plain != bytes), "HasAnsi and WithoutAnsi disagree");
  const std::vector<std::string> lines = DescriptionLines(bytes);
  CheckLines(lines);
  CheckLines(FilesBbsLines(bytes, name));
  (void)DizConventionNotes(bytes);
  for (const std::string& program : ProgramsNamed(lines))
    Check(IsDosProgramName(program), "a program named that is no program's name");
  (void)LooksLikeText(bytes.substr(0, TextSampleBytes));
  return 0;
}
