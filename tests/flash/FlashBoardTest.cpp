// The board's flash part and the flash settings: what the module finds in each window.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformServices.h"
#include "board/flash/BootScreenVolumes.h"
#include "flash/FlashFixtures.h"
#include "fonts/TempDirectory.h"

namespace {

using namespace flashtest;
using board::FileSystem;

TEST(FlashDevice, ReadsLittleEndianAtAnyWidthAndIgnoresWrites) {
  auto b = ErasedFlashBoard();
  const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55};
  // The start address is odd on purpose: the 32-bit read at 0xFF800001 takes 11 22 33 44 and gives
  // 0x44332211, and the 16-bit read one byte further takes 22 33 and gives 0x3322.
  FlashOf(*b).program(0xFF800001, bytes);
  EXPECT_EQ(MemoryRead32(0xFF000000), 0xFFFFFFFFu);
  EXPECT_EQ(MemoryRead32(0xFF800001), 0x44332211u);
  EXPECT_EQ(MemoryRead16(0xFF800002), 0x3322u);
  EXPECT_EQ(MemoryRead8(0xFF800005), 0x55u);
  // Both writes aim at bytes programmed above with nonzero values, so a write that got through
  // would show as zeros in the two reads that follow.
  MemoryWrite32(0xFF800001, 0);
  MemoryWrite8(0xFF800005, 0);
  EXPECT_EQ(MemoryRead32(0xFF800001), 0x44332211u);
  EXPECT_EQ(MemoryRead8(0xFF800005), 0x55u);
  // A read that wraps past 4 GiB sees nothing of the part beyond its top.
  EXPECT_EQ(MemoryRead32(0xFFFFFFFE), 0xFFFFFFFFu);
}

TEST(FlashDevice, MapsOnlyRangesInsideThePart) {
  auto b = ErasedFlashBoard();
  const uint8_t bytes[] = {0xA1, 0xB2, 0xC3};
  // Three bytes from 0xFFFFFFFD end exactly at 4 GiB, the last place where this array fits.
  FlashOf(*b).program(0xFFFFFFFD, bytes);
  const auto* mapped = static_cast<const uint8_t*>(MapPhysicalRange(0xFFFFFFFD, 3));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(mapped, mapped + 3), std::vector<uint8_t>(bytes, bytes + 3));
  // One byte more than the part holds from here: the range would end at 4 GiB + 1, and the whole
  // mapping is refused instead of being shortened.
  EXPECT_EQ(MapPhysicalRange(0xFFFFFFFD, 4), nullptr);
  // This range straddles the lower edge: its first byte lies just below 0xFF000000 and its second
  // is the part's first byte.
  EXPECT_EQ(MapPhysicalRange(0xFEFFFFFF, 2), nullptr);
  // Programming has the same upper bound as mapping, but reports it by throwing: 0xFFFFFFFE plus
  // three bytes passes 4 GiB by one.
  EXPECT_THROW(FlashOf(*b).program(0xFFFFFFFE, bytes), std::out_of_range);
}

// Empty pieces come without storage (a null data pointer); building and programming them must not
// hand that pointer to memcpy, which the sanitizer build reports.
TEST(FlashBuilders, EmptyPiecesBuildAndProgramNothing) {
  // With no payload the size is that of the header alone, 4 bytes for a raw section.
  EXPECT_EQ(board::RawSection({}).size(), 4u);
  EXPECT_EQ(board::GuidDefinedSection(LzmaSectionGuid, {}).size(), size_t{GUID_SECTION_HEADER_SIZE});
  EXPECT_EQ(File(ForeignGuid, {}).size(), size_t{FFS_FILE_HEADER_SIZE});
  auto b = ErasedFlashBoard();
  FlashOf(*b).program(0xFF800000, std::span<const uint8_t>());
  EXPECT_EQ(MemoryRead32(0xFF800000), 0xFFFFFFFFu);
}

TEST(FlashDefaultBoard, HoldsTheBuiltinPictureWithAMatchingFingerprint) {
  auto b = testsupport::MakeBoard();
  board::RgbImage decoded = DecodeLogoWindow();
  ASSERT_FALSE(decoded.pixels.empty()) << "a strip of the built-in logo did not decode";
  EXPECT_TRUE(decoded.pixels == board::BuiltinLogoPicture().pixels);

  UINT16 checksum = 0, fingerprint = 0;
  UINT8 flag = 0;
  // The checksum comes from the default logo's file and the fingerprint from a separate lookup, so
  // the final comparison ties together two independently read values.
  ASSERT_EQ(ReadDefaultLogoChecksum(&checksum), EFI_SUCCESS);
  ASSERT_EQ(ReadLogoFingerprint(&fingerprint, &flag), EFI_SUCCESS);
  EXPECT_EQ(flag, 0xFF);
  EXPECT_EQ(fingerprint, checksum);
}

TEST(FlashSettings, FingerprintChoices) {
  struct Case {
    const char* choice;
    EFI_STATUS status;
    uint8_t flag;
    bool equal;
  } cases[] = {{"match", EFI_SUCCESS, 0xFF, true},
               {"mismatch", EFI_SUCCESS, 0xFF, false},
               {"unchecked", EFI_SUCCESS, 0x00, true},
               {"absent", EFI_NOT_FOUND, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    // The board is built anew for each choice, because the setting takes effect when the flash
    // contents are put together.
    auto b = testsupport::MakeBoard({{"flash.fingerprint", c.choice}});
    UINT16 checksum = 0, fingerprint = 0;
    UINT8 flag = 0;
    ASSERT_EQ(ReadDefaultLogoChecksum(&checksum), EFI_SUCCESS);
    ASSERT_EQ(ReadLogoFingerprint(&fingerprint, &flag), c.status);
    // For "absent" there is nothing to compare, so the flag and equal columns of that row are
    // never used.
    if (c.status != EFI_SUCCESS) continue;
    EXPECT_EQ(flag, c.flag);
    // The flag doesn't tell whether the values agree: "match" and "mismatch" both carry 0xFF, and
    // "unchecked" carries 0x00 although its value equals the checksum.
    EXPECT_EQ(fingerprint == checksum, c.equal);
  }
}

class FlashVolumeFiles : public qel::test::TempDirectoryTest {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = PathOf(name);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before its path is handed to a board or a child process.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

TEST_F(FlashVolumeFiles, TakeThePlaceOfTheBuiltinVolumes) {
  const board::RgbImage picture = TestPicture();
  std::string logo = Write("logo.fv", board::PackLogoVolume(picture, board::LogoFingerprint{0x4242, true}));
  std::vector<uint8_t> mainVolume =
      Volume(FileSystem::Ffs3, {File(DefaultLogoFileGuid, board::RawSection(StripBytes(9, 300)))});
  uint16_t mainCheck = *board::FindFileIntegrityCheck(mainVolume, DefaultLogoFileGuid);
  // Guards the test itself: if both checks were equal, the later comparisons with mainCheck would
  // pass even with the built-in main volume still in place.
  ASSERT_NE(mainCheck, board::BuiltinDefaultLogoCheck());
  std::string main = Write("main.fv", mainVolume);

  UINT16 value = 0;
  UINT8 flag = 0;
  {
    // Each board lives in its own block, so it is destroyed before the next one is made; value and
    // flag outlive the blocks and are overwritten by the next successful read.
    auto b = testsupport::MakeBoard({{"flash.logo", logo}});
    EXPECT_TRUE(DecodeLogoWindow().pixels == picture.pixels);
    ASSERT_EQ(ReadLogoFingerprint(&value, &flag), EFI_SUCCESS);
    EXPECT_EQ(value, 0x4242);
  }
  {
    // The built-in fingerprint is stated against the main volume the board really carries.
    auto b = testsupport::MakeBoard({{"flash.main", main}});
    ASSERT_EQ(ReadDefaultLogoChecksum(&value), EFI_SUCCESS);
    EXPECT_EQ(value, mainCheck);
    ASSERT_EQ(ReadLogoFingerprint(&value, &flag), EFI_SUCCESS);
    EXPECT_EQ(value, mainCheck);
  }
  {
    // Leaving out the main volume takes away only the default logo's checksum; the fingerprint is
    // still found, and just its status is checked here.
    auto b = testsupport::MakeBoard({{"flash.main", "absent"}});
    EXPECT_EQ(ReadDefaultLogoChecksum(&value), EFI_NOT_FOUND);
    EXPECT_EQ(ReadLogoFingerprint(&value, &flag), EFI_SUCCESS);
  }
  {
    // An image ends at 4 GiB and replaces both volumes.
    std::vector<uint8_t> image(0x580000, 0xFF);
    // The image is 0x580000 bytes long, so it starts at 0xFFA80000 and this volume, copied in at
    // offset 0x10000, lies at 0xFFA90000.
    std::vector<uint8_t> volume = Volume(FileSystem::Ffs2, {FingerprintFile(0x0BAD, 0x00)});
    std::copy(volume.begin(), volume.end(), image.begin() + 0x10000);
    // Both settings are given to show which one wins: 0x0BAD comes from the image, while the logo
    // file would have given 0x4242. The image holds no default logo file, hence the EFI_NOT_FOUND
    // below.
    auto b = testsupport::MakeBoard({{"flash.image", Write("image.bin", image)}, {"flash.logo", logo}});
    ASSERT_EQ(ReadLogoFingerprint(&value, &flag), EFI_SUCCESS);
    EXPECT_EQ(value, 0x0BAD);
    EXPECT_EQ(ReadDefaultLogoChecksum(&value), EFI_NOT_FOUND);
  }
}

// The board cannot be built then; qelboard says why and exits with status 2.
TEST_F(FlashVolumeFiles, FilesThatDoNotFitTheFlashAreRefused) {
  struct Case {
    const char* key;
    size_t size;  // 0: no such file, or the path below
    // Text the error output must contain; for the oversized files it is the file's size in
    // decimal, for example 0x570001 = 5701633.
    const char* says;
    std::string path = "";
  } cases[] = {{"flash.logo", 0x570001, "5701633"},
               {"flash.main", 0x960001, "9830401"},
               {"flash.image", 0x1000001, "16777217"},
               {"flash.logo", 0, "cannot read"},
               // A source without end is refused at the limit, a directory as unreadable.
               {"flash.image", 0, "more than the 16777216 bytes", "/dev/zero"},
               {"flash.main", 0, "cannot read", PathOf("")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.path);
    // A nonzero size writes a file of that length, replacing the previous case's big.bin;
    // otherwise an empty path selects a name that was never created, and a given path is used as
    // it stands.
    std::string path = c.size ? Write("big.bin", std::vector<uint8_t>(c.size, 0xFF))
                              : c.path.empty() ? PathOf("none.fv") : c.path;
    // The refusal is checked from outside, in a child process, because the exit status is part of
    // what is tested. popen captures standard output only, so 2>&1 brings the error text in as
    // well.
    std::string command = std::string(QEL_QELBOARD_PATH) + " boot --set " + c.key + "=" + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // The output has been read to its end by now, so the child can't be stuck on a full pipe while
    // pclose waits for it. The result is a wait status, from which WEXITSTATUS takes the exit
    // code.
    int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(output.find(c.key), std::string::npos) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

}  // namespace
