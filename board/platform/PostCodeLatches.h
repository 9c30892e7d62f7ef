#pragma once
// Where checkpoints go: the POST code port 0x80 and the platform's checkpoint byte at 0xFED40F80.
#include <cstdint>
#include <vector>

#include "board/core/Bus.h"

namespace board {

class PostCodePort : public IoDevice {
 public:
  bool ioRead(uint16_t port, unsigned width, uint32_t& value) override;
  bool ioWrite(uint16_t port, unsigned width, uint32_t value) override;
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class CheckpointRegister : public MemoryDevice {
 public:
  static constexpr uint32_t Address = 0xFED40F80u;
  bool memoryRead(uint32_t address, unsigned width, uint32_t& value) override;
  bool memoryWrite(uint32_t address, unsigned width, uint32_t value) override;
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint8_t last_ = 0xFF;
};

}  // namespace board
