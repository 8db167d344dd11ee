// The video BIOS (INT 10h) as the hosted PC answers it. Both machines share
// it; they differ only in the card and mode they present.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace qvd {

enum class VideoCard { Mda, Cga, Ega, Mcga, Vga };

struct VideoProfile {
  VideoCard card = VideoCard::Vga;
  uint8_t mode = 3;           // text mode 3 (colour) or 7 (monochrome)
  bool mono_display = false;  // an EGA's attached display, as INT 10h 12h/10h tells
};

// Sets the BIOS data area for the profile: mode, 80 columns, cursor at 0,0,
// the mode's normal cursor shape.
void ResetVideoState(Machine& machine, const VideoProfile& profile);

// Answers functions 01h (cursor shape), 0Fh (current mode), 12h with BL 10h
// (EGA information) and 32h (CPU access, VGA and MCGA), and 1Ch (state
// buffer size, VGA). Other calls leave the registers as they were.
void AnswerVideoBios(Machine& machine, const VideoProfile& profile, Regs& r);

// The display status port (3DAh) as both machines answer it: display time,
// horizontal retrace, and now and then a vertical retrace, so that a
// retrace wait always ends. `phase` is the machine's count of reads.
uint8_t DisplayStatus(unsigned& phase);

// True while the cursor shape in the BIOS data area is the hidden one.
bool CursorHidden(Machine& machine);

}  // namespace qvd
