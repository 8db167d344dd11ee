// Tests of DOS names on a disk: parts, trimming, the root as a bound.
#include "host/disk/dos_name.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "common/io_errors.h"

namespace qvd {
namespace {

// Checks name splitting against a table and the naming helpers against literal values. A row holds
// a name, the code SplitDosName must return and the key that DosKey must make of the parts, so
// splitting, trimming and upper-casing are judged together. The table runs as one test per row,
// and the plain tests below it take no parameter.
struct NameCase {
  std::string name;
  int code;
  std::string key;  // the parts joined, upper case
};

class DosNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(DosNameTest, SplitsAsDosReadsIt) {
  const NameCase& c = GetParam();
  std::vector<std::string> parts;
  EXPECT_EQ(SplitDosName(c.name, parts), c.code) << c.name;
  // Rows that expect an error have an empty key, so a failed split must also leave no named part
  // behind.
  EXPECT_EQ(DosKey(parts), c.key) << c.name;
}

// Names that come down to the root itself ("\", "A:", "..") expect DosFileNotFound, as the empty
// name does. The NUL row gives its length, 11, because a string made from the bare literal would
// stop after README.
INSTANTIATE_TEST_SUITE_P(
    Names, DosNameTest,
    testing::Values(NameCase{"README.TXT", IoOk, "README.TXT"},
                    NameCase{"docs\\Manual.Doc", IoOk, "DOCS\\MANUAL.DOC"},
                    NameCase{"docs/manual.doc", IoOk, "DOCS\\MANUAL.DOC"},
                    NameCase{"\\README.TXT", IoOk, "README.TXT"},
                    NameCase{"A:\\README.TXT", IoOk, "README.TXT"},
                    NameCase{"b:README.TXT", IoOk, "README.TXT"},
                    NameCase{"C:\\README.TXT", DosPathNotFound, ""},
                    NameCase{"README.TXT ", IoOk, "README.TXT"},
                    NameCase{"README .TXT", IoOk, "README.TXT"},
                    NameCase{"README.", IoOk, "README"},
                    NameCase{"DOCS \\X.DOC", IoOk, "DOCS\\X.DOC"},
                    NameCase{"..\\..\\etc\\passwd", IoOk, "ETC\\PASSWD"},
                    NameCase{"\\etc\\passwd", IoOk, "ETC\\PASSWD"},
                    NameCase{"DOCS\\..\\..\\README.TXT", IoOk, "README.TXT"},
                    NameCase{".\\DOCS\\.\\X", IoOk, "DOCS\\X"}, NameCase{"", DosFileNotFound, ""},
                    NameCase{"\\", DosFileNotFound, ""}, NameCase{"A:", DosFileNotFound, ""},
                    NameCase{"..", DosFileNotFound, ""}, NameCase{"DOCS\\\\X", DosPathNotFound, ""},
                    NameCase{"DOCS\\", DosPathNotFound, ""},
                    NameCase{std::string("README\0.TXT", 11), DosFileNotFound, ""},
                    NameCase{"MY FILE.TXT", IoOk, "MY FILE.TXT"}),
    // Named by the place in the table and the name, its other characters as
    // '_': "N1_docs_Manual_Doc".
    [](const testing::TestParamInfo<NameCase>& param_info) {
      // The index keeps names apart that differ only in punctuation, and gives the empty name a
      // usable one: "N15_".
      std::string name = "N" + std::to_string(param_info.index) + "_";
      for (const char c : param_info.param.name) name += std::isalnum(c) ? c : '_';
      return name;
    });

TEST(DosNameTest, SameNameWithoutRegardToCase) {
  EXPECT_TRUE(SameDosName("DiskId.Qvd", "DISKID.QVD"));
  // A comparison that stopped at the end of the shorter name would wrongly pass here.
  EXPECT_FALSE(SameDosName("DISKID.QVD", "DISKID.QV"));
  EXPECT_FALSE(SameDosName("\x81", "\x9A"));  // no case folding beyond ASCII
}

TEST(DosNameTest, NamesInsideAFolder) {
  for (const char* root : {"", "\\", "/"}) {
    EXPECT_TRUE(IsDosRoot(root)) << root;
    EXPECT_EQ(DosNameIn(root, "README.TXT"), "README.TXT") << root;
  }
  EXPECT_FALSE(IsDosRoot("DOCS"));
  EXPECT_EQ(DosNameIn("DOCS", "MANUAL.DOC"), "DOCS\\MANUAL.DOC");
  EXPECT_EQ(DosNameIn("TIDES\\DOCS", "MANUAL.DOC"), "TIDES\\DOCS\\MANUAL.DOC");
}

}  // namespace
}  // namespace qvd
