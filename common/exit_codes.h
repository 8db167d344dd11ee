// The exit codes of the program, for every layer that ends a run or answers
// one: the menu, the checker, --list, --dos and main. A runtime error's own
// number (common/io_errors.h) is the exit code of a run it stops.
#pragma once

namespace qvd {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;          // no usable terminal; --help or --version unwritable
constexpr int ExitUsage = 64;           // a usage error on the command line (EX_USAGE)
constexpr int ExitNoInput = 66;         // the disk cannot be opened (EX_NOINPUT)
constexpr int ExitDosUnavailable = 69;  // --dos: no DOSBox, no display for it (EX_UNAVAILABLE)
constexpr int ExitDosCantCreate = 73;   // --dos: drive A: or the configuration cannot be made
                                        // (EX_CANTCREAT)
// Ended by a signal (or DOSBox ended by one): this plus the signal's number;
// a lost terminal ends as SIGHUP does.
constexpr int ExitSignalBase = 128;

}  // namespace qvd
