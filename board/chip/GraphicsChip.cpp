#include "board/chip/GraphicsChip.h"

#include <algorithm>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "board/chip/ChipRegisterNames.h"

namespace board {
namespace {

constexpr uint32_t RegisterSpaceSize = 0x20000;
constexpr uint32_t LowDramBase = 0x40000000;
constexpr uint32_t HighDramBase = 0x80000000;
constexpr uint8_t MemoryRunningAndReady = 0xC0;
constexpr uint32_t ChipReadyBit = 0x40;  // CRD0 bit 6

// The lower bound is tested first, so the subtraction cannot wrap. 0x1E6E1000 is 0x1000 past the
// memory controller's base and so already outside its block.
bool InBlock(uint32_t address, uint32_t base) {
  return address >= base && address - base < KeyedRegisterBlock::Size;
}

}  // namespace

GraphicsChip::GraphicsChip(const GraphicsChipConfig& config)
    : revision_(config.memory.revision),
      neverReady_(config.neverReady),
      sc_(config.memory.strap, &unmodelled_),
      mc_(config.memory, config.clock ? *config.clock : ownClock_, sc_, &unmodelled_),
      dramBase_(revision_ < 0x40 ? LowDramBase : HighDramBase),
      dramRegion_(revision_ < 0x40 ? uint64_t{1} << 30 : uint64_t{1} << 31),
      dram_(config.memory.dramBytes),
      dramPort_(dram_, mc_) {
  sc_.block().ignoreKeys(config.memory.ignoreKeys);
  if (DramClassOf(revision_) == DramClass::Early) {
    sc_.block().setSecondOpening([this] { return mc_.earlyAccessOpen(); });
  }
  if (config.vgaEnabled) {
    // Left as a VGA BIOS leaves a chip it has enabled: colour addressing, memory on.
    videoEnable_ = 1;
    misc_ = 0x67;
  }
  if (config.memory.memoryRunning) {
    if (revision_ < 0x10) {
      mc_.block().preset(mc::EarlyHandshake, MemoryRunningAndReady);
    } else {
      sc_.block().preset(sc::Handshake, MemoryRunningAndReady);
    }
  }
}

// CRD0 reads the handshake scratch byte. A chip whose ready logic is broken
// (chip.fault=never-ready) never shows bit 6, whatever its memory or the BMC wrote there.
uint8_t GraphicsChip::handshakeScratch() const {
  uint32_t word = revision_ < 0x10 ? mc_.peek(mc::EarlyHandshake) : sc_.peek(sc::Handshake);
  return static_cast<uint8_t>(neverReady_ ? word & ~ChipReadyBit : word);
}

// ---- frame-buffer aperture -------------------------------------------------------------------

uint32_t GraphicsChip::frameBufferRead(uint32_t offset, unsigned width) {
  dramPort_.settle();
  return dram_.read(mc_.training().cellOffset(offset), width);
}

void GraphicsChip::scanoutCopy(uint64_t offset, uint8_t* out, size_t length) const {
  constexpr uint64_t Chunk = 0x1000;
  const DramTraining& map = mc_.training();
  while (length > 0) {
    size_t run = static_cast<size_t>(std::min<uint64_t>(length, Chunk - (offset & (Chunk - 1))));
    dram_.copyOut(map.cellOffset(offset), out, run);
    out += run;
    offset += run;
    length -= run;
  }
}

void GraphicsChip::frameBufferWrite(uint32_t offset, unsigned width, uint32_t value) {
  // The mask has one bit per byte written: width 2 gives 0x3, width 4 gives 0xF.
  dramPort_.write(mc_.training().cellOffset(offset), width, value, (1u << width) - 1);
}

// While the data path is faithful a frame-buffer word lands as written, so the window may store
// it itself; it holds while the controller's version stays, which also keeps the cell mapping.
// Not while an interface start runs, whose end moves the version on by time alone.
bool GraphicsChip::directFrameBuffer(DirectMemoryWindow& window) {
  // Calling version() first completes an interface start that is due; otherwise the next test
  // could still see it as running and refuse the window.
  uint64_t version = mc_.version();
  if (!mc_.versionMovesOnlyWithWrites() || !mc_.dataPath().faithful()) return false;
  window.cellMask = mc_.training().cellMask();
  window.storage = &dram_;
  // The window gets the live counter and the value it had here; once the two differ, the mapping
  // may no longer be used.
  window.stateCounter = &mc_.versionCounter();
  window.state = version;
  return true;
}

// ---- chip bus --------------------------------------------------------------------------------

bool GraphicsChip::dramOffset(uint32_t address, uint64_t& offset) const {
  // Comparing the distance from the base avoids computing the region's end, which for 0x80000000
  // plus 2 GiB does not fit in 32 bits.
  if (address < dramBase_ || address - dramBase_ >= dramRegion_) return false;
  offset = mc_.training().cellOffset(address - dramBase_);
  return true;
}

uint32_t GraphicsChip::chipRead(uint32_t address) {
  address &= ~3u;
  if (InBlock(address, MemoryControllerBase)) return mc_.read(address - MemoryControllerBase);
  if (InBlock(address, SystemControlBase)) return sc_.block().read(address - SystemControlBase);
  uint64_t offset = 0;
  if (!dramOffset(address, offset)) return 0;
  dramPort_.settle();
  return dram_.read(offset, 4);
}

void GraphicsChip::chipWrite(uint32_t address, uint32_t value, uint32_t byteMask) {
  address &= ~3u;
  if (InBlock(address, MemoryControllerBase)) {
    mc_.write(address - MemoryControllerBase, value, byteMask);
    return;
  }
  if (InBlock(address, SystemControlBase)) {
    // The data path also depends on system control, so a write that lands there must move the
    // controller's version. Without that, the cached judgement and any direct window would stay in
    // use.
    if (sc_.block().write(address - SystemControlBase, value, byteMask)) mc_.noteExternalWrite();
    return;
  }
  uint64_t offset = 0;
  if (!dramOffset(address, offset)) return;
  dramPort_.write(offset, 4, value, byteMask);
}

// ---- register BAR: the window ------------------------------------------------------------------

uint32_t GraphicsChip::windowWordRead(uint32_t offset) {
  if (offset == WindowEnableOffset) return windowEnable_;
  if (offset == WindowPageOffset) return windowPage_;
  if (offset >= WindowDataOffset && offset < WindowDataOffset + WindowSize) {
    if ((windowEnable_ & 1) == 0) return 0;
    // The page has its low 16 bits clear, so OR acts as addition: page 0x1E6E0000 and offset
    // 0x12040 give 0x1E6E2040.
    return chipRead(windowPage_ | (offset - WindowDataOffset));
  }
  return 0;
}

void GraphicsChip::windowWordWrite(uint32_t offset, uint32_t value, uint32_t byteMask) {
  // Only the window's own two registers are merged here; chip writes pass the byte mask on for the
  // target to apply.
  auto merge = [&](uint32_t old) {
    uint32_t mask = 0;
    for (unsigned i = 0; i < 4; i++) {
      if (byteMask & (1u << i)) mask |= 0xFFu << (8 * i);
    }
    return (old & ~mask) | (value & mask);
  };
  if (offset == WindowEnableOffset) {
    windowEnable_ = merge(windowEnable_) & 1;
  } else if (offset == WindowPageOffset) {
    windowPage_ = merge(windowPage_) & 0xFFFF0000u;
  } else if (offset >= WindowDataOffset && offset < WindowDataOffset + WindowSize) {
    if (windowEnable_ & 1) chipWrite(windowPage_ | (offset - WindowDataOffset), value, byteMask);
  }
}

// Accesses are split into the aligned words they touch; bytes past the end of the BAR read as
// ones and are dropped.
uint32_t GraphicsChip::registerRead(uint32_t offset, unsigned width) {
  if (width == 4 && (offset & 3) == 0 && offset < RegisterSpaceSize) return windowWordRead(offset);
  uint32_t value = 0;
  // Each byte reads its whole word anew, so a 2-byte access runs a register's read behaviour
  // twice. At 0x1FFFF, width 2, the low byte is real and the high byte is 0xFF.
  for (unsigned i = 0; i < width && i < 4; i++) {
    uint32_t at = offset + i;
    uint8_t byte = 0xFF;
    if (at < RegisterSpaceSize) byte = static_cast<uint8_t>(windowWordRead(at & ~3u) >> (8 * (at & 3)));
    value |= static_cast<uint32_t>(byte) << (8 * i);
  }
  return value;
}

void GraphicsChip::registerWrite(uint32_t offset, unsigned width, uint32_t value) {
  if (width == 4 && (offset & 3) == 0) {
    if (offset < RegisterSpaceSize) windowWordWrite(offset, value, 0xF);
    return;
  }
  // Writing 0xABCD at 0x10003 puts 0xCD in lane 3 of one word and 0xAB in lane 0 of the next. A
  // block's key at offset 0x00 needs all four lanes at once, so it is never accepted this way.
  for (unsigned i = 0; i < width && i < 4; i++) {
    uint32_t at = offset + i;
    if (at >= RegisterSpaceSize) continue;
    uint32_t lane = at & 3;
    windowWordWrite(at & ~3u, (value >> (8 * i) & 0xFF) << (8 * lane), 1u << lane);
  }
}

}  // namespace board
