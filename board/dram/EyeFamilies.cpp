/*
 * Turns the optional shape settings into an EyeShape and rebuilds the windows of an already drawn
 * eye from it. EyeShapeOf checks the ranges; the two ApplyEyeShape overloads then reduce a lane's
 * windows to their hull and let Reshaped lay out new ones around its centre. Random moves come
 * from generators seeded with the seed XORed with a constant per class, so reshaping one class
 * does not disturb the draws of another. The DramEye overload also stores the shape and extends
 * the source text, while the Class20Eye one gets the shape as an argument and changes windows and
 * skews alone.
 */
#include "board/dram/EyeFamilies.h"

#include <algorithm>

#include "board/BoardSettings.h"
#include "board/dram/Class20Eye.h"
#include "board/dram/DramEye.h"
#include "board/dram/SeededGenerator.h"

namespace board {
namespace {

constexpr int MaxWidth = Class20Eye::LaneDelays;
constexpr int MaxSpread = 16;
constexpr int MaxSoft = 16;
constexpr int MaxSplit = 16;
constexpr int LowestLaneDelay = 2;  // as the seeded lane windows, which never reach delay 0 or 1

// Where the shapes' draws start, apart from the seed's own draws of the eye.
constexpr uint64_t Class40Draws = 0x5A4E40ull;
constexpr uint64_t EarlyDraws = 0x5A4E0Eull;
constexpr uint64_t Class20Draws = 0x5A4E20ull;

struct Span {
  int low, high;
  int width() const { return high - low + 1; }
  // Rounds down when the width is even: 10 to 13 gives 11.
  int centre() const { return low + (high - low) / 2; }
};

// From the lowest passing value to the highest, over every window.
std::optional<Span> HullOf(const SettingEye& eye) {
  // Gaps between windows are swallowed: 10-14 and 20-25 give 10-25. A window with high below low
  // counts as empty, and the result is empty if no other kind is found.
  std::optional<Span> hull;
  for (const EyeWindow& w : eye.windows) {
    if (w.high < w.low) continue;
    if (!hull) hull = Span{w.low, w.high};
    hull->low = std::min(hull->low, w.low);
    hull->high = std::max(hull->high, w.high);
  }
  return hull;
}

// The window `width` wide around `centre` (moved by `shift`), inside [lowest, highest], cut by the
// shape's failing gap at its centre, with the shape's soft edges (else the soft edges it had).
// A width below 1 leaves no window.
SettingEye Reshaped(const SettingEye& eye, const EyeShape& shape, int width, int shift, int lowest, int highest) {
  std::optional<Span> hull = HullOf(eye);
  SettingEye out;
  out.margins = eye.margins;
  if (!hull || width < 1) return out;
  // front() is valid here because a hull exists only if there is at least one window.
  int soft = shape.soft ? *shape.soft : eye.windows.front().soft;
  int centre = hull->centre() + shift;
  // With centre 40 and width 12 this gives 35 to 46, the odd value falling above the centre. A
  // window that crosses a limit is cut there, not pushed back inside, so it ends up narrower than
  // asked.
  int low = std::max(lowest, centre - (width - 1) / 2);
  int high = std::min(highest, centre - (width - 1) / 2 + width - 1);
  if (high < low) return out;
  if (shape.split) {
    // For 35 to 46 and a split of 4 the gap is 39 to 42, leaving 35-38 and 43-46. A split as wide
    // as the window or wider leaves nothing on either side, so the setting then has no window.
    int gapLow = low + (high - low + 1 - *shape.split) / 2;
    int gapHigh = gapLow + *shape.split - 1;
    if (gapLow > low) out.windows.push_back(EyeWindow{low, gapLow - 1, soft});
    if (gapHigh < high) out.windows.push_back(EyeWindow{gapHigh + 1, high, soft});
  } else {
    out.windows.push_back(EyeWindow{low, high, soft});
  }
  return out;
}

// Differs from EyeShape::any() in leaving out oddSettingsOnly, which removes whole pairs but must
// not send the remaining windows through Reshaped, where several would merge into one.
bool ShapesWindows(const EyeShape& shape) { return shape.width || shape.spread || shape.soft || shape.split; }

template <size_t N>
void ShapeLanes(const EyeShape& shape, SettingEye (&lanes)[N], SeededGenerator& g, int lowest) {
  for (SettingEye& lane : lanes) {
    // Drawn before the check for a window, so a lane without one still uses up its draw and the
    // lanes after it keep the same shift.
    int shift = shape.spread ? g.between(-*shape.spread, *shape.spread) : 0;
    std::optional<Span> hull = HullOf(lane);
    if (!hull) continue;
    lane = Reshaped(lane, shape, shape.width ? *shape.width : hull->width(), shift, lowest, 255);
  }
}

int Ranged(const BoardSettings& settings, const char* key, int low, int high) {
  // The range is checked on the 64-bit value, before narrowing, so that 4294967301 is refused
  // instead of becoming 5. The limits are cast to unsigned, so low must not be negative.
  uint64_t v = settings.getUint(key);
  if (v < static_cast<uint64_t>(low) || v > static_cast<uint64_t>(high)) {
    throw SettingsError(std::string("setting ") + key + ": expected " + std::to_string(low) + " to " +
                        std::to_string(high));
  }
  return static_cast<int>(v);
}

}  // namespace

std::string EyeShape::describe() const {
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (width) add("width " + std::to_string(*width));
  if (spread) add("spread " + std::to_string(*spread));
  if (soft) add("soft " + std::to_string(*soft));
  if (split) add("split " + std::to_string(*split));
  if (oddSettingsOnly) add("odd settings only");
  return text;
}

const std::vector<SettingDefinition>& EyeShapeSettingDefinitions() {
  static const std::vector<SettingDefinition> keys = {
      {"dram\\.shape\\.width", "uint", nullptr,
       "1-76: every data-delay window becomes this many values wide around its centre (class 40 "
       "MC 0x2CC lanes, early MC 0x68 lanes, the revision-0x20 class's lane windows at their best "
       "pair, the other pairs as much narrower as they were); docs/eye-files.md"},
      {"dram\\.shape\\.spread", "uint", nullptr,
       "0-16: each lane's data-delay window moves by a value drawn from -N..N (from dram.seed); "
       "revision-0x20 class: each folded bit's skew is drawn from -N..N too"},
      {"dram\\.shape\\.soft", "uint", nullptr,
       "0-16: the outermost N values at each edge of the data-delay windows pass only by chance"},
      {"dram\\.shape\\.split", "uint", nullptr,
       "1-16: N failing values cut each data-delay window in two at its centre"},
      {"dram\\.shape\\.odd", "bool", "0",
       "revision-0x20 class: lane-delay windows exist at odd lane settings (MC 0x18 bits 16-20) only"},
  };
  return keys;
}

EyeShape EyeShapeOf(const BoardSettings& settings) {
  EyeShape shape;
  // An unset key leaves the optional empty, which is not the same as 0: soft 0 removes the soft
  // edges, while an unset soft keeps those the eye had.
  if (settings.has("dram.shape.width")) shape.width = Ranged(settings, "dram.shape.width", 1, MaxWidth);
  if (settings.has("dram.shape.spread")) shape.spread = Ranged(settings, "dram.shape.spread", 0, MaxSpread);
  if (settings.has("dram.shape.soft")) shape.soft = Ranged(settings, "dram.shape.soft", 0, MaxSoft);
  if (settings.has("dram.shape.split")) shape.split = Ranged(settings, "dram.shape.split", 1, MaxSplit);
  shape.oddSettingsOnly = settings.getBool("dram.shape.odd");
  return shape;
}

void ApplyEyeShape(const EyeShape& shape, DramEye& eye, uint64_t seed) {
  eye.shape = shape;
  if (!shape.any()) return;
  eye.source += ", " + shape.describe();
  // With the odd setting alone the source text names the shape, but these windows stay as drawn.
  if (!ShapesWindows(shape)) return;
  SeededGenerator class40(seed ^ Class40Draws);
  ShapeLanes(shape, eye.class40DataDelay, class40, 0);
  SeededGenerator early(seed ^ EarlyDraws);
  // The lowest delay is 1 here and 0 for class 40, so a reshaped early window leaves delay 0
  // failing.
  ShapeLanes(shape, eye.earlyDelay, early, 1);
}

void ApplyEyeShape(const EyeShape& shape, Class20Eye& eye, uint64_t seed) {
  if (!shape.any()) return;
  SeededGenerator g(seed ^ Class20Draws);
  // One shift per lane, shared by all selector and setting pairs, so the pairs move together. The
  // order of draws, shifts first and then skews, decides what a given seed produces.
  int shift[2] = {0, 0};
  if (shape.spread) {
    for (int& s : shift) s = g.between(-*shape.spread, *shape.spread);
    for (int& skew : eye.bitSkew) skew = g.between(-*shape.spread, *shape.spread);
  }
  // Measured over the whole eye before the loop below starts replacing windows; measuring inside
  // it would mix old widths with new ones.
  int widest = 0;
  for (const Class20LaneEye& pair : eye.laneDelay) {
    for (const SettingEye& lane : pair.lane) {
      if (std::optional<Span> hull = HullOf(lane)) widest = std::max(widest, hull->width());
    }
  }
  for (int l = 0; l < Class20Eye::Selectors; l++) {
    for (int s = 0; s < Class20Eye::LaneSettings; s++) {
      Class20LaneEye& pair = eye.lanes(s, l);
      if (shape.oddSettingsOnly && s % 2 == 0) {
        pair = Class20LaneEye{};
        continue;
      }
      if (!ShapesWindows(shape)) continue;
      bool kept = true;
      Class20LaneEye shaped;
      for (int x = 0; x < 2; x++) {
        std::optional<Span> hull = HullOf(pair.lane[x]);
        if (!hull) {
          kept = false;
          break;
        }
        // Keeps the differences between pairs: if the widest hull is 30 and this one 26, a width
        // of 12 becomes 8 here. A hull of 18 would come to 0, which Reshaped answers with no
        // window.
        int width = shape.width ? *shape.width - (widest - hull->width()) : hull->width();
        shaped.lane[x] = Reshaped(pair.lane[x], shape, width, shift[x], LowestLaneDelay, Class20Eye::LaneDelays - 1);
        kept = kept && !shaped.lane[x].windows.empty();
      }
      // A pair works only where both lanes have a window; a lane without one fails everywhere.
      pair = kept ? shaped : Class20LaneEye{};
    }
  }
}

}  // namespace board
