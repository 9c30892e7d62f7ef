// An eye file as `--set dram.eye=FILE` reads it, any bytes as the file, laid over the default or a
// seeded eye, and then read as the memory models read it.
//
// Input: u8 seed of the eye the file is laid over (0 the default eye), then the file's bytes.
//
// Properties: the file is taken or refused with an EyeError, never anything else; in a taken eye
// every window lies within 0-255 with low at most high, every value's pass chance is between 0
// and 1 and solid only inside a window, a margin is never negative; the revision-0x20 class's
// part, drawn from the seed with the file over it, answers every measurement and lane query.
#include <cstddef>
#include <cstdint>

#include "board/dram/Class20Eye.h"
#include "board/dram/DramEye.h"
#include "support/FuzzBoard.h"

namespace {

using fuzzsupport::Require;

void CheckSetting(const board::SettingEye& eye) {
  for (const board::EyeWindow& w : eye.windows) {
    Require(w.low >= 0 && w.high <= 255 && w.low <= w.high, "a window lies within 0-255, low at most high");
  }
  for (int value = -1; value <= 256; value++) {
    double chance = eye.passChance(value);
    Require(chance >= 0.0 && chance <= 1.0, "a pass chance lies between 0 and 1");
    bool inside = false;
    for (const board::EyeWindow& w : eye.windows) inside = inside || (value >= w.low && value <= w.high);
    Require(inside || chance == 0.0, "a value outside every window never passes");
    Require(eye.margin(value) >= 0, "a margin is never negative");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::InputFile file;
  if (size < 1) return 0;
  uint8_t seed = data[0];
  board::DramEye eye;
  try {
    eye = board::DramEye::FromFile(file.write(data + 1, size - 1), board::DramEye::FromSeed(seed));
  } catch (const board::EyeError&) {
    return 0;
  }
  for (const auto& lane : eye.class40DataDelay) CheckSetting(lane);
  CheckSetting(eye.class40ClockDelay);
  for (const auto& lane : eye.earlyDelay) CheckSetting(lane);
  board::Class20Eye class20;
  try {
    class20 = board::Class20Eye::Of(eye, seed);
  } catch (const board::EyeError&) {
    fuzzsupport::Fail("a class20 part taken with the file is taken again when the chip reads it");
  }
  CheckSetting(class20.phase);
  CheckSetting(class20.phaseB);
  CheckSetting(class20.phaseOffset);
  for (int field = 0; field < 32; field++) class20.offsetMeasurement(field);
  for (int setting = 0; setting < board::Class20Eye::LaneSettings; setting++) {
    for (int selector = 0; selector < board::Class20Eye::Selectors; selector++) {
      for (const board::SettingEye& lane : class20.lanes(setting, selector).lane) CheckSetting(lane);
    }
  }
  CheckSetting(class20.delayGroup[0]);
  CheckSetting(class20.delayGroup[1]);
  return 0;
}
