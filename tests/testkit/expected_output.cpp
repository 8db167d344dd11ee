// Expected outputs in files of tests/expected/, and their regeneration.
#include "expected_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace qvd {

namespace {

std::filesystem::path ExpectedFile(const std::string& name) {
  return std::filesystem::path(QVD_EXPECTED_DIR) / name;
}

// Just the exact value "1" counts; "0", "true" or an empty value leaves the files alone.
bool Regenerating() {
  const char* value = std::getenv("QVD_REGENERATE");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

std::string ReadExpected(const std::string& name) {
  std::ifstream in(ExpectedFile(name), std::ios::binary);
  if (!in) {
    // ADD_FAILURE does not stop the test, which goes on with an empty string.
    ADD_FAILURE() << ExpectedFile(name) << " is missing (QVD_REGENERATE=1 writes it)";
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ExpectedOutput(const std::string& name, const std::string& actual) {
  if (Regenerating()) {
    std::ofstream out(ExpectedFile(name), std::ios::binary | std::ios::trunc);
    out << actual;
    // Flushing brings a failed write to light here; the stream then closes with the block, before
    // the file is opened again below.
    if (!out.flush()) ADD_FAILURE() << "cannot write " << ExpectedFile(name);
  }
  // The result comes from the file even just after writing it.
  return ReadExpected(name);
}

}  // namespace qvd
