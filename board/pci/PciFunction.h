#pragma once
// One PCI function: a 4 KiB configuration space with per-bit write masks. Subclasses add what
// their hardware does on top (bridges route cycles, endpoints decode their BARs).
#include <array>
#include <cstdint>
#include <string>

namespace board {

class PciBus;

class PciFunction {
 public:
  PciFunction(uint16_t vendorId, uint16_t deviceId, uint32_t classCode, uint8_t revision,
              uint8_t headerType);
  virtual ~PciFunction() = default;

  // offset 0..0xFFF; width 1, 2 or 4 bytes, naturally aligned by the caller
  virtual uint32_t configRead(uint16_t offset, unsigned width);
  virtual void configWrite(uint16_t offset, unsigned width, uint32_t value);

  // Memory and I/O cycles that reach this function; false when it does not decode the address.
  virtual bool memoryRead(uint32_t address, unsigned width, uint32_t& value);
  virtual bool memoryWrite(uint32_t address, unsigned width, uint32_t value);
  virtual bool ioRead(uint16_t port, unsigned width, uint32_t& value);
  virtual bool ioWrite(uint16_t port, unsigned width, uint32_t value);

  // A bridge's secondary bus; null for an endpoint.
  virtual PciBus* secondaryBus() { return nullptr; }
  // A conventional reset (a bus reset from above): functions that model one return to their
  // power-on state; the others keep what they hold.
  virtual void reset() {}
  // Whether configuration cycles for `bus` are forwarded through this bridge.
  bool forwardsBus(uint8_t bus) const;

  // Direct access to the space, for models and reports (no masks, no side effects).
  uint8_t byte(uint16_t offset) const { return config_[offset]; }
  uint16_t word(uint16_t offset) const;
  uint32_t dword(uint16_t offset) const;
  void setByte(uint16_t offset, uint8_t value) { config_[offset] = value; }
  void setDword(uint16_t offset, uint32_t value);
  void setWritable(uint16_t offset, unsigned width, uint32_t mask);
  uint16_t command() const { return word(0x04); }

 protected:
  // Called after the masked bytes of a write have landed.
  virtual void afterConfigWrite(uint16_t offset, unsigned width, uint32_t value) {
    (void)offset;
    (void)width;
    (void)value;
  }
  std::array<uint8_t, 4096> config_{};
  std::array<uint8_t, 4096> writable_{};
};

}  // namespace board
