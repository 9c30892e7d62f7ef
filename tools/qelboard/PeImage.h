#pragma once
// A PE32 image read as the bytes of its file, the form in which a PEI core executes it in place:
// headers, section table and data directories, the checks that make an image fit for execute in
// place from flash, and rebasing by its base relocations.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelboard {

inline constexpr uint16_t PeMachineIa32 = 0x014C;
inline constexpr uint16_t PeSubsystemEfiBootServiceDriver = 11;
inline constexpr uint32_t PeSectionWritable = 0x80000000u;
inline constexpr uint32_t PeSectionCode = 0x00000020u;
inline constexpr uint32_t PeSectionExecutable = 0x20000000u;
inline constexpr uint16_t PeRelocationsStripped = 0x0001;  // file header characteristics
// The most a PEIM file's alignment attribute can ask of a volume, so the most an image that runs
// in place from one can be aligned to.
inline constexpr uint32_t PeLargestAlignment = 64 << 10;
inline constexpr unsigned PeDirectoryImport = 1;
inline constexpr unsigned PeDirectoryBaseRelocation = 5;
inline constexpr unsigned PeDirectoryImportAddressTable = 12;
inline constexpr unsigned PeDirectoryDelayImport = 13;

// The file is not a PE32 image, or its tables point outside it.
struct PeFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PeSection {
  std::string name;
  uint32_t virtualSize = 0;
  uint32_t virtualAddress = 0;
  uint32_t rawSize = 0;
  uint32_t rawOffset = 0;
  uint32_t characteristics = 0;
};

struct PeDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

class PeImage {
 public:
  // Reads and bounds-checks every header and table the image has; throws PeFormatError.
  explicit PeImage(std::vector<uint8_t> bytes);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  uint32_t imageBase() const { return imageBase_; }
  uint32_t sectionAlignment() const { return sectionAlignment_; }
  uint32_t sizeOfImage() const { return sizeOfImage_; }
  uint32_t entryPoint() const { return entryPoint_; }  // RVA
  const std::vector<PeSection>& sections() const { return sections_; }
  // Raw size of the named section, 0 when there is none.
  uint32_t sectionSize(const std::string& name) const;

  // Every reason the image cannot run in place from flash as an IA-32 PEIM, one sentence each;
  // empty when it can. expectedEntry, when given, is the RVA the entry point must have. Beyond
  // what execute in place asks, every header field that packing and rebasing rely on is checked:
  // the alignments, the image and header sizes, every section's place, and every relocation
  // block and entry (in its table, of a type an IA-32 image carries, its four bytes inside a
  // stored section, no two touching the same bytes); of the relocations only the first fault
  // is named.
  std::vector<std::string> executeInPlaceProblems(std::optional<uint32_t> expectedEntry = {}) const;

  // Moves the image to newBase: every HIGHLOW relocation gets the difference added, and the
  // header's image base becomes newBase. Throws PeFormatError, with the sentence
  // executeInPlaceProblems gives, when the relocations cannot be followed.
  void rebase(uint32_t newBase);

 private:
  PeDirectory directory(unsigned index) const;
  uint32_t fileOffsetOf(uint32_t rva, uint32_t length) const;
  std::optional<uint32_t> storedOffsetOf(uint32_t rva, uint32_t length) const;
  // The file offsets of every HIGHLOW slot in table order; nothing, with `problem` set, when the
  // table cannot be followed or an entry is not one rebasing can apply.
  std::optional<std::vector<uint32_t>> relocationSlots(std::string* problem) const;

  std::vector<uint8_t> bytes_;
  uint32_t optionalHeaderOffset_ = 0;
  uint16_t machine_ = 0;
  uint16_t characteristics_ = 0;
  uint32_t sizeOfHeaders_ = 0;
  uint32_t sectionTableEnd_ = 0;
  uint16_t subsystem_ = 0;
  uint32_t imageBase_ = 0;
  uint32_t entryPoint_ = 0;  // RVA
  uint32_t sectionAlignment_ = 0;
  uint32_t fileAlignment_ = 0;
  uint32_t sizeOfImage_ = 0;
  std::vector<PeDirectory> directories_;
  std::vector<PeSection> sections_;
};

}  // namespace qelboard
