// Builders for LZMA-alone streams and GUID-defined sections around them, as flash stores them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiBase.h"

namespace qel::test {

struct LzmaCoding {
  uint32_t lc = 3;
  uint32_t lp = 0;
  uint32_t pb = 2;
};

// A stream with the 13-byte header (properties, dictionary size, decoded size) and an end marker.
std::vector<uint8_t> EncodeLzmaStream(std::span<const uint8_t> data, LzmaCoding coding = {});

void SetStreamDecodedSize(std::span<uint8_t> stream, uint64_t decodedSize);

enum class SectionForm { Normal, Extended };

struct GuidedSectionLayout {
  SectionForm form = SectionForm::Normal;
  EFI_GUID guid;  // defaults to LzmaSectionGuid
  uint16_t attributes;
  uint16_t padding = 0;  // bytes between the header and DataOffset
  GuidedSectionLayout(SectionForm form = SectionForm::Normal);
};

std::vector<uint8_t> MakeGuidedSection(std::span<const uint8_t> stream,
                                       const GuidedSectionLayout& layout = {});

// Field offsets of the section's header in the given form.
size_t DataOffsetField(SectionForm form);
size_t HeaderSize(SectionForm form);

// Writes the section's size into its 24-bit Size field, or into ExtendedSize in the extended form.
void SetSectionSize(std::span<uint8_t> section, SectionForm form, uint32_t size);
void Put16(std::span<uint8_t> bytes, size_t offset, uint16_t value);
void Put32(std::span<uint8_t> bytes, size_t offset, uint32_t value);

// Deterministic bytes with the runs and noise of picture data, so the encoder has work to do.
std::vector<uint8_t> SamplePicture(size_t size, uint32_t seed = 1);

}  // namespace qel::test
