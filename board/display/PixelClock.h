#pragma once
// The chip's pixel-clock synthesizer, as the display decodes it from CRC0, CRC1 and CRBB bits
// 4-7. Two generations of the synthesizer exist, told apart by the chip's revision.
//
// Revision 0x40: f = 48 MHz x (CRC0 + 1) / R / (CRBB bits 4-5 + 1), where R is the reference
// divider that CRC1 selects. The clock settings published for this revision do not reduce to a
// plain bit field for R, so the model knows the four CRC1 codes those settings use (0x28: 15,
// 0x38: 31, 0x60: 8, 0x68: 24) and any other CRC1 gives no clock.
//
// Every other revision: f = 12 MHz x (N + 2) / (M + 2) / (P1 + 1) / (P2 + 1), with
// N = CRC0 | CRC1 bit 7 << 8, M = CRC1 bits 0-4, P1 = CRC1 bits 5-6, P2 = CRBB bits 4-5.
//
// Either way the published settings give the standard clocks of their modes: 25.175 MHz
// (within 0.1 %), 40, 65, 108 and 162 MHz.
#include <cstdint>

namespace board {

// Hz; 0 when the registers select no clock.
double SynthesizerFrequency(uint8_t revision, uint8_t crc0, uint8_t crc1, uint8_t crbb);

}  // namespace board
