// The check machine's answers: a ready printer that keeps the bytes, keys
// from the checker's list, a display that is always in retrace.
#include "check/check_machine.h"

namespace qvd {

CheckMachine::CheckMachine(std::filesystem::path disk_dir, std::size_t heap_limit)
    : Machine(std::move(disk_dir)), heap_limit_(heap_limit) {
  ResetVideoState(*this, video_);
}

uint8_t CheckMachine::ReadPort(uint16_t port) {
  if (port != DisplayStatusPort) return 0xFF;
  // Alternates display time and retrace, so a wait for either ends at once.
  retrace_ = !retrace_;
  return retrace_ ? 0x09 : 0x00;
}

PcKey CheckMachine::ReadKey() {
  if (keys.empty()) throw CheckNoKey{};
  const PcKey key = keys.front();
  keys.pop_front();
  return key;
}

void CheckMachine::PrinterBios(Regs& r) {
  if (r.ah() == 0x02) r.set_ah(0x90);
}

int CheckMachine::PrinterWrite(const uint8_t* bytes, std::size_t count) {
  printed.insert(printed.end(), bytes, bytes + count);
  return 0;
}

}  // namespace qvd
