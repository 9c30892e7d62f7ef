/*
 * Folds sweep lines one at a time into counters, a margin histogram and a short list of the worst
 * points, then shows them as text or as a PNG chart. add() does all the gathering and keeps none
 * of the JSON, so lines may come from one sweep or from several result files. print() and plot()
 * only read that state, and share varyingAxes(), ValueBefore() and Heading() so that both list the
 * same axes, order and wording.
 */
#include "tools/qelboard/SweepSummary.h"

#include <algorithm>
#include <cstdio>

#include "board/BoardSettings.h"
#include "tools/qelboard/PlotPalette.h"

namespace qelboard {
namespace {

// Margins past these show in the end buckets of the histogram.
constexpr int LowestBucket = -8;
// plot() draws one column for each integer from LowestBucket to HighestBucket, 33 in all, so a
// change of range also changes the room the chart needs.
constexpr int HighestBucket = 24;

// The number takes five characters up to 100 %, which print() relies on when it cuts the sign off
// with substr(0, 5): 3 of 8 gives " 37.5 %". A whole of 0 gives 0.0 instead of a division by zero.
std::string Percent(uint64_t part, uint64_t whole) {
  char text[16];
  std::snprintf(text, sizeof text, "%5.1f %%", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
  return text;
}

// Longer text is left whole, so it pushes its row to the right and is not cut.
std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

int Bucket(int margin) { return std::clamp(margin, LowestBucket, HighestBucket); }

std::string BucketLabel(int bucket) {
  if (bucket == LowestBucket) return "<=" + std::to_string(LowestBucket);
  if (bucket == HighestBucket) return ">=" + std::to_string(HighestBucket);
  return std::to_string(bucket);
}

// Worse first: not trained before trained, then the smaller margin (none is smallest), then the
// lower point.
bool WorseThan(const SweepSummary::Worst& a, const SweepSummary::Worst& b) {
  // This must stay a strict ordering, since upper_bound in add() searches with it. An untrained
  // point with margin 5 comes before a trained one with margin -3, because the margin counts only
  // between points of equal training state.
  if (a.trained != b.trained) return !a.trained;
  int ma = a.margin ? *a.margin : -1000, mb = b.margin ? *b.margin : -1000;
  if (ma != mb) return ma < mb;
  return a.point < b.point;
}

// "#17 width NOT trained, smallest margin -3, gave up: ..."
std::string Heading(const SweepSummary::Worst& w) {
  std::string text = "#";
  text += std::to_string(w.point);
  if (!w.family.empty()) text += " " + w.family;
  text += w.trained ? " trained" : " NOT trained";
  text += ", smallest margin ";
  text += w.margin ? std::to_string(*w.margin) : std::string("none");
  if (!w.gaveUp.empty()) text += ", gave up: " + w.gaveUp;
  return text;
}

}  // namespace

// Numbers go before other text and by value, so 8 comes before 16, which plain text order would
// reverse. Two spellings of the same number fall back to text order, so that different strings
// never compare as equal.
bool SweepSummary::ValueBefore(const std::string& a, const std::string& b) {
  auto na = board::ParseUintAtMost(a, UINT64_MAX), nb = board::ParseUintAtMost(b, UINT64_MAX);
  if (na && nb) return *na != *nb ? *na < *nb : a < b;
  if (na || nb) return na.has_value();
  return a < b;
}

// Absent keys take the defaults given here, so the short line of a board that could not be built
// counts as an untrained point with no board time and no engine runs.
void SweepSummary::add(const nlohmann::json& line) {
  points_++;
  bool trained = line.value("trained", false);
  if (trained) trained_++;
  if (line.contains("gave_up") && !line["gave_up"].is_null()) gaveUp_++;
  if (line.contains("error")) errors_++;
  if (line.value("screen_matches_warm", false)) screenMatches_++;
  boardNs_ += line.value("board_ns", uint64_t{0});
  engineRuns_ += line.value("engine_runs", uint64_t{0});

  // Once an axis holds ValuesKept values, a new one is counted under "others", which bounds the
  // memory for axes such as random draws. Values already held keep their own counts, so which ones
  // are listed depends on the order of the lines.
  auto count = [&](const std::string& axis, const std::string& value) {
    auto& values = byAxis_[axis];
    auto it = values.find(value);
    if (it == values.end()) it = values.size() < ValuesKept ? values.emplace(value, Count{}).first : values.emplace("others", Count{}).first;
    it->second.total++;
    if (trained) it->second.trained++;
  };
  // Has to be filled from the axes before the width counts and the worst list below use it. It
  // stays empty for a line without a family, which the reports show as "(no family)".
  std::string family;
  if (line.contains("axes") && line["axes"].is_object()) {
    for (auto& [key, value] : line["axes"].items()) {
      if (!value.is_string()) continue;
      count(key, value.get<std::string>());
      if (key == "family") family = value.get<std::string>();
    }
  }
  if (line.contains("settings") && line["settings"].is_object()) {
    for (auto& [key, value] : line["settings"].items()) {
      // A seed is a draw, not a setting anyone reads a fraction of.
      if (key != "dram.seed" && value.is_string()) count(key, value.get<std::string>());
    }
    if (line["settings"].contains("dram.shape.width") && line["settings"]["dram.shape.width"].is_string()) {
      Count& c = byWidth_[family][line["settings"]["dram.shape.width"].get<std::string>()];
      c.total++;
      if (trained) c.trained++;
    }
  }
  // Each line goes either into one bucket or into withoutMargin_, so the buckets and that counter
  // together add up to points_.
  std::optional<int> margin;
  if (line.contains("min_margin") && line["min_margin"].is_number_integer()) margin = line["min_margin"].get<int>();
  if (margin) {
    margins_[Bucket(*margin)]++;
  } else {
    withoutMargin_++;
  }

  Worst w{line.value("point", uint64_t{0}), trained, margin, family, "", line.value("replay", std::string())};
  if (line.contains("gave_up") && line["gave_up"].is_string()) w.gaveUp = line["gave_up"].get<std::string>();
  // An error replaces the gave_up text, so Heading() shows it after "gave up:" as the reason.
  if (line.contains("error") && line["error"].is_string()) w.gaveUp = line["error"].get<std::string>();
  // worst_ stays sorted with the worst first and never grows past WorstKept. Its last entry is the
  // mildest one kept, so a full list needs only that comparison to reject a point, and an accepted
  // point pushes that entry out.
  if (worst_.size() < WorstKept || WorseThan(w, worst_.back())) {
    worst_.insert(std::upper_bound(worst_.begin(), worst_.end(), w, WorseThan), w);
    if (worst_.size() > WorstKept) worst_.pop_back();
  }
}

// An axis with a single value is left out, since its row would only repeat the overall fraction of
// the points that have it.
std::vector<std::string> SweepSummary::varyingAxes() const {
  std::vector<std::string> axes;
  for (const auto& [axis, values] : byAxis_) {
    if (values.size() > 1) axes.push_back(axis);
  }
  return axes;
}

void SweepSummary::print(std::ostream& out) const {
  // Gave up and errors are counted independently of training, so the two need not add up to the
  // number not trained.
  out << "points: " << points_ << ", trained " << trained_ << " (" << Percent(trained_, points_) << "), not trained "
      << points_ - trained_ << " (gave up " << gaveUp_ << ", errors " << errors_ << "), screen as warm "
      << screenMatches_ << "\n";
  char totals[96];
  std::snprintf(totals, sizeof totals, "board time %.3f s, engine runs %llu\n", static_cast<double>(boardNs_) / 1e9,
                static_cast<unsigned long long>(engineRuns_));
  out << totals;

  out << "\ntrained by axis value:\n";
  for (const std::string& axis : varyingAxes()) {
    std::vector<std::pair<std::string, Count>> values(byAxis_.at(axis).begin(), byAxis_.at(axis).end());
    // The counts are copied into a vector because the rows have to follow ValueBefore and not the
    // order of the container.
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return ValueBefore(a.first, b.first); });
    for (const auto& [value, c] : values) {
      out << "  " << Padded(axis, 20) << " " << Padded(value, 24) << " " << c.trained << "/" << c.total << "  "
          << Percent(c.trained, c.total) << "\n";
    }
  }

  out << "\nsmallest margin of the chosen settings, boots per value:\n";
  // Starting at 1 keeps the divisor below from being zero.
  uint64_t tallest = 1;
  for (const auto& [bucket, n] : margins_) tallest = std::max(tallest, n);
  for (const auto& [bucket, n] : margins_) {
    // Rounds up so that a bucket with any boots shows at least one mark: with a tallest of 200, a
    // count of 1 gives (50 + 199) / 200 = 1 and a count of 200 gives 50.
    size_t bar = static_cast<size_t>((n * 50 + tallest - 1) / tallest);
    out << "  " << Padded(BucketLabel(bucket), 5) << " " << Padded(std::string(bar, '#'), 50) << " " << n << "\n";
  }
  if (withoutMargin_) out << "  none  (no calibrated setting, or no window at all) " << withoutMargin_ << "\n";

  if (!byWidth_.empty()) {
    out << "\ntrained against the width parameter:\n";
    for (const auto& [family, widths] : byWidth_) {
      std::vector<std::pair<std::string, Count>> values(widths.begin(), widths.end());
      std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return ValueBefore(a.first, b.first); });
      out << "  " << (family.empty() ? "(no family)" : family) << ":";
      for (const auto& [width, c] : values) out << " " << width << ":" << Percent(c.trained, c.total).substr(0, 5);
      out << "\n";
    }
  }

  out << "\nworst points:\n";
  for (const Worst& w : worst_) {
    out << "  " << Heading(w) << "\n    " << w.replay << "\n";
  }
}

bool SweepSummary::plot(const std::string& path, std::string* error) const {
  using namespace plot;
  constexpr int BarWidth = 400, LabelColumns = 44, Row = LineHeight + 4, ColumnWidth = 18, ChartHeight = 160;
  std::vector<std::string> axes = varyingAxes();
  size_t axisRows = 0;
  // One row for each value and an empty one after each axis, as the drawing loop below advances y.
  for (const std::string& axis : axes) axisRows += byAxis_.at(axis).size() + 1;
  // The sheet takes the widest of three needs: the labelled bars, the histogram with its 33
  // columns of 18 pixels (594), and, further down, the family with the most widths.
  int width = Margin * 2 + std::max<int>(LabelColumns * GlyphWidth + BarWidth + 12 * GlyphWidth,
                                         static_cast<int>(HighestBucket - LowestBucket + 1) * ColumnWidth + 8 * GlyphWidth);
  size_t widestCurve = 0;
  for (const auto& [family, widths] : byWidth_) widestCurve = std::max(widestCurve, widths.size());
  width = std::max(width, Margin * 2 + 24 * GlyphWidth + static_cast<int>(widestCurve) * ColumnWidth);
  int height = Margin * 2 + Row * 2 + static_cast<int>(axisRows) * Row + Row * 2 + ChartHeight + Row * 2 +
               static_cast<int>(byWidth_.size()) * (ChartHeight / 2 + Row * 2) + Row * 2 +
               static_cast<int>(worst_.size()) * Row * 2;
  Sheet sheet(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  int y = Margin;
  sheet.Text(Labels, std::to_string(points_) + " points, " + std::to_string(trained_) + " trained (" +
                         Percent(trained_, points_) + ")", Margin, y, 1, Ink);
  y += Row * 2;

  sheet.Text(Labels, "trained fraction by axis value", Margin, y, 1, AxisInk);
  y += Row;
  for (const std::string& axis : axes) {
    std::vector<std::pair<std::string, Count>> values(byAxis_.at(axis).begin(), byAxis_.at(axis).end());
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return ValueBefore(a.first, b.first); });
    for (const auto& [value, c] : values) {
      std::string label = axis + " " + value;
      // Keeps one glyph of space between the label and the bar, which starts at LabelColumns.
      if (label.size() > LabelColumns - 1) label = label.substr(0, LabelColumns - 1);
      sheet.Text(Labels, label, Margin, y, 1, Ink);
      int x = Margin + LabelColumns * GlyphWidth;
      // The two fills share the 400 pixels of the bar: 3 trained of 8 gives 150 in the Passed
      // colour and the other 250 in Failed.
      int good = c.total ? static_cast<int>(BarWidth * c.trained / c.total) : 0;
      sheet.Fill(x, y + 2, good, LineHeight - 2, Passed);
      sheet.Fill(x + good, y + 2, BarWidth - good, LineHeight - 2, c.total ? Failed : Untried);
      sheet.Text(Labels, Percent(c.trained, c.total), x + BarWidth + GlyphWidth, y, 1, Ink);
      y += Row;
    }
    y += Row;
  }

  sheet.Text(Labels, "smallest margin of the chosen settings (boots per value)", Margin, y, 1, AxisInk);
  y += Row;
  uint64_t tallest = 1;
  for (const auto& [bucket, n] : margins_) tallest = std::max(tallest, n);
  // Walks the whole range and not just the buckets in margins_, so that empty buckets keep their
  // place on the axis. Bucket 0 starts 8 * 18 = 144 pixels right of the margin.
  for (int bucket = LowestBucket; bucket <= HighestBucket; bucket++) {
    int x = Margin + (bucket - LowestBucket) * ColumnWidth;
    auto it = margins_.find(bucket);
    uint64_t n = it == margins_.end() ? 0 : it->second;
    // One Row of the chart height is kept for the labels under the bars. y grows downwards, so a
    // bar starts h above the baseline.
    int h = static_cast<int>(static_cast<uint64_t>(ChartHeight - Row) * n / tallest);
    sheet.Fill(x, y + ChartHeight - Row - h, ColumnWidth - 2, h, bucket < 0 ? Failed : bucket == 0 ? SomeFailed : Passed);
    if (bucket % 4 == 0) sheet.Text(Labels, std::to_string(bucket), x, y + ChartHeight - Row + 2, 1, Ink);
  }
  y += ChartHeight + Row;

  for (const auto& [family, widths] : byWidth_) {
    sheet.Text(Labels, "trained against width: " + (family.empty() ? std::string("(no family)") : family), Margin, y, 1, AxisInk);
    y += Row;
    std::vector<std::pair<std::string, Count>> values(widths.begin(), widths.end());
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return ValueBefore(a.first, b.first); });
    int chart = ChartHeight / 2;
    for (size_t i = 0; i < values.size(); i++) {
      const Count& c = values[i].second;
      // Columns are spaced by rank and not by value: widths 4, 8 and 32 stand at 0, 18 and 36
      // pixels.
      int x = Margin + static_cast<int>(i) * ColumnWidth;
      int h = c.total ? static_cast<int>(static_cast<uint64_t>(chart) * c.trained / c.total) : 0;
      sheet.Fill(x, y, ColumnWidth - 2, chart - h, Failed);
      sheet.Fill(x, y + chart - h, ColumnWidth - 2, h, Passed);
      // Labels every second column, as a column is only 18 pixels wide.
      if (i % 2 == 0) sheet.Text(Labels, values[i].first, x, y + chart + 2, 1, Ink);
    }
    y += chart + Row * 2;
  }

  sheet.Text(Labels, "worst points", Margin, y, 1, AxisInk);
  y += Row;
  // Headings and replay commands are cut to what fits between the margins; print() gives them in
  // full.
  size_t columns = static_cast<size_t>((width - 2 * Margin) / GlyphWidth);
  for (const Worst& w : worst_) {
    sheet.Text(Labels, Heading(w).substr(0, columns), Margin, y, 1, w.trained ? Ink : Failed);
    sheet.Text(Labels, w.replay.substr(0, columns), Margin, y + Row, 1, Ink);
    y += Row * 2;
  }
  return board::WritePng(path, sheet.Image(), error);
}

}  // namespace qelboard
