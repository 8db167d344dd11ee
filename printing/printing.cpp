#include "printing/printing.h"

namespace qvd {

void PrintDocument(Program&, int, int, std::string_view) {}

}  // namespace qvd
