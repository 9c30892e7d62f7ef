/*
 * Builds the input for the LZMA section tests: reproducible picture bytes, a liblzma stream made
 * from them, and a GUID-defined section wrapped around that stream. The encoder's output gets its
 * true decoded size patched in before it is returned. Section fields are written byte by byte in
 * little-endian order, and the same setters let tests damage a finished stream or section. None of
 * the setters checks bounds, so the buffer must already contain the field.
 */
#include "bootscreen/LzmaTestStreams.h"

#include <lzma.h>

#include <cstring>
#include <stdexcept>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LzmaSectionHandlers.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"

namespace qel::test {

std::vector<uint8_t> EncodeLzmaStream(std::span<const uint8_t> data, LzmaCoding coding) {
  lzma_options_lzma options;
  // The preset fills the whole options structure, so it has to come before the individual settings
  // below.
  if (lzma_lzma_preset(&options, 6) != 0) {
    throw std::runtime_error("lzma preset");
  }
  options.lc = coding.lc;
  options.lp = coding.lp;
  options.pb = coding.pb;
  options.dict_size = 1u << 16;

  lzma_stream encoder = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&encoder, &options) != LZMA_OK) {
    throw std::runtime_error("lzma_alone_encoder rejected the coding");
  }
  // Room for data that does not compress: 12000 input bytes get 19024. A single call must finish
  // the stream, so a full buffer also ends in the exception below.
  std::vector<uint8_t> stream(data.size() + data.size() / 2 + 1024);
  encoder.next_in = data.data();
  encoder.avail_in = data.size();
  encoder.next_out = stream.data();
  encoder.avail_out = stream.size();
  lzma_ret result = lzma_code(&encoder, LZMA_FINISH);
  size_t written = encoder.total_out;
  // Releases the encoder before the result is checked, so the throw leaks nothing.
  lzma_end(&encoder);
  if (result != LZMA_STREAM_END) {
    throw std::runtime_error("lzma encoding failed");
  }
  stream.resize(written);
  // The alone encoder writes "size unknown"; the module's streams carry the real size.
  SetStreamDecodedSize(stream, data.size());
  return stream;
}

void SetStreamDecodedSize(std::span<uint8_t> stream, uint64_t decodedSize) {
  for (int index = 0; index < 8; index++) {
    // The size follows one properties byte and four dictionary bytes, lowest byte first. For
    // 0x100000000 only stream[9] becomes 1.
    stream[5 + index] = static_cast<uint8_t>(decodedSize >> (8 * index));
  }
}

GuidedSectionLayout::GuidedSectionLayout(SectionForm form)
    : form(form), guid(LzmaSectionGuid), attributes(EFI_GUIDED_SECTION_PROCESSING_REQUIRED) {}

size_t DataOffsetField(SectionForm form) {
  return form == SectionForm::Extended ? GUID_SECTION2_DATA_OFFSET_OFFSET
                                       : GUID_SECTION_DATA_OFFSET_OFFSET;
}

size_t HeaderSize(SectionForm form) {
  return form == SectionForm::Extended ? GUID_SECTION2_HEADER_SIZE : GUID_SECTION_HEADER_SIZE;
}

void Put16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
  Put16(bytes, offset, static_cast<uint16_t>(value));
  Put16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

void SetSectionSize(std::span<uint8_t> section, SectionForm form, uint32_t size) {
  if (form == SectionForm::Extended) {
    Put32(section, GUID_SECTION2_EXTENDED_SIZE_OFFSET, size);
    return;
  }
  // The three bytes hold sizes up to 0xFFFFFF; the type byte behind them is left alone.
  section[0] = static_cast<uint8_t>(size);
  section[1] = static_cast<uint8_t>(size >> 8);
  section[2] = static_cast<uint8_t>(size >> 16);
}

std::vector<uint8_t> MakeGuidedSection(std::span<const uint8_t> stream,
                                       const GuidedSectionLayout& layout) {
  bool extended = layout.form == SectionForm::Extended;
  size_t dataOffset = HeaderSize(layout.form) + layout.padding;
  std::vector<uint8_t> section(dataOffset + stream.size(), 0);
  if (extended) {
    // Writes four bytes and so covers the type byte too, which is why the type is set afterwards.
    Put32(section, 0, SECTION_EXTENDED_SIZE_MARK);
  }
  SetSectionSize(section, layout.form, static_cast<uint32_t>(section.size()));
  section[SECTION_TYPE_OFFSET] = EFI_SECTION_GUID_DEFINED;
  std::memcpy(&section[extended ? GUID_SECTION2_GUID_OFFSET : GUID_SECTION_GUID_OFFSET],
              &layout.guid, sizeof(EFI_GUID));
  Put16(section, DataOffsetField(layout.form), static_cast<uint16_t>(dataOffset));
  Put16(section,
        extended ? GUID_SECTION2_ATTRIBUTES_OFFSET : GUID_SECTION_ATTRIBUTES_OFFSET,
        layout.attributes);
  std::memcpy(&section[dataOffset], stream.data(), stream.size());
  return section;
}

std::vector<uint8_t> SamplePicture(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t index = 0; index < size; index++) {
    state = state * 1103515245u + 12345u;
    // Long runs of a slowly changing gradient with occasional noise.
    uint8_t gradient = static_cast<uint8_t>((index / 64) * 3 + (index % 4) * 40);
    // Noise replaces the gradient when the top four state bits are zero, about one byte in 16.
    bytes[index] = (state >> 28) == 0 ? static_cast<uint8_t>(state >> 16) : gradient;
  }
  return bytes;
}

}  // namespace qel::test
