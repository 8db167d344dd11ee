// DOS file stamps.
#include "host/disk/dos_time.h"

#include <ctime>

namespace qvd {

// Packs a local date and time into one 32-bit stamp and takes it apart again as text. DosTime
// gives 0 for a time it cannot pack, and both text functions turn that 0 into an empty string.
uint32_t DosTime(int64_t unix_seconds) {
  const auto t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return 0;
  const int year = local.tm_year + 1900 - 1980;
  if (year < 0 || year > 127) return 0;
  const auto date = static_cast<uint32_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  // Seconds have only five bits, so they are halved: 14:07:09 is kept as 14, 7 and 4.
  const auto time =
      static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return date << 16 | time;
}

namespace {

std::string Two(unsigned n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

}  // namespace

std::string DosDateText(uint32_t dos_time) {
  if (dos_time == 0) return {};
  const unsigned date = dos_time >> 16;
  return Two(date >> 5 & 15) + "-" + Two(date & 31) + "-" + Two((1980 + (date >> 9)) % 100);
}

std::string DosClockText(uint32_t dos_time) {
  if (dos_time == 0) return {};
  const unsigned time = dos_time & 0xFFFF;
  return Two(time >> 11 & 31) + ":" + Two(time >> 5 & 63);
}

}  // namespace qvd
