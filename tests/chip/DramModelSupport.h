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
  // The words a class-40 controller holds for the memory of the strap's parameter set, as the
  // memory's documentation gives them (this test's own copy), with size code `code` and the byte
  // of 128 MiB or less.
  void class40Words(uint32_t code = 0) {
    bool setB = (sc(board::sc::Strap) & (1u << 24)) != 0;
    const uint32_t shared[][2] = {
        {0x08, 0x2003000F}, {0x40, 0x88448844}, {0x44, 0x24422288}, {0x48, 0x22222222}, {0x4C, 0x22222222},
        {0x50, 0x80000000}, {0x20C, 0x55E00B0B}, {0x210, 0x20000000}, {0x214, 0x24}, {0x240, 0x86000000},
        {0x244, 0x8600}, {0x248, 0x80000000}, {0x24C, 0x80808080}, {0x290, 0x00100008}, {0x2E4, 0x0E0000A0},
        {0x2F8, 0x0E400A00}};
    const uint32_t setA[][2] = {{0x04, 0x300}, {0x10, 0x64604D38}, {0x14, 0x2969052F}, {0x18, 0x300},
                                {0x2C, 0x02181F70}, {0x30, 0x40}, {0x200, 0x02492AAE}, {0x204, 0x1001},
                                {0x2C0, 6}, {0x2E0, 0x02001300}, {0x2E8, 0x000E001B}, {0x2EC, 0x35B8C105},
                                {0x2F0, 0x08090408}, {0x2F4, 0x9B000800}};
    const uint32_t setBWords[][2] = {{0x04, 0x310}, {0x10, 0x63604E37}, {0x14, 0xE97AFA45}, {0x18, 0x19000},
                                     {0x20, 0x08000000}, {0x24, 0x400}, {0x2C, 0x510}, {0x30, 0x101},
                                     {0x200, 0x42492AAE}, {0x204, 0x09002000}, {0x2C4, 0x3C183C3C},
                                     {0x2C8, 0x00631E0E}, {0x2E0, 0x03002900}, {0x2E8, 0x000E001C},
                                     {0x2EC, 0x35B8C106}, {0x2F0, 0x08080607}, {0x2F4, 0x9B000900}};
    for (const auto& w : shared) mc(w[0], w[1]);
    if (setB) {
      for (const auto& w : setBWords) mc(w[0], w[1]);
      mc(board::mc::ClockDelay, (mc(board::mc::ClockDelay) & 0xFF00) | 6);
    } else {
      for (const auto& w : setA) mc(w[0], w[1]);
    }
    mc(board::mc::Config, mc(board::mc::Config) | code);
  }
  // A class-40 memory started by hand: keys, its words, the strap's memory clock, the memory
  // clock enabled, refresh, interface start (powering the memory up), the start-up step.
  void startClass40(uint32_t clockWord, uint32_t code = 0) {
    openKeys();
    class40Words(code);
    sc(board::sc::MemoryClock, clockWord);
    mc(board::mc::PowerControl, 0x91);
    mc(board::mc::Refresh, 0x5C01);
    mc(board::mc::Interface, 5);
    advanceUs(25);
    EXPECT_EQ(mc(board::mc::Interface) & 1, 0u);
    finishStart();
  }
  // The start-up step of MC 0x04 (bit 12, then bit 19 acknowledges).
  void finishStart() {
    uint32_t config = mc(board::mc::Config) & ~board::mc::ConfigStartDone;
    mc(board::mc::Config, config | board::mc::ConfigStartRequest);
    advanceUs(6);
    mc(board::mc::Config, config | 0x400);
  }
  // The early table's words and its memory commands, `gapUs` apart, then the start; the first
  // mode load resets the DLL unless `dllReset` is false.
  void startEarly(uint64_t gapUs = 1005, bool dllReset = true) {
    const uint32_t words[][2] = {{0x04, 0x89},       {0x08, 0x22331353}, {0x0C, 0x0D07000B},
                                 {0x10, 0x11113333}, {0x20, 0x00110350}, {0x28, 0x1E0828F0}};
    for (const auto& w : words) mc(w[0], w[1]);
    mc(board::mc::InitControl, 1);
    for (uint32_t command : {3u, 1u, 1u}) {
      if (command == 1) mc(0x18, mc(0x18) || !dllReset ? 0x31 : 0x131);
      mc(board::mc::TimingB, command);
      advanceUs(gapUs);
    }
    mc(board::mc::RefreshTiming, 0x1E0828F1);
    mc(board::mc::InitControl, 3);
    mc(0x2C, 0x1F0F28FB);
    mc(0x30, 0xFFFFFE01);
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
