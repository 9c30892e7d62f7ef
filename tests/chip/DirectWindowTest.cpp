// Frame-buffer cycles of a booted board take a decoded window straight to the chip's storage; a
// change to what the chip decides from, made between two of them, must reach the second at once.
// Each case runs twice on equal boards: once through the platform layer (the window) and once
// handed to the chip itself, and both must leave the same cells and the same lost and damaged
// write counts.
#include <gtest/gtest.h>

#include <functional>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PeiServicesLib.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformServices.h"
#include "board/chip/ChipRegisterNames.h"
#include "board/chip/GraphicsChip.h"
#include "support/BoardFixture.h"

namespace mc = board::mc;
namespace sc = board::sc;
using board::GraphicsChip;

namespace {

struct Outcome {
  uint32_t cells[4];
  uint32_t readBack;
  uint64_t lost, damaged;
};

struct ChangeCase {
  const char* name;
  std::function<void(board::VirtualBoard&, GraphicsChip&)> change;
};

void Keys(GraphicsChip& chip) {
  chip.chipWrite(GraphicsChip::SystemControlBase, SystemControlKey);
  chip.chipWrite(GraphicsChip::MemoryControllerBase, MemoryControllerKey);
}

// One word written, the change, then words beside it and over it, and one read back.
Outcome RunCase(const ChangeCase& c, bool throughPlatform) {
  auto b = testsupport::MakeBoard();
  EXPECT_EQ(b->boot(), EFI_SUCCESS);
  GraphicsChip& chip = *b->component<GraphicsChip>();
  uint32_t base = static_cast<uint32_t>(b->pcd().get(PCD_FRAME_BUFFER_BASE));
  auto write = [&](uint32_t offset, uint32_t value) {
    if (throughPlatform) {
      b->makeCurrent();
      MemoryWrite32(base + offset, value);
    } else {
      b->clock().advance(board::AccessCost::MemoryWrite);
      chip.frameBufferWrite(offset, 4, value);
    }
  };
  write(0x100, 0x11111111);
  c.change(*b, chip);
  write(0x104, 0x22222222);
  write(0x108, 0x33333333);
  write(0x100, 0x44444444);
  Outcome o{};
  for (uint32_t i = 0; i < 4; i++) o.cells[i] = chip.frameBufferRead(0x100 + 4 * i, 4);
  b->makeCurrent();
  o.readBack = throughPlatform ? MemoryRead32(base + 0x108) : chip.frameBufferRead(0x108, 4);
  o.lost = chip.dramInterface().lostWrites();
  o.damaged = chip.dramInterface().damagedWrites();
  return o;
}

TEST(DirectWindow, FrameBufferCyclesFollowTheChipAtOnce) {
  const ChangeCase cases[] = {
      {"nothing changed", [](board::VirtualBoard&, GraphicsChip&) {}},
      {"controller interface stopped",
       [](board::VirtualBoard&, GraphicsChip& chip) {
         Keys(chip);
         chip.chipWrite(GraphicsChip::MemoryControllerBase + mc::Interface, 0);
       }},
      {"interface restarted, written while the start runs",
       [](board::VirtualBoard&, GraphicsChip& chip) {
         Keys(chip);
         chip.chipWrite(GraphicsChip::MemoryControllerBase + mc::Interface, 0);
         chip.chipWrite(GraphicsChip::MemoryControllerBase + mc::Interface, 5);
       }},
      {"interface restarted, written after its time",
       [](board::VirtualBoard& b, GraphicsChip& chip) {
         Keys(chip);
         chip.chipWrite(GraphicsChip::MemoryControllerBase + mc::Interface, 0);
         chip.chipWrite(GraphicsChip::MemoryControllerBase + mc::Interface, 5);
         b.clock().advance(1000000);
       }},
      {"memory clock changed", [](board::VirtualBoard&, GraphicsChip& chip) {
         Keys(chip);
         chip.chipWrite(GraphicsChip::SystemControlBase + sc::MemoryClock, 0);
       }},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome direct = RunCase(c, true), byChip = RunCase(c, false);
    for (int i = 0; i < 4; i++) EXPECT_EQ(direct.cells[i], byChip.cells[i]) << "cell " << i;
    EXPECT_EQ(direct.readBack, byChip.readBack);
    EXPECT_EQ(direct.lost, byChip.lost);
    EXPECT_EQ(direct.damaged, byChip.damaged);
  }
  // The cases do reach the lost-write path: a stopped interface loses what follows.
  Outcome stopped = RunCase(cases[1], true);
  EXPECT_EQ(stopped.lost, 3u);
  EXPECT_EQ(stopped.cells[0], 0x11111111u);
}

}  // namespace
