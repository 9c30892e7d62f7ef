#include "tools/qelboard/SweepCampaign.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "board/BoardSettings.h"
#include "board/core/BoundedFile.h"
#include "board/dram/DramEye.h"
#include "board/dram/EyeFamilies.h"
#include "board/dram/SeededGenerator.h"
#include "board/chip/ChipRegisterNames.h"

namespace qelboard {
namespace {

constexpr size_t MaxCampaignBytes = 1u << 20;
constexpr uint64_t MaxValuesPerList = 1000000;
constexpr uint64_t MaxProduct = uint64_t{1} << 40;
// A sample is drawn as a set of distinct point numbers held in memory: 250,000 of them stay
// within a few MiB. Bigger campaigns run the full product, split with --shard if need be.
constexpr uint64_t MaxSample = 250000;

const char* const MemoryType = "memory_type";
const char* const TimingSelector = "timing_selector";
const std::vector<std::string> ShapeKeys = {"width", "spread", "soft", "split", "odd"};

bool IsEyeKey(const std::string& key) { return key == "dram.seed" || key == "dram.eye" || key.rfind("dram.shape.", 0) == 0; }

std::string ValueText(const nlohmann::json& v, const std::string& where) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
  throw CampaignError(where + ": expected a string or a whole number 0 or above");
}

uint64_t WholeNumber(const nlohmann::json& j, const std::string& where) {
  if (j.is_number_unsigned()) return j.get<uint64_t>();
  if (j.is_string()) {
    if (auto v = board::ParseUintAtMost(j.get<std::string>(), UINT64_MAX)) return *v;
  }
  throw CampaignError(where + ": expected a whole number 0 or above");
}

// A list of values, or a range {"from": a, "to": b, "step": s} of numbers.
std::vector<std::string> Values(const nlohmann::json& j, const std::string& where) {
  std::vector<std::string> values;
  if (j.is_array()) {
    if (j.empty()) throw CampaignError(where + ": the list is empty");
    if (j.size() > MaxValuesPerList) throw CampaignError(where + ": more than a million values");
    for (size_t i = 0; i < j.size(); i++) values.push_back(ValueText(j[i], where + "[" + std::to_string(i) + "]"));
    return values;
  }
  if (j.is_object()) {
    for (auto& [key, value] : j.items()) {
      if (key != "from" && key != "to" && key != "step") throw CampaignError(where + ": unknown key '" + board::Excerpt(key) + "' in a range");
    }
    if (!j.contains("from") || !j.contains("to")) throw CampaignError(where + ": a range needs from and to");
    uint64_t from = WholeNumber(j["from"], where + ".from"), to = WholeNumber(j["to"], where + ".to");
    uint64_t step = j.contains("step") ? WholeNumber(j["step"], where + ".step") : 1;
    if (to < from) throw CampaignError(where + ": from is above to");
    if (step == 0) throw CampaignError(where + ": step is 0");
    if ((to - from) / step >= MaxValuesPerList) throw CampaignError(where + ": more than a million values");
    for (uint64_t v = from; v <= to; v += step) {
      values.push_back(std::to_string(v));
      if (to - v < step) break;
    }
    return values;
  }
  if (j.is_string() || j.is_number_unsigned()) return {ValueText(j, where)};
  throw CampaignError(where + ": expected a value, a list of values or a range {\"from\", \"to\", \"step\"}");
}

// Refused here rather than on the first board that reads it.
void CheckSetting(const std::string& key, const std::string& value, const std::string& where) {
  if (key == MemoryType) {
    if (value != "ddr2" && value != "ddr3" && value != "set-a" && value != "set-b") {
      throw CampaignError(where + ": '" + board::Excerpt(value) + "' is not one of ddr2, ddr3, set-a, set-b");
    }
    return;
  }
  if (key == TimingSelector) {
    if (!board::ParseUintAtMost(value, 3)) throw CampaignError(where + ": expected a timing selector 0-3");
    return;
  }
  try {
    board::BoardSettings s;
    s.set(key, value);
    if (key.rfind("dram.shape.", 0) == 0) board::EyeShapeOf(s);
  } catch (const board::SettingsError& e) {
    throw CampaignError(where + ": " + e.what());
  }
}

void CheckKeys(const nlohmann::json& j, const std::vector<std::string>& known, const std::string& where) {
  if (!j.is_object()) throw CampaignError(where + ": expected an object");
  for (auto& [key, value] : j.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      throw CampaignError(where + ": unknown key '" + board::Excerpt(key) + "'");
    }
  }
}

uint64_t Times(uint64_t a, uint64_t b, const std::string& where) {
  if (b != 0 && a > MaxProduct / b) throw CampaignError(where + ": more than 2^40 points");
  return a * b;
}

EyeEntry ParseEye(const nlohmann::json& j, const std::string& where, const std::string& base) {
  CheckKeys(j, {"family", "file", "shape", "seeds"}, where);
  EyeEntry eye;
  if (!j.contains("family") || !j["family"].is_string() || j["family"].get<std::string>().empty()) {
    throw CampaignError(where + ".family: every eye entry needs a family name");
  }
  eye.family = j["family"].get<std::string>();
  if (j.contains("file")) {
    if (!j["file"].is_string() || j["file"].get<std::string>().empty()) throw CampaignError(where + ".file: expected a path");
    std::filesystem::path file = j["file"].get<std::string>();
    if (file.is_relative() && !base.empty()) file = std::filesystem::path(base) / file;
    eye.file = file.lexically_normal().string();
    try {
      board::DramEye::FromFile(*eye.file);
    } catch (const board::EyeError& e) {
      throw CampaignError(where + ".file: " + e.what());
    }
  }
  if (j.contains("shape")) {
    CheckKeys(j["shape"], ShapeKeys, where + ".shape");
    for (auto& [param, values] : j["shape"].items()) {
      std::string key = "dram.shape." + param;
      std::vector<std::string> list = Values(values, where + ".shape." + param);
      for (const std::string& v : list) CheckSetting(key, v, where + ".shape." + param);
      eye.shape.emplace_back(key, list);
    }
  }
  if (j.contains("seeds")) {
    eye.seeds = Values(j["seeds"], where + ".seeds");
    for (const std::string& v : eye.seeds) CheckSetting("dram.seed", v, where + ".seeds");
  }
  return eye;
}

std::string Hex32(uint64_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

uint64_t EyeEntry::count() const {
  uint64_t n = seeds.empty() ? 1 : seeds.size();
  for (const auto& [key, values] : shape) n *= values.size();
  return n;
}

Campaign Campaign::FromFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  board::FileRead read = board::ReadBoundedFile(path, MaxCampaignBytes, bytes);
  if (read == board::FileRead::Unreadable) throw CampaignError("cannot read campaign " + path);
  if (read == board::FileRead::TooLarge) throw CampaignError("campaign " + path + ": more than 1 MiB");
  try {
    return FromJson(std::string(bytes.begin(), bytes.end()), std::filesystem::path(path).parent_path().string());
  } catch (const CampaignError& e) {
    throw CampaignError("campaign " + path + ": " + e.what());
  }
}

Campaign Campaign::FromJson(const std::string& text, const std::string& base) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    throw CampaignError(board::Excerpt(e.what(), 160));
  }
  CheckKeys(j, {"name", "seed", "sample", "fixed", "axes", "eyes"}, "campaign");
  Campaign c;
  if (!j.contains("name") || !j["name"].is_string()) throw CampaignError("name: every campaign needs a name");
  c.name_ = j["name"].get<std::string>();
  bool eyes = j.contains("eyes");
  std::map<std::string, std::string> where;
  auto addAxis = [&](const std::string& key, std::vector<std::string> values, const std::string& at) {
    if (where.count(key)) throw CampaignError(at + ": " + key + " is set in " + where[key] + " already");
    if (eyes && IsEyeKey(key)) throw CampaignError(at + ": " + key + " comes from the eyes of this campaign");
    for (const std::string& v : values) CheckSetting(key, v, at);
    where[key] = at;
    c.axes_.push_back(Axis{key, std::move(values)});
  };
  if (j.contains("fixed")) {
    if (!j["fixed"].is_object()) throw CampaignError("fixed: expected an object of board settings");
    for (auto& [key, value] : j["fixed"].items()) addAxis(key, {ValueText(value, "fixed." + key)}, "fixed." + key);
  }
  if (j.contains("axes")) {
    if (!j["axes"].is_object()) throw CampaignError("axes: expected an object of setting: values");
    for (auto& [key, value] : j["axes"].items()) addAxis(key, Values(value, "axes." + key), "axes." + key);
  }
  for (const Axis& a : c.axes_) c.product_ = Times(c.product_, a.values.size(), "axes");
  if (eyes) {
    if (!j["eyes"].is_array() || j["eyes"].empty()) throw CampaignError("eyes: expected a list of eye entries");
    c.eyeCount_ = 0;
    for (size_t i = 0; i < j["eyes"].size(); i++) {
      c.eyes_.push_back(ParseEye(j["eyes"][i], "eyes[" + std::to_string(i) + "]", base));
      c.eyeCount_ += c.eyes_.back().count();
      if (c.eyeCount_ > MaxProduct) throw CampaignError("eyes: more than 2^40 eyes");
    }
    c.product_ = Times(c.product_, c.eyeCount_, "eyes");
  }
  uint64_t seed = j.contains("seed") ? WholeNumber(j["seed"], "seed") : 1;
  if (j.contains("sample")) {
    uint64_t m = WholeNumber(j["sample"], "sample");
    if (m == 0) throw CampaignError("sample: 0 points");
    if (m > MaxSample) throw CampaignError("sample: more than 250000 points (run the full product, with --shard, instead)");
    if (m > c.product_) {
      throw CampaignError("sample: " + std::to_string(m) + " points asked of a product of " + std::to_string(c.product_));
    }
    // Floyd's draw of m distinct numbers below the product: one draw per point, whatever its size.
    board::SeededGenerator g(seed);
    std::unordered_set<uint64_t> chosen;
    chosen.reserve(static_cast<size_t>(m));
    for (uint64_t top = c.product_ - m; top < c.product_; top++) {
      uint64_t t = g.next() % (top + 1);
      if (!chosen.insert(t).second) chosen.insert(top);
    }
    c.sample_.assign(chosen.begin(), chosen.end());
    std::sort(c.sample_.begin(), c.sample_.end());
    c.sampled_ = true;
  }
  return c;
}

SweepPoint Campaign::point(uint64_t index) const {
  SweepPoint p;
  p.index = index;
  uint64_t rest = index;
  uint64_t eye = rest % eyeCount_;
  rest /= eyeCount_;
  std::map<std::string, std::string> strapBits;
  for (size_t a = axes_.size(); a-- > 0;) {
    const Axis& axis = axes_[a];
    const std::string& value = axis.values[rest % axis.values.size()];
    rest /= axis.values.size();
    if (axis.key == MemoryType || axis.key == TimingSelector) {
      strapBits[axis.key] = value;
      p.labels[axis.key] = value;
    } else {
      p.settings[axis.key] = value;
    }
  }
  if (!eyes_.empty()) {
    size_t e = 0;
    while (eye >= eyes_[e].count()) eye -= eyes_[e++].count();
    const EyeEntry& entry = eyes_[e];
    p.labels["family"] = entry.family;
    if (entry.file) p.settings["dram.eye"] = *entry.file;
    for (size_t s = entry.shape.size(); s-- > 0;) {
      const auto& [key, values] = entry.shape[s];
      p.settings[key] = values[eye % values.size()];
      eye /= values.size();
    }
    if (!entry.seeds.empty()) p.settings["dram.seed"] = entry.seeds[eye % entry.seeds.size()];
  }
  if (!strapBits.empty()) {
    uint64_t strap = 0;
    if (auto it = p.settings.find("chip.strap"); it != p.settings.end()) strap = board::BoardSettings::parseUint(it->second);
    if (auto it = strapBits.find(MemoryType); it != strapBits.end()) {
      bool bit24 = it->second == "ddr2" || it->second == "set-b";
      strap = bit24 ? strap | board::sc::StrapParameterSetB : strap & ~uint64_t{board::sc::StrapParameterSetB};
    }
    if (auto it = strapBits.find(TimingSelector); it != strapBits.end()) {
      strap = (strap & ~(uint64_t{3} << board::sc::StrapTimingShift)) |
              board::BoardSettings::parseUint(it->second) << board::sc::StrapTimingShift;
    }
    p.settings["chip.strap"] = Hex32(strap);
  }
  return p;
}

std::optional<Shard> ParseShard(const std::string& text) {
  size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  auto k = board::ParseUintAtMost(text.substr(0, slash), UINT32_MAX);
  auto n = board::ParseUintAtMost(text.substr(slash + 1), UINT32_MAX);
  if (!k || !n || *k < 1 || *k > *n) return std::nullopt;
  return Shard{*k, *n};
}

}  // namespace qelboard
