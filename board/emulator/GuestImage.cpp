#include "board/emulator/GuestImage.h"

#include <cstring>

namespace board {
namespace {

uint32_t Word(std::span<const uint8_t> b, size_t at, unsigned width) {
  if (at + width > b.size()) throw GuestImageError("the image's headers run past its end");
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, width);
  return v;
}

constexpr uint32_t SectionExecutes = 0x20000000u;
constexpr uint32_t SectionHoldsCode = 0x00000020u;

}  // namespace

GuestImage GuestImage::Read(std::span<const uint8_t> b) {
  if (Word(b, 0, 2) != 0x5A4D) throw GuestImageError("no MZ header");
  uint32_t pe = Word(b, 0x3C, 4);
  if (Word(b, pe, 4) != 0x00004550) throw GuestImageError("no PE signature");
  if (Word(b, pe + 4, 2) != 0x014C) throw GuestImageError("not an IA-32 image");
  uint32_t sections = Word(b, pe + 6, 2);
  uint32_t optionalSize = Word(b, pe + 20, 2);
  uint32_t optional = pe + 24;
  if (Word(b, optional, 2) != 0x10B) throw GuestImageError("not a PE32 optional header");
  GuestImage image;
  image.entry = Word(b, optional + 16, 4);
  image.base = Word(b, optional + 28, 4);
  image.size = Word(b, optional + 56, 4);
  if (uint64_t{image.base} + image.size > (uint64_t{1} << 32) || image.size == 0) {
    throw GuestImageError("the image does not fit below 4 GiB at its base");
  }
  if (image.entry >= image.size) throw GuestImageError("the entry point lies outside the image");
  image.entry += image.base;
  uint32_t table = optional + optionalSize;
  for (uint32_t i = 0; i < sections; i++) {
    uint32_t at = table + 40 * i;
    GuestImageSection s;
    s.size = Word(b, at + 8, 4);
    s.rva = Word(b, at + 12, 4);
    uint32_t characteristics = Word(b, at + 36, 4);
    s.executable = (characteristics & (SectionExecutes | SectionHoldsCode)) != 0;
    if (uint64_t{s.rva} + s.size > image.size) throw GuestImageError("a section lies outside the image");
    image.sections.push_back(s);
  }
  return image;
}

}  // namespace board
