// State of the README viewer: the line list of one viewing.
#pragma once

namespace qvd {

struct ViewerState {};

}  // namespace qvd
