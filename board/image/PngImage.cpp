/*
 * Converts between PNG files and 0x00RRGGBB pixel arrays with libpng, going through a packed
 * buffer of three bytes a pixel in both directions. Reading passes over the file twice: first a
 * walk of the chunks that inflates the image data only to measure it, then libpng's decode from
 * the same stream, rewound to just after the signature. Writing packs the pixels, encodes them
 * into a file under a temporary name and commits that file only once the stream has closed without
 * error. A libpng error jumps back into the decode or encode helper, which returns false, and the
 * message waits in a structure owned by the caller.
 */
#include "board/image/PngImage.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <unistd.h>

#include "board/core/ReplacingFile.h"

namespace board {
namespace {

// libpng reports errors by longjmp. Its error handler keeps the message here, and the functions
// that call setjmp hold no object with a destructor, so the jump never skips one. Warnings are
// kept for the caller.
struct PngFailure {
  char message[256] = "";
  std::vector<std::string>* warnings = nullptr;
};

// libpng requires that an error handler does not return, so this ends in the jump to the setjmp of
// DecodeRgb or EncodeRgb. The message is copied first, cut to 255 characters if longer.
void KeepPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// The list may be null, which drops warnings; the limit of 16 keeps a file with many faulty chunks
// from growing it without bound.
void KeepPngWarning(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  if (failure->warnings && failure->warnings->size() < 16) failure->warnings->emplace_back(message);
}

// Closes the stream on every return path. Code that closes it by hand must set file to null, or it
// would be closed twice.
struct OpenFile {
  std::FILE* file = nullptr;
  ~OpenFile() {
    if (file) std::fclose(file);
  }
};

// Covers a partial start too: info stays null when only the first libpng structure could be
// created.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// Returns false so that a caller can report and leave in one statement; error may be null.
bool Fail(std::string* error, const std::string& path, const std::string& message) {
  if (error) *error = path + ": " + message;
  return false;
}

// Decoded image: three bytes a pixel, with the row pointers libpng fills through.
struct RgbRows {
  // Rows are packed without padding, and rows holds pointers into bytes, so bytes must have its
  // final size before they are set.
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
  std::vector<png_bytep> rows;
};

// Widening each byte before the shift keeps a top byte of 0x80 or more out of a signed int's sign
// bit. Bytes 00 00 04 00 give 1024.
uint32_t BigEndian32(const uint8_t* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// Bytes the image data must inflate to: per row one filter byte and the row's packed samples,
// over the seven reduced images when interlaced. 0 for a header that describes no PNG image.
uint64_t ImageDataSize(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                       uint8_t interlace) {
  // Stays 0 for a colour type and depth that PNG does not allow together, which the check below
  // turns into a result of 0.
  unsigned channels = 0;
  switch (colourType) {
    case 0: channels = (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16) ? 1 : 0; break;
    case 3: channels = (depth == 1 || depth == 2 || depth == 4 || depth == 8) ? 1 : 0; break;
    case 2: channels = (depth == 8 || depth == 16) ? 3 : 0; break;
    case 4: channels = (depth == 8 || depth == 16) ? 2 : 0; break;
    case 6: channels = (depth == 8 || depth == 16) ? 4 : 0; break;
    default: break;
  }
  if (channels == 0 || width == 0 || height == 0 || interlace > 1) return 0;
  const uint64_t bits = uint64_t{channels} * depth;
  // Samples are packed to whole bytes per row: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes,
  // plus the filter byte. An empty pass has no rows and so no filter bytes, hence the test for
  // zero.
  auto rows = [bits](uint64_t w, uint64_t h) { return w == 0 || h == 0 ? 0 : h * (1 + (w * bits + 7) / 8); };
  if (interlace == 0) return rows(width, height);
  // Adam7: the passes' first column and row and their steps.
  const unsigned start[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
  const unsigned step[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
  uint64_t total = 0;
  for (int p = 0; p < 7; p++) {
    // Rounds up the columns a pass holds. For pass 1, starting at column 4 with step 8, width 5
    // gives (1 + 7) / 8 = 1; width 4 gives 0, and the comparison keeps the unsigned subtraction
    // from wrapping.
    uint64_t w = width > start[p][0] ? (width - start[p][0] + step[p][0] - 1) / step[p][0] : 0;
    uint64_t h = height > start[p][1] ? (height - start[p][1] + step[p][1] - 1) / step[p][1] : 0;
    total += rows(w, h);
  }
  return total;
}

bool Refuse(std::string* message, const std::string& why) {
  *message = why;
  return false;
}

// The flag is set only after inflateInit succeeds, so inflateEnd never runs on a stream that was
// not set up.
struct Inflater {
  z_stream stream{};
  bool open = false;
  ~Inflater() {
    if (open) inflateEnd(&stream);
  }
};

// Walks the chunks before libpng sees them, inflating the image data without keeping it. libpng
// inflates whatever follows the last row and only warns about it, so a small file whose data
// expands to gigabytes would be inflated whole; here the data may inflate to exactly what the
// header's geometry needs, in one run of IDAT chunks, and nothing may follow IEND. The file is left
// where it was.
bool CheckChunks(std::FILE* file, std::string* message) {
  // ReadPng has already consumed the 8 signature bytes, so this is the first chunk's position, to
  // which the file returns at the end.
  long at = std::ftell(file);
  uint64_t expected = 0, inflated = 0;
  bool seenHeader = false, inData = false, dataDone = false, streamEnded = false;
  Inflater inflater;
  if (inflateInit(&inflater.stream) != Z_OK) return Refuse(message, "zlib cannot start");
  inflater.open = true;
  std::vector<uint8_t> in(1u << 16), out(1u << 16);
  for (;;) {
    uint8_t head[8];
    if (std::fread(head, 1, 8, file) != 8) return Refuse(message, "the file ends before its IEND chunk");
    uint32_t length = BigEndian32(head);
    if (length > 0x7FFFFFFFu) return Refuse(message, "a chunk length above 2^31-1");
    bool idat = std::memcmp(head + 4, "IDAT", 4) == 0;
    if (!seenHeader) {
      uint8_t ihdr[13];
      if (std::memcmp(head + 4, "IHDR", 4) != 0 || length != 13 || std::fread(ihdr, 1, 13, file) != 13) {
        return Refuse(message, "the first chunk is not a 13-byte IHDR");
      }
      uint32_t width = BigEndian32(ihdr), height = BigEndian32(ihdr + 4);
      // Checked in 64 bits before the size is computed, so the later arithmetic works on bounded
      // dimensions.
      if (uint64_t{width} * height > ReadPngMaxPixels) {
        return Refuse(message, std::to_string(width) + "x" + std::to_string(height) +
                          " pixels is more than this reader accepts");
      }
      expected = ImageDataSize(width, height, ihdr[8], ihdr[9], ihdr[12]);
      if (expected == 0) return Refuse(message, "IHDR describes no PNG image");
      seenHeader = true;
      length = 0;  // read already
    } else if (idat) {
      if (dataDone) return Refuse(message, "image data after other chunks followed it");
      inData = true;
      // Takes the chunk in pieces of at most 64 KiB and counts length down to 0, so that the
      // common skip below passes only the CRC.
      while (length > 0) {
        uint32_t take = length < in.size() ? length : static_cast<uint32_t>(in.size());
        if (std::fread(in.data(), 1, take, file) != take) return Refuse(message, "the file ends inside image data");
        length -= take;
        // Catches data in a later piece or a later IDAT chunk; an empty IDAT after the stream's
        // end never enters this loop and is accepted.
        if (streamEnded) return Refuse(message, "data after the end of the compressed image data");
        inflater.stream.next_in = in.data();
        inflater.stream.avail_in = take;
        while (inflater.stream.avail_in > 0 && !streamEnded) {
          inflater.stream.next_out = out.data();
          inflater.stream.avail_out = static_cast<uInt>(out.size());
          int result = inflate(&inflater.stream, Z_NO_FLUSH);
          // Adds what this call produced. The output buffer is reused each time, so comparing
          // after every call stops an oversized stream at most 64 KiB past the expected size.
          inflated += out.size() - inflater.stream.avail_out;
          if (inflated > expected) {
            return Refuse(message, "the image data inflates to more than the " + std::to_string(expected) +
                              " bytes its size needs");
          }
          if (result == Z_STREAM_END) {
            streamEnded = true;
          } else if (result != Z_OK) {
            return Refuse(message, "corrupt compressed image data");
          }
        }
        if (streamEnded && inflater.stream.avail_in > 0) {
          return Refuse(message, "data after the end of the compressed image data");
        }
      }
    } else {
      // Any other chunk after image data closes the run, so a further IDAT is refused.
      if (inData) dataDone = true;
    }
    if (std::memcmp(head + 4, "IEND", 4) == 0) {
      uint8_t crc[4];
      if (length != 0 || std::fread(crc, 1, 4, file) != 4) return Refuse(message, "a damaged IEND chunk");
      if (std::fgetc(file) != EOF) return Refuse(message, "bytes after the IEND chunk");
      break;
    }
    // Skip the rest of the chunk and its CRC; libpng checks the CRCs.
    if (std::fseek(file, static_cast<long>(length) + 4, SEEK_CUR) != 0) {
      return Refuse(message, "the file ends inside a chunk");
    }
  }
  // Also refuses a file without any IDAT chunk, where the stream never ended and the count is 0.
  if (!streamEnded || inflated != expected) {
    return Refuse(message, "the image data inflates to " + std::to_string(inflated) + " of the " +
                      std::to_string(expected) + " bytes its size needs");
  }
  return std::fseek(file, at, SEEK_SET) == 0 || Refuse(message, "cannot read the file again");
}

bool DecodeRgb(png_structp png, png_infop info, std::FILE* file, RgbRows* out,
               PngFailure* failure) {
  // Must come before the libpng calls below: an error in any of them resumes here with a nonzero
  // value. The buffers belong to the caller, which frees them after the jump.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  // Tells libpng that the signature has been read; without it the first chunk would be taken for a
  // signature.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  if (uint64_t{width} * height > ReadPngMaxPixels) {
    std::snprintf(failure->message, sizeof failure->message,
                  "%ux%u pixels is more than this reader accepts", width, height);
    return false;
  }
  // Expansion turns palette and low-depth grey into 8-bit samples and transparency data into an
  // alpha channel, which is why alpha is stripped as well.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  // Applies the requested conversions to info; the row size tested next would otherwise describe
  // the file's own format.
  png_read_update_info(png, info);
  // libpng writes this many bytes through each row pointer, so a larger value would overrun the
  // rows allocated below.
  if (png_get_rowbytes(png, info) != size_t{width} * 3) {
    std::snprintf(failure->message, sizeof failure->message, "cannot convert to 8-bit RGB");
    return false;
  }
  out->bytes.resize(size_t{width} * height * 3);
  out->rows.resize(height);
  for (uint32_t y = 0; y < height; ++y) out->rows[y] = out->bytes.data() + size_t{y} * width * 3;
  png_read_image(png, out->rows.data());
  // Reads on through IEND, so damage in chunks after the image data also fails the decode.
  png_read_end(png, nullptr);
  out->width = width;
  out->height = height;
  return true;
}

bool EncodeRgb(png_structp png, png_infop info, std::FILE* file, RgbRows* in) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, in->width, in->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, in->rows.data());
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
  if (image.width == 0 || image.height == 0 || image.width > PNG_UINT_31_MAX ||
      image.height > PNG_UINT_31_MAX)
    return Fail(error, path, "a PNG needs a width and height of 1 to 2^31-1 pixels");
  if (image.pixels.size() != uint64_t{image.width} * image.height)
    return Fail(error, path, "the pixel count does not match the image size");

  RgbRows rgb;
  rgb.width = image.width;
  rgb.height = image.height;
  try {
    rgb.bytes.resize(image.pixels.size() * 3);
    rgb.rows.resize(image.height);
  } catch (const std::bad_alloc&) {
    return Fail(error, path, "out of memory");
  }
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    // 0x00123456 becomes the bytes 12 34 56; the casts drop the higher bits.
    rgb.bytes[3 * i] = static_cast<uint8_t>(image.pixels[i] >> 16);
    rgb.bytes[3 * i + 1] = static_cast<uint8_t>(image.pixels[i] >> 8);
    rgb.bytes[3 * i + 2] = static_cast<uint8_t>(image.pixels[i]);
  }
  for (uint32_t y = 0; y < image.height; ++y)
    rgb.rows[y] = rgb.bytes.data() + size_t{y} * image.width * 3;

  // Written under a new name and put in place only whole: a failure leaves what the path held,
  // and a path that is a device stays one (ReplacingFile).
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(path, error);
  if (!file) return false;
  // The stream gets a duplicate descriptor because fclose closes the one it holds, while
  // ReplacingFile still has its own until the commit.
  int fd = ::dup(file->fd());
  OpenFile out{fd >= 0 ? ::fdopen(fd, "wb") : nullptr};
  if (!out.file) {
    if (fd >= 0) ::close(fd);
    return Fail(error, path, std::strerror(errno));
  }
  PngFailure failure;
  bool written;
  {
    // The inner block destroys libpng's structures before the stream they write to is closed.
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, KeepPngError,
                                         IgnorePngWarning);
    if (writer.png) writer.info = png_create_info_struct(writer.png);
    written = writer.info && EncodeRgb(writer.png, writer.info, out.file, &rgb);
  }
  // Buffered bytes may reach the file only here, so a full disk can first show as a failed close,
  // which must prevent the commit.
  const bool closed = std::fclose(out.file) == 0;
  out.file = nullptr;
  if (!written || !closed) {
    return Fail(error, path, !written ? (failure.message[0] ? failure.message : "libpng failed")
                                      : "cannot finish writing the file");
  }
  return file->commit(error);
}

bool ReadPng(const std::string& path, RgbImage& image, std::string* error,
             std::vector<std::string>* warnings) {
  OpenFile in{std::fopen(path.c_str(), "rb")};
  if (!in.file) return Fail(error, path, std::strerror(errno));
  png_byte signature[8];
  if (std::fread(signature, 1, sizeof signature, in.file) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0)
    return Fail(error, path, "not a PNG file");
  std::string problem;
  if (!CheckChunks(in.file, &problem)) return Fail(error, path, problem);

  PngFailure failure;
  failure.warnings = warnings;
  RgbRows rgb;
  // Declared after failure and rgb, so it is destroyed first, while the structures libpng points
  // to still exist.
  PngReader reader;
  reader.png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, KeepPngError, KeepPngWarning);
  if (reader.png) reader.info = png_create_info_struct(reader.png);
  if (!reader.info) return Fail(error, path, "libpng cannot start");
  // What libpng lets pass with a warning by default (a damaged ancillary chunk, image data it has
  // to drop) is a failure here: a damaged file is no picture to put into firmware.
  png_set_benign_errors(reader.png, 0);
  png_set_crc_action(reader.png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
  std::vector<uint32_t> pixels;
  // The buffers are sized from the picture's dimensions, so running out of memory here, including
  // inside DecodeRgb, becomes an ordinary error.
  try {
    if (!DecodeRgb(reader.png, reader.info, in.file, &rgb, &failure))
      return Fail(error, path, failure.message[0] ? failure.message : "libpng failed");
    pixels.resize(size_t{rgb.width} * rgb.height);
  } catch (const std::bad_alloc&) {
    return Fail(error, path, "out of memory");
  }
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint32_t{rgb.bytes[3 * i]} << 16 | uint32_t{rgb.bytes[3 * i + 1]} << 8 |
                rgb.bytes[3 * i + 2];
  // The caller's image is touched only after every step that can fail.
  image.width = rgb.width;
  image.height = rgb.height;
  image.pixels = std::move(pixels);
  return true;
}

}  // namespace board
