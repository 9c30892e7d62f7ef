// The console's part in keeping the frame buffer reachable: installation by the entry point, the
// placement check before every character, and the path repair of the string and line operations
// after the buses were reset.
#include <gtest/gtest.h>

#include "ConsoleSupport.h"
#include "board/pci/AspeedTopology.h"

using board::TraceOp;
using namespace consoletest;

namespace {

TEST(ConsoleInstallation, EntryPointPublishesTheTableOnceAsTheLastOfItsList) {
  ConsoleBoard b;
  EFI_PEI_PPI_DESCRIPTOR* descriptor = nullptr;
  ASSERT_EQ(LocateConsole(b.board(), &descriptor), &TextConsole);
  EXPECT_EQ(descriptor->Flags, 0x80000010u);
  EXPECT_EQ(b.board().entryStatus(), EFI_SUCCESS);
  const EFI_PEI_SERVICES** services = Services(b.board());
  void* second = nullptr;
  EXPECT_NE((*services)->LocatePpi(services, &TextConsolePpiGuid, 1, nullptr, &second),
            EFI_SUCCESS);
}

TEST(ConsoleInstallation, EntryPointReturnsTheInstallationStatus) {
  for (uint32_t status : {0x80000009u, 0x80000002u}) {
    ConsoleBoard b({{"pei.install_ppi_status", std::to_string(status)}});
    EXPECT_FALSE(b.installed());
    EXPECT_EQ(b.board().entryStatus(), status);
  }
}

// With a selector that names a fixed base, every character is preceded by the 19 clearing and
// 24 placing writes, and its pixels go to the base that placement just set, the first character's
// included. The selector is set only after the boot, so the move happens within this string.
TEST(ConsolePlacement, EveryCharacterIsPrecededByTheCloseAndPlaceSequence) {
  ConsoleBoard b;
  ASSERT_EQ(b.base(), DefaultBase);
  b.board().pcd().set(PCD_PLACEMENT_SELECTOR, 0x40000000);
  b.mark();
  EXPECT_EQ(b.console().PutString(2, 1, 0xF0, Bytes("AB")), 2);
  auto slice = b.slice();

  std::vector<std::vector<board::TraceEntry>> beforeCharacter;  // accesses before each character
  std::vector<board::TraceEntry> pending;
  size_t pixels = 0;
  for (const auto& e : slice) {
    bool pixel = e.op == TraceOp::MemWrite && e.width == 32 && e.address >= 0x64000000u &&
                 e.address < 0x64000000u + FrameBytes;
    if (pixel) {
      if (pixels++ % 152 == 0) beforeCharacter.push_back(pending);
      pending.clear();
    } else {
      pending.push_back(e);
    }
  }
  EXPECT_EQ(pixels, 2u * 152);
  EXPECT_EQ(b.base(), 0x64000000u);
  ASSERT_EQ(beforeCharacter.size(), 2u);
  for (size_t n = 0; n < 2; n++) {
    std::vector<ConfigWrite> writes = ConfigWrites(beforeCharacter[n]);
    ASSERT_EQ(writes.size(), 19u + 24u) << "character " << n;
    // Closing starts at the device's frame-buffer BAR; placing ends with its command register
    // and puts BAR0 at the new base.
    EXPECT_EQ(writes.front().bus, 0x10u);
    EXPECT_EQ(writes.front().reg, 0x10u);
    EXPECT_EQ(writes.front().value, 0u);
    EXPECT_EQ(writes.back().bus, 0x10u);
    EXPECT_EQ(writes.back().reg, 0x04u);
    EXPECT_EQ(writes[19 + 19].reg, 0x10u);
    EXPECT_EQ(writes[19 + 19].value, 0x64000000u);
  }
  Frame frame(0x64000000);
  frame.apply(slice);
  EXPECT_TRUE(CellShows(frame, 2, 1, GlyphA, 0xFFFFFF, 0));
}

// With the device answering, the line and string operations read its vendor ID once and write no
// configuration register.
TEST(ConsoleDeviceCheck, AnsweringDeviceIsLeftAlone) {
  ConsoleBoard b;
  b.mark();
  b.console().PutStatusLine(38, Bytes("Hi"));
  EXPECT_TRUE(ConfigWrites(b.slice()).empty());
}

// After a bus reset the graphics function answers nothing; the next string re-walks the bridge
// path before its first pixel, and the text lands in video memory again.
TEST(ConsoleDeviceCheck, StringAfterBusResetReopensThePathFirst) {
  ConsoleBoard b;
  auto* topology = b.board().component<board::AspeedTopology>();
  ASSERT_NE(topology, nullptr);
  topology->busReset();
  ASSERT_FALSE(topology->frameBufferReaches(b.base()));
  b.mark();
  EXPECT_EQ(b.console().PutString(10, 5, 0xF0, Bytes("ABC")), 3);

  auto slice = b.slice();
  size_t firstPixel = 0;
  auto isPixel = [&](const board::TraceEntry& e) {
    return e.op == TraceOp::MemWrite && e.width == 32 && e.address >= b.base() &&
           e.address - b.base() < FrameBytes;
  };
  while (firstPixel < slice.size() && !isPixel(slice[firstPixel])) firstPixel++;
  ASSERT_LT(firstPixel, slice.size());
  // The walk's first configuration write numbers the root port's buses.
  std::vector<board::TraceEntry> before(slice.begin(), slice.begin() + firstPixel);
  std::vector<ConfigWrite> writes = ConfigWrites(before);
  ASSERT_FALSE(writes.empty());
  bool rootNumbered = false;
  for (const ConfigWrite& w : writes) {
    if (w.bus == 0 && w.device == 0x1C && w.function == 5 && w.reg == 0x19 && w.value == 0x0F) {
      rootNumbered = true;
    }
  }
  EXPECT_TRUE(rootNumbered);
  EXPECT_TRUE(topology->frameBufferReaches(b.base()));
}

// The text reaches the device's video memory through the reopened path.
TEST(ConsoleDeviceCheck, TextAfterBusResetIsInVideoMemory) {
  ConsoleBoard b;
  b.board().component<board::AspeedTopology>()->busReset();
  EXPECT_EQ(b.console().PutString(10, 5, 0xF0, Bytes("ABC")), 3);
  Frame readBack(b.base());
  for (unsigned y = 19 * 5 + 8; y < 19 * 5 + 27; y++) {
    for (unsigned x = 80; x < 104; x++) {
      readBack.pixels[y * Width + x] = b.board().memoryRead(PixelAddress(b.base(), x, y), 4);
    }
  }
  EXPECT_TRUE(CellShows(readBack, 10, 5, GlyphA, 0xFFFFFF, 0));
  EXPECT_TRUE(CellShows(readBack, 11, 5, FontGlyph('B'), 0xFFFFFF, 0));
  EXPECT_TRUE(CellShows(readBack, 12, 5, FontGlyph('C'), 0xFFFFFF, 0));
}

}  // namespace
