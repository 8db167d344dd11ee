// Key sequences some terminals send that their terminal descriptions may lack.
#pragma once

namespace qvd {

// Teaches the ncurses screen set up now the sequences it does not know yet.
void DefineExtraKeys();

}  // namespace qvd
