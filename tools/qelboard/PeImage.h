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
  // Raw size of the named section, 0 when there is none.
  uint32_t sectionSize(const std::string& name) const;

  // Every reason the image cannot run in place from flash as an IA-32 PEIM, one sentence each;
  // empty when it can. expectedEntry, when given, is the RVA the entry point must have.
  std::vector<std::string> executeInPlaceProblems(std::optional<uint32_t> expectedEntry = {}) const;

  // Moves the image to newBase: every HIGHLOW relocation gets the difference added, and the
  // header's image base becomes newBase. Throws PeFormatError for a relocation type this
  // 32-bit image cannot carry or an entry outside the image.
  void rebase(uint32_t newBase);

 private:
  PeDirectory directory(unsigned index) const;
  uint32_t fileOffsetOf(uint32_t rva, uint32_t length) const;

  std::vector<uint8_t> bytes_;
  uint32_t optionalHeaderOffset_ = 0;
  uint16_t machine_ = 0;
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
