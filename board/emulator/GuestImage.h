#pragma once
// What the emulator needs of a PE32 image that already sits, rebased, where it executes in place:
// its base, entry point and extent, and where its code is. The tool checks the image as a whole
// (qelboard check-pe, pack-peim); this reads only these fields, each bounds-checked.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace board {

struct GuestImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct GuestImageSection {
  uint32_t rva;
  uint32_t size;
  bool executable;
};

struct GuestImage {
  uint32_t base = 0;
  uint32_t entry = 0;  // address
  uint32_t size = 0;   // SizeOfImage
  std::vector<GuestImageSection> sections;

  // Throws GuestImageError for a file that is not an IA-32 PE32 image or whose image, once at its
  // base, would not lie inside 32 bits.
  static GuestImage Read(std::span<const uint8_t> bytes);
  bool contains(uint32_t address) const { return address - base < size; }
};

}  // namespace board
