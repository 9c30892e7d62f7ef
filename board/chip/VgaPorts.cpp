// The chip's VGA register files on the legacy ports.
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "board/chip/GraphicsChip.h"

namespace board {
namespace {

// Bits the attribute controller implements: six-bit palette, mode control without bit 4, four-bit
// plane enable (and its two status-select bits), panning and colour select.
constexpr uint8_t AttributeMask(uint8_t index) {
  if (index < 0x10) return 0x3F;
  switch (index) {
    case 0x10: return 0xEF;
    case 0x11: return 0xFF;
    case 0x12: return 0x3F;
    default: return 0x0F;
  }
}

bool IsExtendedCrtc(uint8_t index) {
  return index >= GraphicsChip::ExtendedCrtcFirst && index <= GraphicsChip::ExtendedCrtcLast;
}

bool IsCrtc(uint8_t index) { return index <= GraphicsChip::StandardCrtcLast || IsExtendedCrtc(index); }

// CRTC index whose reads come from handshakeScratch() instead of cr_, and whose writes are
// dropped.
constexpr uint8_t StatusReadOnly = 0xD0;

}  // namespace

uint8_t GraphicsChip::crtc(uint8_t index) const {
  if (!IsCrtc(index)) return 0;
  if (index == StatusReadOnly) return handshakeScratch();
  return cr_[index];
}

// The key is kept in CR80 itself, so writing any other value there locks the extended registers
// again.
bool GraphicsChip::extendedCrtcUnlocked() const { return cr_[0x80] == ExtendedCrtcUnlock; }

void GraphicsChip::writeCrtc(uint8_t index, uint8_t value) {
  if (!IsCrtc(index) || index == StatusReadOnly) return;
  // CR80 is exempt from the lock, since otherwise the unlock value could not be written.
  if (IsExtendedCrtc(index) && index != 0x80 && !extendedCrtcUnlocked()) return;
  // Bit 7 of CR11 protects CR00-CR07, except bit 4 of CR07: with 0x0F held, writing 0xF0 leaves
  // 0x1F.
  if ((cr_[0x11] & 0x80) && index <= 0x07) {
    if (index < 0x07) return;
    cr_[0x07] = static_cast<uint8_t>((cr_[0x07] & ~0x10) | (value & 0x10));
    return;
  }
  cr_[index] = value;
}

// Reading returns the attribute port to its index state, which software relies on before writing
// an index to 0x3C0. The answer alternates between 0x09 and 0x00, so a loop polling bit 0 or bit 3
// for either level ends after a few reads.
uint8_t GraphicsChip::readInputStatus1() {
  arExpectsData_ = false;
  statusReads_++;
  return (statusReads_ & 1) ? 0x09 : 0x00;
}

// Index and data share one port, and arExpectsData_ tells which comes next.
void GraphicsChip::writeAttribute(uint8_t value) {
  if (!arExpectsData_) {
    arIndex_ = value & 0x3F;
    arExpectsData_ = true;
    return;
  }
  // Cleared before the checks below, so a dropped data byte still completes its pair and the next
  // write is taken as an index.
  arExpectsData_ = false;
  uint8_t index = arIndex_ & 0x1F;
  if (index >= AttributeCount) return;
  if (index < 0x10 && paletteToDisplay()) return;
  ar_[index] = value & AttributeMask(index);
}

// Red and green wait in dacStaged_ until blue arrives, so an entry changes as a whole and an
// unfinished triple leaves it untouched.
void GraphicsChip::writeDacData(uint8_t value) {
  value &= 0x3F;
  if (dacWritePhase_ < 2) {
    dacStaged_[dacWritePhase_++] = value;
    return;
  }
  dac_[dacWriteIndex_] = DacEntry{dacStaged_[0], dacStaged_[1], value};
  dacWriteIndex_++;
  dacWritePhase_ = 0;
}

uint8_t GraphicsChip::readDacData() {
  const DacEntry& e = dac_[dacReadIndex_];
  uint8_t value = dacReadPhase_ == 0 ? e.red : dacReadPhase_ == 1 ? e.green : e.blue;
  // The index moves on only after blue, so three reads fetch one entry and the next three fetch
  // the following one.
  if (++dacReadPhase_ == 3) {
    dacReadPhase_ = 0;
    dacReadIndex_++;
  }
  return value;
}

bool GraphicsChip::portReadByte(uint16_t port, uint8_t& value) {
  // Answered ahead of the decode check, so the enable bit stays reachable while the other ports
  // are not decoded.
  if (port == 0x3C3) {
    value = videoEnable_;
    return true;
  }
  if (!vgaDecodeEnabled()) return false;
  // Only one CRTC base answers at a time: in colour mode 0x3D4 is decoded, while 0x3B4 falls
  // through to the default and is refused.
  uint16_t crtcBase = crtcAtMono() ? 0x3B0 : 0x3D0;
  if (port == crtcBase + 4) {
    value = crIndex_;
  } else if (port == crtcBase + 5) {
    value = crtc(crIndex_);
  } else if (port == crtcBase + 0xA) {
    value = readInputStatus1();
  } else {
    switch (port) {
      case 0x3C0: value = arIndex_; break;
      case 0x3C1: value = attribute(arIndex_ & 0x1F); break;
      case 0x3C2: value = 0x00; break;  // input status 0: no switch sense, no CRT interrupt
      case 0x3C4: value = srIndex_; break;
      case 0x3C5: value = sequencer(srIndex_); break;
      case 0x3C6: value = pelMask_; break;
      case 0x3C7: value = dacReading_ ? 0x03 : 0x00; break;
      case 0x3C8: value = dacWriteIndex_; break;
      case 0x3C9: value = readDacData(); break;
      case 0x3CA: value = featureControl_; break;
      case 0x3CC: value = misc_; break;
      case 0x3CE: value = grIndex_; break;
      case 0x3CF: value = graphicsController(grIndex_); break;
      default: return false;
    }
  }
  return true;
}

bool GraphicsChip::portWriteByte(uint16_t port, uint8_t value) {
  if (port == 0x3C3) {
    videoEnable_ = value & 1;
    return true;
  }
  if (!vgaDecodeEnabled()) return false;
  uint16_t crtcBase = crtcAtMono() ? 0x3B0 : 0x3D0;
  if (port == crtcBase + 4) {
    crIndex_ = value;
  } else if (port == crtcBase + 5) {
    writeCrtc(crIndex_, value);
  } else if (port == crtcBase + 0xA) {
    // The port that reads as input status 1 writes feature control, which is read back at 0x3CA.
    featureControl_ = value;
  } else {
    switch (port) {
      case 0x3C0: writeAttribute(value); break;
      case 0x3C1: break;  // read-only data port
      case 0x3C2: misc_ = value; break;
      case 0x3C4: srIndex_ = value; break;
      case 0x3C5:
        // An index past the register file drops the data, but the port still counts as decoded.
        if (srIndex_ < SequencerCount) sr_[srIndex_] = value;
        break;
      case 0x3C6: pelMask_ = value; break;
      case 0x3C7:
        dacReadIndex_ = value;
        // Setting either DAC index restarts its colour count, so a triple left half done cannot
        // shift the colours that follow.
        dacReadPhase_ = 0;
        dacReading_ = true;
        break;
      case 0x3C8:
        dacWriteIndex_ = value;
        dacWritePhase_ = 0;
        dacReading_ = false;
        break;
      case 0x3C9: writeDacData(value); break;
      case 0x3CE: grIndex_ = value; break;
      case 0x3CF:
        if (grIndex_ < GraphicsCount) gr_[grIndex_] = value;
        break;
      default: return false;
    }
  }
  return true;
}

// Wider accesses reach consecutive ports, lowest byte first (an index and its data in one word
// write). The access is decoded when any of its bytes is; bytes nobody answers read as ones.
bool GraphicsChip::vgaPortRead(uint16_t port, unsigned width, uint32_t& value) {
  bool any = false;
  value = 0;
  for (unsigned i = 0; i < width && i < 4; i++) {
    uint8_t byte = 0xFF;
    if (portReadByte(static_cast<uint16_t>(port + i), byte)) {
      any = true;
    } else {
      byte = 0xFF;
    }
    value |= static_cast<uint32_t>(byte) << (8 * i);
  }
  return any;
}

bool GraphicsChip::vgaPortWrite(uint16_t port, unsigned width, uint32_t value) {
  bool any = false;
  for (unsigned i = 0; i < width && i < 4; i++) {
    // `|=` does not short-circuit, so later bytes are written even after one has been decoded.
    // Writing the word 0x8E11 to 0x3D4 in colour mode selects CR11 and then stores 0x8E in it.
    any |= portWriteByte(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
  }
  return any;
}

}  // namespace board
