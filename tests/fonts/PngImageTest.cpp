// PNG files in and out of 8-bit RGB pictures: exact round trips, every PNG colour type libpng
// reads brought to 8-bit RGB, and clean refusals of files and images that cannot be handled.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/image/PngImage.h"
#include "fonts/TempDirectory.h"

namespace qel::test {
namespace {

using board::ReadPng;
using board::RgbImage;
using board::WritePng;

// Checks PNG reading and writing through real files in a temporary directory, with input from
// three sources. Pictures written by WritePng serve the round trip and, with bytes altered, some
// of the refusals. Packed rows encoded directly through libpng supply the colour types. Files
// assembled chunk by chunk, with their own lengths and checksums, let the image data disagree with
// the header. A refused read must return false and name the path in its error text; where a
// sentinel picture is passed in, it must also come back unchanged.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // caller reads the file. Opening it also empties what an earlier case left there.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A PNG as libpng stores it, for the colour types the module's tools never write themselves.
struct RawPng {
  int colorType;
  // Bits per sample, or per palette index; below 8, several pixels share a byte with the leftmost
  // in the high bits.
  int bitDepth;
  uint32_t width, height;
  std::vector<uint8_t> rows;  // packed rows, PNG byte order, no filter bytes
  // Left empty, no PLTE chunk is written.
  std::vector<png_color> palette = {};
  // One alpha byte per palette entry, starting at entry 0; entries beyond the end are opaque. Left
  // empty, no tRNS chunk is written.
  std::vector<png_byte> transparency = {};
  // The rows are given whole and in normal order even when this is set; libpng splits them into
  // the Adam7 passes.
  bool interlaced = false;
};

// libpng's errors longjmp back here; this frame holds nothing with a destructor.
bool EncodeRaw(std::FILE* file, const RawPng& raw, std::vector<png_bytep>& rowPointers) {
  // With null error handlers libpng uses its default one, which jumps to the point set by setjmp
  // below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Also reached when png itself is null, which png_destroy_write_struct accepts.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Must come before the first call that can fail. Neither png nor info changes after this point,
  // so both still hold their values when an error jumps back. The row pointers belong to the
  // caller, so no vector's destructor is skipped.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, raw.width, raw.height, raw.bitDepth, raw.colorType,
               raw.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparency have to be set before png_write_info, which writes them out ahead of
  // the image data.
  if (!raw.palette.empty())
    png_set_PLTE(png, info, raw.palette.data(), int(raw.palette.size()));
  if (!raw.transparency.empty())
    png_set_tRNS(png, info, raw.transparency.data(), int(raw.transparency.size()), nullptr);
  png_write_info(png, info);
  if (raw.interlaced) png_set_interlace_handling(png);
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Takes a copy because libpng wants pointers to non-const rows, while the test tables are const.
bool WriteRaw(const std::string& path, RawPng raw) {
  std::vector<png_bytep> rowPointers;
  // Bytes per row, derived from the data: the 3x3 RGB case has 27 bytes, so 9 per row. The height
  // must not be zero.
  const size_t stride = raw.rows.size() / raw.height;
  for (uint32_t y = 0; y < raw.height; ++y) rowPointers.push_back(&raw.rows[y * stride]);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = EncodeRaw(file, raw, rowPointers);
  // fclose stands first so that the file is closed even when encoding failed; its result also
  // reports data that could not be flushed.
  return std::fclose(file) == 0 && written;
}

// zlib's CRC-32 is the one PNG uses. In a chunk it covers the type and the data but not the
// length.
uint32_t Crc(const uint8_t* bytes, size_t length) {
  return uint32_t(crc32(0, bytes, uInt(length)));
}

class PngImage : public TempDirectoryTest {
 protected:
  static RgbImage Pattern(uint32_t width, uint32_t height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    // The seed depends on which side is which, so 300x2 and 2x300 get different pixels; the same
    // size gives the same picture on each run.
    uint32_t state = width * 7919u + height;
    for (uint32_t i = 0; i < width * height; ++i) {
      state = state * 1664525u + 1013904223u;
      image.pixels.push_back(state);  // the top byte is noise the writer must ignore
    }
    return image;
  }

  // A picture that a failed read must leave as it was.
  static RgbImage Sentinel() { return {1, 1, {0x123456}}; }
  // Compares the size as well as the pixels, since a reader could set the dimensions before it
  // fails.
  static void ExpectSentinel(const RgbImage& image) {
    EXPECT_EQ(1u, image.width);
    EXPECT_EQ(1u, image.height);
    EXPECT_EQ(std::vector<uint32_t>{0x123456}, image.pixels);
  }
};

TEST_F(PngImage, RoundTripKeepsEveryPixel) {
  // The flat and the tall shape would expose swapped sides; 7 pixels make a row of 21 bytes, which
  // would expose padding to a multiple of four.
  for (const auto& [width, height] : {std::pair{1u, 1u}, std::pair{7u, 3u}, std::pair{300u, 2u}, std::pair{2u, 300u}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const RgbImage image = Pattern(width, height);
    std::string error;
    ASSERT_TRUE(WritePng(PathOf("round.png"), image, &error)) << error;
    RgbImage back;
    ASSERT_TRUE(ReadPng(PathOf("round.png"), back, &error)) << error;
    ASSERT_EQ(width, back.width);
    ASSERT_EQ(height, back.height);
    ASSERT_EQ(image.pixels.size(), back.pixels.size());
    // Only the source is masked, so the reader must also leave the top byte of its pixels zero.
    for (size_t i = 0; i < image.pixels.size(); ++i)
      ASSERT_EQ(image.pixels[i] & 0xFFFFFF, back.pixels[i]) << "pixel " << i;
  }
}

TEST_F(PngImage, ReadsEveryColourTypeAsEightBitRgb) {
  // In the palette case, bytes 0x20 0x10 hold the indices 2, 0, 1 and an unused half byte. Entry 0
  // is fully transparent, yet its colour 0x010203 must come through.
  const struct {
    const char* name;
    // The 16-bit grey sample 0x12FF tells cutting from rounding: keeping the high byte gives 0x12,
    // while scaling to 8 bits would give 0x13.
    RawPng png;
    // Expected values are 0xRRGGBB, row by row. The 1-bit case starts with bits 1, 0, 1, 0, which
    // become white, black, white, black.
    std::vector<uint32_t> pixels;
  } cases[] = {
      {"grey 8", {PNG_COLOR_TYPE_GRAY, 8, 2, 1, {0x00, 0x80}}, {0x000000, 0x808080}},
      {"grey 1",
       {PNG_COLOR_TYPE_GRAY, 1, 4, 1, {0b10100000}},
       {0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000}},
      {"grey 16, high byte kept", {PNG_COLOR_TYPE_GRAY, 16, 1, 1, {0x12, 0xFF}}, {0x121212}},
      {"grey with alpha, alpha dropped",
       {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 1, 1, {0x40, 0x00}},
       {0x404040}},
      {"palette 4 with transparency",
       {PNG_COLOR_TYPE_PALETTE, 4, 3, 1, {0x20, 0x10},
        {{0x01, 0x02, 0x03}, {0xAA, 0xBB, 0xCC}, {0xFF, 0x00, 0x80}}, {0x00}},
       {0xFF0080, 0x010203, 0xAABBCC}},
      {"rgba 8, alpha dropped", {PNG_COLOR_TYPE_RGBA, 8, 1, 1, {0x11, 0x22, 0x33, 0x00}},
       {0x112233}},
      {"rgb 16", {PNG_COLOR_TYPE_RGB, 16, 1, 1, {0xAB, 0x12, 0xCD, 0x34, 0xEF, 0x56}},
       {0xABCDEF}},
      {"rgb 8 interlaced",
       {PNG_COLOR_TYPE_RGB, 8, 3, 3,
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
         25, 26, 27},
        {}, {}, true},
       {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112, 0x131415, 0x161718,
        0x191A1B}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteRaw(PathOf("raw.png"), c.png));
    RgbImage image;
    std::string error;
    ASSERT_TRUE(ReadPng(PathOf("raw.png"), image, &error)) << error;
    EXPECT_EQ(c.png.width, image.width);
    EXPECT_EQ(c.png.height, image.height);
    EXPECT_EQ(c.pixels, image.pixels);
  }
}

TEST_F(PngImage, RefusesFilesThatAreNoUsablePng) {
  ASSERT_TRUE(WritePng(PathOf("good.png"), Pattern(16, 16), nullptr));
  const std::vector<uint8_t> good = ReadBytes(PathOf("good.png"));
  // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum 4); the
  // edits below stay within these 33.
  ASSERT_GT(good.size(), 33u);

  // Dropping the last two fifths of the file removes at least the closing IEND chunk.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + std::ptrdiff_t(good.size() * 3 / 5));
  std::vector<uint8_t> badHeader = good;
  // The width occupies bytes 16 to 19, high byte first, so this turns 16 into 272.
  badHeader[18] ^= 0x01;  // a width byte: the header's checksum no longer matches
  // A header with a valid checksum that claims 100000 x 100000 pixels.
  std::vector<uint8_t> huge = good;
  // Offsets of width and height; the four bytes spell 0x000186A0 = 100000.
  for (int i : {16, 20}) {
    huge[i] = 0x00;
    huge[i + 1] = 0x01;
    huge[i + 2] = 0x86;
    huge[i + 3] = 0xA0;
  }
  // Covers the 4 type bytes from offset 12 and the 13 data bytes; the result goes to offsets 29 to
  // 32, high byte first. Without it the file would only repeat the damaged-header case.
  const uint32_t crc = Crc(&huge[12], 17);
  for (int i = 0; i < 4; ++i) huge[29 + i] = uint8_t(crc >> (24 - 8 * i));

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty file", {}},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
      {"signature only", {good.begin(), good.begin() + 8}},
      {"truncated", truncated},
      {"damaged header", badHeader},
      {"too many pixels", huge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(PathOf("bad.png"), c.bytes);
    // A fresh sentinel for each case, so that one failed check does not carry over to the next.
    RgbImage image = Sentinel();
    std::string error;
    EXPECT_FALSE(ReadPng(PathOf("bad.png"), image, &error));
    EXPECT_NE(std::string::npos, error.find(PathOf("bad.png"))) << error;
    ExpectSentinel(image);
  }

  RgbImage image = Sentinel();
  std::string error;
  EXPECT_FALSE(ReadPng(PathOf("absent.png"), image, &error));
  EXPECT_NE(std::string::npos, error.find("absent.png")) << error;
  ExpectSentinel(image);
}

TEST_F(PngImage, RefusesToWriteWhatIsNoPicture) {
  RgbImage mismatched = Pattern(4, 4);
  // Leaves 15 pixels for a 4x4 picture.
  mismatched.pixels.pop_back();
  // The two zero-size pictures have no pixels, so their count does match width times height; they
  // must be refused for the zero side itself.
  const struct {
    const char* name;
    RgbImage image;
    std::string path;
  } cases[] = {
      {"pixel count does not match the size", mismatched, PathOf("out.png")},
      {"no width", {0, 4, {}}, PathOf("out.png")},
      {"no height", {4, 0, {}}, PathOf("out.png")},
      {"directory missing", Pattern(2, 2), PathOf("missing/out.png")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(WritePng(c.path, c.image, &error));
    EXPECT_NE(std::string::npos, error.find(c.path)) << error;
    EXPECT_FALSE(std::filesystem::exists(c.path));
  }
  // A failing write has an error to report here, so this shows that a null error pointer is
  // accepted on that path as well.
  EXPECT_FALSE(WritePng(PathOf("out.png"), mismatched, nullptr)) << "no error text wanted";
}

}  // namespace
}  // namespace qel::test

namespace qel::test {
namespace {

// A PNG put together chunk by chunk, so that its image data can say more or less than its header.
struct ChunkedPng {
  std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends length, type, data and checksum, and returns the object so that calls can be chained
  // in file order.
  ChunkedPng& chunk(const char* type, const std::vector<uint8_t>& data, bool damaged = false) {
    size_t at = bytes.size();
    for (int i = 3; i >= 0; --i) bytes.push_back(uint8_t(data.size() >> (8 * i)));
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The checksum starts after the 4 length bytes, at the type. Damaging flips its lowest bit and
    // leaves length, type and data intact.
    uint32_t crc = Crc(&bytes[at + 4], data.size() + 4) ^ (damaged ? 1u : 0u);
    for (int i = 3; i >= 0; --i) bytes.push_back(uint8_t(crc >> (8 * i)));
    return *this;
  }
  // 8-bit RGB, not interlaced.
  ChunkedPng& header(uint32_t width, uint32_t height) {
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {width, height})
      for (int i = 3; i >= 0; --i) ihdr.push_back(uint8_t(v >> (8 * i)));
    // Bit depth 8, colour type 2 (RGB), then zero for compression, filter and interlace method;
    // with the two sizes this makes the 13 bytes of IHDR.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    return chunk("IHDR", ihdr);
  }
};

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
  // compress has set size to the length really used. The unused rest must go, or it would count as
  // bytes after the compressed stream.
  out.resize(size);
  return out;
}

// Filter byte 0 and the row's samples, for every row of a 16 x 16 RGB picture.
std::vector<uint8_t> Rows(size_t extra = 0) {
  std::vector<uint8_t> rows;
  for (int y = 0; y < 16; ++y) {
    rows.push_back(0);
    // 16 pixels of 3 samples, so a row with its filter byte takes 49 bytes and the picture 784;
    // each pixel reads back as 0x202020.
    rows.insert(rows.end(), 48, 0x20);
  }
  rows.resize(rows.size() + extra, 0);
  return rows;
}

// Adds nothing to the fixture; it gives the tests on image data a suite name of their own.
class PngImageData : public PngImage {};

// libpng inflates whatever follows the last row and only warns about it, so a small file could
// expand to gigabytes; it also never looks past IEND. The data must inflate to exactly what the
// header's size needs, in one run of IDAT chunks, with nothing after IEND, and what libpng would
// pass as a warning is a failure.
TEST_F(PngImageData, MustInflateToExactlyTheHeadersSizeAndNothingMayFollow) {
  std::vector<uint8_t> rows = Deflate(Rows());
  // The halves are one zlib stream cut in two, valid only when joined. The same halves are
  // accepted back to back and refused with a tEXt chunk between them, so the break in the run is
  // the sole difference.
  std::vector<uint8_t> firstHalf(rows.begin(), rows.begin() + std::ptrdiff_t(rows.size() / 2));
  std::vector<uint8_t> secondHalf(rows.begin() + std::ptrdiff_t(rows.size() / 2), rows.end());
  std::vector<uint8_t> withGarbage = rows;
  // The extra bytes go inside the IDAT chunk, whose length and checksum are computed over them, so
  // the chunk itself is well formed.
  withGarbage.insert(withGarbage.end(), {1, 2, 3, 4});
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool read;
  } cases[] = {
      {"honest", ChunkedPng().header(16, 16).chunk("IDAT", rows).chunk("IEND", {}).bytes, true},
      {"data split over two IDAT chunks",
       ChunkedPng().header(16, 16).chunk("IDAT", firstHalf).chunk("IDAT", secondHalf).chunk("IEND", {}).bytes,
       true},
      {"data inflating to 64 MiB more than the picture",
       ChunkedPng().header(16, 16).chunk("IDAT", Deflate(Rows(64u << 20))).chunk("IEND", {}).bytes, false},
      {"data inflating to less than the picture",
       ChunkedPng().header(16, 16).chunk("IDAT", Deflate(std::vector<uint8_t>(100, 0))).chunk("IEND", {}).bytes,
       false},
      {"bytes after the compressed stream",
       ChunkedPng().header(16, 16).chunk("IDAT", withGarbage).chunk("IEND", {}).bytes, false},
      {"a second run of image data",
       ChunkedPng().header(16, 16).chunk("IDAT", firstHalf).chunk("tEXt", {'a', 0, 'b'})
           .chunk("IDAT", secondHalf).chunk("IEND", {}).bytes, false},
      {"garbage after IEND",
       [&] { auto b = ChunkedPng().header(16, 16).chunk("IDAT", rows).chunk("IEND", {}).bytes;
             b.insert(b.end(), {'t', 'r', 'a', 'i', 'l'}); return b; }(), false},
      {"an ancillary chunk with a damaged checksum",
       ChunkedPng().header(16, 16).chunk("tEXt", {'a', 0, 'b'}, true).chunk("IDAT", rows).chunk("IEND", {}).bytes,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(PathOf("data.png"), c.bytes);
    RgbImage image;
    std::string error;
    EXPECT_EQ(ReadPng(PathOf("data.png"), image, &error), c.read) << error;
    if (c.read) {
      EXPECT_EQ(image.width, 16u);
      EXPECT_EQ(image.pixels, std::vector<uint32_t>(256, 0x202020));
    } else {
      EXPECT_NE(std::string::npos, error.find(PathOf("data.png"))) << error;
    }
  }
}

}  // namespace
}  // namespace qel::test
