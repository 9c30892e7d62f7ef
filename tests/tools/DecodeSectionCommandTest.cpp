// decode-section, called directly on section files in a scratch directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "bootscreen/LzmaTestStreams.h"
#include "tools/qelboard/DecodeSectionCommand.h"

namespace qel::test {
namespace {

namespace fs = std::filesystem;

// Each test writes a guided section into a scratch directory of its own, runs DecodeSectionCommand
// on it in-process, and checks the exit code, the text collected in err and the output file. Good
// input yields 0, silence and the original picture; bad input yields 2; an output that cannot be
// written yields 1. The failure cases are table rows that start from the same picture and spoil
// one property, so the message can be tied to that property. SetUp must run before Write or Run,
// since both work with paths under the directory it creates.
class DecodeSectionCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterized test's name contains a slash, as in
    // "ExitsWithItsCodeAndWritesNoOutput/MissingFile", so this path can be nested and needs
    // create_directories rather than create_directory.
    directory = fs::temp_directory_path() /
                ("qel-decode-section-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run left behind; a stale decoded.bin would break the checks that
    // no output exists.
    fs::remove_all(directory);
    fs::create_directories(directory);
  }
  void TearDown() override { fs::remove_all(directory); }

  fs::path Write(const std::vector<uint8_t>& bytes) {
    fs::path path = directory / "section.bin";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned. A second call replaces the first section.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A file that cannot be opened reads as empty.
  static std::vector<uint8_t> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Messages accumulate in err over several runs in one test.
  int Run(const fs::path& section, const fs::path& output) {
    return qelboard::DecodeSectionCommand(section.string(), output.string(), err);
  }

  fs::path directory;
  std::ostringstream err;
  const std::vector<uint8_t> picture = SamplePicture(5000);
};

TEST_F(DecodeSectionCommandTest, WritesTheDecodedBytesOfEitherForm) {
  for (SectionForm form : {SectionForm::Normal, SectionForm::Extended}) {
    fs::path output = directory / "decoded.bin";
    ASSERT_EQ(Run(Write(MakeGuidedSection(EncodeLzmaStream(picture), GuidedSectionLayout(form))),
                  output),
              0);
    EXPECT_EQ(Read(output), picture);
  }
  // Covers both passes, as err is not cleared between them.
  EXPECT_EQ(err.str(), "");
}

struct FailureCase {
  const char* name;
  // Builds the section file's bytes from the picture; nullopt means that no file is written.
  std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>& picture)> file;
  int exitCode;
  const char* message;
  friend void PrintTo(const FailureCase& testCase, std::ostream* out) { *out << testCase.name; }
};

// WithParamInterface adds only GetParam; TestWithParam would bring in a second ::testing::Test
// base beside the fixture's.
class DecodeSectionFailureTest : public DecodeSectionCommandTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DecodeSectionFailureTest, ExitsWithItsCodeAndWritesNoOutput) {
  const FailureCase& testCase = GetParam();
  std::optional<std::vector<uint8_t>> bytes = testCase.file(picture);
  fs::path section = bytes ? Write(*bytes) : directory / "missing.bin";
  fs::path output = directory / "decoded.bin";
  EXPECT_EQ(Run(section, output), testCase.exitCode);
  EXPECT_THAT(err.str(), ::testing::HasSubstr(testCase.message));
  EXPECT_FALSE(fs::exists(output));
}

// A section that is not one the handlers decode is bad input (2), and the message names why in
// terms of the file, not as the handlers' status.
const FailureCase kFailureCases[] = {
    {"MissingFile", [](auto&) { return std::nullopt; }, 2, "decode-section: cannot read"},
    {"ForeignGuid",
     [](auto& picture) {
       GuidedSectionLayout layout;
       layout.guid = TextConsolePpiGuid;
       return std::optional(MakeGuidedSection(EncodeLzmaStream(picture), layout));
     },
     2, "GUID is 33B79657-8BC9-4920-A9B5-35205889B917, not the LZMA section GUID EE4E5898-3914-4259-9D6E-DC7BD79403CF"},
    {"TruncatedStream",
     [](auto& picture) {
       std::vector<uint8_t> stream = EncodeLzmaStream(picture);
       // Cut before wrapping, so the section is built around the shorter stream;
       // FileShorterThanItsSection cuts after wrapping instead.
       stream.resize(stream.size() / 2);
       return std::optional(MakeGuidedSection(stream));
     },
     2, "the stream is cut at byte"},
    {"CorruptStream",
     [](auto& picture) {
       std::vector<uint8_t> stream = EncodeLzmaStream(picture);
       // Starts beyond the 13-byte LZMA header, leaving properties and decoded size intact, and
       // keeps the length, so the damage shows up as corruption and not as a cut.
       for (size_t i = 40; i < stream.size() - 8; i += 3) stream[i] ^= 0xA5;
       return std::optional(MakeGuidedSection(stream));
     },
     2, "the stream is corrupt at byte"},
    {"BadPropertiesByte",
     [](auto& picture) {
       std::vector<uint8_t> stream = EncodeLzmaStream(picture);
       // Valid LZMA properties bytes stay below 9 * 5 * 5 = 225. The message counts from the
       // section's start, where the stream follows 24 header bytes.
       stream[0] = 0xFF;
       return std::optional(MakeGuidedSection(stream));
     },
     2, "bad properties: byte 0xFF at byte 24"},
    {"TablesLargerThanTheScratch",
     [](auto& picture) {
       std::vector<uint8_t> stream = EncodeLzmaStream(picture);
       // The byte is 134. Literal tables take 768 << (8 + 4) two-byte entries, 6291456 of the
       // 6295148 bytes reported.
       stream[0] = (2 * 5 + 4) * 9 + 8;  // pb 2, lp 4, lc 8: valid, but tables of 6 MB
       return std::optional(MakeGuidedSection(stream));
     },
     2,
     "bad properties: lc 8 and lp 4 need 6295148 bytes of tables, more than the module's 65536"},
    {"DataOffsetPastTheEnd",
     [](auto& picture) {
       std::vector<uint8_t> section = MakeGuidedSection(EncodeLzmaStream(picture));
       // 0xFFF0 is the 65520 of the message.
       Put16(section, DataOffsetField(SectionForm::Normal), 0xFFF0);
       return std::optional(section);
     },
     2, "DataOffset 65520 lies outside its data"},
    {"DecodedSizeOf4GiB",
     [](auto& picture) {
       std::vector<uint8_t> stream = EncodeLzmaStream(picture);
       // 2^32, the first size that 32 bits cannot hold.
       SetStreamDecodedSize(stream, 0x100000000ull);
       return std::optional(MakeGuidedSection(stream));
     },
     2, "the stream declares 4294967296 decoded bytes, 4 GiB or more"},
    {"FileShorterThanItsSection",
     [](auto& picture) {
       std::vector<uint8_t> section = MakeGuidedSection(EncodeLzmaStream(picture));
       section.resize(section.size() - 1);
       return std::optional(section);
     },
     2, "declares"},
    {"TwoBytes", [](auto&) { return std::optional(std::vector<uint8_t>{0x20, 0x00}); }, 2,
     "too short"},
};

// These names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeSectionFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An output that cannot be written is a failed job (1), as for every other qelboard output; an
// output that is the section itself is refused (2) before it is read, and the section stays.
TEST_F(DecodeSectionCommandTest, UnwritableOutputIsAFailedJob) {
  fs::path section = Write(MakeGuidedSection(EncodeLzmaStream(picture)));
  EXPECT_EQ(Run(section, directory / "no-such-directory" / "decoded.bin"), 1);
  EXPECT_THAT(err.str(), ::testing::HasSubstr("decode-section: cannot write"));
  std::vector<uint8_t> before = Read(section);
  // The "." spells the same file differently, so comparing the two strings would not catch it.
  EXPECT_EQ(Run(section, directory / "." / "section.bin"), 2);
  EXPECT_THAT(err.str(), ::testing::HasSubstr("SECTION and OUTPUT name the same file"));
  EXPECT_EQ(Read(section), before);
}

// Inputs that are no section file: a directory cannot be read; a source without end is refused
// once it holds more than a flash part, not read until memory runs out.
TEST_F(DecodeSectionCommandTest, InputsThatAreNoSectionFileAreRefused) {
  struct Case {
    fs::path input;
    int status;
    const char* says;
  } cases[] = {{directory, 2, "decode-section: cannot read"},
               {"/dev/zero", 2, "more than the 16777216 bytes"}};
  for (const Case& c : cases) {
    // Drops the previous case's message, which could otherwise satisfy this case's check.
    err.str("");
    EXPECT_EQ(Run(c.input, directory / "decoded.bin"), c.status) << c.input;
    EXPECT_THAT(err.str(), ::testing::HasSubstr(c.says)) << c.input;
  }
}

}  // namespace
}  // namespace qel::test
