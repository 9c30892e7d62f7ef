#pragma once
// How far each setting a calibration chose lies from its eye's edges, as only the board can say:
// the distance from the value to the nearer edge of the window that holds it (0 at an edge value,
// soft edges counting as inside), negative outside every window (minus the distance to the
// nearest passing value). An edge at the end of the setting's range is no edge: the value cannot
// move past it (delay group 1 working from sub-setting 0 leaves sub-setting 0 the margin to its
// upper edge). A campaign reports these for every boot; a setting whose eye has no window at all
// has no margin.
#include <optional>
#include <string>
#include <vector>

namespace board {

class MemoryController;
struct SettingEye;

struct SettingMargin {
  std::string setting;        // "MC 0x2CC lane 0", "MC 0x68 lane 1 bits", "phase A", ...
  std::optional<int> margin;  // none where the eye has no window for it
};

std::optional<int> EdgeMargin(const SettingEye& eye, int value, int lowest, int highest);
// The settings the chip's class calibrates, at the values its registers hold now; empty where
// the class calibrates nothing (a warm chip's settings count as well: they are what it runs at).
std::vector<SettingMargin> ChosenSettingMargins(const MemoryController& mc);

}  // namespace board
