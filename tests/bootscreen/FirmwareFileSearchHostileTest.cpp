// Volumes whose headers lie. Each case ends in its error status, reads nothing outside the bound
// the honest part of the headers sets, never hands the decoder more scratch than the logo has,
// and leaves a board that still boots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "flash/FlashFixtures.h"

namespace {

using namespace flashtest;

// The last position of the logo window: everything of the volume beyond its first 32 bytes lies
// above the window, where only the walks read.
constexpr uint32_t VolumeBase = LOGO_DATA_WINDOW_END - 0x20;
// Offsets from the volume's base to the places the lies overwrite. They hold while the strip file
// comes first and its body starts with a GUID section without an extended size; a case with
// another body has to mind what then lies there.
constexpr uint32_t StripFileOffset = board::VolumeHeaderLength;
constexpr uint32_t SectionOffset = StripFileOffset + FFS_FILE_HEADER_SIZE;
constexpr uint32_t StreamOffset = SectionOffset + GUID_SECTION_HEADER_SIZE;
// Extra bytes behind the scratch the logo really has. They keep their fill pattern unless the
// decoder runs past its share.
constexpr size_t ScratchGuard = 0x10000;

// Measured on the honest volume before the lie is applied, with offsets counted from the volume's
// base. Lies and read bounds are computed from it, so they follow the real size of the compressed
// strip.
struct Layout {
  size_t volumeLength;
  size_t stripFileEnd;
  size_t sectionSize;
  size_t fingerprintOffset;
};

// Chooses the function under test: ExtractStripFile or ReadLogoFingerprint.
enum class Lookup { Strip, Fingerprint };

// A case can lie in two ways. stripBody replaces the strip file's content before the volume is
// built, so the headers around it are honest; lie patches the finished volume. A null stripBody
// stands for a valid LZMA section.
struct HostileCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&, const Layout&)> lie;
  EFI_STATUS expected;
  // Offset from the volume base below which every walk read stays.
  std::function<size_t(const Layout&)> readBound;
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> stripBody = nullptr;
  Lookup lookup = Lookup::Strip;
  bool decoderRuns = false;  // the output buffer may change before the error
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Overwrites a little-endian field of the given width in bytes, such as 3 for file and section
// sizes. Nothing else in the volume is adjusted to the new value.
void Put(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, unsigned width) {
  board::PutLe(bytes, offset, value, width);
}

// A bad FvLength has to be refused on its own: the bound ends with that 8-byte field, so even
// reading HeaderLength would fail the case.
size_t HeaderFieldsOnly(const Layout&) { return FV_HEADER_FV_LENGTH_OFFSET + 8; }
size_t WithHeaderLength(const Layout&) { return FV_HEADER_HEADER_LENGTH_OFFSET + 2; }
size_t VolumeEnd(const Layout& l) { return l.volumeLength; }
size_t StripFileEnd(const Layout& l) { return l.stripFileEnd; }

// Wraps a stream as it is, whereas LzmaSection encodes its argument. A damaged stream can thus sit
// inside honest section headers.
std::vector<uint8_t> StreamSection(std::vector<uint8_t> stream) {
  return board::GuidDefinedSection(LzmaSectionGuid, stream);
}

// Some values are chosen to sit right at a limit. FvLength may reach (1ull << 32) - VolumeBase
// before the volume leaves the address space, and the case adds 0x1000. An LZMA properties byte is
// (pb * 5 + lp) * 9 + lc, at most (4 * 5 + 4) * 9 + 8 = 224, so 225 is the first invalid one.
// Raising lc by one doubles the literal table, 768 << (lc + lp) entries, which is how lc = 4
// outgrows the scratch.
const HostileCase Cases[] = {
    {"FvLength 0", [](auto& v, auto&) { Put(v, FV_HEADER_FV_LENGTH_OFFSET, 0, 8); }, EFI_NOT_FOUND,
     HeaderFieldsOnly},
    {"FvLength below the smallest header",
     [](auto& v, auto&) { Put(v, FV_HEADER_FV_LENGTH_OFFSET, FLASH_VOLUME_MIN_HEADER_LENGTH - 1, 8); },
     EFI_NOT_FOUND, HeaderFieldsOnly},
    {"FvLength all ones", [](auto& v, auto&) { Put(v, FV_HEADER_FV_LENGTH_OFFSET, ~0ull, 8); },
     EFI_NOT_FOUND, HeaderFieldsOnly},
    {"FvLength past 4 GiB",
     [](auto& v, auto&) { Put(v, FV_HEADER_FV_LENGTH_OFFSET, (1ull << 32) - VolumeBase + 0x1000, 8); },
     EFI_NOT_FOUND, HeaderFieldsOnly},
    {"HeaderLength 0", [](auto& v, auto&) { Put(v, FV_HEADER_HEADER_LENGTH_OFFSET, 0, 2); },
     EFI_NOT_FOUND, WithHeaderLength},
    {"HeaderLength past FvLength",
     [](auto& v, auto& l) { Put(v, FV_HEADER_HEADER_LENGTH_OFFSET, l.volumeLength + 8, 2); },
     EFI_NOT_FOUND, WithHeaderLength},
    {"volume ends inside the strip file",
     [](auto& v, auto& l) { Put(v, FV_HEADER_FV_LENGTH_OFFSET, l.stripFileEnd - 0x100, 8); },
     EFI_NOT_FOUND, [](const Layout& l) { return l.stripFileEnd - 0x100; }},
    {"file size past the volume",
     [](auto& v, auto& l) { Put(v, StripFileOffset + FFS_FILE_SIZE_OFFSET, l.volumeLength, 3); },
     EFI_NOT_FOUND, VolumeEnd},
    {"file smaller than its header",
     [](auto& v, auto&) { Put(v, StripFileOffset + FFS_FILE_SIZE_OFFSET, 8, 3); }, EFI_NOT_FOUND,
     [](const Layout&) { return size_t{SectionOffset}; }},
    {"section runs past the file's end",
     [](auto& v, auto& l) { Put(v, SectionOffset, l.stripFileEnd - SectionOffset + 4, 3); },
     EFI_VOLUME_CORRUPTED, StripFileEnd},
    {"file ends inside its section",
     [](auto& v, auto& l) {
       // The reverse of the case before: the section keeps its true size and the file shrinks by
       // 16 bytes, so the bound shrinks with it.
       Put(v, StripFileOffset + FFS_FILE_SIZE_OFFSET, l.stripFileEnd - StripFileOffset - 16, 3);
     },
     EFI_VOLUME_CORRUPTED, [](const Layout& l) { return l.stripFileEnd - 16; }},
    {"extended size past the file's end",
     [](auto& v, auto&) { Put(v, SectionOffset + GUID_SECTION2_EXTENDED_SIZE_OFFSET, 0xFFFFFFF0, 4); },
     EFI_VOLUME_CORRUPTED, StripFileEnd,
     [](const auto& content) {
       // Built with an extended size, because only then does the field that the lie overwrites
       // exist. In 32-bit arithmetic adding 0xFFFFFFF0 equals subtracting 16, so a check on a
       // wrapped sum would take the section's end to lie inside the file.
       return board::GuidDefinedSection(LzmaSectionGuid, board::EncodeLzma(content),
                                        EFI_GUIDED_SECTION_PROCESSING_REQUIRED, true);
     }},
    {"section before the GUID section steps past the file's end",
     [](auto& v, auto&) { Put(v, SectionOffset, 0xFFFFF0, 3); }, EFI_NOT_FOUND, VolumeEnd,
     [](const auto& content) {
       // With a raw section in front, the lie at SectionOffset hits that section's size and not
       // the GUID section's. The step to the next section then leaves the file, and the search
       // must end as not found.
       const uint8_t raw[8] = {};
       return board::JoinSections({board::RawSection(raw), board::LzmaSection(content)});
     }},
    {"section smaller than its header", [](auto& v, auto&) { Put(v, SectionOffset, 0x10, 3); },
     EFI_VOLUME_CORRUPTED, StripFileEnd},
    {"DataOffset past the section",
     [](auto& v, auto& l) { Put(v, SectionOffset + GUID_SECTION_DATA_OFFSET_OFFSET, l.sectionSize + 1, 2); },
     EFI_VOLUME_CORRUPTED, StripFileEnd},
    {"bad LZMA properties", [](auto& v, auto&) { Put(v, StreamOffset, 225, 1); }, EFI_INVALID_PARAMETER,
     StripFileEnd},
    {"tables larger than the logo's scratch", [](auto&, auto&) {}, EFI_INVALID_PARAMETER, StripFileEnd,
     [](const auto& content) { return board::LzmaSection(content, {.lc = 4}); }},
    {"truncated stream", [](auto&, auto&) {}, EFI_INVALID_PARAMETER, StripFileEnd,
     [](const auto& content) {
       // Cutting after encoding keeps the stream's header intact, so decoding starts and then runs
       // out of input, perhaps after writing some output.
       std::vector<uint8_t> stream = board::EncodeLzma(content);
       stream.resize(stream.size() / 2);
       return StreamSection(stream);
     },
     Lookup::Strip, true},
    {"stream ends before its declared size", [](auto&, auto&) {}, EFI_INVALID_PARAMETER, StripFileEnd,
     [](const auto&) {
       // The stream holds half a strip, but the 8-byte size at offset 5 of its header is raised to
       // a whole one. The size check passes, and only the decoder can notice that data is lacking.
       std::vector<uint8_t> stream = board::EncodeLzma(StripBytes(2, LOGO_STRIP_OUTPUT_SIZE / 2));
       Put(stream, 5, LOGO_STRIP_OUTPUT_SIZE, 8);
       return StreamSection(stream);
     },
     Lookup::Strip, true},
    {"decoded size one byte over a strip",
     [](auto& v, auto&) { Put(v, StreamOffset + 5, LOGO_STRIP_OUTPUT_SIZE + 1, 8); }, EFI_BUFFER_TOO_SMALL,
     StripFileEnd},
    {"decoded size 0xFFFFFFFF", [](auto& v, auto&) { Put(v, StreamOffset + 5, 0xFFFFFFFFu, 8); },
     EFI_BUFFER_TOO_SMALL, StripFileEnd},
    {"decoded size 2^32", [](auto& v, auto&) { Put(v, StreamOffset + 5, 1ull << 32, 8); }, EFI_UNSUPPORTED,
     StripFileEnd},
    {"decoded size unknown", [](auto& v, auto&) { Put(v, StreamOffset + 5, ~0ull, 8); }, EFI_UNSUPPORTED,
     StripFileEnd},
    {"strip one byte short", [](auto&, auto&) {}, EFI_BAD_BUFFER_SIZE, StripFileEnd,
     [](const auto&) { return board::LzmaSection(StripBytes(3, LOGO_STRIP_OUTPUT_SIZE - 1)); }},
    {"foreign section GUID", [](auto&, auto&) {}, EFI_INVALID_PARAMETER, StripFileEnd,
     [](const auto& content) { return board::GuidDefinedSection(ForeignGuid, board::EncodeLzma(content)); }},
    {"fingerprint file too short for its flag",
     [](auto& v, auto& l) { Put(v, l.fingerprintOffset + FFS_FILE_SIZE_OFFSET, LOGO_FINGERPRINT_FLAG_OFFSET, 3); },
     EFI_NOT_FOUND, VolumeEnd, nullptr, Lookup::Fingerprint},
    {"fingerprint file of a header only",
     [](auto& v, auto& l) { Put(v, l.fingerprintOffset + FFS_FILE_SIZE_OFFSET, FFS_FILE_HEADER_SIZE, 3); },
     EFI_NOT_FOUND, VolumeEnd, nullptr, Lookup::Fingerprint},
};

class FirmwareFileSearchHostileTest : public ::testing::TestWithParam<HostileCase> {
 protected:
  // The status of a board with erased flash, against which each case compares its own boot. The
  // static local runs that boot once and keeps the result for the later cases.
  static EFI_STATUS CleanBootStatus() {
    static const EFI_STATUS status = ErasedFlashBoard()->boot();
    return status;
  }
};

TEST_P(FirmwareFileSearchHostileTest, EndsInAnErrorWithinItsBounds) {
  const HostileCase& c = GetParam();
  const std::vector<uint8_t> content = StripBytes(1);
  std::vector<uint8_t> body = c.stripBody ? c.stripBody(content) : board::LzmaSection(content);
  board::FirmwareVolumeBuilder builder(board::FileSystem::Ffs2);
  // The order matters: the strip file must come first for the constant offsets to fit, and the
  // fingerprint file is looked up below as entry 1.
  builder.addFile({StripName(0), board::FvFileTypeFreeform, board::FfsAttributeChecksum, body});
  builder.addFileBytes(FingerprintFile(0x1234, 0xFF));
  std::vector<uint8_t> volume = builder.build();
  // stripFileEnd leaves out any padding before the next file. The section size is the 3-byte field
  // at the start of the body.
  Layout layout{volume.size(), StripFileOffset + FFS_FILE_HEADER_SIZE + body.size(),
                board::GetLe(body, 0, 3), builder.fileOffsets()[1]};
  // Ties the constants to the builder; if the first file moved, the lies would hit the wrong
  // bytes.
  ASSERT_EQ(builder.fileOffsets()[0], StripFileOffset);
  c.lie(volume, layout);

  auto b = ErasedFlashBoard();
  board::FlashDevice& flash = FlashOf(*b);
  flash.program(VolumeBase, volume);
  // ExtractStripFile gets bare pointers without sizes, so an overrun shows only in the fill
  // pattern of the guard.
  std::vector<uint8_t> scratch(LOGO_SCRATCH_SIZE + ScratchGuard, 0xCD);
  std::vector<uint8_t> output(LOGO_STRIP_OUTPUT_SIZE, 0xCD);
  // Taken after programming, so the checks below see only the lookup's own accesses.
  size_t before = b->trace().size();
  if (c.lookup == Lookup::Strip) {
    EXPECT_EQ(ExtractStripFile(&StripName(0), scratch.data(), output.data()), c.expected);
  } else {
    UINT16 value = 0;
    UINT8 flag = 0;
    EXPECT_EQ(ReadLogoFingerprint(&value, &flag), c.expected);
  }

  const uint64_t bound = VolumeBase + c.readBound(layout);
  for (const board::TraceEntry& e : b->trace().since(before)) {
    // A lookup may only read memory; a write or a port access fails the case.
    ASSERT_EQ(e.op, board::TraceOp::MemRead);
    uint64_t end = uint64_t{e.address} + e.width / 8;
    ASSERT_GE(e.address, board::FlashDevice::Base) << std::hex << e.address;
    ASSERT_LE(end, 1ull << 32) << std::hex << e.address;
    // Reads below the window's end belong to the window scan and are free of the volume's bound.
    // FvLength, at offset 32, is the first field above it: for HeaderFieldsOnly its 8 bytes end
    // exactly at the bound.
    if (e.address >= LOGO_DATA_WINDOW_END) ASSERT_LE(end, bound) << std::hex << "read at 0x" << e.address;
  }
  // Mapped ranges are held to the same bound as traced reads, and none may start before the strip
  // file's first section.
  for (const auto& m : flash.mappings()) {
    EXPECT_GE(m.address, VolumeBase + SectionOffset);
    EXPECT_LE(uint64_t{m.address} + m.length, bound);
  }
  EXPECT_TRUE(std::all_of(scratch.begin() + LOGO_SCRATCH_SIZE, scratch.end(), [](uint8_t x) { return x == 0xCD; }))
      << "the decoder used memory beyond the logo's scratch buffer";
  if (!c.decoderRuns) {
    // Unless the case lets the decoder run, an error must leave each output byte at its fill
    // value.
    EXPECT_EQ(std::count(output.begin(), output.end(), 0xCD), LOGO_STRIP_OUTPUT_SIZE);
  }
  // Boots with the lying volume still in flash; the result must equal that of a board without any
  // volume. It comes last because the boot adds its own accesses to the trace.
  EXPECT_EQ(b->boot(), CleanBootStatus());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FirmwareFileSearchHostileTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) {
                           // GoogleTest accepts no spaces or punctuation in these names, so just
                           // letters and digits are kept: \"decoded size 2^32\" becomes
                           // \"decodedsize232\". Two cases must therefore differ in more than
                           // punctuation.
                           std::string name;
                           for (const char* p = info.param.name; *p; p++) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// Without a lie the same volume decodes, so each case above fails for its lie alone.
TEST(FirmwareFileSearchHostileBaseline, HonestVolumeDecodes) {
  const std::vector<uint8_t> content = StripBytes(1);
  auto b = ErasedFlashBoard();
  // Same base, content and file order as in the cases above, so the offsets and the window
  // position are tried with nothing falsified.
  FlashOf(*b).program(VolumeBase, Volume(board::FileSystem::Ffs2,
                                         {StripFile(StripName(0), content), FingerprintFile(0x1234, 0xFF)}));
  StripBuffers buffers;
  ASSERT_EQ(buffers.extract(StripName(0)), EFI_SUCCESS);
  EXPECT_EQ(buffers.output, content);
  UINT16 value = 0;
  UINT8 flag = 0;
  ASSERT_EQ(ReadLogoFingerprint(&value, &flag), EFI_SUCCESS);
  EXPECT_EQ(value, 0x1234);
}

}  // namespace
