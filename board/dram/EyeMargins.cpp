/*
 * Measures how far the register values in use lie from the failing ones. ChosenSettingMargins
 * picks the registers by the chip's class, cuts out the fields and passes each value with its eye
 * to EdgeMargin, whose range arguments tell it which window ends are real edges. The revision-0x20
 * class takes a longer path through Class20Margins, which first wraps phases round the delay line
 * and shifts lane values per bit.
 */
#include "board/dram/EyeMargins.h"

#include <algorithm>
#include <cmath>

#include "board/chip/ChipRegisterNames.h"
#include "board/dram/Class20Eye.h"
#include "board/dram/MemoryController.h"

namespace board {
namespace {

constexpr int ByteTop = 255;
// Phases count round the delay line: no end of their range is an edge.
constexpr int Unbounded = 1 << 16;

int Byte(uint32_t word, unsigned index) { return static_cast<int>(word >> (8 * index) & 0xFF); }

// An empty margin counts as missing, not as the worst.
std::optional<int> Smallest(std::optional<int> a, std::optional<int> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// The revision-0x20 class: phases A and B (taken modulo the delay line's length), the phase-offset
// field where the controller has the circuit, the delay group, and per lane its worst folded bit,
// each bit's window lying past its lane's by its skew and its deskew field.
void Class20Margins(const MemoryController& mc, std::vector<SettingMargin>& out) {
  Class20Eye eye = Class20Eye::Of(mc.eye(), mc.config().seed);
  uint32_t delays = mc.peek(mc::DelayWord);
  uint32_t control = mc.peek(mc::DelayControl);
  // A length of 0 skips the wrapping below, which would otherwise divide by zero.
  int n = static_cast<int>(mc.peek(mc::DelayLine) & 0xFF);
  int phaseA = Byte(delays, 0), phaseB = Byte(delays, 1);
  std::optional<int> a = EdgeMargin(eye.phase, n > 0 ? phaseA % n : phaseA, -Unbounded, Unbounded);
  if (n > 0) {
    // A window past the end of the delay line wraps onto 0.
    std::optional<int> wrapped = EdgeMargin(eye.phase, phaseA % n + n, -Unbounded, Unbounded);
    // With a length of 100 and a window of 90-110, phase A at 5 gives -85 directly but 5 when
    // taken as 105; the larger one is the true margin.
    if (wrapped && (!a || *wrapped > *a)) a = wrapped;
  }
  out.push_back({"phase A", a});
  int past = phaseB - phaseA;
  // The remainder of a negative number is negative in C++, hence the second step: A at 90, B at 10
  // and a length of 100 give -80, then 20.
  if (n > 0) past = ((past % n) + n) % n;
  out.push_back({"phase B", EdgeMargin(eye.phaseB, past, -Unbounded, Unbounded)});
  if (mc.config().keepsConfigBit10) {
    out.push_back({"phase offset", EdgeMargin(eye.phaseOffset, static_cast<int>(mc.peek(mc::Interface) >> 8 & 31), 0, 31)});
  }
  const Class20LaneEye& lanes = eye.lanes(static_cast<int>(mc::LaneSettingOf(control)),
                                          static_cast<int>(mc::LaneSelectorOf(control)));
  for (unsigned lane = 0; lane < 2; lane++) {
    std::optional<int> worst;
    bool any = false;
    for (unsigned bit = 0; bit < 8; bit++) {
      unsigned folded = lane * 8 + bit;
      int field = lane == 0 ? mc::DeskewField(mc.peek(mc::DeskewLane0), bit)
                            : mc::DeskewField(mc.peek(mc::DeskewLane1), bit) + 1;
      // A field of 3 adds 5 (96/19 rounded); with a skew of -2 the bit's window lies 3 higher. The
      // next line lowers the value by 3 instead of moving the window.
      int shift = eye.bitSkew[folded] + static_cast<int>(std::lround(field * 32.0 / 19.0));
      std::optional<int> m = EdgeMargin(lanes.lane[lane], Byte(delays, 2 + lane) - shift, 0, Class20Eye::LaneDelays - 1);
      // The bits of a lane share its windows, so either all eight have a margin or none has; `any`
      // marks the first one.
      worst = any ? Smallest(worst, m) : m;
      any = true;
    }
    out.push_back({"MC 0x68 lane " + std::to_string(lane) + " bits", worst});
  }
  out.push_back({"delay group", EdgeMargin(eye.delayGroup[mc::DelayGroupOf(control)],
                                           static_cast<int>(mc::DelaySubSettingOf(control)), 0, 15)});
}

}  // namespace

std::optional<int> EdgeMargin(const SettingEye& eye, int value, int lowest, int highest) {
  std::optional<int> best;
  for (const EyeWindow& w : eye.windows) {
    if (w.high < w.low) continue;
    // A side without an edge gets the full length of the range, so that min() picks the other
    // side. In a range of 0-255, a window of 0-9 gives value 0 a margin of 9, and a window of
    // 10-30 gives 14 a margin of 4 and 33 a margin of -3.
    int below = w.low <= lowest ? highest - lowest : value - w.low;
    int above = w.high >= highest ? highest - lowest : w.high - value;
    int m = value < w.low ? value - w.low : value > w.high ? w.high - value : std::min(below, above);
    // The largest margin belongs to the window holding the value or, outside them all, to the
    // nearest one.
    best = best ? std::max(*best, m) : m;
  }
  return best;
}

std::vector<SettingMargin> ChosenSettingMargins(const MemoryController& mc) {
  std::vector<SettingMargin> out;
  const MemoryControllerConfig& fitted = mc.config();
  switch (mc.dramClass()) {
    case DramClass::Class40:
      // Without this strap the class 40 list stays empty.
      if (fitted.strap & sc::StrapParameterSetB) {
        uint32_t data = mc.peek(mc::DataDelay);
        for (unsigned lane = 0; lane < 2; lane++) {
          out.push_back({"MC 0x2CC lane " + std::to_string(lane), EdgeMargin(mc.eye().class40DataDelay[lane], Byte(data, lane), 0, ByteTop)});
        }
        out.push_back({"MC 0x2C0 bits 8-15", EdgeMargin(mc.eye().class40ClockDelay, Byte(mc.peek(mc::ClockDelay), 1), 0, ByteTop)});
      }
      break;
    case DramClass::Early:
      if (fitted.earlyCalibration) {
        uint32_t delays = mc.peek(mc::DelayWord);
        for (unsigned lane = 0; lane < 4; lane++) {
          out.push_back({"MC 0x68 lane " + std::to_string(lane), EdgeMargin(mc.eye().earlyDelay[lane], Byte(delays, lane), 0, ByteTop)});
        }
      }
      break;
    case DramClass::Class20:
      Class20Margins(mc, out);
      break;
    case DramClass::None:
      break;
  }
  return out;
}

}  // namespace board
