#pragma once
// A graphics chip with its own clock, driven register by register through the window, for tests
// of the memory-controller model that do not run the module.
#include <gtest/gtest.h>

#include <cstdint>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "board/chip/ChipRegisterNames.h"
#include "chip/ChipModelSupport.h"

namespace drammodel {

constexpr uint32_t Mc = board::GraphicsChip::MemoryControllerBase;
constexpr uint32_t Sc = board::GraphicsChip::SystemControlBase;

inline board::GraphicsChipConfig Cold(uint8_t revision, uint32_t strap = 0, uint32_t megabytes = 64) {
  board::GraphicsChipConfig c;
  c.memory.revision = revision;
  c.memory.memoryRunning = false;
  c.memory.strap = strap;
  c.memory.dramBytes = uint64_t{megabytes} << 20;
  return c;
}

class DramChip : public chipmodel::ChipPorts {
 public:
  explicit DramChip(const board::GraphicsChipConfig& config) : ChipPorts(config) {}

  uint32_t mc(uint32_t offset) { return readChip(Mc + offset); }
  void mc(uint32_t offset, uint32_t value) { writeChip(Mc + offset, value); }
  uint32_t sc(uint32_t offset) { return readChip(Sc + offset); }
  void sc(uint32_t offset, uint32_t value) { writeChip(Sc + offset, value); }
  void advanceUs(uint64_t us) { chip().ownClock().advance(us * 1000); }
  void advanceNs(uint64_t ns) { chip().ownClock().advance(ns); }
  board::MemoryController& controller() { return chip().memoryController(); }

  void openKeys() {
    sc(0x00, SystemControlKey);
    mc(0x00, MemoryControllerKey);
  }
  // A class-40 memory started by hand: keys, the strap's memory clock, refresh, interface start.
  void startClass40(uint32_t clockWord) {
    openKeys();
    sc(board::sc::MemoryClock, clockWord);
    mc(board::mc::Refresh, 1);
    mc(board::mc::Interface, 5);
    advanceUs(25);
    EXPECT_EQ(mc(board::mc::Interface) & 1, 0u);
  }
  // One engine run of the given control word, waited out; returns MC 0x70 at its end.
  uint32_t run(uint32_t control) {
    mc(board::mc::TestControl, 0);
    mc(board::mc::TestControl, control);
    advanceNs(board::DramTestEngine::RunDurationNs(mc(board::mc::TestLength)));
    return mc(board::mc::TestControl);
  }
  uint32_t dramWord(uint32_t address) { return readChip(address); }
};

}  // namespace drammodel
