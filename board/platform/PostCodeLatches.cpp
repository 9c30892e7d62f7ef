/*
 * Records checkpoint writes in order and answers reads with the latest byte, declining other ports
 * and addresses by returning false.
 */
#include "board/platform/PostCodeLatches.h"

namespace board {

bool PostCodePort::ioRead(uint16_t port, unsigned, uint32_t& value) {
  if (port != 0x80) return false;
  value = bytes_.empty() ? 0xFF : bytes_.back();
  return true;
}

bool PostCodePort::ioWrite(uint16_t port, unsigned width, uint32_t value) {
  if (port != 0x80) return false;
  // A wider write counts as several codes, low byte first: 0xABCD with width 2 records 0xCD, then
  // 0xAB.
  for (unsigned i = 0; i < width; i++) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return true;
}

bool CheckpointRegister::memoryRead(uint32_t address, unsigned, uint32_t& value) {
  if (address != Address) return false;
  value = last_;
  return true;
}

bool CheckpointRegister::memoryWrite(uint32_t address, unsigned, uint32_t value) {
  if (address != Address) return false;
  // Keeps one byte per write, whatever the width.
  last_ = static_cast<uint8_t>(value);
  bytes_.push_back(last_);
  return true;
}

}  // namespace board
