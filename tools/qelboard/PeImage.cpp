#include "tools/qelboard/PeImage.h"

#include <algorithm>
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

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

bool PowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

PeImage::PeImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  if (Get(bytes_, 0, 2) != 0x5A4D) throw PeFormatError("no MZ header");
  uint64_t peHeader = Get(bytes_, DosNewHeaderOffsetField, 4);
  if (Get(bytes_, peHeader, 4) != 0x00004550) throw PeFormatError("no PE signature");
  uint64_t coff = peHeader + 4;
  machine_ = static_cast<uint16_t>(Get(bytes_, coff, 2));
  uint32_t sectionCount = Get(bytes_, coff + 2, 2);
  uint32_t optionalSize = Get(bytes_, coff + 16, 2);
  characteristics_ = static_cast<uint16_t>(Get(bytes_, coff + 18, 2));
  uint64_t optional = coff + CoffHeaderSize;
  optionalHeaderOffset_ = static_cast<uint32_t>(optional);
  if (optionalSize < OptionalHeaderDirectoriesOffset || Get(bytes_, optional, 2) != Pe32Magic) {
    throw PeFormatError("not a PE32 (32-bit) optional header");
  }
  entryPoint_ = Get(bytes_, optional + 16, 4);
  imageBase_ = Get(bytes_, optional + 28, 4);
  sectionAlignment_ = Get(bytes_, optional + 32, 4);
  fileAlignment_ = Get(bytes_, optional + 36, 4);
  sizeOfImage_ = Get(bytes_, optional + 56, 4);
  sizeOfHeaders_ = Get(bytes_, optional + 60, 4);
  subsystem_ = static_cast<uint16_t>(Get(bytes_, optional + 68, 2));
  uint32_t directoryCount = Get(bytes_, optional + 92, 4);
  if (OptionalHeaderDirectoriesOffset + uint64_t{directoryCount} * 8 > optionalSize) {
    throw PeFormatError("more data directories than the optional header holds");
  }
  for (uint32_t i = 0; i < directoryCount; i++) {
    uint64_t at = optional + OptionalHeaderDirectoriesOffset + 8ull * i;
    directories_.push_back({Get(bytes_, at, 4), Get(bytes_, at + 4, 4)});
  }
  uint64_t table = optional + optionalSize;
  sectionTableEnd_ = static_cast<uint32_t>(table + uint64_t{SectionHeaderSize} * sectionCount);
  for (uint32_t i = 0; i < sectionCount; i++) {
    uint64_t at = table + uint64_t{SectionHeaderSize} * i;
    PeSection section;
    Get(bytes_, at + SectionHeaderSize - 1, 1);
    const char* name = reinterpret_cast<const char*>(bytes_.data() + at);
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

std::vector<std::string> PeImage::executeInPlaceProblems(std::optional<uint32_t> expectedEntry) const {
  std::vector<std::string> problems;
  if (machine_ != PeMachineIa32) problems.push_back("machine is " + Hex(machine_) + ", not IA-32 (0x14C)");
  if (subsystem_ != PeSubsystemEfiBootServiceDriver) {
    problems.push_back("subsystem is " + std::to_string(subsystem_) + ", not EFI boot-service driver (11)");
  }
  for (unsigned index : {PeDirectoryImport, PeDirectoryImportAddressTable, PeDirectoryDelayImport}) {
    if (directory(index).size != 0) problems.push_back("the image imports (data directory " + std::to_string(index) + ")");
  }
  // The alignment a file attribute asks the volume for, and the pad before the image, both come
  // from the section alignment; an image aligned past what a volume gives is placed wrong.
  bool aligned = PowerOfTwo(sectionAlignment_) && sectionAlignment_ <= PeLargestAlignment;
  if (!aligned) {
    problems.push_back("section alignment " + Hex(sectionAlignment_) + " is not a power of two up to " +
                       Hex(PeLargestAlignment) + ", the most a PEIM file can ask a volume for");
  }
  if (sectionAlignment_ != fileAlignment_) {
    problems.push_back("section alignment " + Hex(sectionAlignment_) + " differs from file alignment " +
                       Hex(fileAlignment_));
  }
  // In place the image is the file's bytes: it can be no longer than them, and every section
  // must lie inside it, after the headers and after the section before it.
  uint64_t fileExtent = aligned ? (uint64_t{bytes_.size()} + sectionAlignment_ - 1) / sectionAlignment_ * sectionAlignment_
                                : bytes_.size();
  if (sizeOfImage_ == 0 || (aligned && sizeOfImage_ % sectionAlignment_ != 0)) {
    problems.push_back("image size " + Hex(sizeOfImage_) + " is not a whole number of sections' alignment " +
                       Hex(sectionAlignment_));
  }
  if (sizeOfImage_ > fileExtent) {
    problems.push_back("image size " + Hex(sizeOfImage_) + " is more than the file's " + Hex(bytes_.size()) +
                       " bytes: in place, the image is the file");
  }
  if (sizeOfHeaders_ < sectionTableEnd_ || sizeOfHeaders_ > bytes_.size() ||
      (!sections_.empty() && sizeOfHeaders_ > sections_.front().virtualAddress)) {
    problems.push_back("header size " + Hex(sizeOfHeaders_) + " does not cover the headers and section table (" +
                       Hex(sectionTableEnd_) + " bytes) or reaches into the first section");
  }
  if (sections_.empty()) problems.push_back("the image has no sections");
  uint64_t previousEnd = 0;
  for (const PeSection& section : sections_) {
    if (section.characteristics & PeSectionWritable) {
      problems.push_back("section " + section.name + " is writable: flash cannot be written");
    }
    // In place, RVA is file offset and nothing is zero-filled behind the stored bytes.
    if (section.rawOffset != section.virtualAddress) {
      problems.push_back("section " + section.name + " sits at file offset " + Hex(section.rawOffset) +
                         " but RVA " + Hex(section.virtualAddress));
    }
    if (section.virtualSize > section.rawSize) {
      problems.push_back("section " + section.name + " needs zero-filled memory beyond its stored bytes");
    }
    uint64_t end = uint64_t{section.virtualAddress} + std::max(section.virtualSize, section.rawSize);
    if ((aligned && section.virtualAddress % sectionAlignment_ != 0) || section.virtualAddress < previousEnd ||
        end > sizeOfImage_) {
      problems.push_back("section " + section.name + " at RVA " + Hex(section.virtualAddress) + ".." + Hex(end) +
                         " is not aligned, overlaps the one before it or runs past the image size " +
                         Hex(sizeOfImage_));
    }
    previousEnd = std::max(previousEnd, end);
  }
  bool entryInCode = false;
  for (const PeSection& section : sections_) {
    entryInCode = entryInCode || ((section.characteristics & (PeSectionCode | PeSectionExecutable)) != 0 &&
                                  entryPoint_ >= section.virtualAddress &&
                                  entryPoint_ < uint64_t{section.virtualAddress} + section.rawSize);
  }
  if (!entryInCode) problems.push_back("entry point RVA " + Hex(entryPoint_) + " lies in no stored section of code");
  if (directory(PeDirectoryBaseRelocation).size == 0 || sectionSize(".reloc") == 0) {
    problems.push_back("no base relocations: the image cannot be moved to where it executes");
  } else {
    std::string problem;
    if (characteristics_ & PeRelocationsStripped) {
      problems.push_back("the file header says the relocations were stripped, yet the image has a table of them");
    }
    if (!relocationSlots(&problem)) problems.push_back(problem);
  }
  if (expectedEntry && entryPoint_ != *expectedEntry) {
    problems.push_back("entry point is RVA " + Hex(entryPoint_) + ", not the module entry at " + Hex(*expectedEntry));
  }
  return problems;
}

std::optional<uint32_t> PeImage::storedOffsetOf(uint32_t rva, uint32_t length) const {
  for (const PeSection& section : sections_) {
    if (rva >= section.virtualAddress && uint64_t{rva} + length <= uint64_t{section.virtualAddress} + section.rawSize) {
      return section.rawOffset + (rva - section.virtualAddress);
    }
  }
  return std::nullopt;
}

uint32_t PeImage::fileOffsetOf(uint32_t rva, uint32_t length) const {
  if (std::optional<uint32_t> offset = storedOffsetOf(rva, length)) return *offset;
  throw PeFormatError("RVA " + Hex(rva) + " lies in no stored section");
}

std::optional<std::vector<uint32_t>> PeImage::relocationSlots(std::string* problem) const {
  auto refuse = [problem](const std::string& why) -> std::optional<std::vector<uint32_t>> {
    if (problem) *problem = why;
    return std::nullopt;
  };
  PeDirectory table = directory(PeDirectoryBaseRelocation);
  std::optional<uint32_t> tableAt = storedOffsetOf(table.rva, table.size);
  if (!tableAt) {
    return refuse("the relocation table at RVA " + Hex(table.rva) + " (" + Hex(table.size) +
                  " bytes) lies in no stored section");
  }
  std::vector<uint32_t> slots;
  std::vector<uint32_t> slotRvas;
  for (uint32_t at = 0; at < table.size;) {
    std::string block = "the relocation block at RVA " + Hex(uint64_t{table.rva} + at);
    if (table.size - at < 8) return refuse(block + " is cut off by the end of the table");
    uint32_t pageRva = Get(bytes_, uint64_t{*tableAt} + at, 4);
    uint32_t blockSize = Get(bytes_, uint64_t{*tableAt} + at + 4, 4);
    if (blockSize < 8 || blockSize % 4 != 0 || blockSize > table.size - at) {
      return refuse(block + " has size " + Hex(blockSize) + ": a block is a multiple of 4 bytes, at least its " +
                    "8-byte header, inside the table");
    }
    if (pageRva >= sizeOfImage_) return refuse(block + " names page RVA " + Hex(pageRva) + ", outside the image");
    for (uint32_t entry = 8; entry + 2 <= blockSize; entry += 2) {
      uint16_t word = static_cast<uint16_t>(Get(bytes_, uint64_t{*tableAt} + at + entry, 2));
      uint16_t type = word >> 12;
      if (type == RelocationAbsolute) continue;
      uint64_t target = uint64_t{pageRva} + (word & 0x0FFFu);
      std::string where = block + " entry " + std::to_string((entry - 8) / 2);
      if (type != RelocationHighLow) {
        return refuse(where + " has type " + std::to_string(type) +
                      ", which an IA-32 image does not carry (0 padding and 3 a 32-bit address only)");
      }
      std::optional<uint32_t> slot =
          target + 4 <= sizeOfImage_ ? storedOffsetOf(static_cast<uint32_t>(target), 4) : std::nullopt;
      if (!slot) return refuse(where + " moves RVA " + Hex(target) + ", whose four bytes lie in no stored section");
      // Moving the table's own bytes would leave a table that no longer says what was moved.
      if (target + 4 > table.rva && target < uint64_t{table.rva} + table.size) {
        return refuse(where + " moves RVA " + Hex(target) + ", inside the relocation table itself");
      }
      slots.push_back(*slot);
      slotRvas.push_back(static_cast<uint32_t>(target));
    }
    at += blockSize;
  }
  // An address named twice, or two that share bytes, would be moved twice over.
  std::sort(slotRvas.begin(), slotRvas.end());
  for (size_t i = 1; i < slotRvas.size(); i++) {
    if (slotRvas[i] - slotRvas[i - 1] < 4) {
      return refuse("relocations at RVA " + Hex(slotRvas[i - 1]) + " and " + Hex(slotRvas[i]) +
                    " touch the same bytes: the address would be moved twice");
    }
  }
  return slots;
}

void PeImage::rebase(uint32_t newBase) {
  std::string problem;
  std::optional<std::vector<uint32_t>> slots = relocationSlots(&problem);
  if (!slots) throw PeFormatError(problem);
  uint32_t delta = newBase - imageBase_;
  for (uint32_t at : *slots) Put32(bytes_, at, Get(bytes_, at, 4) + delta);
  Put32(bytes_, optionalHeaderOffset_ + 28, newBase);
  imageBase_ = newBase;
}

}  // namespace qelboard
