#pragma once
// The graphics chip behind the graphics function's decoders.
//
// VGA side (legacy ports and memory), as VGA hardware has it:
//  - port 0x3C3 bit 0 enables the chip's decoding of every other VGA port and of the legacy
//    memory; 0x3C3 itself always answers. The miscellaneous output (write 0x3C2, read 0x3CC)
//    bit 0 places the CRT controller and input status 1 at 0x3D4/0x3D5/0x3DA (set) or at
//    0x3B4/0x3B5/0x3BA (clear); the other address set is not decoded. Bit 1 enables the legacy
//    memory.
//  - indexed files: sequencer 0x3C4/0x3C5 (SR00-SR04), graphics controller 0x3CE/0x3CF
//    (GR00-GR08), CRT controller (CR00-CR18 and the chip's CR80-CRD0). Index registers read back;
//    an index with no register behind it reads 0x00 and drops writes. These files keep all eight
//    bits as written; the attribute controller and the DAC keep only the bits they implement.
//  - CR11 bit 7 protects CR00-CR07, except CR07 bit 4.
//  - CR80 holds the extended-register unlock: while it holds ExtendedCrtcUnlock, CR81-CRD0 take
//    writes; any other value locks them again. Reads of CR81-CRD0 always answer: the lock guards
//    the chip's set-up against stray writes, and its status must stay visible.
//  - CRD0 is read-only status: the low byte of the chip's handshake scratch register (SC 0x40,
//    or MC 0x140 on revisions below 0x10), which the BMC side or a memory initialisation sets
//    when the memory runs: bit 7 memory running, bit 6 ready. `memoryRunning` presets it to 0xC0.
//  - attribute controller on 0x3C0: index and data written in turn; a read of input status 1
//    resets the toggle to "index"; 0x3C1 reads the data, 0x3C0 reads the index. Index bit 5
//    (palette address source) set hands the palette to the display, and AR00-AR0F then ignore
//    writes; clear, the CPU may load them and the screen shows the overscan colour.
//  - DAC: 0x3C8 write index, 0x3C7 read index, 0x3C9 data as red, green, blue in turn (6 bits
//    each); an entry changes when its blue is written, then the index moves on. 0x3C6 pixel mask.
//  - input status 1: bit 0 (display inactive) and bit 3 (vertical retrace) change on every read,
//    so any poll for either edge ends.
//  - legacy memory 0xA0000-0xBFFFF onto four 64 KiB planes: window by GR06 bits 2-3, chain-4
//    (SR04 bit 3), odd/even (writes: SR04 bit 2 clear; reads: GR05 bit 4), plane writes through
//    the SR02 map mask, write modes 0-3 with rotate, logical function, set/reset and bit mask,
//    read modes 0-1 with the read map GR04 and colour compare; reads load the latches.
//
// Chip side: the 128 KiB register BAR holds the window onto the chip's 32-bit address space
// (0xF000 enable bit 0, 0xF004 page = address bits 16-31, 0x10000-0x1FFFF data). With the
// window disabled the data range reads 0 and drops writes. Chip addresses:
//  - 0x1E6E0000 memory controller (MemoryController) and 0x1E6E2000 system control
//    (SystemControl), 4 KiB each, key-guarded, their registers modelled one by one: an access to
//    one that no model implements is counted (unmodelled());
//  - DRAM from 0x40000000 (revisions below 0x40) or 0x80000000 (0x40 and above) to the end of
//    that 1 or 2 GiB region, aliasing by the fitted size; BAR0 offset 0 is DRAM offset 0. Whether
//    a write lands as written is the DramInterface's decision (the memory must be started and,
//    where the class calibrates, trained); the scanout shows the cells as they are;
//  - everything else reads 0 and drops writes.
#include <array>
#include <cstdint>

#include "board/VirtualBoard.h"
#include "board/dram/ChipMemory.h"
#include "board/dram/DramInterface.h"
#include "board/dram/MemoryController.h"
#include "board/chip/SystemControl.h"
#include "board/core/BoardClock.h"
#include "board/pci/GraphicsDecodeTarget.h"

namespace board {

struct GraphicsChipConfig {
  // The chip's revision, its strap (SC 0x70), its memory and how that behaves: the memory
  // controller's configuration, which the whole chip goes by.
  MemoryControllerConfig memory;
  bool vgaEnabled = false;  // port 0x3C3 bit 0 already set at power-on (by an earlier agent)
  bool neverReady = false;  // chip.fault=never-ready: CRD0 bit 6 never reads 1
  // The board's clock; without one the chip keeps its own, which only its owner advances.
  const BoardClock* clock = nullptr;
};

struct DacEntry {
  uint8_t red = 0, green = 0, blue = 0;  // 6 bits each
};

class GraphicsChip : public GraphicsDecodeTarget, public BoardComponent {
 public:
  static constexpr uint32_t MemoryControllerBase = 0x1E6E0000;
  static constexpr uint32_t SystemControlBase = 0x1E6E2000;
  static constexpr uint32_t WindowEnableOffset = 0xF000;
  static constexpr uint32_t WindowPageOffset = 0xF004;
  static constexpr uint32_t WindowDataOffset = 0x10000;
  static constexpr uint32_t WindowSize = 0x10000;
  static constexpr uint32_t PlaneSize = 0x10000;

  // The registers each file implements (for reports and tests).
  static constexpr unsigned SequencerCount = 5;
  static constexpr unsigned GraphicsCount = 9;
  static constexpr unsigned AttributeCount = 0x15;
  static constexpr uint8_t StandardCrtcLast = 0x18;
  static constexpr uint8_t ExtendedCrtcFirst = 0x80;
  static constexpr uint8_t ExtendedCrtcLast = 0xD0;

  explicit GraphicsChip(const GraphicsChipConfig& config = GraphicsChipConfig());

  // GraphicsDecodeTarget (widths in bytes: 1, 2 or 4).
  uint32_t frameBufferRead(uint32_t offset, unsigned width) override;
  void frameBufferWrite(uint32_t offset, unsigned width, uint32_t value) override;
  bool directFrameBuffer(DirectMemoryWindow& window) override;
  uint32_t registerRead(uint32_t offset, unsigned width) override;
  void registerWrite(uint32_t offset, unsigned width, uint32_t value) override;
  bool vgaPortRead(uint16_t port, unsigned width, uint32_t& value) override;
  bool vgaPortWrite(uint16_t port, unsigned width, uint32_t value) override;
  bool legacyMemoryRead(uint32_t address, unsigned width, uint32_t& value) override;
  bool legacyMemoryWrite(uint32_t address, unsigned width, uint32_t value) override;

  // The chip's own bus (what the window reaches), one aligned word.
  uint32_t chipRead(uint32_t address);
  void chipWrite(uint32_t address, uint32_t value, uint32_t byteMask = 0xF);

  // State as held, for the display, reports and tests; no side effects.
  uint8_t revision() const { return revision_; }
  bool vgaDecodeEnabled() const { return (videoEnable_ & 1) != 0; }
  uint8_t videoSubsystemEnable() const { return videoEnable_; }
  uint8_t miscOutput() const { return misc_; }
  uint8_t sequencer(uint8_t index) const { return index < SequencerCount ? sr_[index] : 0; }
  uint8_t graphicsController(uint8_t index) const { return index < GraphicsCount ? gr_[index] : 0; }
  uint8_t crtc(uint8_t index) const;
  uint8_t attribute(uint8_t index) const { return index < AttributeCount ? ar_[index] : 0; }
  bool paletteToDisplay() const { return (arIndex_ & 0x20) != 0; }
  bool extendedCrtcUnlocked() const;
  uint8_t pixelMask() const { return pelMask_; }
  DacEntry dac(uint8_t index) const { return dac_[index]; }
  const uint8_t* plane(unsigned p) const { return planes_[p & 3].data(); }
  const ChipMemory& dram() const { return dram_; }
  uint32_t dramBase() const { return dramBase_; }
  MemoryController& memoryController() { return mc_; }
  const MemoryController& memoryController() const { return mc_; }
  SystemControl& systemControl() { return sc_; }
  const SystemControl& systemControl() const { return sc_; }
  const DramInterface& dramInterface() const { return dramPort_; }
  // Applies what time has done to the stored data (decay without refresh): before the picture
  // is taken from the cells.
  void settleMemory() { dramPort_.settle(); }
  // `length` bytes of the DRAM from `offset` on as the scanout fetches them: through the
  // controller's address map, 4 KiB at a time (no map clears a line below 4 KiB).
  void scanoutCopy(uint64_t offset, uint8_t* out, size_t length) const;
  const UnmodelledAccesses& unmodelled() const { return unmodelled_; }
  BoardClock& ownClock() { return ownClock_; }

 private:
  // One byte at a decoded port; false when the chip does not answer there now.
  bool portReadByte(uint16_t port, uint8_t& value);
  bool portWriteByte(uint16_t port, uint8_t value);
  bool crtcAtMono() const { return (misc_ & 1) == 0; }
  uint8_t readInputStatus1();
  void writeCrtc(uint8_t index, uint8_t value);
  void writeAttribute(uint8_t value);
  void writeDacData(uint8_t value);
  uint8_t readDacData();
  uint8_t handshakeScratch() const;

  // Legacy memory, one byte; false outside the window GR06 selects.
  bool planeAddress(uint32_t address, uint32_t& offset) const;
  uint8_t legacyReadByte(uint32_t offset);
  void legacyWriteByte(uint32_t offset, uint8_t value);

  uint32_t windowWordRead(uint32_t offset);
  void windowWordWrite(uint32_t offset, uint32_t value, uint32_t byteMask);
  bool dramOffset(uint32_t address, uint64_t& offset) const;

  uint8_t revision_;
  bool neverReady_;
  uint8_t videoEnable_ = 0;
  uint8_t misc_ = 0;
  uint8_t featureControl_ = 0;
  uint8_t srIndex_ = 0, grIndex_ = 0, crIndex_ = 0;
  std::array<uint8_t, SequencerCount> sr_{};
  std::array<uint8_t, GraphicsCount> gr_{};
  std::array<uint8_t, 256> cr_{};
  std::array<uint8_t, AttributeCount> ar_{};
  uint8_t arIndex_ = 0;
  bool arExpectsData_ = false;
  uint32_t statusReads_ = 0;

  std::array<DacEntry, 256> dac_{};
  uint8_t pelMask_ = 0xFF;
  uint8_t dacWriteIndex_ = 0, dacReadIndex_ = 0;
  uint8_t dacWritePhase_ = 0, dacReadPhase_ = 0;
  std::array<uint8_t, 2> dacStaged_{};
  bool dacReading_ = false;

  std::array<std::array<uint8_t, PlaneSize>, 4> planes_{};
  std::array<uint8_t, 4> latches_{};

  uint32_t windowEnable_ = 0;
  uint32_t windowPage_ = 0;
  BoardClock ownClock_;
  UnmodelledAccesses unmodelled_;
  SystemControl sc_;
  MemoryController mc_;
  uint32_t dramBase_;
  uint64_t dramRegion_;
  ChipMemory dram_;
  DramInterface dramPort_;
};

}  // namespace board
