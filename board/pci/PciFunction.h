#pragma once
// One PCI function: a 4 KiB configuration space with per-bit write masks. Subclasses add what
// their hardware does on top (bridges route cycles, endpoints decode their BARs).
#include <array>
#include <cstdint>
#include <string>

#include "board/core/DirectMemoryWindow.h"
#include "board/pci/CycleRoute.h"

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

  // How the configuration registers alone decide a cycle at `address` (see CycleRoute.h), with
  // `span` narrowed to the addresses decided the same way. A function that does not say asks to
  // be offered every cycle.
  virtual Decode decodeMemory(uint32_t address, DecodeSpan& span) const {
    (void)address;
    (void)span;
    return Decode::Offer;
  }
  virtual Decode decodeIo(uint16_t port, DecodeSpan& span) const {
    (void)port;
    (void)span;
    return Decode::Offer;
  }

  // For a cycle at `address` that this function takes as memory it owns outright: narrows
  // `window` to the addresses around it that reach the same storage and lets the device behind
  // fill in the rest (see DirectMemoryWindow.h). False where the cycle needs the function's own
  // decision every time.
  virtual bool directMemory(uint32_t address, DirectMemoryWindow& window) {
    (void)address;
    (void)window;
    return false;
  }

  // A bridge's secondary bus; null for an endpoint.
  virtual PciBus* secondaryBus() { return nullptr; }
  // A conventional reset (a bus reset from above): functions that model one return to their
  // power-on state; the others keep what they hold.
  virtual void reset() {}
  // Whether configuration cycles for `bus` are forwarded through this bridge.
  bool forwardsBus(uint8_t bus) const;
  // The function, and a bridge's secondary bus with it, now counts its changes in `generation`
  // (the tree it is attached to; null while it is in none).
  void joinTree(PciConfigurationGeneration* generation);

  // Direct access to the space, for models and reports (no masks, no side effects).
  uint8_t byte(uint16_t offset) const { return config_[offset]; }
  uint16_t word(uint16_t offset) const {
    return static_cast<uint16_t>(config_[offset] | (config_[offset + 1] << 8));
  }
  uint32_t dword(uint16_t offset) const {
    return static_cast<uint32_t>(config_[offset]) | (static_cast<uint32_t>(config_[offset + 1]) << 8) |
           (static_cast<uint32_t>(config_[offset + 2]) << 16) |
           (static_cast<uint32_t>(config_[offset + 3]) << 24);
  }
  void setByte(uint16_t offset, uint8_t value) {
    config_[offset] = value;
    configurationChanged();
  }
  void setDword(uint16_t offset, uint32_t value);
  void setWritable(uint16_t offset, unsigned width, uint32_t mask);
  uint16_t command() const { return word(0x04); }

 protected:
  // Subclasses that set their whole space at once (a reset) say so with this.
  void restoreConfiguration(const std::array<uint8_t, 4096>& space) {
    config_ = space;
    configurationChanged();
  }
  // A change that can change a route: the tree's routes are decided again. A function in no tree
  // is on no route; attaching it moves the generation on.
  void configurationChanged() {
    if (generation_) generation_->moveOn();
  }
  // Called after the masked bytes of a write have landed.
  virtual void afterConfigWrite(uint16_t offset, unsigned width, uint32_t value) {
    (void)offset;
    (void)width;
    (void)value;
  }
  std::array<uint8_t, 4096> config_{};
  std::array<uint8_t, 4096> writable_{};

 private:
  PciConfigurationGeneration* generation_ = nullptr;
};

// A function with registers and no decoders (a chipset function that only holds settings): it
// takes no memory or I/O cycle, so routes pass it by.
class RegisterOnlyFunction : public PciFunction {
 public:
  using PciFunction::PciFunction;
  Decode decodeMemory(uint32_t, DecodeSpan&) const override { return Decode::Ignore; }
  Decode decodeIo(uint16_t, DecodeSpan&) const override { return Decode::Ignore; }
};

}  // namespace board
