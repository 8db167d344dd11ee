// The order a list of names is shown in, as file managers sort: letters
// without regard to case, and a run of digits by its number, so that DISK2
// comes before DISK10.
#pragma once

#include <string_view>

namespace qvd {

// Whether `a` comes before `b`; names equal in that order fall back to
// their bytes, so that no two names tie.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace qvd
