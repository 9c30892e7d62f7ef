#include "board/dram/Class20Eye.h"

#include <algorithm>
#include <cstdlib>

#include "board/dram/EyeFamilies.h"
#include "board/dram/SeededGenerator.h"

namespace board {
namespace {

constexpr int MeasurementPeak = 0xFF00;
constexpr int MeasurementEdge = 0xF500;  // a field at the window's edge or soft part
constexpr int MeasurementStep = 0x580;   // per field further inside: one more reads above 64000
constexpr uint16_t MeasurementOutside = 0x8000;
constexpr uint16_t MeasurementOutsideStep = 0x800;
constexpr int LowestLaneDelay = 2;  // lane windows never reach delay 0, which the search skips

// How the lane-delay windows move with the lane setting: each setting step moves the window one
// delay down; the window is widest at the selector's best setting, narrower by `falloff` per
// setting away from it, and narrower again on the lane the selector does not pick. A pair whose
// windows would not both be `narrowest` wide has none.
struct LaneCurve {
  int narrowest;
  int centreAtZero;
  int laneOffset[2];
  int bestSetting[2];
  int widest;
  int falloff;
  int otherLane;
  int soft;
};

void DrawLanes(Class20Eye& eye, const LaneCurve& c) {
  for (int l = 0; l < Class20Eye::Selectors; l++) {
    for (int s = 0; s < Class20Eye::LaneSettings; s++) {
      Class20LaneEye pair;
      bool wideEnough = true;
      for (int x = 0; x < 2; x++) {
        int width = c.widest - c.falloff * std::abs(s - c.bestSetting[l]) - (x == l ? 0 : c.otherLane);
        int low = std::max(LowestLaneDelay, c.centreAtZero + c.laneOffset[x] - s - width / 2);
        int high = std::min(Class20Eye::LaneDelays - 1, low + width);
        wideEnough = wideEnough && high - low >= c.narrowest;
        pair.lane[x].windows.push_back(EyeWindow{low, high, c.soft});
      }
      eye.lanes(s, l) = wideEnough ? pair : Class20LaneEye{};
    }
  }
}

int ParseNumber(const nlohmann::json& j, int low, int high, const std::string& where) {
  if (j.is_number_integer()) {
    int64_t v = j.get<int64_t>();
    if (v >= low && v <= high) return static_cast<int>(v);
  }
  throw EyeError(where + ": expected a whole number " + std::to_string(low) + " to " + std::to_string(high));
}

// A setting eye whose object also carries keys of its own, which the caller has read.
SettingEye ParseSettingWithout(nlohmann::json j, const std::vector<std::string>& own, const std::string& where) {
  if (!j.is_object()) throw EyeError(where + ": expected an object");
  for (const std::string& key : own) j.erase(key);
  return ParseSettingEye(j, where);
}

void ParseLaneDelay(const nlohmann::json& j, Class20Eye& eye) {
  CheckEyeKeys(j, {"settings"}, "eye.class20.lane_delay");
  if (!j.contains("settings") || !j["settings"].is_array()) {
    throw EyeError("eye.class20.lane_delay.settings: expected a list");
  }
  for (auto& pair : eye.laneDelay) pair = Class20LaneEye{};
  for (size_t i = 0; i < j["settings"].size(); i++) {
    const auto& entry = j["settings"][i];
    std::string where = "eye.class20.lane_delay.settings[" + std::to_string(i) + "]";
    CheckEyeKeys(entry, {"setting", "selector", "lanes"}, where);
    if (!entry.contains("setting") || !entry.contains("lanes")) throw EyeError(where + ": needs setting and lanes");
    int s = ParseNumber(entry["setting"], 0, Class20Eye::LaneSettings - 1, where + ".setting");
    int l = entry.contains("selector") ? ParseNumber(entry["selector"], 0, 1, where + ".selector") : 0;
    Class20LaneEye& lanes = eye.lanes(s, l);
    const auto& given = entry["lanes"];
    if (given.is_array()) {
      if (given.size() != 2) throw EyeError(where + ".lanes: expected 2 lanes");
      for (size_t x = 0; x < 2; x++) lanes.lane[x] = ParseSettingEye(given[x], where + ".lanes[" + std::to_string(x) + "]");
    } else {
      lanes.lane[0] = lanes.lane[1] = ParseSettingEye(given, where + ".lanes");
    }
  }
}

}  // namespace

uint16_t Class20Eye::offsetMeasurement(int field) const {
  if (auto it = offsetValues.find(field); it != offsetValues.end()) return it->second;
  int distance = 32;
  for (const EyeWindow& w : phaseOffset.windows) {
    if (field >= w.low && field <= w.high) {
      int inside = std::max(0, std::min(field - w.low, w.high - field) - w.soft);
      return static_cast<uint16_t>(std::min(MeasurementPeak, MeasurementEdge + MeasurementStep * inside));
    }
    distance = std::min(distance, field < w.low ? w.low - field : field - w.high);
  }
  return static_cast<uint16_t>(std::max<int>(0x1000, MeasurementOutside - MeasurementOutsideStep * distance));
}

// The default eye:
//   phase A 30-50 (soft 1), exactly 0x96 at 38 and 44, the delay line locks at its first enable;
//   phase B 20-32 taps past phase A; phase-offset fields 14-22;
//   lane delays: window centre 48 - s (+1 on lane 1), 28 wide at s = 8 (selector 0) and s = 12
//   (selector 1), 2 narrower per setting away, 4 narrower on the lane not selected, soft 1;
//   bit skews 0 1 -1 0 2 0 -1 1 / 1 0 0 -2 1 0 2 -1; delay groups 0: sub-settings 0-8, 1: 0-9.
Class20Eye Class20Eye::Default() {
  Class20Eye eye;
  eye.phase = OneWindow(30, 50, 1);
  eye.exactPhases = {38, 44};
  eye.phaseB = OneWindow(20, 32, 0);
  eye.phaseOffset = OneWindow(14, 22, 0);
  DrawLanes(eye, LaneCurve{6, 48, {0, 1}, {8, 12}, 28, 2, 4, 1});
  eye.bitSkew = {0, 1, -1, 0, 2, 0, -1, 1, 1, 0, 0, -2, 1, 0, 2, -1};
  eye.delayGroup[0] = OneWindow(0, 8, 0);
  eye.delayGroup[1] = OneWindow(0, 9, 0);
  return eye;
}

// A plausible eye. The phase window is 10-22 wide, one seed in eight reaching past the end of the
// delay line onto phase 0; zero to three of its phases read exactly 0x96; one seed in six needs a
// second enable of the delay line. Phase B's window always covers the quarter period past phase A
// plus what the search may step on. Lane-delay windows follow the curve of the default with drawn
// centre, offsets, best settings and widths, a pair having windows only where both are 18 wide; bit skews are -3..3; delay group 1 always works at
// sub-setting 0 (the searches before the group choice run there), group 0 from 0 or a little above.
Class20Eye Class20Eye::FromSeed(uint64_t seed) {
  if (seed == 0) return Default();
  SeededGenerator g(seed ^ 0xC1A5520ull);
  Class20Eye eye;
  const int n = DrawnLineLength;
  bool wraps = g.between(0, 7) == 0;
  int low = wraps ? g.between(n - 8, n - 2) : g.between(8, 40);
  int high = low + g.between(10, 22);
  eye.phase = OneWindow(low, high, g.between(0, 1));
  int exact = g.between(0, 3);
  for (int i = 0; i < exact; i++) eye.exactPhases.push_back(g.between(low + 2, high - 2) % n);
  eye.locksAtEnable = g.between(0, 5) == 0 ? 2 : 1;
  eye.phaseB = OneWindow(n / 4 - g.between(1, 3), n / 4 + 8 + g.between(1, 4), 0);
  int centre = g.between(3, 28);
  int half = g.between(2, 5);
  eye.phaseOffset = OneWindow(std::max(0, centre - half), std::min(31, centre + half), g.between(0, 1));
  LaneCurve curve{};
  // Wide enough for the deskew and the centring to find 10 after skews of up to 3 and soft edges,
  // whichever pair the lane-setting search prefers.
  curve.narrowest = 18;
  curve.centreAtZero = g.between(40, 56);
  curve.laneOffset[0] = g.between(-3, 3);
  curve.laneOffset[1] = g.between(-3, 3);
  curve.bestSetting[0] = g.between(4, 18);
  curve.bestSetting[1] = g.between(4, 18);
  // Three settings or more per selector: the search skips a setting after one that passed nowhere.
  curve.widest = g.between(28, 36);
  curve.falloff = g.between(1, 3);
  curve.otherLane = g.between(2, 5);
  curve.soft = g.between(0, 1);
  DrawLanes(eye, curve);
  for (int& skew : eye.bitSkew) skew = g.between(-3, 3);
  int group0 = g.between(0, 2) == 0 ? g.between(1, 3) : 0;
  eye.delayGroup[0] = OneWindow(group0, std::min(15, group0 + g.between(4, 11)), 0);
  eye.delayGroup[1] = OneWindow(0, g.between(5, 12), 0);
  return eye;
}

Class20Eye Class20Eye::FromJson(const nlohmann::json& j, const Class20Eye& base) {
  CheckEyeKeys(j, {"phase", "phase_b", "phase_offset", "lane_delay", "bit_deskew", "delay_group"}, "eye.class20");
  Class20Eye eye = base;
  if (j.contains("phase")) {
    const auto& p = j["phase"];
    eye.phase = ParseSettingWithout(p, {"exact", "locks_at_enable"}, "eye.class20.phase");
    if (p.contains("exact")) {
      if (!p["exact"].is_array()) throw EyeError("eye.class20.phase.exact: expected a list of phases");
      eye.exactPhases.clear();
      for (const auto& e : p["exact"]) eye.exactPhases.push_back(ParseEyeValue(e, "eye.class20.phase.exact"));
    }
    if (p.contains("locks_at_enable")) {
      eye.locksAtEnable = static_cast<unsigned>(ParseNumber(p["locks_at_enable"], 1, 1000, "eye.class20.phase.locks_at_enable"));
    }
  }
  if (j.contains("phase_b")) eye.phaseB = ParseSettingEye(j["phase_b"], "eye.class20.phase_b");
  if (j.contains("phase_offset")) {
    const auto& o = j["phase_offset"];
    eye.phaseOffset = ParseSettingWithout(o, {"values"}, "eye.class20.phase_offset");
    if (o.contains("values")) {
      if (!o["values"].is_object()) throw EyeError("eye.class20.phase_offset.values: expected an object");
      eye.offsetValues.clear();
      for (auto& [field, value] : o["values"].items()) {
        std::string where = "eye.class20.phase_offset.values." + field;
        int f = ParseEyeValue(nlohmann::json(field), where);
        if (f > 31) throw EyeError(where + ": a field is 0-31");
        eye.offsetValues[f] = static_cast<uint16_t>(ParseNumber(value, 0, 0xFFFF, where));
      }
    }
  }
  if (j.contains("lane_delay")) ParseLaneDelay(j["lane_delay"], eye);
  if (j.contains("bit_deskew")) {
    const auto& d = j["bit_deskew"];
    CheckEyeKeys(d, {"skew"}, "eye.class20.bit_deskew");
    if (!d.contains("skew") || !d["skew"].is_array() || d["skew"].size() != DataBits) {
      throw EyeError("eye.class20.bit_deskew.skew: expected 16 skews");
    }
    for (int b = 0; b < DataBits; b++) {
      eye.bitSkew[static_cast<size_t>(b)] = ParseNumber(d["skew"][static_cast<size_t>(b)], -16, 16, "eye.class20.bit_deskew.skew");
    }
  }
  if (j.contains("delay_group")) {
    const auto& d = j["delay_group"];
    if (!d.is_array() || d.size() != 2) throw EyeError("eye.class20.delay_group: expected [group 0, group 1]");
    for (size_t g = 0; g < 2; g++) eye.delayGroup[g] = ParseSettingEye(d[g], "eye.class20.delay_group[" + std::to_string(g) + "]");
  }
  return eye;
}

Class20Eye Class20Eye::Of(const DramEye& eye, uint64_t seed) {
  Class20Eye drawn = FromSeed(seed);
  ApplyEyeShape(eye.shape, drawn, seed);
  if (eye.class20.is_object() && !eye.class20.empty()) return FromJson(eye.class20, drawn);
  return drawn;
}

}  // namespace board
