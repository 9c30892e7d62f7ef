#pragma once
// What sits behind the graphics function's decoders: the chip. The PCI function decides whether a
// cycle reaches the device (BARs, command bits, legacy VGA decode); the chip decides what it does.
#include <cstdint>

#include "board/core/DirectMemoryWindow.h"

namespace board {

class GraphicsDecodeTarget {
 public:
  virtual ~GraphicsDecodeTarget() = default;
  // BAR0: offset into the 16 MiB frame-buffer aperture (video memory).
  virtual uint32_t frameBufferRead(uint32_t offset, unsigned width) = 0;
  virtual void frameBufferWrite(uint32_t offset, unsigned width, uint32_t value) = 0;
  // Where aligned 32-bit frame-buffer cycles may go straight to storage now, the chip's part of
  // `window` (offset 0 of the aperture at window.busBase); false where each needs the chip.
  virtual bool directFrameBuffer(DirectMemoryWindow& window) {
    (void)window;
    return false;
  }
  // BAR1: offset into the 128 KiB register space (window enable 0xF000, page 0xF004, data 0x10000).
  virtual uint32_t registerRead(uint32_t offset, unsigned width) = 0;
  virtual void registerWrite(uint32_t offset, unsigned width, uint32_t value) = 0;
  // Legacy VGA ports 0x3B0-0x3DF; false when the chip itself does not decode the port now.
  virtual bool vgaPortRead(uint16_t port, unsigned width, uint32_t& value) = 0;
  virtual bool vgaPortWrite(uint16_t port, unsigned width, uint32_t value) = 0;
  // Legacy memory 0xA0000-0xBFFFF; false when not decoded.
  virtual bool legacyMemoryRead(uint32_t address, unsigned width, uint32_t& value) = 0;
  virtual bool legacyMemoryWrite(uint32_t address, unsigned width, uint32_t value) = 0;
};

}  // namespace board
