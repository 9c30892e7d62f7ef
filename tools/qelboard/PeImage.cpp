/*
 * Parses a PE32 file into fields, directories and sections, then judges or relocates it on that
 * basis. The constructor has to succeed before anything else can run, and it reads through Get,
 * which throws when a read would pass the end of the file. directory and fileOffsetOf serve the
 * later steps: the first looks up a table, the second turns an RVA into a position in the file.
 * rebase changes the bytes and the image base together, leaving the parsed sections as they are.
 */
#include "tools/qelboard/PeImage.h"

#include <cstdio>
#include <cstring>

#include "board/flash/FirmwareVolumeBuilder.h"

namespace qelboard {
namespace {

constexpr uint32_t DosNewHeaderOffsetField = 0x3C;
constexpr uint32_t CoffHeaderSize = 20;
constexpr uint16_t Pe32Magic = 0x010B;
// Also the size of the fixed part of the optional header, which is why the constructor uses it as
// the minimum.
constexpr uint32_t OptionalHeaderDirectoriesOffset = 96;
constexpr uint32_t SectionHeaderSize = 40;
constexpr uint16_t RelocationAbsolute = 0;  // padding entry of a block
constexpr uint16_t RelocationHighLow = 3;   // a 32-bit address

// Offsets are 64-bit so that sums of 32-bit header fields cannot wrap round and pass the test.
uint32_t Get(const std::vector<uint8_t>& bytes, uint64_t offset, unsigned width) {
  if (offset + width > bytes.size()) throw PeFormatError("the headers run past the end of the file");
  return static_cast<uint32_t>(board::GetLe(bytes, offset, width));
}

// Has no bounds check of its own. Callers write only where Get has already read the same four
// bytes.
void Put32(std::vector<uint8_t>& bytes, uint64_t offset, uint32_t value) { board::PutLe(bytes, offset, value, 4); }

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace

PeImage::PeImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  if (Get(bytes_, 0, 2) != 0x5A4D) throw PeFormatError("no MZ header");
  // Taken from the file and therefore arbitrary; the signature read that follows checks that it
  // lies inside.
  uint64_t peHeader = Get(bytes_, DosNewHeaderOffsetField, 4);
  if (Get(bytes_, peHeader, 4) != 0x00004550) throw PeFormatError("no PE signature");
  uint64_t coff = peHeader + 4;
  machine_ = static_cast<uint16_t>(Get(bytes_, coff, 2));
  uint32_t sectionCount = Get(bytes_, coff + 2, 2);
  uint32_t optionalSize = Get(bytes_, coff + 16, 2);
  uint64_t optional = coff + CoffHeaderSize;
  optionalHeaderOffset_ = static_cast<uint32_t>(optional);
  // The size test comes first: the fixed fields below end at offset 92 + 4 = 96, so a smaller
  // header would have them read from the section table.
  if (optionalSize < OptionalHeaderDirectoriesOffset || Get(bytes_, optional, 2) != Pe32Magic) {
    throw PeFormatError("not a PE32 (32-bit) optional header");
  }
  entryPoint_ = Get(bytes_, optional + 16, 4);
  imageBase_ = Get(bytes_, optional + 28, 4);
  sectionAlignment_ = Get(bytes_, optional + 32, 4);
  fileAlignment_ = Get(bytes_, optional + 36, 4);
  sizeOfImage_ = Get(bytes_, optional + 56, 4);
  subsystem_ = static_cast<uint16_t>(Get(bytes_, optional + 68, 2));
  uint32_t directoryCount = Get(bytes_, optional + 92, 4);
  // Sixteen directories need 96 + 16 * 8 = 224 bytes. The product is 64-bit because a count of
  // 0x20000000 would wrap to 0 in 32 bits.
  if (OptionalHeaderDirectoriesOffset + uint64_t{directoryCount} * 8 > optionalSize) {
    throw PeFormatError("more data directories than the optional header holds");
  }
  for (uint32_t i = 0; i < directoryCount; i++) {
    uint64_t at = optional + OptionalHeaderDirectoriesOffset + 8ull * i;
    directories_.push_back({Get(bytes_, at, 4), Get(bytes_, at + 4, 4)});
  }
  // Sections follow the declared size of the optional header, not its last directory, so any bytes
  // between the two are skipped.
  uint64_t table = optional + optionalSize;
  for (uint32_t i = 0; i < sectionCount; i++) {
    uint64_t at = table + uint64_t{SectionHeaderSize} * i;
    PeSection section;
    // The value is dropped. Reading the last byte of the 40-byte header proves that all of it is
    // in the file before the raw name pointer is used.
    Get(bytes_, at + SectionHeaderSize - 1, 1);
    const char* name = reinterpret_cast<const char*>(bytes_.data() + at);
    // A name of exactly 8 characters has no terminator, hence the bounded length.
    section.name.assign(name, strnlen(name, 8));
    section.virtualSize = Get(bytes_, at + 8, 4);
    section.virtualAddress = Get(bytes_, at + 12, 4);
    section.rawSize = Get(bytes_, at + 16, 4);
    section.rawOffset = Get(bytes_, at + 20, 4);
    section.characteristics = Get(bytes_, at + 36, 4);
    if (uint64_t{section.rawOffset} + section.rawSize > bytes_.size()) {
      throw PeFormatError("section " + section.name + " runs past the end of the file");
    }
    sections_.push_back(section);
  }
}

// A directory the header does not list looks like an empty one, so callers need to test only the
// size.
PeDirectory PeImage::directory(unsigned index) const {
  return index < directories_.size() ? directories_[index] : PeDirectory{};
}

// The first section of that name decides; a section with no stored bytes also gives 0.
uint32_t PeImage::sectionSize(const std::string& name) const {
  for (const PeSection& section : sections_) {
    if (section.name == name) return section.rawSize;
  }
  return 0;
}

// Collects all findings instead of stopping at the first, so one run shows everything that needs
// changing.
std::vector<std::string> PeImage::executeInPlaceProblems(std::optional<uint32_t> expectedEntry) const {
  std::vector<std::string> problems;
  if (machine_ != PeMachineIa32) problems.push_back("machine is " + Hex(machine_) + ", not IA-32 (0x14C)");
  if (subsystem_ != PeSubsystemEfiBootServiceDriver) {
    problems.push_back("subsystem is " + std::to_string(subsystem_) + ", not EFI boot-service driver (11)");
  }
  for (unsigned index : {PeDirectoryImport, PeDirectoryImportAddressTable, PeDirectoryDelayImport}) {
    if (directory(index).size != 0) problems.push_back("the image imports (data directory " + std::to_string(index) + ")");
  }
  for (const PeSection& section : sections_) {
    if (section.characteristics & PeSectionWritable) {
      problems.push_back("section " + section.name + " is writable: flash cannot be written");
    }
    // In place, RVA is file offset and nothing is zero-filled behind the stored bytes.
    if (section.rawOffset != section.virtualAddress) {
      problems.push_back("section " + section.name + " sits at file offset " + Hex(section.rawOffset) +
                         " but RVA " + Hex(section.virtualAddress));
    }
    // A section with 0x300 bytes in memory but 0x200 in the file would find other data, or none,
    // in the last 0x100.
    if (section.virtualSize > section.rawSize) {
      problems.push_back("section " + section.name + " needs zero-filled memory beyond its stored bytes");
    }
  }
  if (directory(PeDirectoryBaseRelocation).size == 0 || sectionSize(".reloc") == 0) {
    problems.push_back("no base relocations: the image cannot be moved to where it executes");
  }
  if (sectionAlignment_ != fileAlignment_) {
    problems.push_back("section alignment " + Hex(sectionAlignment_) + " differs from file alignment " +
                       Hex(fileAlignment_));
  }
  if (expectedEntry && entryPoint_ != *expectedEntry) {
    problems.push_back("entry point is RVA " + Hex(entryPoint_) + ", not the module entry at " + Hex(*expectedEntry));
  }
  return problems;
}

// The whole range must lie in the stored bytes of one section. With RVA 0x1000, file offset 0x400
// and raw size 0x200, RVA 0x1010 gives 0x410, while 4 bytes at 0x11FE are refused.
uint32_t PeImage::fileOffsetOf(uint32_t rva, uint32_t length) const {
  for (const PeSection& section : sections_) {
    if (rva >= section.virtualAddress && uint64_t{rva} + length <= uint64_t{section.virtualAddress} + section.rawSize) {
      return section.rawOffset + (rva - section.virtualAddress);
    }
  }
  throw PeFormatError("RVA " + Hex(rva) + " lies in no stored section");
}

void PeImage::rebase(uint32_t newBase) {
  // Unsigned wrap-around makes moves in both directions work: from 0x10000000 to 0xFFE00000 the
  // delta is 0xEFE00000, and a stored 0x10000040 becomes 0xFFE00040.
  uint32_t delta = newBase - imageBase_;
  PeDirectory relocations = directory(PeDirectoryBaseRelocation);
  uint32_t blockRva = relocations.rva;
  uint64_t end = uint64_t{relocations.rva} + relocations.size;
  // Patches go into a copy, so an exception part-way leaves the image as it was, and the
  // relocation table is read from unpatched bytes.
  std::vector<uint8_t> moved = bytes_;
  // With no relocation table the loop does not run and only the header's base changes.
  while (blockRva + uint64_t{8} <= end) {
    uint32_t blockAt = fileOffsetOf(blockRva, 8);
    uint32_t pageRva = Get(bytes_, blockAt, 4);
    uint32_t blockSize = Get(bytes_, blockAt + 4, 4);
    // The minimum of 8 also guarantees progress: a block size of 0 would repeat the same block for
    // ever.
    if (blockSize < 8 || blockRva + uint64_t{blockSize} > end) throw PeFormatError("a relocation block runs past its table");
    // Called for its check alone. It proves the block is contiguous in the file, so entries can be
    // read at blockAt plus their offset.
    fileOffsetOf(blockRva, blockSize);
    for (uint32_t entry = 8; entry + 2 <= blockSize; entry += 2) {
      // The top four bits are the type, the rest an offset in the page: 0x3010 in page 0x1000
      // patches the address at RVA 0x1010.
      uint16_t word = static_cast<uint16_t>(Get(bytes_, blockAt + entry, 2));
      uint16_t type = word >> 12;
      if (type == RelocationAbsolute) continue;
      if (type != RelocationHighLow) {
        throw PeFormatError("relocation type " + std::to_string(type) + " has no meaning in a PE32 image");
      }
      uint32_t at = fileOffsetOf(pageRva + (word & 0x0FFFu), 4);
      Put32(moved, at, Get(moved, at, 4) + delta);
    }
    blockRva += blockSize;
  }
  // Keeps the header in step, because a later rebase computes its delta from the base recorded
  // here.
  Put32(moved, optionalHeaderOffset_ + 28, newBase);
  bytes_ = std::move(moved);
  imageBase_ = newBase;
}

}  // namespace qelboard
