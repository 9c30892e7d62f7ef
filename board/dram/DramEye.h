#pragma once
// The eye: for every interface setting that a chip class calibrates, the values at which the
// memory works. A setting's eye is one or more windows of passing values; a window's outermost
// `soft` values at each edge pass only by chance (the edge value with 1/(soft+1), the next with
// 2/(soft+1), ...), so that a calibration's repeated attempts matter. Values inside the solid part
// of a window always pass; values outside every window always fail.
//
// Sources: the documented default eye (`dram.seed=0`), an eye drawn from a seed (`dram.seed=N`),
// or a JSON file (`dram.eye=FILE`, format in docs/eye-files.md). The revision-0x20 class keeps its part
// of the file as read (`class20`) for its own model to interpret.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/dram/EyeFamilies.h"

namespace board {

class EyeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EyeWindow {
  int low = 0;
  int high = -1;  // empty when high < low
  int soft = 0;
};

struct SettingEye {
  std::vector<EyeWindow> windows;
  // Margins the controller reports at a value (class 40 MC 0x3D0), where the eye gives them;
  // otherwise the distance to the nearer edge of the window holding the value.
  std::map<int, int> margins;

  // 1 inside a solid part, 0 outside every window, between them at a soft edge.
  double passChance(int value) const;
  bool solid(int value) const { return passChance(value) >= 1.0; }
  int margin(int value) const;
};

// Pieces of the eye file's format, for the class models that read their own part of it.
int ParseEyeValue(const nlohmann::json& j, const std::string& where);  // 0-255, number or "0xNN"
void CheckEyeKeys(const nlohmann::json& j, const std::vector<std::string>& known, const std::string& where);
SettingEye ParseSettingEye(const nlohmann::json& j, const std::string& where);
SettingEye OneWindow(int low, int high, int soft);  // one window, `soft` values at each edge
// The middle of the longest run of values in [low, high] at which `pass` holds (the lower middle
// of an even run); -1 where it holds nowhere. What a calibration that did its job settles on.
template <typename Pass>
int MiddleOfLongestRun(int low, int high, Pass&& pass) {
  int best = -1, bestLength = 0, start = -1;
  for (int v = low; v <= high + 1; v++) {
    bool ok = v <= high && pass(v);
    if (ok && start < 0) start = v;
    if (!ok && start >= 0) {
      if (v - start > bestLength) {
        bestLength = v - start;
        best = start + (v - 1 - start) / 2;
      }
      start = -1;
    }
  }
  return best;
}

struct DramEye {
  // Revision-0x40 class, parameter set B: MC 0x2CC byte per lane (0 = bits 0-7, 1 = bits 8-15)
  // and MC 0x2C0 bits 8-15.
  SettingEye class40DataDelay[2];
  SettingEye class40ClockDelay;
  // Early revisions: MC 0x68, one byte per byte lane (lane k = data bits 8k..8k+7).
  SettingEye earlyDelay[4];
  // Revision-0x20 class: as read from the file (empty for default and seeded eyes); its model
  // (Class20Eye) draws its default and seeded eye itself and lays this part over it.
  nlohmann::json class20 = nlohmann::json::object();
  std::string source = "default";
  // The family shape laid over the seed's eye (EyeFamilies.h); the revision-0x20 class lays it over
  // its own.
  EyeShape shape;

  static DramEye Default();
  static DramEye FromSeed(uint64_t seed);  // seed 0 is the default eye
  // Starts from `base`; what the file names replaces it. Throws EyeError.
  static DramEye FromFile(const std::string& path, const DramEye& base = Default());
  static DramEye FromJson(const nlohmann::json& json, const DramEye& base = Default());
};

}  // namespace board
