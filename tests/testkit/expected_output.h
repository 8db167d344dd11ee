// Expected outputs too long to read well as literals (a printed form, a
// whole screen page), kept as files in tests/expected/.
//
// A deliberate change of such an output is taken by running the tests once
// with QVD_REGENERATE=1 in the environment: each test then writes what it
// got over its file (and passes), and the change shows in `git diff`
// tests/expected/ for review.
#pragma once

#include <string>

namespace qvd {

// The bytes of tests/expected/NAME; with QVD_REGENERATE=1, `actual` is
// written there first. A missing file fails the test.
std::string ExpectedOutput(const std::string& name, const std::string& actual);

// The bytes of tests/expected/NAME as they are (for tests that look into
// the expected output itself).
std::string ReadExpected(const std::string& name);

}  // namespace qvd
