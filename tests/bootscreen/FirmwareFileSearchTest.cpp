// The three lookups on the board's flash: where the windows end, how the walks step from volume
// to volume, file to file and section to section, and what the scan costs in flash reads.
#include <gtest/gtest.h>

#include "flash/FlashFixtures.h"

namespace {

using board::FileSystem;
using namespace flashtest;

class FirmwareFileSearchTest : public ::testing::Test {
 protected:
  std::unique_ptr<board::VirtualBoard> board = ErasedFlashBoard();
  board::FlashDevice& flash = FlashOf(*board);
  StripBuffers buffers;
  const std::vector<uint8_t> content = StripBytes(1);
};

enum class Lookup { Fingerprint, DefaultLogo };

struct WindowCase {
  FileSystem fileSystem;
  uint32_t volumeBase;
  Lookup lookup;
  bool found;
};

TEST_F(FirmwareFileSearchTest, WindowsBoundThePositionOfTheFileSystemGuid) {
  const WindowCase cases[] = {
      {FileSystem::Ffs2, 0xFFA8FFF0, Lookup::Fingerprint, true},
      {FileSystem::Ffs2, 0xFFAAFFE0, Lookup::Fingerprint, true},
      {FileSystem::Ffs2, 0xFFA8FFE0, Lookup::Fingerprint, false},
      {FileSystem::Ffs2, 0xFFAAFFF0, Lookup::Fingerprint, false},
      {FileSystem::Ffs3, 0xFF120FF0, Lookup::DefaultLogo, true},
      {FileSystem::Ffs3, 0xFFA8FFE0, Lookup::DefaultLogo, true},
      {FileSystem::Ffs3, 0xFF120FE0, Lookup::DefaultLogo, false},
      {FileSystem::Ffs3, 0xFFA8FFF0, Lookup::DefaultLogo, false},
      // Each window looks for its own file system only.
      {FileSystem::Ffs3, 0xFFA90000, Lookup::Fingerprint, false},
      {FileSystem::Ffs2, 0xFF200000, Lookup::DefaultLogo, false},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "volume at 0x" << c.volumeBase);
    flash.erase();
    std::vector<uint8_t> volume = Volume(
        c.fileSystem, {FingerprintFile(0x5A5A, 0xFF), File(DefaultLogoFileGuid, board::RawSection(content))});
    flash.program(c.volumeBase, volume);
    UINT16 value = 0;
    UINT8 flag = 0;
    EFI_STATUS expected = c.found ? EFI_SUCCESS : EFI_NOT_FOUND;
    if (c.lookup == Lookup::Fingerprint) {
      ASSERT_EQ(ReadLogoFingerprint(&value, &flag), expected);
      if (c.found) EXPECT_EQ(value, 0x5A5A);
    } else {
      ASSERT_EQ(ReadDefaultLogoChecksum(&value), expected);
      if (c.found) EXPECT_EQ(value, board::FindFileIntegrityCheck(volume, DefaultLogoFileGuid));
    }
  }
}

TEST_F(FirmwareFileSearchTest, BrokenFileSizeEndsTheVolumeAndTheScanGoesOnInsideIt) {
  constexpr uint32_t base = 0xFFA90000, length = 0x2000, inner = 0x1000;
  const uint32_t sizes[] = {0, 0xFFFFFF, 0xFFFFF9, 8, length};  // the last runs past the volume
  for (uint32_t size : sizes) {
    SCOPED_TRACE(::testing::Message() << "file size 0x" << std::hex << size);
    flash.erase();
    std::vector<uint8_t> outer =
        Volume(FileSystem::Ffs2, {File(ForeignGuid, board::RawSection(std::span(content).first(64))),
                                  FingerprintFile(0x1111, 0xFF)}, length);
    board::PutLe(outer, board::VolumeHeaderLength + FFS_FILE_SIZE_OFFSET, size, 3);
    flash.program(base, outer);
    // Erased space of the outer volume holds another volume; only the scan reaches it.
    flash.program(base + inner, Volume(FileSystem::Ffs2, {FingerprintFile(0x2222, 0x00)}));
    UINT16 value = 0;
    UINT8 flag = 0xAA;
    ASSERT_EQ(ReadLogoFingerprint(&value, &flag), EFI_SUCCESS);
    EXPECT_EQ(value, 0x2222);
    EXPECT_EQ(flag, 0x00);
  }
}

TEST_F(FirmwareFileSearchTest, SectionsBeforeTheGuidDefinedOneAreSteppedOver) {
  const uint8_t odd[5] = {1, 2, 3, 4, 5};  // a raw section of 9 bytes steps by 12
  std::vector<uint8_t> raw = board::RawSection(odd);
  std::vector<uint8_t> lzma = board::LzmaSection(content);
  std::vector<uint8_t> volume =
      Volume(FileSystem::Ffs2, {File(StripName(3), board::JoinSections({raw, raw, lzma}))});
  flash.program(0xFFA90000, volume);
  ASSERT_EQ(buffers.extract(StripName(3)), EFI_SUCCESS);
  EXPECT_EQ(buffers.output, content);
  // Exactly the section is handed to the decoder as plain memory.
  uint32_t section = 0xFFA90000 + board::VolumeHeaderLength + FFS_FILE_HEADER_SIZE + 12 + 12;
  ASSERT_FALSE(flash.mappings().empty());
  EXPECT_EQ(flash.mappings().back().address, section);
  EXPECT_EQ(flash.mappings().back().length, lzma.size());
}

TEST_F(FirmwareFileSearchTest, FileWithoutAGuidDefinedSectionLetsTheSearchGoOn) {
  const uint8_t bytes[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  const uint8_t erased[4] = {0x10, 0x00, 0x00, 0xFF};
  const uint8_t empty[4] = {0x00, 0x00, 0x00, EFI_SECTION_RAW};
  const std::vector<uint8_t> bodies[] = {
      board::RawSection(bytes),
      board::JoinSections({board::RawSection(bytes), erased, board::LzmaSection(content)}),
      board::JoinSections({empty, board::LzmaSection(content)}),
      {},
  };
  for (bool laterVolume : {false, true}) {
    for (const auto& body : bodies) {
      SCOPED_TRACE(::testing::Message() << "body of " << body.size() << " bytes, later volume "
                                        << laterVolume);
      flash.erase();
      std::vector<uint8_t> bad = File(StripName(0), body);
      std::vector<uint8_t> good = StripFile(StripName(0), content);
      if (laterVolume) {
        flash.program(0xFFA90000, Volume(FileSystem::Ffs2, {bad}));
        flash.program(0xFFAA0000, Volume(FileSystem::Ffs2, {good}));
      } else {
        flash.program(0xFFA90000, Volume(FileSystem::Ffs2, {bad, good}));
      }
      std::fill(buffers.output.begin(), buffers.output.end(), 0);
      ASSERT_EQ(buffers.extract(StripName(0)), EFI_SUCCESS);
      EXPECT_EQ(buffers.output, content);
    }
  }
}

TEST_F(FirmwareFileSearchTest, FirstGuidDefinedSectionEndsTheSearchWhateverItGives) {
  std::vector<uint8_t> hugeStream = board::EncodeLzma(content);
  board::PutLe(hugeStream, 5, uint64_t{1} << 32, 8);
  struct Case {
    std::vector<uint8_t> section;
    EFI_STATUS expected;
  } cases[] = {
      {board::GuidDefinedSection(ForeignGuid, board::EncodeLzma(content)), EFI_INVALID_PARAMETER},
      {board::GuidDefinedSection(LzmaSectionGuid, hugeStream), EFI_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    flash.erase();
    flash.program(0xFFA90000, Volume(FileSystem::Ffs2, {File(StripName(7), c.section),
                                                         StripFile(StripName(7), content)}));
    std::fill(buffers.output.begin(), buffers.output.end(), 0xCD);
    EXPECT_EQ(buffers.extract(StripName(7)), c.expected);
    EXPECT_EQ(std::count(buffers.output.begin(), buffers.output.end(), 0xCD), LOGO_STRIP_OUTPUT_SIZE);
  }
}

TEST_F(FirmwareFileSearchTest, FingerprintFileCountsOnlyWithItsSignature) {
  flash.program(0xFFA90000, Volume(FileSystem::Ffs2, {FingerprintFile(0x1111, 0xFF, ForeignGuid),
                                                       FingerprintFile(0x2222, 0x00)}));
  UINT16 value = 0;
  UINT8 flag = 0xAA;
  ASSERT_EQ(ReadLogoFingerprint(&value, &flag), EFI_SUCCESS);
  EXPECT_EQ(value, 0x2222);
  EXPECT_EQ(flag, 0x00);

  flash.erase();
  flash.program(0xFFA90000, Volume(FileSystem::Ffs2, {FingerprintFile(0x1111, 0xFF, ForeignGuid)}));
  EXPECT_EQ(ReadLogoFingerprint(&value, &flag), EFI_NOT_FOUND);
}

TEST_F(FirmwareFileSearchTest, ExtendedSectionFormIsDecodedWithItsExtendedSize) {
  std::vector<uint8_t> section = board::GuidDefinedSection(
      LzmaSectionGuid, board::EncodeLzma(content), EFI_GUIDED_SECTION_PROCESSING_REQUIRED, true);
  ASSERT_EQ(board::GetLe(section, 0, 3), SECTION_EXTENDED_SIZE_MARK);
  const uint8_t tail[12] = {};
  flash.program(0xFFA90000, Volume(FileSystem::Ffs2, {File(StripName(47), board::JoinSections(
                                                                              {section, board::RawSection(tail)}))}));
  ASSERT_EQ(buffers.extract(StripName(47)), EFI_SUCCESS);
  EXPECT_EQ(buffers.output, content);
  ASSERT_FALSE(flash.mappings().empty());
  EXPECT_EQ(flash.mappings().back().length, section.size());
}

// One 32-bit read per 16-byte position; a position that starts like the GUID costs a read for
// every further word that matches, and one for the word that does not.
TEST_F(FirmwareFileSearchTest, ScanReadsOneWordPerPosition) {
  const uint8_t* guid = reinterpret_cast<const uint8_t*>(&FirmwareFileSystem3Guid);
  flash.program(0xFF200000, std::span(guid, 4));
  flash.program(0xFF300000, std::span(guid, 12));
  size_t before = board->trace().size();
  UINT16 value = 0;
  EXPECT_EQ(ReadDefaultLogoChecksum(&value), EFI_NOT_FOUND);
  std::vector<board::TraceEntry> reads = board->trace().since(before);
  constexpr uint32_t positions = (MAIN_FIRMWARE_WINDOW_END - MAIN_FIRMWARE_WINDOW_START) / 16;
  EXPECT_EQ(positions, 618240u);
  EXPECT_EQ(reads.size(), positions + 1 + 3);
  uint32_t next = MAIN_FIRMWARE_WINDOW_START;
  for (const board::TraceEntry& e : reads) {
    ASSERT_EQ(e.op, board::TraceOp::MemRead);
    ASSERT_EQ(e.width, 32);
    if (e.address % 16 == 0) {
      ASSERT_EQ(e.address, next);
      next += 16;
    }
  }
  EXPECT_EQ(next, MAIN_FIRMWARE_WINDOW_END);
}

}  // namespace

// After an update the old copy of a file is marked deleted and its replacement follows it; a file
// cut short by a power loss is left with its header only half marked. The state is read with the
// volume's erase polarity, and the highest bit set tells how far the writer got.
struct FileStateCase {
  bool erasedIsOne;
  uint8_t state;
  bool used;
};

TEST_F(FirmwareFileSearchTest, DeletedAndUnfinishedFilesAreSteppedOver) {
  const FileStateCase cases[] = {
      {true, 0xF8, true},    // data valid
      {true, 0xF0, true},    // marked for update: still the valid copy
      {true, 0xE8, false},   // deleted
      {true, 0xE0, false},   // marked for update, then deleted
      {true, 0xFC, false},   // header valid, data not yet written
      {true, 0xFE, false},   // header under construction
      {true, 0xD8, false},   // header invalid
      {true, 0xFF, false},   // nothing marked at all
      {false, 0x07, true},   // the same states with erased bits reading 0
      {false, 0x0F, true},
      {false, 0x17, false},
      {false, 0x03, false},
      {false, 0x00, false},
      {false, 0xF8, false},  // valid only under the other polarity
  };
  const std::vector<uint8_t> strip = StripBytes(3), replacement = StripBytes(4);
  for (const FileStateCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "erase polarity " << c.erasedIsOne << ", state 0x"
                                      << std::hex << int{c.state});
    flash.erase();
    std::vector<uint8_t> oldFingerprint = FingerprintFile(0x1111, 0xFF);
    std::vector<uint8_t> oldStrip = StripFile(StripName(0), strip);
    oldFingerprint[FFS_FILE_STATE_OFFSET] = c.state;
    oldStrip[FFS_FILE_STATE_OFFSET] = c.state;
    std::vector<uint8_t> newFingerprint = FingerprintFile(0x2222, 0xFF);
    std::vector<uint8_t> newStrip = StripFile(StripName(0), replacement);
    if (!c.erasedIsOne) {
      newFingerprint[FFS_FILE_STATE_OFFSET] = 0x07;
      newStrip[FFS_FILE_STATE_OFFSET] = 0x07;
    }
    std::vector<uint8_t> volume =
        Volume(FileSystem::Ffs2, {oldFingerprint, oldStrip, newFingerprint, newStrip});
    uint32_t attributes = static_cast<uint32_t>(board::GetLe(volume, FV_HEADER_ATTRIBUTES_OFFSET, 4));
    attributes = c.erasedIsOne ? attributes | EFI_FVB2_ERASE_POLARITY : attributes & ~EFI_FVB2_ERASE_POLARITY;
    board::PutLe(volume, FV_HEADER_ATTRIBUTES_OFFSET, attributes, 4);
    flash.program(0xFFA90000, volume);

    UINT16 value = 0;
    UINT8 flag = 0;
    ASSERT_EQ(ReadLogoFingerprint(&value, &flag), EFI_SUCCESS);
    EXPECT_EQ(value, c.used ? 0x1111 : 0x2222);
    ASSERT_EQ(buffers.extract(StripName(0)), EFI_SUCCESS);
    EXPECT_EQ(buffers.output, c.used ? strip : replacement);
  }
}
