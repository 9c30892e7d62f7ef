#pragma once
// What the console tests share: a booted board with the console located the way any module finds
// it, the picture rebuilt from the memory writes of the trace (so that a test sees exactly what
// the module wrote and anything it wrote elsewhere), and the expected look of a cell computed
// from pixel coordinates rather than from the console's own address arithmetic.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/console/ConsoleFont.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/console/TextConsolePpi.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "support/BoardFixture.h"

namespace consoletest {

constexpr unsigned Width = 1024;
constexpr unsigned Height = 768;
constexpr uint32_t FrameBytes = Width * Height * 4;
constexpr uint32_t DefaultBase = 0x91000000;
// No console pixel has bits 24-31 set, so this marks a pixel that no write reached.
constexpr uint32_t Untouched = 0xDEADBEEF;

using GlyphRows = std::array<uint8_t, 19>;

// Rows given by the console's definition, independent of the font file.
constexpr GlyphRows GlyphA = {0, 0, 0, 0, 0, 0x18, 0x24, 0x24, 0x42, 0x42,
                              0x7E, 0x42, 0x42, 0x42, 0x42, 0, 0, 0, 0};
constexpr GlyphRows GlyphO = {0, 0, 0, 0, 0, 0x3C, 0x42, 0x42, 0x42, 0x42,
                              0x42, 0x42, 0x42, 0x42, 0x3C, 0, 0, 0, 0};
constexpr GlyphRows GlyphFullStop = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x18, 0x18, 0, 0, 0, 0};
constexpr GlyphRows GlyphBlank = {};

inline GlyphRows FontGlyph(uint8_t code) {
  GlyphRows rows{};
  for (unsigned i = 0; i < 19; i++) rows[i] = ConsoleFont[code * 19u + i];
  return rows;
}

// The palette as pixel values, index by index.
constexpr uint32_t Palette[16] = {0x000000, 0x000098, 0x009800, 0x009898, 0x980000, 0x980098,
                                  0x804000, 0x989898, 0x101010, 0x1010FF, 0x10FF10, 0xE0FFFF,
                                  0xFF1010, 0xFF10F0, 0xFFFF10, 0xFFFFFF};

inline uint32_t PixelAddress(uint32_t base, unsigned x, unsigned y) { return base + y * 4096 + x * 4; }

// The picture as the module's memory writes left it, starting from all Untouched. Writes that are
// not 32-bit pixels of the frame [base, base + 3 MiB) are kept in `stray`.
struct Frame {
  explicit Frame(uint32_t frameBase = DefaultBase)
      : base(frameBase), pixels(size_t{Width} * Height, Untouched) {}

  void apply(const std::vector<board::TraceEntry>& entries) {
    for (const board::TraceEntry& e : entries) {
      if (e.op != board::TraceOp::MemWrite) continue;
      uint64_t offset = uint64_t{e.address} - base;
      if (e.address >= base && offset < FrameBytes && e.width == 32 && offset % 4 == 0) {
        pixels[offset / 4] = static_cast<uint32_t>(e.value);
        pixelWrites++;
      } else {
        stray.push_back(e);
      }
    }
  }
  uint32_t at(unsigned x, unsigned y) const { return pixels[size_t{y} * Width + x]; }

  uint32_t base;
  std::vector<uint32_t> pixels;
  std::vector<board::TraceEntry> stray;
  size_t pixelWrites = 0;
};

inline std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Cell (c, r) covers x = 8c .. 8c + 7 and y = 19r + 8 .. 19r + 26; bit 7 of a glyph row is the
// leftmost pixel.
inline ::testing::AssertionResult CellShows(const Frame& frame, unsigned column, unsigned row,
                                            const GlyphRows& glyph, uint32_t ink,
                                            uint32_t background) {
  for (unsigned line = 0; line < 19; line++) {
    for (unsigned bit = 0; bit < 8; bit++) {
      unsigned x = 8 * column + bit, y = 19 * row + 8 + line;
      uint32_t want = (glyph[line] & (0x80 >> bit)) ? ink : background;
      uint32_t got = frame.at(x, y);
      if (got != want) {
        return ::testing::AssertionFailure() << "cell (" << column << ", " << row << ") pixel ("
                                             << x << ", " << y << ") is " << Hex(got)
                                             << ", want " << Hex(want);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult CellUntouched(const Frame& frame, unsigned column, unsigned row) {
  for (unsigned y = 19 * row + 8; y < 19 * row + 27; y++) {
    for (unsigned x = 8 * column; x < 8 * column + 8; x++) {
      if (frame.at(x, y) != Untouched) {
        return ::testing::AssertionFailure() << "cell (" << column << ", " << row << ") pixel ("
                                             << x << ", " << y << ") was written";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The PEI services table of the board, as a module's entry point receives it.
inline const EFI_PEI_SERVICES** Services(board::VirtualBoard& b) { return b.pei().services(); }

// The console as any module finds it: LocatePpi through the services table, by its GUID.
inline const TextConsolePpi* LocateConsole(board::VirtualBoard& b,
                                           EFI_PEI_PPI_DESCRIPTOR** descriptor = nullptr) {
  const EFI_PEI_SERVICES** services = Services(b);
  void* ppi = nullptr;
  EFI_PEI_PPI_DESCRIPTOR* found = nullptr;
  if ((*services)->LocatePpi(services, &TextConsolePpiGuid, 0, &found, &ppi) != EFI_SUCCESS) {
    return nullptr;
  }
  if (descriptor) *descriptor = found;
  return static_cast<const TextConsolePpi*>(ppi);
}

// A board after a whole boot, current, with its console located; `mark()` starts a trace slice.
class ConsoleBoard {
 public:
  explicit ConsoleBoard(std::initializer_list<std::pair<std::string, std::string>> settings = {})
      : board_(testsupport::MakeBoard(settings)) {
    board_->boot();
    board_->makeCurrent();
    console_ = LocateConsole(*board_);
  }
  board::VirtualBoard& board() { return *board_; }
  const TextConsolePpi& console() { return *console_; }
  bool installed() const { return console_ != nullptr; }
  uint32_t base() { return static_cast<uint32_t>(board_->pcd().get(PCD_FRAME_BUFFER_BASE)); }

  void mark() { mark_ = board_->trace().size(); }
  std::vector<board::TraceEntry> slice() const { return board_->trace().since(mark_); }
  // The writes since mark() laid onto a frame at the current frame-buffer base.
  Frame frame() {
    Frame f(base());
    f.apply(slice());
    return f;
  }

 private:
  std::unique_ptr<board::VirtualBoard> board_;
  const TextConsolePpi* console_ = nullptr;
  size_t mark_ = 0;
};

inline const UINT8* Bytes(const std::string& text) {
  return reinterpret_cast<const UINT8*>(text.c_str());
}

// A configuration write decoded from the trace: the address last latched at 0xCF8 plus the data
// port's byte offset, and the value written.
struct ConfigWrite {
  uint32_t bus, device, function, reg;
  unsigned width;
  uint32_t value;
};

inline std::vector<ConfigWrite> ConfigWrites(const std::vector<board::TraceEntry>& entries) {
  std::vector<ConfigWrite> writes;
  uint32_t latched = 0;
  for (const board::TraceEntry& e : entries) {
    if (e.op != board::TraceOp::IoWrite) continue;
    if (e.address == 0xCF8 && e.width == 32) {
      latched = static_cast<uint32_t>(e.value);
    } else if (e.address >= 0xCFC && e.address <= 0xCFF && (latched & 0x80000000u)) {
      writes.push_back(ConfigWrite{(latched >> 16) & 0xFF, (latched >> 11) & 0x1F,
                                   (latched >> 8) & 7, (latched & 0xFC) + (e.address - 0xCFC),
                                   e.width, static_cast<uint32_t>(e.value)});
    }
  }
  return writes;
}

}  // namespace consoletest
