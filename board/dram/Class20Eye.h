#pragma once
// The eye of the revision-0x20 class: the settings at which its DDR2/DDR3 interface works, for
// every setting its calibration searches (the model that reads it is Class20Training):
//  - phase A, MC 0x68 bits 0-7: passing phases of the delay line, taken modulo the delay line's
//    length N (MC 0x64 bits 0-7), a window near the top reaching past N wrapping onto 0. Some
//    passing phases report a status byte of exactly 0x96; the delay line locks (and reports any
//    phase) only from a given enable of MC 0x64 bits 18-19 on, the first by default;
//  - phase B, MC 0x68 bits 8-15: the taps it lies past phase A (modulo N) at which writes work;
//  - the phase-offset field, MC 0x60 bits 8-12: fields at which the data path works, and what the
//    controller's measurement (MC 0x8C) reads at each field;
//  - the lane delays, MC 0x68 bits 16-23 (lane 0) and 24-31 (lane 1): for each lane setting s
//    (MC 0x18 bits 16-20) and lane selector l (bit 23), a window per lane; pairs without one work
//    at no delay;
//  - per folded data bit (bit b stands for data bits b and b+16, lane b/8) the taps it sits later
//    than its lane: its window is the lane's shifted by this skew and by its deskew field;
//  - the delay group, MC 0x18 bit 4 (group) and bits 0-3 (sub-setting): sub-settings that work.
#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "board/dram/DramEye.h"

namespace board {

struct Class20LaneEye {
  SettingEye lane[2];
};

struct Class20Eye {
  static constexpr int LaneSettings = 32;
  static constexpr int Selectors = 2;
  static constexpr int LaneDelays = 76;  // 0-75, the delays the lane fields take
  static constexpr int DataBits = 16;    // folded
  // The delay line's length the default and seeded eyes are drawn for (MC 0x64 = 0x...58).
  static constexpr int DrawnLineLength = 0x58;

  SettingEye phase;
  std::vector<int> exactPhases;
  unsigned locksAtEnable = 1;
  SettingEye phaseB;
  SettingEye phaseOffset;
  std::map<int, uint16_t> offsetValues;  // measurement by field, where the eye gives it
  std::array<Class20LaneEye, LaneSettings * Selectors> laneDelay;
  std::array<int, DataBits> bitSkew{};
  SettingEye delayGroup[2];

  const Class20LaneEye& lanes(int setting, int selector) const {
    return laneDelay[static_cast<size_t>((selector & 1) * LaneSettings + (setting & 31))];
  }
  Class20LaneEye& lanes(int setting, int selector) {
    return laneDelay[static_cast<size_t>((selector & 1) * LaneSettings + (setting & 31))];
  }
  // What MC 0x8C reports for a phase-offset field, unless the eye gives the value: inside a
  // window 0xF500 at its edge and soft part, 0xFA80 (above 64000) one field further in, 0xFF00
  // beyond; outside 0x8000 less 0x800 per field away from the nearest window, at least 0x1000.
  uint16_t offsetMeasurement(int field) const;

  static Class20Eye Default();
  static Class20Eye FromSeed(uint64_t seed);  // seed 0 is the default eye
  // The class20 part of an eye file laid over `base`: what it names replaces. Throws EyeError.
  static Class20Eye FromJson(const nlohmann::json& j, const Class20Eye& base);
  // The eye a chip gets from its DramEye: drawn from the seed, then the file's part over it.
  static Class20Eye Of(const DramEye& eye, uint64_t seed);
};

}  // namespace board
