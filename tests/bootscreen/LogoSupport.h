#pragma once
// What the logo and policy tests share: pictures compared line by line against a frame rebuilt
// from the trace, text compared cell by cell, logo volumes assembled from strip contents built
// here byte by byte (not by the packer), and where the pool stands.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/FlashLayout.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/LogoStripTable.h"
#include "board/flash/BootScreenVolumes.h"
#include "board/flash/FirmwareVolumeBuilder.h"
#include "board/flash/FlashDevice.h"
#include "board/flash/FlashMap.h"
#include "console/ConsoleSupport.h"

namespace logotest {

using consoletest::Frame;
using consoletest::Height;
using consoletest::Untouched;
using consoletest::Width;

// The screen pixel expected at (x, y), 0x00RRGGBB.
using Picture = std::function<uint32_t(unsigned x, unsigned y)>;

inline ::testing::AssertionResult LinesShow(const Frame& frame, const Picture& picture,
                                            unsigned first, unsigned last) {
  for (unsigned y = first; y <= last; y++) {
    for (unsigned x = 0; x < Width; x++) {
      if (frame.at(x, y) != picture(x, y)) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x" << std::hex
                                             << frame.at(x, y) << ", want 0x" << picture(x, y);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult LinesUntouched(const Frame& frame, unsigned first, unsigned last) {
  for (unsigned y = first; y <= last; y++) {
    for (unsigned x = 0; x < Width; x++) {
      if (frame.at(x, y) != Untouched) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") was written";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Text drawn from (column, row) on in the attribute's colours.
inline ::testing::AssertionResult TextShows(const Frame& frame, unsigned column, unsigned row,
                                            const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); i++) {
    auto result = consoletest::CellShows(frame, column + static_cast<unsigned>(i), row,
                                         consoletest::FontGlyph(static_cast<uint8_t>(text[i])),
                                         consoletest::Palette[attribute >> 4],
                                         consoletest::Palette[attribute & 0x0F]);
    if (!result) return result << " (text \"" << text << "\")";
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult CellsUntouched(const Frame& frame, unsigned first, unsigned last,
                                                 unsigned row) {
  for (unsigned c = first; c <= last; c++) {
    auto result = consoletest::CellUntouched(frame, c, row);
    if (!result) return result;
  }
  return ::testing::AssertionSuccess();
}

// Hand-made strip content: stored row r (bottom-up) of strip k holds, for pixel x, the bytes
// blue = x, green = (x >> 8) | r << 4, red = k + 1. Every screen pixel thus tells where it came
// from.
inline uint32_t StoredPixel(unsigned strip, unsigned storedRow, unsigned x) {
  return (x & 0xFF) | (((x >> 8) | storedRow << 4) & 0xFF) << 8 | (strip + 1) << 16;
}
inline uint32_t HandMadePixel(unsigned x, unsigned y) {
  return StoredPixel(y / 16, 15 - y % 16, x);
}

inline std::vector<uint8_t> HandMadeStripContent(unsigned strip, size_t size = LOGO_STRIP_OUTPUT_SIZE) {
  std::vector<uint8_t> content(LOGO_STRIP_OUTPUT_SIZE, 0);
  board::PutLe(content, 0, LOGO_STRIP_OUTPUT_SIZE, 3);
  content[3] = 0x19;  // a raw section: the module skips these four bytes unexamined
  for (unsigned row = 0; row < 16; row++) {
    for (unsigned x = 0; x < Width; x++) {
      uint32_t p = StoredPixel(strip, row, x);
      size_t at = 4 + row * 3072 + x * 3;
      content[at] = p & 0xFF;
      content[at + 1] = p >> 8 & 0xFF;
      content[at + 2] = p >> 16 & 0xFF;
    }
  }
  content.resize(size);
  return content;
}

// The 48 strip files of the hand-made picture, compressed once per test run.
inline const std::vector<std::vector<uint8_t>>& HandMadeStripFiles() {
  static const std::vector<std::vector<uint8_t>> files = [] {
    std::vector<std::vector<uint8_t>> list;
    for (unsigned k = 0; k < LOGO_STRIP_COUNT; k++) {
      board::FfsFileLayout file;
      file.name = LogoStripTable[k].FileName;
      file.body = board::LzmaSection(HandMadeStripContent(k));
      list.push_back(board::BuildFfsFile(file));
    }
    return list;
  }();
  return files;
}

// A logo volume of the hand-made strips; `replace` swaps strip files (an empty file drops it).
inline std::vector<uint8_t> HandMadeLogoVolume(
    std::optional<board::LogoFingerprint> fingerprint,
    const std::vector<std::pair<unsigned, std::vector<uint8_t>>>& replace = {}) {
  board::FirmwareVolumeBuilder volume(board::FileSystem::Ffs2);
  for (unsigned k = 0; k < LOGO_STRIP_COUNT; k++) {
    const std::vector<uint8_t>* file = &HandMadeStripFiles()[k];
    for (const auto& [strip, bytes] : replace) {
      if (strip == k) file = &bytes;
    }
    if (!file->empty()) volume.addFileBytes(*file);
  }
  if (fingerprint) volume.addFileBytes(board::LogoFingerprintFile(*fingerprint));
  return volume.build();
}

// The fingerprint that matches the board's built-in main volume.
inline board::LogoFingerprint MatchingFingerprint() {
  return board::LogoFingerprint{board::BuiltinDefaultLogoCheck(), true};
}

// A board whose logo window holds `volume`, built but not yet booted.
inline std::unique_ptr<board::VirtualBoard> BoardWithLogoVolume(
    const std::vector<uint8_t>& volume,
    std::initializer_list<std::pair<std::string, std::string>> settings = {}) {
  board::BoardSettings s;
  s.set("flash.logo", "absent");
  for (const auto& [k, v] : settings) s.set(k, v);
  auto b = std::make_unique<board::VirtualBoard>(s);
  b->makeCurrent();
  b->component<board::FlashDevice>()->program(board::LogoVolumeBase, volume);
  return b;
}

// Where the next pool allocation lands: it moves on by what every allocation took.
inline uintptr_t PoolMark(board::VirtualBoard& b) {
  void* p = nullptr;
  const EFI_PEI_SERVICES** services = b.pei().services();
  if ((*services)->AllocatePool(services, 1, &p) != EFI_SUCCESS) return 0;
  return reinterpret_cast<uintptr_t>(p);
}

// Memory reads of the trace in [from, below).
inline size_t ReadsIn(const std::vector<board::TraceEntry>& entries, uint32_t from, uint32_t below) {
  size_t n = 0;
  for (const auto& e : entries) {
    if (e.op == board::TraceOp::MemRead && e.address >= from && e.address < below) n++;
  }
  return n;
}

}  // namespace logotest
