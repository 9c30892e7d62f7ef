#pragma once
// A small PE32 image for the PE32 checks, packing and rebasing, in tests and as fuzz seeds: each
// field a test plants a fault in is a member.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "board/flash/FirmwareVolumeBuilder.h"

namespace testsupport {

using board::PutLe;

// A small PE32 image laid out as the firmware build lays out the module: headers, .text, .rdata
// and .reloc, each at RVA = file offset with 32-byte alignment. .text holds at AddressSlot the
// absolute address of .rdata's first byte, and .reloc one block that names it.
struct CraftedPe {
  static constexpr uint32_t ImageBase = 0x10000000;
  static constexpr uint32_t Text = 0x1C0, Rdata = 0x200, Reloc = 0x220, End = 0x240;
  static constexpr uint32_t AddressSlot = Text + 4;
  static constexpr uint32_t Entry = Text + 0x10;
  static constexpr uint32_t SectionTable = 0x40 + 4 + 20 + 224;

  uint16_t machine = 0x14C;
  uint16_t subsystem = 11;
  uint32_t fileAlignment = 32;
  uint32_t rdataCharacteristics = 0x40000040;  // initialised data, read
  uint32_t importSize = 0;
  uint32_t rdataRawOffset = Rdata;
  uint16_t relocationType = 3;
  bool withRelocations = true;
  uint16_t fileCharacteristics = 0x2102;  // executable, 32-bit, DLL
  uint32_t sectionAlignment = 32;
  uint32_t sizeOfImage = End;
  uint32_t sizeOfHeaders = Text;
  uint32_t blockPageRva = 0;  // page RVA 0: the entry's 12 bits give the whole offset
  uint32_t blockSize = 12;
  uint16_t lastEntry = 0;     // the block's second entry: padding

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> pe(End, 0);
    PutLe(pe, 0, 0x5A4D, 2);
    PutLe(pe, 0x3C, 0x40, 4);
    PutLe(pe, 0x40, 0x00004550, 4);
    size_t coff = 0x44, optional = coff + 20;
    PutLe(pe, coff, machine, 2);
    PutLe(pe, coff + 2, 3, 2);
    PutLe(pe, coff + 16, 224, 2);
    PutLe(pe, coff + 18, fileCharacteristics, 2);
    PutLe(pe, optional, 0x10B, 2);
    PutLe(pe, optional + 16, Entry, 4);
    PutLe(pe, optional + 28, ImageBase, 4);
    PutLe(pe, optional + 32, sectionAlignment, 4);
    PutLe(pe, optional + 36, fileAlignment, 4);
    PutLe(pe, optional + 56, sizeOfImage, 4);
    PutLe(pe, optional + 60, sizeOfHeaders, 4);
    PutLe(pe, optional + 68, subsystem, 2);
    PutLe(pe, optional + 92, 16, 4);
    PutLe(pe, optional + 96 + 8 * 1, Rdata, 4);
    PutLe(pe, optional + 96 + 8 * 1 + 4, importSize, 4);
    if (withRelocations) {
      PutLe(pe, optional + 96 + 8 * 5, Reloc, 4);
      PutLe(pe, optional + 96 + 8 * 5 + 4, 12, 4);
    }
    struct Row {
      const char* name;
      uint32_t rva, size, offset, characteristics;
    } rows[] = {{".text", Text, 0x40, Text, 0x60000020},
                {".rdata", Rdata, 0x20, rdataRawOffset, rdataCharacteristics},
                {".reloc", Reloc, withRelocations ? 0x20u : 0u, Reloc, 0x42000040}};
    for (size_t i = 0; i < std::size(rows); i++) {
      size_t at = SectionTable + 40 * i;
      std::memcpy(pe.data() + at, rows[i].name, std::strlen(rows[i].name));
      PutLe(pe, at + 8, rows[i].size, 4);
      PutLe(pe, at + 12, rows[i].rva, 4);
      PutLe(pe, at + 16, rows[i].size, 4);
      PutLe(pe, at + 20, rows[i].offset, 4);
      PutLe(pe, at + 36, rows[i].characteristics, 4);
    }
    PutLe(pe, AddressSlot, ImageBase + Rdata, 4);
    PutLe(pe, Text + 0x0C, 0x11223344, 4);  // not named by .reloc: must never move
    if (withRelocations) {
      PutLe(pe, Reloc, blockPageRva, 4);
      PutLe(pe, Reloc + 4, blockSize, 4);
      PutLe(pe, Reloc + 8, (uint32_t{relocationType} << 12) | AddressSlot, 2);
      PutLe(pe, Reloc + 10, lastEntry, 2);
    }
    return pe;
  }
};

}  // namespace testsupport
