/*
 * Serves the clock's timer count on four read-only I/O ports, whose place and enable come from
 * configuration registers at each cycle.
 */
#include "board/pci/AcpiPmFunction.h"

namespace board {

AcpiPmFunction::AcpiPmFunction(const BoardClock& clock, bool decodeAtPowerOn)
    : PciFunction(0x8086, 0xA1A1, 0x058000, 0x09, 0x00), clock_(clock) {
  setWritable(0x40, 2, 0xFF80);
  setByte(0x40, 0x01);  // I/O space indicator, read-only
  setWritable(0x44, 1, 0x80);
  if (decodeAtPowerOn) {
    setByte(0x40, 0x01);
    // With byte 0x40 this makes word 0x0501, masked to base 0x0500, so the timer answers at
    // 0x0508-0x050B.
    setByte(0x41, 0x05);
    setByte(0x44, 0x80);
  }
}

Decode AcpiPmFunction::decodeIo(uint16_t port, DecodeSpan& span) const {
  (void)port;
  if (!decoding()) return Decode::Ignore;
  return span.compare(timerPort(), timerPort() + TimerPorts - 1u) ? Decode::Claim : Decode::Ignore;
}

bool AcpiPmFunction::ioRead(uint16_t port, unsigned width, uint32_t& value) {
  if (!timerAnswers(port)) return false;
  uint32_t count = clock_.acpiTimerCount();
  // Moves the addressed byte lowest: port base + 10 shifts the count by 16.
  value = count >> (8 * (port - timerPort()));
  (void)width;
  return true;
}

bool AcpiPmFunction::ioWrite(uint16_t port, unsigned, uint32_t) {
  return timerAnswers(port);  // the timer is read-only
}

}  // namespace board
