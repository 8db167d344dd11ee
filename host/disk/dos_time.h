// File times as DOS keeps and shows them: a date and a time word, in local
// time, packed into one number with the date in its high 16 bits.
#pragma once

#include <cstdint>
#include <string>

namespace qvd {

// The DOS stamp of a time in seconds since 1970 (UTC), in local time; 0 for
// a time DOS cannot keep (before 1980 or after 2107).
uint32_t DosTime(int64_t unix_seconds);

// As DIR shows it: "MM-DD-YY" and "HH:MM" (24-hour); empty for 0.
std::string DosDateText(uint32_t dos_time);
std::string DosClockText(uint32_t dos_time);

}  // namespace qvd
