#include "board/dram/DramEye.h"

#include <algorithm>

#include "board/BoardSettings.h"
#include "board/dram/Class20Eye.h"
#include "board/dram/SeededGenerator.h"
#include "board/JsonFile.h"

namespace board {
namespace {

// Values the class-40 controller and the early delay line can hold.
constexpr int ByteSettingLimit = 255;

double WindowChance(const EyeWindow& w, int value) {
  if (w.high < w.low || value < w.low || value > w.high) return 0.0;
  int fromEdge = std::min(value - w.low, w.high - value);
  if (fromEdge >= w.soft) return 1.0;
  return static_cast<double>(fromEdge + 1) / (w.soft + 1);
}

}  // namespace

int ParseEyeValue(const nlohmann::json& j, const std::string& where) {
  if (j.is_number_unsigned()) {
    uint64_t v = j.get<uint64_t>();
    if (v <= ByteSettingLimit) return static_cast<int>(v);
  } else if (j.is_string()) {
    try {
      uint64_t v = BoardSettings::parseUint(j.get<std::string>());
      if (v <= ByteSettingLimit) return static_cast<int>(v);
    } catch (const SettingsError&) {
    }
  }
  // The value itself, so that 1.5 or -1 (numbers, but no register value) reads as what is wrong.
  throw EyeError(where + ": " + Excerpt(j.dump()) +
                 " is not a value 0-255: a whole number in digits (no sign, fraction or exponent) or a \"0xNN\" string");
}

void CheckEyeKeys(const nlohmann::json& j, const std::vector<std::string>& known, const std::string& where) {
  if (!j.is_object()) throw EyeError(where + ": expected an object");
  for (auto& [key, value] : j.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      throw EyeError(where + ": unknown key '" + key + "'");
    }
  }
}

// {"windows": [[low, high], ...], "soft": n, "margins": {"value": margin, ...}}
SettingEye ParseSettingEye(const nlohmann::json& j, const std::string& where) {
  CheckEyeKeys(j, {"windows", "soft", "margins"}, where);
  SettingEye eye;
  int soft = j.contains("soft") ? ParseEyeValue(j["soft"], where + ".soft") : 0;
  if (!j.contains("windows") || !j["windows"].is_array()) {
    throw EyeError(where + ".windows: expected a list of [low, high] pairs");
  }
  for (const auto& w : j["windows"]) {
    if (!w.is_array() || w.size() != 2) throw EyeError(where + ".windows: expected [low, high]");
    EyeWindow window{ParseEyeValue(w[0], where + ".windows"), ParseEyeValue(w[1], where + ".windows"), soft};
    if (window.high < window.low) throw EyeError(where + ".windows: low above high");
    eye.windows.push_back(window);
  }
  if (j.contains("margins")) {
    if (!j["margins"].is_object()) throw EyeError(where + ".margins: expected an object");
    for (auto& [key, value] : j["margins"].items()) {
      eye.margins[ParseEyeValue(nlohmann::json(key), where + ".margins")] =
          ParseEyeValue(value, where + ".margins." + key);
    }
  }
  return eye;
}

namespace {

// One object for every lane, or a list with one object per lane.
template <size_t N>
void ParseLanes(const nlohmann::json& j, SettingEye (&lanes)[N], const std::string& where) {
  if (j.is_array()) {
    if (j.size() != N) throw EyeError(where + ": expected " + std::to_string(N) + " lanes");
    for (size_t i = 0; i < N; i++) lanes[i] = ParseSettingEye(j[i], where + "[" + std::to_string(i) + "]");
  } else {
    SettingEye one = ParseSettingEye(j, where);
    for (auto& lane : lanes) lane = one;
  }
}

}  // namespace

SettingEye OneWindow(int low, int high, int soft) {
  SettingEye eye;
  eye.windows.push_back(EyeWindow{low, high, soft});
  return eye;
}

double SettingEye::passChance(int value) const {
  double best = 0.0;
  for (const EyeWindow& w : windows) best = std::max(best, WindowChance(w, value));
  return best;
}

int SettingEye::margin(int value) const {
  if (auto it = margins.find(value); it != margins.end()) return it->second;
  for (const EyeWindow& w : windows) {
    if (value >= w.low && value <= w.high) return std::min(value - w.low, w.high - value);
  }
  return 0;
}

// The default eye: wide, centred windows with one soft value at each edge.
//   class 40 MC 0x2CC lanes 0x4C-0x64, MC 0x2C0 bits 8-15 0x08-0x30; early MC 0x68 lanes 24-56.
DramEye DramEye::Default() {
  DramEye eye;
  for (auto& lane : eye.class40DataDelay) lane = OneWindow(0x4C, 0x64, 1);
  eye.class40ClockDelay = OneWindow(0x08, 0x30, 1);
  for (auto& lane : eye.earlyDelay) lane = OneWindow(24, 56, 1);
  return eye;
}

// A plausible eye: each lane's window placed and sized at random around a common centre, with up
// to one soft value per edge where a calibration tries each value once (class 40) and up to two
// where it retries (early). The clock delay window always covers 0x1C, the value the data-delay
// sweep runs at.
DramEye DramEye::FromSeed(uint64_t seed) {
  if (seed == 0) return Default();
  SeededGenerator g(seed);
  DramEye eye;
  int centre = g.between(0x50, 0x6C);
  for (auto& lane : eye.class40DataDelay) {
    int c = centre + g.between(-2, 2);
    lane = OneWindow(c - g.between(5, 12), c + g.between(5, 12), g.between(0, 1));
  }
  eye.class40ClockDelay = OneWindow(g.between(0x02, 0x12), g.between(0x24, 0x3A), g.between(0, 1));
  int early = g.between(28, 64);
  for (auto& lane : eye.earlyDelay) {
    int c = early + g.between(-3, 3);
    lane = OneWindow(std::max(1, c - g.between(10, 22)), std::min(96, c + g.between(10, 22)),
                     g.between(0, 2));
  }
  eye.source = "seed " + std::to_string(seed);
  return eye;
}

DramEye DramEye::FromJson(const nlohmann::json& j, const DramEye& base) {
  CheckEyeKeys(j, {"class40", "early", "class20"}, "eye");
  DramEye eye = base;
  if (j.contains("class40")) {
    const auto& c = j["class40"];
    CheckEyeKeys(c, {"data_delay", "clock_delay"}, "eye.class40");
    if (c.contains("data_delay")) ParseLanes(c["data_delay"], eye.class40DataDelay, "eye.class40.data_delay");
    if (c.contains("clock_delay")) eye.class40ClockDelay = ParseSettingEye(c["clock_delay"], "eye.class40.clock_delay");
  }
  if (j.contains("early")) {
    const auto& e = j["early"];
    CheckEyeKeys(e, {"delay"}, "eye.early");
    if (e.contains("delay")) ParseLanes(e["delay"], eye.earlyDelay, "eye.early.delay");
  }
  if (j.contains("class20")) {
    Class20Eye::FromJson(j["class20"], Class20Eye::Default());  // refused here, not at power-on
    eye.class20 = j["class20"];
  }
  return eye;
}

// An eye file is a few kilobytes at most; anything past this is not one.
constexpr size_t MaxEyeFileBytes = 1u << 20;

DramEye DramEye::FromFile(const std::string& path, const DramEye& base) {
  nlohmann::json j;
  try {
    j = ReadJsonFile(path, MaxEyeFileBytes, "eye file");
  } catch (const JsonFileError& e) {
    throw EyeError(e.what());
  }
  DramEye eye;
  try {
    eye = FromJson(j, base);
  } catch (const EyeError& e) {
    throw EyeError("eye file " + path + ": " + e.what());
  }
  eye.source = path;
  return eye;
}

}  // namespace board
