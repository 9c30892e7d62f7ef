#pragma once
// The chipset function at 00:1F.2 that holds the ACPI I/O base (0x40) and the decode enable
// (0x44 bit 7). While decoding is on, the power-management timer answers at base + 8.
#include "board/core/BoardClock.h"
#include "board/core/Bus.h"
#include "board/pci/PciFunction.h"

namespace board {

class AcpiPmFunction : public PciFunction, public IoDevice {
 public:
  AcpiPmFunction(const BoardClock& clock, bool decodeAtPowerOn);
  bool decoding() const { return (byte(0x44) & 0x80) != 0; }
  uint16_t ioBase() const { return word(0x40) & 0xFF80; }
  Decode decodeMemory(uint32_t, DecodeSpan&) const override { return Decode::Ignore; }
  Decode decodeIo(uint16_t port, DecodeSpan& span) const override;
  bool ioRead(uint16_t port, unsigned width, uint32_t& value) override;
  bool ioWrite(uint16_t port, unsigned width, uint32_t value) override;

 private:
  static constexpr unsigned TimerOffset = 8;
  static constexpr unsigned TimerPorts = 4;
  uint16_t timerPort() const { return static_cast<uint16_t>(ioBase() + TimerOffset); }
  bool timerAnswers(uint16_t port) const {
    return decoding() && port >= timerPort() && port < timerPort() + TimerPorts;
  }

  const BoardClock& clock_;
};

}  // namespace board
