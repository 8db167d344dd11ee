// The video BIOS answers and the display status port of the hosted PC.
#include "pc/video_bios.h"

namespace qvd {

void ResetVideoState(Machine& machine, const VideoProfile& profile) {
  machine.BiosData(BiosVideoMode) = profile.mode;
  machine.BiosData(BiosColumns) = 80;
  machine.BiosData(BiosColumns + 1) = 0;
  machine.BiosData(BiosCursorCol) = 0;
  machine.BiosData(BiosCursorRow) = 0;
  const bool mono = profile.mode == 7;
  machine.BiosData(BiosCursorStart) = mono ? 0x0C : 0x06;
  machine.BiosData(BiosCursorEnd) = mono ? 0x0D : 0x07;
}

void AnswerVideoBios(Machine& machine, const VideoProfile& profile, Regs& r) {
  const VideoCard card = profile.card;
  switch (r.ah()) {
    case 0x01:  // set cursor shape: CH start line (bit 5 hides), CL end line
      machine.BiosData(BiosCursorStart) = static_cast<uint8_t>(r.cx >> 8);
      machine.BiosData(BiosCursorEnd) = static_cast<uint8_t>(r.cx & 0xFF);
      break;
    case 0x0F:  // current mode: AL mode, AH columns, BH page
      r.set_al(machine.BiosData(BiosVideoMode));
      r.set_ah(machine.BiosData(BiosColumns));
      r.set_bh(0);
      break;
    case 0x12:
      if (r.bl() == 0x10 && (card == VideoCard::Ega || card == VideoCard::Vga)) {
        r.set_bh(profile.mono_display ? 1 : 0);
        r.set_bl(3);    // 256 KB of display memory
        r.cx = 0x0009;  // feature bits 0, switches: enhanced colour display
      } else if (r.bl() == 0x32 && (card == VideoCard::Mcga || card == VideoCard::Vga)) {
        r.set_al(0x12);
      }
      break;
    case 0x1C:
      if (card == VideoCard::Vga) {
        r.set_al(0x1C);
        r.bx = 0x000D;  // buffer size in 64-byte blocks
      }
      break;
    default: break;
  }
}

uint8_t DisplayStatus(unsigned& phase) {
  static constexpr uint8_t Phases[] = {0x00, 0x01, 0x00, 0x01, 0x09};
  return Phases[phase++ % 5];
}

bool CursorHidden(Machine& machine) {
  const uint8_t start = machine.BiosData(BiosCursorStart);
  return (start & 0x20) != 0;
}

}  // namespace qvd
