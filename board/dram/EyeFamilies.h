#pragma once
// Eye families: shapes laid over the default or seeded eye, so that a campaign can walk eyes that
// the seeded draw never makes (it only draws eyes the calibrations can train) and find where each
// calibration stops working. Each shape is a board setting (`dram.shape.*`), so that any point of
// a campaign is one `qelboard boot` command:
//  - width W: every data-delay window (class 40 MC 0x2CC lanes, early MC 0x68 lanes, the
//    revision-0x20 class's lane windows at its best pair, the other pairs keeping how much
//    narrower they were) becomes W values wide around its centre;
//  - spread S: each lane's window moves by a drawn -S..S; on the revision-0x20 class every folded
//    bit's skew is drawn from -S..S as well;
//  - soft N: the outermost N values at each edge of those windows pass only by chance;
//  - split G: G failing values cut each of those windows in two at its centre;
//  - odd 1: the revision-0x20 class's lane windows exist at odd lane settings only (the other
//    classes have no lane setting; it changes nothing there).
// The draws of `spread` come from `dram.seed`, so the same settings give the same eye.
// Order: the seed's eye, then the shape, then an eye file (`dram.eye`) over both.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace board {

struct DramEye;
struct Class20Eye;
struct SettingDefinition;
class BoardSettings;

struct EyeShape {
  std::optional<int> width;   // 1-76
  std::optional<int> spread;  // 0-16
  std::optional<int> soft;    // 0-16
  std::optional<int> split;   // 1-16
  bool oddSettingsOnly = false;

  bool any() const { return width || spread || soft || split || oddSettingsOnly; }
  // "width 12, soft 2", for the report's eye source; empty without a shape.
  std::string describe() const;
};

const std::vector<SettingDefinition>& EyeShapeSettingDefinitions();
// Throws SettingsError for a value outside its range.
EyeShape EyeShapeOf(const BoardSettings& settings);

// The class-40 and early windows of `eye`, and its source text.
void ApplyEyeShape(const EyeShape& shape, DramEye& eye, uint64_t seed);
// The revision-0x20 class's lane windows and skews.
void ApplyEyeShape(const EyeShape& shape, Class20Eye& eye, uint64_t seed);

}  // namespace board
