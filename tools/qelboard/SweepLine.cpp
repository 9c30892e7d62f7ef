/*
 * Boots a board from the settings of one campaign point and reduces the outcome to a JSON line.
 * BootLine boots the warm reference first, then the point's own board, and hands that board to
 * BootedLine, which reads the training state from the chip and compares the screen with the
 * reference. WarmPictures keeps the digests of the references, so points that differ only in
 * settings the reference leaves out share one extra boot.
 */
#include "tools/qelboard/SweepLine.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>

#include "board/VirtualBoard.h"
#include "board/chip/GraphicsChip.h"
#include "board/display/Scanout.h"
#include "board/dram/EyeMargins.h"
#include "tools/qelboard/BootActions.h"

namespace qelboard {
namespace {

// A process meets few distinct boards; more than this and the oldest are forgotten.
constexpr size_t WarmPicturesKept = 64;

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

board::BoardSettings SettingsOf(const PointSettings& settings) {
  board::BoardSettings s;
  for (const auto& [key, value] : settings) s.set(key, value);
  return s;
}

std::unique_ptr<board::VirtualBoard> Booted(const PointSettings& settings) {
  auto b = std::make_unique<board::VirtualBoard>(SettingsOf(settings));
  // This and keepRuns(false) have to come before boot(), which does the work they would otherwise
  // record.
  b->trace().setRecording(false);
  // Only the number of runs goes into the line; a failing calibration's runs would take 30 MiB.
  if (auto* chip = b->component<board::GraphicsChip>()) chip->memoryController().engine().keepRuns(false);
  b->boot();
  return b;
}

// Empty text must be quoted too, or the shell would drop the argument. A single quote cannot be
// escaped inside single quotes, so the string is closed, an escaped quote added and the string
// opened again: a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
  bool plain = !text.empty();
  for (char c : text) {
    plain = plain && (isalnum(static_cast<unsigned char>(c)) || std::string("._-/=:,+@%").find(c) != std::string::npos);
  }
  if (plain) return text;
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// FNV-1a over the width, the height and then the pixels, each word fed low byte first so that the
// host's byte order does not matter. The size is included so that the same pixels laid out 2 by 3
// and 3 by 2 are not hashed alike. The top byte of a pixel is ignored.
uint64_t ScreenDigest(board::VirtualBoard& b) {
  const auto* chip = b.component<board::GraphicsChip>();
  if (!chip) return 0;
  board::RgbImage image = board::ScanOut(*chip, board::DecodeDisplay(*chip));
  uint64_t h = 0xCBF29CE484222325ull;
  auto mix = [&h](uint32_t word) {
    for (int i = 0; i < 4; i++) {
      h ^= (word >> (8 * i)) & 0xFF;
      h *= 0x100000001B3ull;
    }
  };
  mix(image.width);
  mix(image.height);
  for (uint32_t pixel : image.pixels) mix(pixel & 0xFFFFFF);
  return h;
}

uint64_t WarmPictures::of(const PointSettings& settings) {
  PointSettings warm;
  for (const auto& [key, value] : settings) {
    // rfind with position 0 is a prefix test. Points that differ only in dram.seed, for example,
    // end up with the same `warm` settings and so the same cache entry.
    if (key.rfind("dram.", 0) != 0 && key != "chip.fault" && key != "chip.memory_running") warm[key] = value;
  }
  std::string name = nlohmann::json(warm).dump();
  if (auto it = hashes_.find(name); it != hashes_.end()) return it->second;
  if (hashes_.size() >= WarmPicturesKept) hashes_.clear();
  std::unique_ptr<board::VirtualBoard> b = Booted(warm);
  uint64_t digest = ScreenDigest(*b);
  // Stored only once the boot has succeeded: if Booted throws, no entry is left and the next call
  // tries again.
  hashes_[name] = digest;
  return digest;
}

nlohmann::json BootedLine(board::VirtualBoard& b, const PointSettings& settings, WarmPictures& warm) {
  nlohmann::json line = {{"settings", settings}};
  auto* chip = b.component<board::GraphicsChip>();
  if (chip) {
    board::MemoryController& mc = chip->memoryController();
    line["class"] = board::DramClassName(mc.dramClass());
    line["trained"] = mc.trained();
    line["gave_up"] = MemoryPhaseGaveUp(b);
    nlohmann::json registers = nlohmann::json::object();
    std::vector<std::string> names = mc.training().settingNames();
    std::array<uint32_t, board::DramTraining::MaxSettings> values{};
    mc.training().settingValues(values);
    for (size_t i = 0; i < names.size() && i < values.size(); i++) registers[names[i]] = Hex32(values[i]);
    line["registers"] = registers;
    nlohmann::json margins = nlohmann::json::object();
    // A chosen setting whose eye has no window at all has no margin, nor then has the boot.
    int smallest = INT_MAX;
    bool every = true;
    for (const board::SettingMargin& m : board::ChosenSettingMargins(mc)) {
      margins[m.setting] = m.margin ? nlohmann::json(*m.margin) : nlohmann::json(nullptr);
      every = every && m.margin.has_value();
      if (m.margin) smallest = std::min(smallest, *m.margin);
    }
    line["margins"] = margins;
    // Null if one chosen setting has no margin or if there are no settings: margins 5 and 3 give
    // 3, while 5, none and 3 give null.
    line["min_margin"] = every && smallest != INT_MAX ? nlohmann::json(smallest) : nlohmann::json(nullptr);
    line["engine_runs"] = mc.engine().runCount();
  } else {
    line["class"] = nullptr;
    line["trained"] = false;
  }
  line["board_ns"] = b.clock().nanoseconds();
  line["screen_matches_warm"] = ScreenDigest(b) == warm.of(settings);
  line["replay"] = ReplayCommand(settings);
  return line;
}

nlohmann::json BootLine(const PointSettings& settings, WarmPictures& warm) {
  std::unique_ptr<board::VirtualBoard> b;
  try {
    // The warm picture first, so that its board has gone before this one is built.
    warm.of(settings);
    // The cache now holds the warm digest, so BootedLine finds it without building a second board
    // beside this one.
    b = Booted(settings);
  } catch (const std::exception& e) {
    return {{"settings", settings}, {"error", std::string("cannot build the board: ") + e.what()},
            {"trained", false}, {"replay", ReplayCommand(settings)}};
  }
  // Outside the try block, so an exception while the results are read reaches the caller and is
  // not recorded as a board that cannot be built.
  return BootedLine(*b, settings, warm);
}

std::string ReplayCommand(const PointSettings& settings) {
  std::string command = "qelboard boot";
  for (const auto& [key, value] : settings) command += " --set " + Quoted(key + "=" + value);
  return command;
}

}  // namespace qelboard
