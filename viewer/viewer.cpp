#include "viewer/viewer.h"

namespace qvd {

void ViewFile(Program&, int, int, std::string_view) {}

}  // namespace qvd
