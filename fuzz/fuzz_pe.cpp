// A PE32 image as `qelboard check-pe` and `pack-peim` read it: any bytes as the image file, its
// checks, and for an image that passes them, rebasing and packing into the PEIM file.
//
// Input: u32 place (bit 0 set: packed for the file address place & ~7, and rebased there; clear:
// packed without a place), then the image file's bytes.
//
// Properties: the image is read or refused with a PeFormatError, and checked without any error;
// an image that passes every check is rebased without an error, and rebased back to its own base
// is byte for byte what it was; it is packed, or refused only for a place the image cannot take
// (past 4 GiB); and the image inside the packed file passes the same checks, at the base where
// the file says it executes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "support/FuzzBoard.h"
#include "tools/qelboard/PeImage.h"
#include "tools/qelboard/PeimFile.h"

namespace {

using fuzzsupport::Fail;
using fuzzsupport::Require;
using qelboard::PeFormatError;
using qelboard::PeImage;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::ByteReader input(data, size);
  uint32_t place = input.u32();
  std::optional<uint32_t> fileAddress;
  if (place & 1) fileAddress = place & ~7u;
  std::vector<uint8_t> bytes = input.rest();

  std::optional<PeImage> image;
  try {
    image.emplace(bytes);
  } catch (const PeFormatError&) {
    return 0;
  }
  std::vector<std::string> problems;
  try {
    problems = image->executeInPlaceProblems();
  } catch (const std::exception&) {
    Fail("an image that was read is checked without an error");
  }
  if (!problems.empty()) return 0;

  uint32_t base = image->imageBase();
  try {
    PeImage moved = *image;
    moved.rebase(base ^ 0x5A5A0000u);
    moved.rebase(base);
    Require(moved.bytes() == bytes, "rebased and back, the image is what it was");
  } catch (const PeFormatError&) {
    Fail("an image that passes every check is rebased without an error");
  }

  qelboard::PeimFile file;
  try {
    file = qelboard::BuildPeimFile(*image, fileAddress);
  } catch (const std::invalid_argument&) {
    Require(fileAddress && uint64_t{*fileAddress} + image->sizeOfImage() + 0x1000000ull > 0x100000000ull,
            "an image that passes every check is packed unless its place runs past 4 GiB");
    return 0;
  }
  Require(file.imageOffset + uint64_t{bytes.size()} <= file.bytes.size(), "the packed file holds the whole image");
  std::vector<uint8_t> packed(file.bytes.begin() + file.imageOffset, file.bytes.begin() + file.imageOffset + bytes.size());
  try {
    PeImage inside(packed);
    Require(inside.executeInPlaceProblems().empty(), "the image inside the packed file passes the same checks");
    Require(inside.imageBase() == file.imageAddress.value_or(base), "the packed image's base is where it executes");
  } catch (const PeFormatError&) {
    Fail("the image inside the packed file is read as it was");
  }
  return 0;
}
