#include "board/pci/AspeedFunctions.h"

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "board/core/Bus.h"

namespace board {
namespace {

bool Overlaps(uint16_t offset, unsigned width, uint16_t registerOffset) {
  return offset < registerOffset + 4 && offset + width > registerOffset;
}

bool InWindow(uint32_t address, uint32_t base, uint32_t size) {
  return address >= base && address - base < size;
}

// Both functions show the lock state in their lock register (1: unlocked) and let the subsystem
// register take writes only while unlocked.
void SetSubsystemLock(PciFunction& f, uint16_t lockRegister, uint16_t subsystemRegister, bool unlocked) {
  f.setDword(lockRegister, unlocked ? 1 : 0);
  f.setWritable(subsystemRegister, 4, unlocked ? 0xFFFFFFFF : 0);
}

bool IsLegacyVgaMemory(uint32_t address) { return address >= 0xA0000 && address < 0xC0000; }
bool IsLegacyVgaPort(uint16_t port) { return port >= 0x3B0 && port <= 0x3DF; }

}  // namespace

AspeedBridge::AspeedBridge() : PciBridge(0x1A03, 0x1150, 0x00) {}

// Only a full 32-bit write of one of the two values moves the bridge's lock; anything else leaves
// it where it is.
void AspeedBridge::afterConfigWrite(uint16_t offset, unsigned width, uint32_t value) {
  PciBridge::afterConfigWrite(offset, width, value);
  if (offset == LockRegister && width == 4) {
    if (value == PciConfigUnlock) {
      SetSubsystemLock(*this, LockRegister, SubsystemRegister, true);
    } else if (value == PciConfigLock) {
      SetSubsystemLock(*this, LockRegister, SubsystemRegister, false);
    }
  }
}

void AspeedBridge::reset() {
  PciBridge::reset();
  SetSubsystemLock(*this, LockRegister, SubsystemRegister, false);
}

GraphicsFunction::GraphicsFunction(uint8_t revision) : PciFunction(0x1A03, 0x2000, 0x030000, revision, 0x00) {
  setByte(0x10, 0x08);  // BAR0: 32-bit, prefetchable memory
  setWritable(0x10, 4, ~(FrameBufferSize - 1));
  setWritable(0x14, 4, ~(RegisterSpaceSize - 1));  // BAR1: 32-bit, non-prefetchable memory
  setByte(0x18, 0x01);                             // BAR2: I/O
  setWritable(0x18, 4, ~(IoSize - 1));
  setByte(0x3D, 0x01);  // interrupt pin INTA#
  powerOn_ = config_;
}

// A 32-bit write of the unlock value opens the graphics function's subsystem registers; any
// other write to the lock register closes them.
void GraphicsFunction::afterConfigWrite(uint16_t offset, unsigned width, uint32_t value) {
  if (Overlaps(offset, width, LockRegister)) {
    bool unlock = offset == LockRegister && width == 4 && value == PciConfigUnlock;
    SetSubsystemLock(*this, LockRegister, SubsystemRegister, unlock);
  }
}

void GraphicsFunction::reset() {
  restoreConfiguration(powerOn_);
  SetSubsystemLock(*this, LockRegister, SubsystemRegister, false);
}

bool GraphicsFunction::decodesFrameBuffer(uint32_t address) const {
  return memoryEnabled() && InWindow(address, frameBufferBase(), FrameBufferSize);
}

bool GraphicsFunction::decodesRegisterSpace(uint32_t address) const {
  return memoryEnabled() && InWindow(address, registerBase(), RegisterSpaceSize);
}

bool GraphicsFunction::decodesIoBar(uint16_t port) const {
  return ioEnabled() && InWindow(port, ioBarBase(), IoSize);
}

Decode GraphicsFunction::decodeMemory(uint32_t address, DecodeSpan& span) const {
  (void)address;
  if (!memoryEnabled()) return Decode::Ignore;
  if (span.compare(frameBufferBase(), uint64_t{frameBufferBase()} + FrameBufferSize - 1) ||
      span.compare(registerBase(), uint64_t{registerBase()} + RegisterSpaceSize - 1)) {
    return Decode::Claim;
  }
  return span.compare(0xA0000, 0xBFFFF) ? Decode::Offer : Decode::Ignore;
}

Decode GraphicsFunction::decodeIo(uint16_t port, DecodeSpan& span) const {
  (void)port;
  if (!ioEnabled()) return Decode::Ignore;
  if (span.compare(ioBarBase(), uint64_t{ioBarBase()} + IoSize - 1)) return Decode::Claim;
  return span.compare(0x3B0, 0x3DF) ? Decode::Offer : Decode::Ignore;
}

bool GraphicsFunction::memoryRead(uint32_t address, unsigned width, uint32_t& value) {
  if (decodesFrameBuffer(address)) {
    value = target_ ? target_->frameBufferRead(address - frameBufferBase(), width) : AllOnes(width);
    return true;
  }
  if (decodesRegisterSpace(address)) {
    value = target_ ? target_->registerRead(address - registerBase(), width) : AllOnes(width);
    return true;
  }
  return memoryEnabled() && IsLegacyVgaMemory(address) && target_ &&
         target_->legacyMemoryRead(address, width, value);
}

bool GraphicsFunction::memoryWrite(uint32_t address, unsigned width, uint32_t value) {
  if (decodesFrameBuffer(address)) {
    if (target_) target_->frameBufferWrite(address - frameBufferBase(), width, value);
    return true;
  }
  if (decodesRegisterSpace(address)) {
    if (target_) target_->registerWrite(address - registerBase(), width, value);
    return true;
  }
  return memoryEnabled() && IsLegacyVgaMemory(address) && target_ &&
         target_->legacyMemoryWrite(address, width, value);
}

// Only the frame buffer: register-space and legacy cycles each need the chip's decision.
bool GraphicsFunction::directMemory(uint32_t address, DirectMemoryWindow& window) {
  if (!target_ || !decodesFrameBuffer(address)) return false;
  window.narrow(frameBufferBase(), uint64_t{frameBufferBase()} + FrameBufferSize - 1);
  window.busBase = frameBufferBase();
  return window.valid && target_->directFrameBuffer(window);
}

// BAR2 is decoded, but the chip interface has no I/O-BAR path: its ports read all ones.
bool GraphicsFunction::ioRead(uint16_t port, unsigned width, uint32_t& value) {
  if (decodesIoBar(port)) {
    value = AllOnes(width);
    return true;
  }
  return ioEnabled() && IsLegacyVgaPort(port) && target_ && target_->vgaPortRead(port, width, value);
}

bool GraphicsFunction::ioWrite(uint16_t port, unsigned width, uint32_t value) {
  if (decodesIoBar(port)) return true;
  return ioEnabled() && IsLegacyVgaPort(port) && target_ && target_->vgaPortWrite(port, width, value);
}

}  // namespace board
