// The LZMA GUID-defined-section handlers and the decoder adapter below them, fed with streams
// that liblzma encodes and sections laid out as flash stores them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LzmaDecompress.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LzmaSectionHandlers.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "bootscreen/LzmaTestStreams.h"

namespace qel::test {
namespace {

// Payload and guard bytes both start with this value, so a single comparison shows whether a byte
// has since been changed.
constexpr uint8_t kCanary = 0xA5;
constexpr size_t kGuardSize = 64;
// Sentinels placed in the result fields before a call. They tell a handler that stores zero on
// failure apart from one that leaves its output arguments alone.
constexpr uint32_t kUnwritten32 = 0xDEADBEEF;
constexpr uint16_t kUnwritten16 = 0xBEEF;

// A buffer of the given size followed by guard bytes that no decoding may touch.
class GuardedBuffer {
 public:
  // Payload and guard share one allocation, so an overrun of up to 64 bytes lands in memory the
  // object owns and shows up in GuardIntact() instead of corrupting the heap.
  explicit GuardedBuffer(size_t size) : size_(size), bytes_(size + kGuardSize, kCanary) {}
  uint8_t* data() { return bytes_.data(); }
  std::vector<uint8_t> Contents() const {
    return {bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size_)};
  }
  bool GuardIntact() const {
    return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(size_), bytes_.end(),
                       [](uint8_t byte) { return byte == kCanary; });
  }
  // Stricter than GuardIntact(), because the payload must be unchanged too. It suits input that
  // has to be refused before decoding starts; a stream that breaks halfway may leave partial
  // output and is held to GuardIntact() only.
  bool Untouched() const {
    return std::all_of(bytes_.begin(), bytes_.end(), [](uint8_t byte) { return byte == kCanary; });
  }

 private:
  size_t size_;
  std::vector<uint8_t> bytes_;
};

struct InfoResult {
  EFI_STATUS status;
  uint32_t outputSize = kUnwritten32;
  uint32_t scratchSize = kUnwritten32;
  uint16_t attributes = kUnwritten16;
};

InfoResult Info(const std::vector<uint8_t>& section) {
  // The empty braces zero the status but keep the sentinels, since the default member initialisers
  // still apply.
  InfoResult result{};
  result.status = GetCompressedSectionInfo(section.data(), &result.outputSize,
                                           &result.scratchSize, &result.attributes);
  return result;
}

struct ExtractResult {
  EFI_STATUS status;
  uint32_t authentication = kUnwritten32;
  bool pointerKept = false;
};

// Runs the extraction on a scratch buffer of scratchSize bytes. The plain entry point is not told
// a scratch size, so it is used only with the full LZMA_SCRATCH_SIZE; a different size goes to the
// bounded entry point together with the capacity.
ExtractResult Extract(const std::vector<uint8_t>& section, GuardedBuffer& output,
                      uint32_t scratchSize = LZMA_SCRATCH_SIZE) {
  std::vector<uint8_t> scratch(scratchSize);
  ExtractResult result{};
  // The handler gets the address of this local copy, so pointerKept reveals whether it swapped the
  // caller's buffer for another one.
  void* outputPointer = output.data();
  result.status = scratchSize == LZMA_SCRATCH_SIZE
                      ? ExtractCompressedSection(section.data(), &outputPointer, scratch.data(),
                                                 &result.authentication)
                      : ExtractCompressedSectionBounded(section.data(), &outputPointer,
                                                        scratch.data(), scratchSize,
                                                        &result.authentication);
  result.pointerKept = outputPointer == output.data();
  return result;
}

const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> picture = SamplePicture(12000);
  return picture;
}

// Encoded on first use and then shared as const, which saves running the encoder in each test. A
// test that damages the stream works on its own copy.
const std::vector<uint8_t>& PictureStream() {
  static const std::vector<uint8_t> stream = EncodeLzmaStream(Picture());
  return stream;
}

const char* FormName(SectionForm form) {
  return form == SectionForm::Extended ? "Extended" : "Normal";
}

// ---- The two header forms ----------------------------------------------------------------------

class LzmaSectionFormTest : public ::testing::TestWithParam<SectionForm> {};

TEST_P(LzmaSectionFormTest, DecodesByteExactIntoTheCallersBuffer) {
  // With padding 8 the stream no longer starts right behind the header, so the case passes only if
  // the handlers follow DataOffset instead of assuming the header's size.
  for (uint16_t padding : {0, 8}) {
    SCOPED_TRACE("padding " + std::to_string(padding));
    GuidedSectionLayout layout(GetParam());
    // The additional bit makes the value differ from the layout's default, which shows that the
    // attributes are reported as stored in the section.
    layout.attributes = EFI_GUIDED_SECTION_PROCESSING_REQUIRED | 0x0100;
    layout.padding = padding;
    std::vector<uint8_t> section = MakeGuidedSection(PictureStream(), layout);

    InfoResult info = Info(section);
    // The output buffer is sized from this result. If the test went on after a failure, the
    // sentinel 0xDEADBEEF would ask for more than 3.7 GB.
    ASSERT_EQ(info.status, EFI_SUCCESS);
    EXPECT_EQ(info.outputSize, Picture().size());
    EXPECT_EQ(info.scratchSize, 0x10000u);
    EXPECT_EQ(info.attributes, layout.attributes);

    GuardedBuffer output(info.outputSize);
    ExtractResult extract = Extract(section, output);
    ASSERT_EQ(extract.status, EFI_SUCCESS);
    EXPECT_TRUE(extract.pointerKept);
    EXPECT_EQ(extract.authentication, 0u);
    EXPECT_EQ(output.Contents(), Picture());
    EXPECT_TRUE(output.GuardIntact());
  }
}

TEST_P(LzmaSectionFormTest, TheSectionsSizeFieldBoundsTheStream) {
  // Flash goes on after the section; the handlers must stop at the section's own size.
  std::vector<uint8_t> section = MakeGuidedSection(PictureStream(), GuidedSectionLayout(GetParam()));
  // Only the size field shrinks; the last 40 bytes of the stream stay in the vector. A handler
  // that read on past the declared size would decode successfully, so the expected error proves
  // that it stops there. Output written before the input ran out is acceptable, hence the check of
  // the guard alone.
  SetSectionSize(section, GetParam(), static_cast<uint32_t>(section.size() - 40));
  GuardedBuffer output(Picture().size());
  EXPECT_EQ(Extract(section, output).status, EFI_INVALID_PARAMETER);
  EXPECT_TRUE(output.GuardIntact());
}

TEST_P(LzmaSectionFormTest, ForeignGuidWritesNothing) {
  GuidedSectionLayout layout(GetParam());
  // The rest of the section stays well formed, so the GUID is the only reason for refusal. Both
  // handlers must check it before they store a result.
  layout.guid = TextConsolePpiGuid;
  std::vector<uint8_t> section = MakeGuidedSection(PictureStream(), layout);

  InfoResult info = Info(section);
  EXPECT_EQ(info.status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(info.outputSize, kUnwritten32);
  EXPECT_EQ(info.scratchSize, kUnwritten32);
  EXPECT_EQ(info.attributes, kUnwritten16);

  GuardedBuffer output(Picture().size());
  ExtractResult extract = Extract(section, output);
  EXPECT_EQ(extract.status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(extract.authentication, kUnwritten32);
  EXPECT_TRUE(output.Untouched());
}

TEST_P(LzmaSectionFormTest, DecodedSizeOf4GiBIsUnsupported) {
  std::vector<uint8_t> stream = PictureStream();
  // The low 32 bits of this size are zero, so a truncated size would look like an empty picture.
  // The information step still reports the attributes with the error, but leaves both sizes
  // unwritten.
  SetStreamDecodedSize(stream, 0x100000000ull);
  GuidedSectionLayout layout(GetParam());
  std::vector<uint8_t> section = MakeGuidedSection(stream, layout);

  InfoResult info = Info(section);
  EXPECT_EQ(info.status, EFI_UNSUPPORTED);
  EXPECT_EQ(info.attributes, layout.attributes);
  EXPECT_EQ(info.outputSize, kUnwritten32);
  EXPECT_EQ(info.scratchSize, kUnwritten32);

  // A caller that decodes regardless gets the same answer, not a decoding of the low 32 bits.
  GuardedBuffer output(Picture().size());
  EXPECT_EQ(Extract(section, output).status, EFI_UNSUPPORTED);
  EXPECT_TRUE(output.Untouched());
}

// Runs each test of the suite once per header form, with the form's name as the suffix of the test
// name.
INSTANTIATE_TEST_SUITE_P(Forms, LzmaSectionFormTest,
                         ::testing::Values(SectionForm::Normal, SectionForm::Extended),
                         [](const auto& info) { return std::string(FormName(info.param)); });

// ---- Sections whose framing does not hold together -------------------------------------------

struct FramingCase {
  const char* name;
  SectionForm form;
  // Breaks a well-formed section; the section is then kept in a buffer of exactly its bytes.
  std::function<void(std::vector<uint8_t>&)> breakSection;
  // GoogleTest finds this overload when it prints a parameter; without it the message would show
  // the raw bytes of the struct.
  friend void PrintTo(const FramingCase& testCase, std::ostream* out) { *out << testCase.name; }
};

class LzmaSectionFramingTest : public ::testing::TestWithParam<FramingCase> {};

// Both handlers must notice the broken framing on their own, since a caller could run the
// extraction without the information step. The error differs from the EFI_INVALID_PARAMETER
// expected for a bad stream inside sound framing.
TEST_P(LzmaSectionFramingTest, IsReportedCorruptWithoutDecoding) {
  const FramingCase& testCase = GetParam();
  std::vector<uint8_t> section =
      MakeGuidedSection(PictureStream(), GuidedSectionLayout(testCase.form));
  testCase.breakSection(section);
  // Shrinking a vector by resize() keeps its capacity. Asking for the surplus to be released puts
  // the section's end at the end of the allocation, where a memory checker can catch a read beyond
  // it.
  section.shrink_to_fit();

  EXPECT_EQ(Info(section).status, EFI_VOLUME_CORRUPTED);
  GuardedBuffer output(Picture().size());
  EXPECT_EQ(Extract(section, output).status, EFI_VOLUME_CORRUPTED);
  EXPECT_TRUE(output.Untouched());
}

void SetDataOffset(std::vector<uint8_t>& section, SectionForm form, uint16_t offset) {
  Put16(section, DataOffsetField(form), offset);
}

// Cuts the section to its header plus the given number of stream bytes.
void KeepStreamBytes(std::vector<uint8_t>& section, SectionForm form, size_t bytes) {
  // The vector and the size field shrink together, so the framing stays consistent and the short
  // stream is the only thing left to reject.
  section.resize(HeaderSize(form) + bytes);
  SetSectionSize(section, form, static_cast<uint32_t>(section.size()));
}

// The header fields stay readable: the section's size field is what must stop the reads.
void ClaimSize(std::vector<uint8_t>& section, SectionForm form, uint32_t size) {
  SetSectionSize(section, form, size);
  // The vector is cut down to the claimed size, but never below the 4 or 8 bytes that hold the
  // size fields themselves. A claim of 0 in the normal form therefore keeps 4 bytes, and a claim
  // of 8 in the extended form keeps exactly 8.
  section.resize(std::max<size_t>(size, form == SectionForm::Extended ? 8 : 4));
}

// Offsets are tried one past the end, at the end, at the largest 16-bit value and inside the
// header; sizes are tried just below the header and far below it. The casts of s.size() to 16 bits
// lose nothing, because the encoder's buffer limits the stream for a 12000-byte picture to 19024
// bytes.
const FramingCase kFramingCases[] = {
    {"DataOffsetBeyondSection", SectionForm::Normal,
     [](auto& s) { SetDataOffset(s, SectionForm::Normal, static_cast<uint16_t>(s.size() + 1)); }},
    {"DataOffsetAtMaximum", SectionForm::Normal,
     [](auto& s) { SetDataOffset(s, SectionForm::Normal, 0xFFFF); }},
    {"DataOffsetAtSectionEnd", SectionForm::Normal,
     [](auto& s) { SetDataOffset(s, SectionForm::Normal, static_cast<uint16_t>(s.size())); }},
    {"DataOffsetInsideHeader", SectionForm::Normal,
     [](auto& s) { SetDataOffset(s, SectionForm::Normal, 0x10); }},
    {"StreamShorterThanItsHeader", SectionForm::Normal,
     [](auto& s) { KeepStreamBytes(s, SectionForm::Normal, LZMA_HEADER_SIZE - 1); }},
    {"SizeBelowHeader", SectionForm::Normal,
     [](auto& s) { ClaimSize(s, SectionForm::Normal, GUID_SECTION_HEADER_SIZE - 1); }},
    {"SizeZero", SectionForm::Normal, [](auto& s) { ClaimSize(s, SectionForm::Normal, 0); }},
    {"ExtendedDataOffsetBeyondSection", SectionForm::Extended,
     [](auto& s) { SetDataOffset(s, SectionForm::Extended, static_cast<uint16_t>(s.size() + 1)); }},
    {"ExtendedStreamShorterThanItsHeader", SectionForm::Extended,
     [](auto& s) { KeepStreamBytes(s, SectionForm::Extended, LZMA_HEADER_SIZE - 1); }},
    {"ExtendedSizeBelowHeader", SectionForm::Extended,
     [](auto& s) { ClaimSize(s, SectionForm::Extended, GUID_SECTION2_HEADER_SIZE - 1); }},
    {"ExtendedSizeBelowNormalHeader", SectionForm::Extended,
     [](auto& s) { ClaimSize(s, SectionForm::Extended, 8); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, LzmaSectionFramingTest, ::testing::ValuesIn(kFramingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Streams the decoder rejects ----------------------------------------------------------------

struct StreamFaultCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> breakStream;
  friend void PrintTo(const StreamFaultCase& testCase, std::ostream* out) { *out << testCase.name; }
};

class LzmaStreamFaultTest : public ::testing::TestWithParam<StreamFaultCase> {};

// The information step must succeed even for these streams, as it reports the declared size
// without decoding. The buffer then has exactly that size: where the header claims 6000 bytes for
// a 12000-byte picture, a decoder that ignored the claim would run into the guard.
TEST_P(LzmaStreamFaultTest, FailsWithoutWritingPastTheDeclaredSize) {
  std::vector<uint8_t> stream = PictureStream();
  GetParam().breakStream(stream);
  std::vector<uint8_t> section = MakeGuidedSection(stream);

  // The caller sizes its buffer from the information step, as any boot component does.
  InfoResult info = Info(section);
  ASSERT_EQ(info.status, EFI_SUCCESS);
  GuardedBuffer output(info.outputSize);
  EXPECT_EQ(Extract(section, output).status, EFI_INVALID_PARAMETER);
  EXPECT_TRUE(output.GuardIntact());
}

// A properties byte encodes (pb * 5 + lp) * 9 + lc, whose largest valid value is (4 * 5 + 4) * 9 +
// 8 = 224, so 225 is the first invalid one. The oversized-table case uses the valid byte 134 and
// fails for lack of scratch memory instead. Declaring one byte too many makes the end marker
// arrive after 12000 of 12001 bytes.
const StreamFaultCase kStreamFaultCases[] = {
    {"HeaderOnly", [](auto& s) { s.resize(LZMA_HEADER_SIZE); }},
    {"TruncatedData", [](auto& s) { s.resize(LZMA_HEADER_SIZE + (s.size() - LZMA_HEADER_SIZE) / 2); }},
    {"PropertiesByte225", [](auto& s) { s[0] = 225; }},
    {"PropertiesByte255", [](auto& s) { s[0] = 255; }},
    // lc 8, lp 4: tables of several megabytes never fit the scratch buffer.
    {"TablesBeyondScratch", [](auto& s) { s[0] = (2 * 5 + 4) * 9 + 8; }},
    {"DeclaredSizeShorterThanData", [](auto& s) { SetStreamDecodedSize(s, Picture().size() / 2); }},
    {"DeclaredSizeLongerThanData", [](auto& s) { SetStreamDecodedSize(s, Picture().size() + 1); }},
    {"CorruptData",
     [](auto& s) { std::fill(s.begin() + LZMA_HEADER_SIZE + 40, s.begin() + LZMA_HEADER_SIZE + 80, 0xFF); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, LzmaStreamFaultTest, ::testing::ValuesIn(kStreamFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Scratch capacity -------------------------------------------------------------------------

struct ScratchCase {
  uint32_t lc;
  uint32_t lp;
  uint32_t capacity;
  bool decodes;
};

// Calls the bounded decoder adapter directly, without a section around the stream, so the result
// depends only on the coding parameters and the capacity.
class LzmaScratchCapacityTest : public ::testing::TestWithParam<ScratchCase> {};

// This decoder takes its tables in one request of (1846 + 768 << (lc + lp)) * 2 bytes.
TEST_P(LzmaScratchCapacityTest, TablesMustFitTheScratchActuallySupplied) {
  const ScratchCase& testCase = GetParam();
  std::vector<uint8_t> stream = EncodeLzmaStream(Picture(), {testCase.lc, testCase.lp, 2});
  // The scratch buffer is guarded as well: its real size equals the capacity passed on, so tables
  // that outgrow it would damage the guard.
  GuardedBuffer scratch(testCase.capacity);
  GuardedBuffer output(Picture().size());

  EFI_STATUS status = LzmaDecompressBufferBounded(stream.data(), static_cast<uint32_t>(stream.size()),
                                                  output.data(), scratch.data(), testCase.capacity);
  EXPECT_EQ(status, testCase.decodes ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
  if (testCase.decodes) {
    EXPECT_EQ(output.Contents(), Picture());
  }
  EXPECT_TRUE(scratch.GuardIntact());
  EXPECT_TRUE(output.GuardIntact());
}

// For lc + lp = 3 the request is (1846 + 768 * 8) * 2 = 15980 bytes, and for a sum of 4 it is
// (1846 + 768 * 16) * 2 = 28268. Only the sum counts, which is why lc 0 with lp 3 fits like lc 3
// with lp 0, and lc 2 with lp 2 fails like lc 4 with lp 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LzmaScratchCapacityTest,
    ::testing::Values(ScratchCase{3, 0, 16384, true},    // 15980 bytes
                      ScratchCase{0, 3, 16384, true},
                      ScratchCase{3, 0, 15980, true},    // exact fit
                      ScratchCase{3, 0, 15979, false},   // one byte short
                      ScratchCase{4, 0, 16384, false},   // 28268 bytes
                      ScratchCase{2, 2, 16384, false},
                      ScratchCase{4, 0, 65536, true}),
    [](const auto& info) {
      // The capacity has to be part of the name, because lc 3 with lp 0 occurs with three
      // capacities and test names must be unique.
      return "Lc" + std::to_string(info.param.lc) + "Lp" + std::to_string(info.param.lp) + "In" +
             std::to_string(info.param.capacity);
    });

// The same section needs 28268 bytes of tables, so it fails with 16384 bytes through the bounded
// entry point and decodes with the full scratch size through the plain one.
TEST(LzmaScratchCapacity, SectionHandlersHonourTheBound) {
  std::vector<uint8_t> section = MakeGuidedSection(EncodeLzmaStream(Picture(), {4, 0, 2}));
  GuardedBuffer small(Picture().size());
  EXPECT_EQ(Extract(section, small, 16384).status, EFI_INVALID_PARAMETER);
  GuardedBuffer full(Picture().size());
  ASSERT_EQ(Extract(section, full).status, EFI_SUCCESS);
  EXPECT_EQ(full.Contents(), Picture());
}

// ---- The adapter's own guards ------------------------------------------------------------------

TEST(LzmaDecompressBuffer, RejectsWhatCannotBeAStream) {
  std::vector<uint8_t> scratch(LZMA_SCRATCH_SIZE);
  GuardedBuffer output(Picture().size());
  // One byte short of the 13-byte stream header, so the decoded size cannot be read completely.
  std::vector<uint8_t> twelve(PictureStream().begin(), PictureStream().begin() + 12);
  EXPECT_EQ(LzmaDecompressBuffer(twelve.data(), 12, output.data(), scratch.data()),
            EFI_INVALID_PARAMETER);

  std::vector<uint8_t> huge = PictureStream();
  // The low 32 bits equal the picture's true size, so an adapter that dropped the high half would
  // decode successfully. The adapter answers EFI_INVALID_PARAMETER here, while the section
  // handlers report EFI_UNSUPPORTED for such sizes.
  SetStreamDecodedSize(huge, 0x100000000ull + Picture().size());
  EXPECT_EQ(LzmaDecompressBuffer(huge.data(), static_cast<uint32_t>(huge.size()), output.data(),
                                 scratch.data()),
            EFI_INVALID_PARAMETER);
  EXPECT_TRUE(output.Untouched());
}

TEST(LzmaSectionHandlers, NullArgumentsAreRejected) {
  std::vector<uint8_t> section = MakeGuidedSection(PictureStream());
  std::vector<uint8_t> scratch(LZMA_SCRATCH_SIZE);
  uint32_t size = 0;
  uint32_t scratchSize = 0;
  uint16_t attributes = 0;
  uint32_t authentication = 0;
  // The argument passed below is a valid address that holds a null pointer, so the handler has to
  // check the buffer pointer itself as well as the argument.
  void* nowhere = nullptr;
  EXPECT_EQ(GetCompressedSectionInfo(nullptr, &size, &scratchSize, &attributes), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GetCompressedSectionInfo(section.data(), nullptr, &scratchSize, &attributes),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(ExtractCompressedSection(section.data(), &nowhere, scratch.data(), &authentication),
            EFI_INVALID_PARAMETER);
  GuardedBuffer output(Picture().size());
  void* pointer = output.data();
  EXPECT_EQ(ExtractCompressedSection(section.data(), &pointer, nullptr, &authentication),
            EFI_INVALID_PARAMETER);
  EXPECT_TRUE(output.Untouched());
}

// ---- The scratch allocator ---------------------------------------------------------------------

class ScratchAllocatorTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture and calls this before each test, so every test starts with all
  // 100 bytes free.
  void SetUp() override { InitializeScratchAllocator(&allocator, buffer, sizeof(buffer)); }
  uint8_t buffer[100] = {};
  LzmaScratchAllocator allocator;
};

TEST_F(ScratchAllocatorTest, ExactFitSucceedsAndLeavesNothing) {
  EXPECT_EQ(ScratchAlloc(&allocator, sizeof(buffer)), buffer);
  EXPECT_EQ(allocator.Remaining, 0u);
  EXPECT_EQ(ScratchAlloc(&allocator, 1), nullptr);
}

TEST_F(ScratchAllocatorTest, OneByteMoreThanRemainsFailsAndKeepsTheState) {
  // The refused request must leave no trace, so that a smaller one can still be served afterwards.
  EXPECT_EQ(ScratchAlloc(&allocator, sizeof(buffer) + 1), nullptr);
  EXPECT_EQ(allocator.Remaining, sizeof(buffer));
  EXPECT_EQ(allocator.NextFree, buffer);
}

// The second block starts right after the first one's 3 bytes, with no rounding up. After 3 + 5
// bytes, 92 remain; freeing the last block does not change that, and the next allocation starts at
// offset 8.
TEST_F(ScratchAllocatorTest, BlocksFollowEachOtherUnalignedAndFreeingReturnsNothing) {
  void* first = ScratchAlloc(&allocator, 3);
  void* second = ScratchAlloc(&allocator, 5);
  EXPECT_EQ(first, buffer);
  EXPECT_EQ(second, buffer + 3);
  ScratchFree(&allocator, second);
  EXPECT_EQ(allocator.Remaining, sizeof(buffer) - 8);
  EXPECT_EQ(ScratchAlloc(&allocator, 1), buffer + 8);
}

// The decoder knows only the Interface member and hands its address back to the callback. The
// callback must get from there to the allocator's own state, which the drop from 100 to 90
// remaining bytes confirms.
TEST_F(ScratchAllocatorTest, IsTheDecodersAllocatorInterface) {
  ISzAlloc* decoderView = &allocator.Interface;
  EXPECT_EQ(decoderView->Alloc(decoderView, 10), buffer);
  EXPECT_EQ(allocator.Remaining, sizeof(buffer) - 10);
}

}  // namespace
}  // namespace qel::test
