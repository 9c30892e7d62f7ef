// qelboard pack-logo and pack-main, run as an integrator runs them, and their volumes read back
// by the module on the board and by an independent PI reader (UEFIExtract).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "board/flash/BootScreenVolumes.h"
#include "flash/FlashFixtures.h"
#include "fonts/TempDirectory.h"
#include "support/CommandRun.h"

namespace {

namespace fs = std::filesystem;
using namespace flashtest;

using testsupport::CommandRun;
using testsupport::RunCommand;

// Runs the command-line tool in a child process, gives it a generated 1024x768 picture saved as
// PNG, and checks the firmware volumes it writes. Volumes go through two routes: a virtual board
// whose lookups return the fingerprint, checksum and decoded strips, and a directory tree dumped
// by an external extractor, which is compared byte by byte. The lookups take no board argument, so
// each test builds its board first and keeps it in scope while they run. Files live in the
// fixture's temporary directory.
CommandRun Qelboard(const std::string& arguments) { return RunCommand(std::string(QEL_QELBOARD_PATH) + " " + arguments); }

// A file that cannot be opened gives an empty vector, so callers check the size before they use
// the bytes.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text must match the dump's directory names exactly, hence upper-case digits and this dash
// placement; its 36 characters and the terminator fit in 40 bytes.
std::string GuidText(const EFI_GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

// Strip k as it must decode: the raw section header, then its 16 lines bottom-up in blue, green,
// red.
std::vector<uint8_t> ExpectedStrip(const board::RgbImage& picture, unsigned k) {
  // The first three bytes are the section size, low byte first: 0x00C004 = 49156, the 4 header
  // bytes plus 16 lines of 1024 pixels at 3 bytes.
  std::vector<uint8_t> strip = {0x04, 0xC0, 0x00, EFI_SECTION_RAW};
  for (int line = 16 * k + 15; line >= static_cast<int>(16 * k); line--) {
    for (unsigned x = 0; x < 1024; x++) {
      uint32_t p = picture.pixels[line * 1024 + x];
      strip.insert(strip.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
    }
  }
  return strip;
}

class PackLogo : public qel::test::TempDirectoryTest {
 protected:
  // Uses EXPECT because ASSERT macros need a function returning void; the path comes back even
  // when writing failed.
  std::string WritePicture(const std::string& name, const board::RgbImage& picture) {
    std::string error;
    EXPECT_TRUE(board::WritePng(PathOf(name), picture, &error)) << error;
    return PathOf(name);
  }
  const board::RgbImage picture = TestPicture();
};

TEST_F(PackLogo, PackedPictureDecodesPixelExactWithTheFingerprintAsked) {
  std::string png = WritePicture("logo.png", picture);
  // With --unchecked the flag alone changes to 0x00; the stored value stays the built-in logo's
  // check, as it is without options.
  struct Case {
    const char* options;
    uint8_t flag;
    uint16_t value;
  } cases[] = {{"", 0xFF, board::BuiltinDefaultLogoCheck()},
               {"--fingerprint 0x1A2B", 0xFF, 0x1A2B},
               {"--unchecked", 0x00, board::BuiltinDefaultLogoCheck()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Each pass overwrites this one file; the board of the pass before is already destroyed by
    // then.
    std::string volume = PathOf("logo.fv");
    CommandRun run = Qelboard("pack-logo " + png + " --output " + volume + " " + c.options);
    ASSERT_EQ(run.status, 0) << run.output;
    auto b = testsupport::MakeBoard({{"flash.logo", volume}});
    UINT16 value = 0, checksum = 0;
    UINT8 flag = 0;
    ASSERT_EQ(ReadLogoFingerprint(&value, &flag), EFI_SUCCESS);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(value, c.value);
    ASSERT_EQ(ReadDefaultLogoChecksum(&checksum), EFI_SUCCESS);
    // Pixels are compared for the plain run alone, since the options concern the fingerprint. A
    // strip that fails to decode yields an empty picture, which fails the comparison too.
    if (c.options[0] == '\0') {
      EXPECT_EQ(value, checksum) << "the default fingerprint matches the default board";
      EXPECT_TRUE(DecodeLogoWindow().pixels == picture.pixels);
    }
  }
}

TEST_F(PackLogo, MainVolumeCarriesTheDefaultLogoThePackedFingerprintMatches) {
  ASSERT_EQ(Qelboard("pack-main --output " + PathOf("main.fv")).status, 0);
  ASSERT_EQ(Qelboard("pack-logo " + WritePicture("logo.png", picture) + " --output " + PathOf("logo.fv")).status, 0);
  auto b = testsupport::MakeBoard({{"flash.main", PathOf("main.fv")}, {"flash.logo", PathOf("logo.fv")}});
  UINT16 value = 0, checksum = 0;
  UINT8 flag = 0;
  ASSERT_EQ(ReadDefaultLogoChecksum(&checksum), EFI_SUCCESS);
  ASSERT_EQ(ReadLogoFingerprint(&value, &flag), EFI_SUCCESS);
  // The two numbers come from separately packed files: the value from logo.fv, the checksum
  // computed for the default logo in main.fv.
  EXPECT_EQ(value, checksum);
  EXPECT_EQ(flag, 0xFF);
}

TEST_F(PackLogo, RefusesWhatItCannotPack) {
  board::RgbImage shorter = picture;
  // Height and pixel count shrink together, because WritePng refuses a picture whose count does
  // not match its size.
  shorter.height = 767;
  shorter.pixels.resize(1024 * 767);
  // Has the same 786432 pixels as a proper logo, so a check of the count alone would accept it.
  board::RgbImage turned{768, 1024, std::vector<uint32_t>(768 * 1024, 0x123456)};
  std::ofstream(PathOf("text.png")) << "not a picture\n";
  // The array is complete before the loop starts, so good.png, written by the fifth entry, exists
  // for the two entries that reuse it. 0x10000 is one more than 16 bits hold.
  struct Case {
    std::string arguments;
    const char* says;
  } cases[] = {
      {WritePicture("short.png", shorter), "1024x768"},
      {WritePicture("turned.png", turned), "768x1024"},
      {PathOf("text.png"), "cannot read"},
      {PathOf("missing.png"), "cannot read"},
      {WritePicture("good.png", picture) + " --fingerprint 0x10000", "16-bit"},
      {PathOf("good.png") + " --fingerprint twelve", "16-bit"},
      {PathOf("good.png") + " --fingerprint 1 --unchecked", "excludes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    CommandRun run = Qelboard("pack-logo " + c.arguments + " --output " + PathOf("out.fv"));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(PathOf("out.fv")));
  }
}

// An independent reader of PI volumes: it must find every file with valid checksums and expand
// every strip to the bytes the module draws.
TEST_F(PackLogo, UefiExtractReadsThePackedVolumes) {
  const char* extract = "/usr/bin/UEFIExtract";
  if (access(extract, X_OK) != 0) {
    GTEST_SKIP() << "UEFIExtract is not installed (Debian package uefitool-cli; scripts/setup installs it)";
  }
  std::string volume = PathOf("logo.fv");
  // 0xBEEF has two different bytes, so a swapped byte order would show when the payload is read
  // below.
  ASSERT_EQ(Qelboard("pack-logo " + WritePicture("logo.png", picture) + " --output " + volume +
                     " --fingerprint 0xBEEF").status, 0);
  ASSERT_EQ(Qelboard("pack-main --output " + PathOf("main.fv")).status, 0);
  for (const char* name : {"logo.fv", "main.fv"}) {
    CommandRun run = RunCommand(std::string(extract) + " " + PathOf(name) + " all");
    ASSERT_EQ(run.status, 0) << run.output;
  }

  // The volume, then one directory per file named "<index> <GUID>".
  fs::path logoVolume = fs::path(volume + ".dump") / ("0 " + GuidText(FirmwareFileSystem2Guid));
  ASSERT_TRUE(fs::is_directory(logoVolume));
  EXPECT_NE(ReadText(logoVolume / "info.txt").find("valid"), std::string::npos);
  std::string lzma = "0 " + GuidText(LzmaSectionGuid);
  for (unsigned k = 0; k < LOGO_STRIP_COUNT; k++) {
    SCOPED_TRACE(::testing::Message() << "strip " << k);
    // The leading number is the file's position in the volume, so this path also checks that
    // strips are packed in table order.
    fs::path raw = logoVolume / (std::to_string(k) + " " + GuidText(StripName(k))) / lzma / "0 Raw section";
    // The extractor splits a section into header and body; joined again they must give the full
    // 49156 bytes.
    std::vector<uint8_t> decoded = ReadBytes(raw / "header.bin");
    std::vector<uint8_t> body = ReadBytes(raw / "body.bin");
    decoded.insert(decoded.end(), body.begin(), body.end());
    ASSERT_EQ(decoded.size(), LOGO_STRIP_OUTPUT_SIZE);
    EXPECT_TRUE(decoded == ExpectedStrip(picture, k));
  }
  // Index 48 follows strips 0 to 47. This file has no LZMA level, as its raw section is stored
  // uncompressed.
  fs::path fingerprint = logoVolume / ("48 " + GuidText(LogoFingerprintFileGuid)) / "0 Raw section";
  std::vector<uint8_t> payload = ReadBytes(fingerprint / "body.bin");
  ASSERT_EQ(payload.size(), 24u);
  EXPECT_EQ(std::memcmp(payload.data(), &LogoFingerprintSignatureGuid, 16), 0);
  // The value follows the 16-byte signature and 4 more bytes, low byte first: 0xEF | 0xBE << 8 =
  // 0xBEEF.
  EXPECT_EQ(payload[20] | payload[21] << 8, 0xBEEF);
  EXPECT_EQ(payload[22], 0xFF);

  fs::path mainVolume = fs::path(PathOf("main.fv") + ".dump") / ("0 " + GuidText(FirmwareFileSystem3Guid));
  EXPECT_TRUE(fs::is_directory(mainVolume / ("1 " + GuidText(DefaultLogoFileGuid))));

  // Every checksum the reader reports on, volume header and files, is valid.
  size_t checked = 0;
  for (const char* dump : {"logo.fv.dump", "main.fv.dump"}) {
    for (const auto& entry : fs::recursive_directory_iterator(PathOf(dump))) {
      if (entry.path().filename() != "info.txt") continue;
      std::istringstream info(ReadText(entry.path()));
      for (std::string line; std::getline(info, line);) {
        // Leaving out the first letter matches both "Checksum" and "checksum".
        if (line.find("hecksum") == std::string::npos) continue;
        checked++;
        // The comma and space matter: "invalid" contains "valid" but not ", valid".
        EXPECT_NE(line.find(", valid"), std::string::npos) << entry.path() << ": " << line;
      }
    }
  }
  // Two volume headers, and a header and a data checksum for each of 49 + 2 files.
  EXPECT_EQ(checked, 2u + 2 * (49 + 2));
}

}  // namespace
