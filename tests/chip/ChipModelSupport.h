#pragma once
// A graphics chip on its own, driven through its decode-target methods the way the graphics
// function forwards cycles to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "board/chip/GraphicsChip.h"

namespace chipmodel {

class ChipPorts {
 public:
  explicit ChipPorts(board::GraphicsChipConfig config = {})
      : chip_(std::make_unique<board::GraphicsChip>(config)) {}

  board::GraphicsChip& chip() { return *chip_; }

  void out(uint16_t port, uint8_t value) { chip_->vgaPortWrite(port, 1, value); }
  uint8_t in(uint16_t port) {
    uint32_t value = 0;
    EXPECT_TRUE(chip_->vgaPortRead(port, 1, value)) << "port 0x" << std::hex << port << " not decoded";
    return static_cast<uint8_t>(value);
  }
  void indexed(uint16_t indexPort, uint8_t index, uint8_t value) {
    out(indexPort, index);
    out(static_cast<uint16_t>(indexPort + 1), value);
  }
  uint8_t readIndexed(uint16_t indexPort, uint8_t index) {
    out(indexPort, index);
    return in(static_cast<uint16_t>(indexPort + 1));
  }
  void sr(uint8_t index, uint8_t value) { indexed(0x3C4, index, value); }
  void gr(uint8_t index, uint8_t value) { indexed(0x3CE, index, value); }
  void cr(uint8_t index, uint8_t value) { indexed(0x3D4, index, value); }
  void ar(uint8_t index, uint8_t value) {
    in(0x3DA);
    out(0x3C0, index);
    out(0x3C0, value);
  }
  void dac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    out(0x3C8, index);
    out(0x3C9, red);
    out(0x3C9, green);
    out(0x3C9, blue);
  }
  // Plane 2 alone in the graphics window, sequential: where a font upload goes.
  void selectFontPlane() {
    sr(0x02, 0x04);
    sr(0x04, 0x07);
    gr(0x04, 0x02);
    gr(0x05, 0x00);
    gr(0x06, 0x04);
  }
  // Planes 0 and 1 through odd/even at 0xB8000: characters and attributes.
  void selectTextPlanes() {
    sr(0x02, 0x03);
    sr(0x04, 0x03);
    gr(0x04, 0x00);
    gr(0x05, 0x10);
    gr(0x06, 0x0E);
  }
  // One byte into each plane at `address` of the A0000 window (write mode 0, all bits).
  void fillPlanes(uint32_t address, const uint8_t (&bytes)[4]) {
    sr(0x04, 0x06);
    gr(0x05, 0x00);
    gr(0x06, 0x04);
    gr(0x08, 0xFF);
    for (unsigned i = 0; i < 4; i++) {
      sr(0x02, static_cast<uint8_t>(1u << i));
      chip_->legacyMemoryWrite(address, 1, bytes[i]);
    }
    sr(0x02, 0x0F);
  }
  // Decoding on, colour addressing, legacy memory on, extended registers open.
  void enable(uint8_t unlock) {
    out(0x3C3, 0x01);
    out(0x3C2, 0x23);
    cr(0x80, unlock);
  }

  // One word of the chip's address space through the register window: page, enable, data.
  void writeChip(uint32_t address, uint32_t value) {
    chip_->registerWrite(board::GraphicsChip::WindowPageOffset, 4, address & 0xFFFF0000u);
    chip_->registerWrite(board::GraphicsChip::WindowEnableOffset, 4, 1);
    chip_->registerWrite(board::GraphicsChip::WindowDataOffset + (address & 0xFFFF), 4, value);
  }
  uint32_t readChip(uint32_t address) {
    chip_->registerWrite(board::GraphicsChip::WindowPageOffset, 4, address & 0xFFFF0000u);
    chip_->registerWrite(board::GraphicsChip::WindowEnableOffset, 4, 1);
    return chip_->registerRead(board::GraphicsChip::WindowDataOffset + (address & 0xFFFF), 4);
  }

 private:
  std::unique_ptr<board::GraphicsChip> chip_;
};

}  // namespace chipmodel
