#include "shell/order_form.h"

namespace qvd {

void PrintOrderForm(Program&) {}

}  // namespace qvd
