/*
 * Models the flash part as one byte array that starts erased. Only program and erase change it,
 * while the bus reads it through memoryRead or through the pointer from map.
 */
#include "board/flash/FlashDevice.h"

#include <algorithm>
#include <stdexcept>

#include "board/flash/FirmwareVolumeBuilder.h"

namespace board {

FlashDevice::FlashDevice() : image_(Size, ErasedByte) {}

bool FlashDevice::memoryRead(uint32_t address, unsigned width, uint32_t& value) {
  value = 0;
  for (unsigned i = 0; i < width; i++) {
    // The offset is computed in 64 bits. An address below Base wraps to a huge offset and reads as
    // erased, and the byte after 0xFFFFFFFF gets offset Size.
    uint64_t offset = static_cast<uint64_t>(address) + i - Base;
    uint8_t byte = offset < Size ? image_[offset] : ErasedByte;
    value |= static_cast<uint32_t>(byte) << (8 * i);
  }
  return true;
}

bool FlashDevice::memoryWrite(uint32_t, unsigned, uint32_t) { return true; }

const uint8_t* FlashDevice::map(uint32_t address, uint32_t length) {
  // Recorded before the range check, so refused requests are listed too.
  mappings_.push_back(MappedRange{address, length});
  if (address < Base || static_cast<uint64_t>(address) + length > Base + Size) return nullptr;
  return image_.data() + (address - Base);
}

void FlashDevice::program(uint32_t address, std::span<const uint8_t> bytes) {
  if (address < Base || static_cast<uint64_t>(address) + bytes.size() > Base + Size) {
    throw std::out_of_range("flash: " + std::to_string(bytes.size()) +
                            " bytes do not fit the part at that address");
  }
  // Nothing to program may come without storage; memcpy would not accept its null pointer.
  std::copy(bytes.begin(), bytes.end(), image_.begin() + (address - Base));
}

void FlashDevice::erase() { std::fill(image_.begin(), image_.end(), ErasedByte); }

}  // namespace board
