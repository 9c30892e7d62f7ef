/*
 * Turns three clock registers into a dot clock in Hz, with one divider formula for revision 0x40
 * and another for the rest.
 */
#include "board/display/PixelClock.h"

namespace board {
namespace {

double Revision40Frequency(uint8_t crc0, uint8_t crc1, uint8_t crbb) {
  unsigned reference = 0;
  switch (crc1) {
    case 0x28: reference = 15; break;
    case 0x38: reference = 31; break;
    case 0x60: reference = 8; break;
    case 0x68: reference = 24; break;
    default: return 0;
  }
  unsigned post = ((crbb >> 4) & 3u) + 1;
  // CRC0 = 19 with code 0x68 and CRBB bits 4-5 clear gives 48 MHz x 20 / 24 = 40 MHz.
  return 48e6 * (crc0 + 1u) / reference / post;
}

double LaterFrequency(uint8_t crc0, uint8_t crc1, uint8_t crbb) {
  unsigned feedback = crc0 | ((crc1 >> 7) & 1u) << 8;
  unsigned reference = crc1 & 0x1Fu;
  unsigned post1 = (crc1 >> 5) & 3u;
  unsigned post2 = (crbb >> 4) & 3u;
  // The added 2 and 1 keep each divisor above zero.
  return 12e6 * (feedback + 2) / (reference + 2) / (post1 + 1) / (post2 + 1);
}

}  // namespace

double SynthesizerFrequency(uint8_t revision, uint8_t crc0, uint8_t crc1, uint8_t crbb) {
  return revision == 0x40 ? Revision40Frequency(crc0, crc1, crbb) : LaterFrequency(crc0, crc1, crbb);
}

}  // namespace board
