#pragma once
// Port and memory buses of the board. Host-side devices claim fixed ranges; cycles no host device
// claims go to the PCI root complex, which forwards them through open bridge windows; cycles nobody
// claims end in a master abort: reads return all ones, writes are dropped.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/core/DirectMemoryWindow.h"

namespace board {

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  // width in bytes (1, 2, 4); return false when the device does not decode this port now.
  virtual bool ioRead(uint16_t port, unsigned width, uint32_t& value) = 0;
  virtual bool ioWrite(uint16_t port, unsigned width, uint32_t value) = 0;
};

class MemoryDevice {
 public:
  virtual ~MemoryDevice() = default;
  virtual bool memoryRead(uint32_t address, unsigned width, uint32_t& value) = 0;
  virtual bool memoryWrite(uint32_t address, unsigned width, uint32_t value) = 0;
  // Plain read-only pointer onto [address, address + length), for memory that is memory (flash).
  virtual const uint8_t* map(uint32_t address, uint32_t length) {
    (void)address;
    (void)length;
    return nullptr;
  }
};

uint32_t AllOnes(unsigned width);

class IoBus {
 public:
  void attach(IoDevice* device) { devices_.push_back(device); }
  void setFallback(IoDevice* device) { fallback_ = device; }
  uint32_t read(uint16_t port, unsigned width);
  void write(uint16_t port, unsigned width, uint32_t value);

 private:
  std::vector<IoDevice*> devices_;
  IoDevice* fallback_ = nullptr;
};

class MemoryBus {
 public:
  void attach(uint32_t base, uint64_t size, MemoryDevice* device);
  void setFallback(MemoryDevice* device) { fallback_ = device; }
  uint32_t read(uint32_t address, unsigned width);
  void write(uint32_t address, unsigned width, uint32_t value);
  const uint8_t* map(uint32_t address, uint32_t length);
  // Whether no host range claims `address`; if so, narrows `window` to the addresses around it
  // that none claims either.
  bool leavesToFallback(uint32_t address, DirectMemoryWindow& window) const;
  // The window the board's 32-bit cycles take past this bus (see DirectMemoryWindow.h); kept
  // here so that attaching a range drops it.
  DirectMemoryWindow& directWindow() { return direct_; }
  const DirectMemoryWindow& directWindow() const { return direct_; }

 private:
  struct Range {
    uint32_t base;
    uint64_t size;
    MemoryDevice* device;
  };
  // The host ranges are fixed once attached, so the last answer holds for the addresses around
  // it up to the next range boundary; it is looked up again only outside them.
  struct LastFind {
    uint64_t first = 1, last = 0;
    const Range* range = nullptr;
  };
  const Range* find(uint32_t address) const {
    if (address >= last_.first && address <= last_.last) return last_.range;
    return lookup(address);
  }
  const Range* lookup(uint32_t address) const;
  std::vector<Range> ranges_;
  MemoryDevice* fallback_ = nullptr;
  mutable LastFind last_;
  DirectMemoryWindow direct_;
};

}  // namespace board
