#pragma once
// A board whose graphics function has a small stand-in chip behind it, and the configuration
// accesses of a trace slice decoded from their port accesses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "board/pci/AspeedTopology.h"
#include "support/BoardFixture.h"

namespace pcitest {

// Video memory and register space as plain bytes; legacy VGA ports 0x3C0-0x3DF and legacy memory
// answer with what was last written, so forwarding can be seen.
class FakeChip : public board::GraphicsDecodeTarget {
 public:
  std::vector<uint8_t> video = std::vector<uint8_t>(board::GraphicsFunction::FrameBufferSize);
  std::vector<uint8_t> registers = std::vector<uint8_t>(board::GraphicsFunction::RegisterSpaceSize);
  uint32_t lastPortWrite = 0;
  unsigned portWrites = 0;
  unsigned legacyWrites = 0;

  uint32_t frameBufferRead(uint32_t offset, unsigned width) override { return Load(video, offset, width); }
  void frameBufferWrite(uint32_t offset, unsigned width, uint32_t value) override {
    Store(video, offset, width, value);
  }
  uint32_t registerRead(uint32_t offset, unsigned width) override { return Load(registers, offset, width); }
  void registerWrite(uint32_t offset, unsigned width, uint32_t value) override {
    Store(registers, offset, width, value);
  }
  bool vgaPortRead(uint16_t port, unsigned, uint32_t& value) override {
    if (port < 0x3C0 || port > 0x3DF) return false;
    value = lastPortWrite;
    return true;
  }
  bool vgaPortWrite(uint16_t port, unsigned, uint32_t value) override {
    if (port < 0x3C0 || port > 0x3DF) return false;
    lastPortWrite = value;
    portWrites++;
    return true;
  }
  bool legacyMemoryRead(uint32_t, unsigned, uint32_t& value) override {
    value = 0x5A;
    return true;
  }
  bool legacyMemoryWrite(uint32_t, unsigned, uint32_t) override {
    legacyWrites++;
    return true;
  }

  uint32_t videoWord(uint32_t offset) const { return Load(video, offset, 4); }
  uint32_t registerWord(uint32_t offset) const { return Load(registers, offset, 4); }

 private:
  static uint32_t Load(const std::vector<uint8_t>& bytes, uint32_t offset, unsigned width) {
    uint32_t value = 0;
    for (unsigned i = 0; i < width && offset + i < bytes.size(); i++) value |= uint32_t(bytes[offset + i]) << (8 * i);
    return value;
  }
  static void Store(std::vector<uint8_t>& bytes, uint32_t offset, unsigned width, uint32_t value) {
    for (unsigned i = 0; i < width && offset + i < bytes.size(); i++) bytes[offset + i] = uint8_t(value >> (8 * i));
  }
};

// One configuration access as the device saw it; `address` in the module's encoding.
struct ConfigAccess {
  bool write;
  uint32_t address;
  unsigned width;
  uint32_t value;
  bool operator==(const ConfigAccess&) const = default;
};

inline ConfigAccess W(uint32_t address, unsigned width, uint32_t value) {
  return ConfigAccess{true, address, width, value};
}
inline ConfigAccess R(uint32_t address, unsigned width, uint32_t value) {
  return ConfigAccess{false, address, width, value};
}

inline void PrintTo(const ConfigAccess& a, std::ostream* os) {
  *os << (a.write ? "write" : "read") << a.width << " " << std::hex << std::uppercase
      << ((a.address >> 20) & 0xFF) << ":" << ((a.address >> 15) & 0x1F) << "." << ((a.address >> 12) & 7)
      << " reg 0x" << (a.address & 0xFFF) << " = 0x" << a.value << std::dec;
}

// Data-port accesses under an enabled address-port value, in trace order.
inline std::vector<ConfigAccess> ConfigAccesses(const std::vector<board::TraceEntry>& entries) {
  std::vector<ConfigAccess> list;
  uint32_t addressPort = 0;
  for (const auto& e : entries) {
    bool io = e.op == board::TraceOp::IoRead || e.op == board::TraceOp::IoWrite;
    if (!io) continue;
    if (e.address == 0xCF8 && e.width == 32) {
      if (e.op == board::TraceOp::IoWrite) addressPort = static_cast<uint32_t>(e.value);
      continue;
    }
    if (e.address < 0xCFC || e.address > 0xCFF || (addressPort & 0x80000000u) == 0) continue;
    uint32_t bus = (addressPort >> 16) & 0xFF, device = (addressPort >> 11) & 0x1F;
    uint32_t function = (addressPort >> 8) & 7;
    uint32_t reg = (addressPort & 0xFC) + (e.address - 0xCFC);
    list.push_back(ConfigAccess{e.op == board::TraceOp::IoWrite, PciAddress(bus, device, function, reg),
                                e.width, static_cast<uint32_t>(e.value)});
  }
  return list;
}

inline std::vector<ConfigAccess> WritesOnly(const std::vector<ConfigAccess>& accesses) {
  std::vector<ConfigAccess> writes;
  for (const auto& a : accesses) {
    if (a.write) writes.push_back(a);
  }
  return writes;
}

constexpr uint32_t RootPort = 0x000E5000;  // 00:1C.5
constexpr uint32_t Bridge = 0x00F00000;    // 0F:00.0
constexpr uint32_t Graphics = 0x01000000;  // 10:00.0

// The 24 writes that place the path for frame-buffer base B, as the platform documents them.
inline std::vector<ConfigAccess> PlacingWrites(uint32_t b) {
  uint32_t window = (b + 0x01000000) + (b >> 16);
  return {
      W(RootPort + 0x19, 8, 0x0F),      W(RootPort + 0x1A, 8, 0x10),     W(Bridge + 0x18, 8, 0x0F),
      W(Bridge + 0x19, 8, 0x10),        W(Bridge + 0x1A, 8, 0x10),       W(RootPort + 0x1C, 16, 0xD0D0),
      W(RootPort + 0x20, 32, window),   W(RootPort + 0x24, 32, 0x0001FFF1), W(RootPort + 0x0C, 8, 0x10),
      W(RootPort + 0x3C, 8, 0x05),      W(RootPort + 0x3E, 8, 0x18),     W(RootPort + 0x04, 8, 0x07),
      W(Bridge + 0x1C, 16, 0xD1D1),     W(Bridge + 0x20, 32, window),    W(Bridge + 0x24, 32, 0x0001FFF1),
      W(Bridge + 0x0C, 8, 0x10),        W(Bridge + 0x3C, 8, 0x07),       W(Bridge + 0x3E, 8, 0x18),
      W(Bridge + 0x04, 8, 0x07),        W(Graphics + 0x10, 32, b),       W(Graphics + 0x14, 32, b + 0x01000000),
      W(Graphics + 0x18, 32, 0xD001),   W(Graphics + 0x3C, 8, 0x07),     W(Graphics + 0x04, 8, 0x07),
  };
}

// The 19 writes that close the path, from the device inwards.
inline std::vector<ConfigAccess> ClosingWrites() {
  std::vector<ConfigAccess> list = {W(Graphics + 0x10, 32, 0), W(Graphics + 0x14, 32, 0),
                                    W(Graphics + 0x18, 32, 0), W(Graphics + 0x3C, 8, 0),
                                    W(Graphics + 0x04, 8, 0)};
  for (uint32_t f : {Bridge, RootPort}) {
    for (auto [reg, width] : {std::pair{0x1Cu, 16u}, {0x20u, 32u}, {0x24u, 32u}, {0x0Cu, 8u},
                              {0x3Cu, 8u}, {0x3Eu, 8u}, {0x04u, 8u}}) {
      list.push_back(W(f + reg, width, 0));
    }
  }
  return list;
}

// A board with the stand-in chip attached to the graphics function, current for the test.
class PathBoard {
 public:
  explicit PathBoard(std::initializer_list<std::pair<std::string, std::string>> settings = {})
      : board(testsupport::MakeBoard(settings)), topology(board->component<board::AspeedTopology>()) {
    chip = std::make_unique<FakeChip>();
    topology->graphics->setDecodeTarget(chip.get());
  }
  board::VirtualBoard& operator*() { return *board; }
  board::VirtualBoard* operator->() { return board.get(); }
  uint32_t frameBufferBase() { return static_cast<uint32_t>(board->pcd().get(PCD_FRAME_BUFFER_BASE)); }
  size_t mark() const { return board->trace().size(); }
  std::vector<ConfigAccess> configSince(size_t from) const { return ConfigAccesses(board->trace().since(from)); }

  // Whether a 32-bit processor write at `address` lands in video memory / register space at
  // `offset`; the marker is taken away again so that later probes start clean.
  bool landsInVideo(uint32_t address, uint32_t offset = 0) { return lands(address, chip->video, offset); }
  bool landsInRegisters(uint32_t address, uint32_t offset = 0) { return lands(address, chip->registers, offset); }

  std::unique_ptr<board::VirtualBoard> board;
  board::AspeedTopology* topology;
  std::unique_ptr<FakeChip> chip;

 private:
  bool lands(uint32_t address, std::vector<uint8_t>& bytes, uint32_t offset) {
    constexpr uint32_t marker = 0xC0DE5EED;
    board->memoryWrite(address, 4, marker);
    bool landed = std::memcmp(&bytes[offset], &marker, 4) == 0;
    std::memset(&bytes[offset], 0, 4);
    return landed;
  }
};

}  // namespace pcitest
