#pragma once
// A bare VGA register file on the legacy ports, for module tests that need the chip to read back
// what was written (and CRD0 to say what a test wants) without the chip model: the indexed files,
// the attribute controller's index/value toggle, the DAC's auto-incrementing write index, the
// miscellaneous output and port 0x3C3. It models no protection or unlock.
#include <array>
#include <cstdint>
#include <functional>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/VideoDeviceContext.h"
#include "board/core/Bus.h"
#include "support/BoardFixture.h"

namespace testsupport {

class VgaPortStub : public board::IoDevice {
 public:
  std::array<uint8_t, 256> sr{}, gr{}, cr{}, ar{};
  std::array<std::array<uint8_t, 3>, 256> dac{};
  uint8_t misc = 0;
  uint8_t vgaEnable = 0;  // what port 0x3C3 reads
  // CRD0 as the n-th read of it (counting from 0) shows it; unset: the stored byte.
  std::function<uint8_t(uint64_t)> crd0;
  uint64_t crd0Reads = 0;
  unsigned dacEntryWrites = 0;     // complete red/green/blue triples
  uint8_t lastAttributeIndex = 0;  // bit 5: the display, not the processor, owns AR00-AR0F

  bool ioRead(uint16_t port, unsigned width, uint32_t& value) override {
    if (width != 1 || port < 0x3C0 || port > 0x3DF) return false;
    value = read(port);
    return true;
  }
  bool ioWrite(uint16_t port, unsigned width, uint32_t value) override {
    if (width != 1 || port < 0x3C0 || port > 0x3DF) return false;
    write(port, static_cast<uint8_t>(value));
    return true;
  }

 private:
  uint8_t read(uint16_t port) {
    switch (port) {
      case 0x3C3: return vgaEnable;
      case 0x3C4: return srIndex_;
      case 0x3C5: return sr[srIndex_];
      case 0x3CE: return grIndex_;
      case 0x3CF: return gr[grIndex_];
      case 0x3D4: return crIndex_;
      case 0x3D5:
        if (crIndex_ == 0xD0 && crd0) return crd0(crd0Reads++);
        if (crIndex_ == 0xD0) crd0Reads++;
        return cr[crIndex_];
      case 0x3DA: attributeIndexNext_ = true; return 0;
      default: return 0xFF;
    }
  }
  void write(uint16_t port, uint8_t value) {
    switch (port) {
      case 0x3C0:
        if (attributeIndexNext_) {
          attributeIndex_ = value & 0x1F;
          lastAttributeIndex = value;
        } else {
          ar[attributeIndex_] = value;
        }
        attributeIndexNext_ = !attributeIndexNext_;
        break;
      case 0x3C2: misc = value; break;
      case 0x3C3: vgaEnable = value; break;
      case 0x3C4: srIndex_ = value; break;
      case 0x3C5: sr[srIndex_] = value; break;
      case 0x3C8: dacIndex_ = value; dacComponent_ = 0; break;
      case 0x3C9:
        dac[dacIndex_][dacComponent_++] = value;
        if (dacComponent_ == 3) {
          dacComponent_ = 0;
          dacIndex_++;
          dacEntryWrites++;
        }
        break;
      case 0x3CE: grIndex_ = value; break;
      case 0x3CF: gr[grIndex_] = value; break;
      case 0x3D4: crIndex_ = value; break;
      case 0x3D5: cr[crIndex_] = value; break;
      default: break;
    }
  }

  uint8_t srIndex_ = 0, grIndex_ = 0, crIndex_ = 0, attributeIndex_ = 0, dacIndex_ = 0;
  unsigned dacComponent_ = 0;
  bool attributeIndexNext_ = true;
};

// A board with the stub on its legacy ports and a chip whose memory runs and is ready.
class ChipBoardTest : public ::testing::Test {
 protected:
  ChipBoardTest() {
    board_->io().attach(&vga_);
    vga_.cr[0xD0] = 0xC0;
  }
  // What the bring-up finds for a device of this revision at the default frame-buffer base.
  static VideoDeviceContext Context(uint8_t revision) {
    VideoDeviceContext c{};
    c.PciAddress = 0x01000000;
    c.VendorId = 0x1A03;
    c.DeviceId = 0x2000;
    c.Revision = revision;
    c.FrameBufferBase = 0x91000000;
    c.RegisterBase = 0x92000000;
    c.IoBase = 0xD000;
    c.LegacyVgaWindow = 0xA0000;
    c.LegacyTextWindow = 0xB0000;
    c.LegacyRomWindow = 0xC0000;
    return c;
  }
  std::vector<Access> Since(size_t mark) { return Accesses(board_->trace().since(mark)); }

  std::unique_ptr<board::VirtualBoard> board_ = MakeBoard();
  VgaPortStub vga_;
};

}  // namespace testsupport
