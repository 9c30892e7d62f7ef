#include "board/image/PngImage.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace board {
namespace {

// libpng reports errors by longjmp. Its error handler keeps the message here, and the functions
// that call setjmp hold no object with a destructor, so the jump never skips one.
struct PngFailure {
  char message[256] = "";
};

void KeepPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

struct OpenFile {
  std::FILE* file = nullptr;
  ~OpenFile() {
    if (file) std::fclose(file);
  }
};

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

bool Fail(std::string* error, const std::string& path, const std::string& message) {
  if (error) *error = path + ": " + message;
  return false;
}

// Decoded image: three bytes a pixel, with the row pointers libpng fills through.
struct RgbRows {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
  std::vector<png_bytep> rows;
};

bool DecodeRgb(png_structp png, png_infop info, std::FILE* file, RgbRows* out,
               PngFailure* failure) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  if (uint64_t{width} * height > ReadPngMaxPixels) {
    std::snprintf(failure->message, sizeof failure->message,
                  "%ux%u pixels is more than this reader accepts", width, height);
    return false;
  }
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 3) {
    std::snprintf(failure->message, sizeof failure->message, "cannot convert to 8-bit RGB");
    return false;
  }
  out->bytes.resize(size_t{width} * height * 3);
  out->rows.resize(height);
  for (uint32_t y = 0; y < height; ++y) out->rows[y] = out->bytes.data() + size_t{y} * width * 3;
  png_read_image(png, out->rows.data());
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
    rgb.bytes[3 * i] = static_cast<uint8_t>(image.pixels[i] >> 16);
    rgb.bytes[3 * i + 1] = static_cast<uint8_t>(image.pixels[i] >> 8);
    rgb.bytes[3 * i + 2] = static_cast<uint8_t>(image.pixels[i]);
  }
  for (uint32_t y = 0; y < image.height; ++y)
    rgb.rows[y] = rgb.bytes.data() + size_t{y} * image.width * 3;

  OpenFile out{std::fopen(path.c_str(), "wb")};
  if (!out.file) return Fail(error, path, std::strerror(errno));
  PngFailure failure;
  bool written;
  {
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, KeepPngError,
                                         IgnorePngWarning);
    if (writer.png) writer.info = png_create_info_struct(writer.png);
    written = writer.info && EncodeRgb(writer.png, writer.info, out.file, &rgb);
  }
  const bool closed = std::fclose(out.file) == 0;
  out.file = nullptr;
  if (written && closed) return true;
  std::remove(path.c_str());
  return Fail(error, path, !written ? (failure.message[0] ? failure.message : "libpng failed")
                                    : "cannot finish writing the file");
}

bool ReadPng(const std::string& path, RgbImage& image, std::string* error) {
  OpenFile in{std::fopen(path.c_str(), "rb")};
  if (!in.file) return Fail(error, path, std::strerror(errno));
  png_byte signature[8];
  if (std::fread(signature, 1, sizeof signature, in.file) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0)
    return Fail(error, path, "not a PNG file");

  PngFailure failure;
  RgbRows rgb;
  PngReader reader;
  reader.png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, KeepPngError, IgnorePngWarning);
  if (reader.png) reader.info = png_create_info_struct(reader.png);
  if (!reader.info) return Fail(error, path, "libpng cannot start");
  std::vector<uint32_t> pixels;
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
  image.width = rgb.width;
  image.height = rgb.height;
  image.pixels = std::move(pixels);
  return true;
}

}  // namespace board
