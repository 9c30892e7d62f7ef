// The calibration sweeps as people who train memory look at them: one row per sweep in the order
// the module ran them, one cell per candidate value of the swept setting (left to right by value,
// untried values between them grey), the cell's colour its outcome, the value the setting ended
// at framed in black.
#include <algorithm>
#include <cstdio>

#include "QelEarlyVideo/QelEarlyVideoPeim/console/ConsoleFont.h"
#include "board/dram/CalibrationSweeps.h"
#include "board/chip/GraphicsChip.h"
#include "tools/qelboard/BootActions.h"
#include "tools/qelboard/Class20Plot.h"
#include "tools/qelboard/PictureSheet.h"
#include "tools/qelboard/PlotPalette.h"

namespace qelboard {
namespace {

using namespace plot;

// Cells are filled one pixel narrower than this pitch, which leaves a gap between neighbouring
// candidates.
constexpr int CellWidth = 12;
constexpr int CellHeight = 22;
constexpr int RowLabelWidth = 5 * GlyphWidth;
constexpr int RowGap = 10;
// Limits both the value span a row may cover and the number of candidates drawn in the order
// tried, so a full row of cells is 256 * 12 = 3072 pixels wide.
constexpr size_t MaxCells = 256;
constexpr size_t MaxRows = 64;

constexpr uint32_t LowMargin = 0xC8EBD0;
constexpr uint32_t HighMargin = Strong;

uint32_t Blend(uint32_t from, uint32_t to, double t) {
  auto channel = [&](int shift) {
    double a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
    return static_cast<uint32_t>(a + (b - a) * t + 0.5) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

// Pads to two digits and adds no prefix: 5 becomes "05", 0x1A3 becomes "1A3".
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, value > 0xFF ? "%X" : "%02X", value);
  return text;
}

// Where each candidate goes: by value when the values span few enough cells, else in the order
// tried.
struct RowLayout {
  bool byValue = true;
  uint32_t first = 0;
  size_t cells = 0;
};

// Labels 0x10 to 0x1F give first = 0x10 and 16 cells. A sweep without candidates leaves low above
// high, so the 64-bit span wraps to a huge number and the row falls into the order-tried branch
// with zero cells.
RowLayout LayoutOf(const board::CalibrationSweep& sweep) {
  uint32_t low = UINT32_MAX, high = 0;
  for (const auto& c : sweep.candidates) {
    low = std::min(low, board::CandidateLabel(c.value));
    high = std::max(high, board::CandidateLabel(c.value));
  }
  RowLayout layout;
  // The span is computed in 64 bits because labels 0 to UINT32_MAX would wrap to a span of 0 in 32
  // bits and pass this test.
  if (uint64_t{high} - low + 1 <= MaxCells) {
    layout.first = low;
    layout.cells = high - low + 1;
  } else {
    layout.byValue = false;
    layout.cells = std::min(sweep.candidates.size(), MaxCells);
  }
  return layout;
}

// The order of the tests matters: no pass at all comes before a partial failure, and shading by
// margin applies to candidates that passed every run. A margin of 6 where the row's best is 8
// blends at 0.75; a negative margin, or a row with no positive one, gets the plain passed colour.
uint32_t CellColour(const board::SweepCandidate& c, int bestMargin) {
  if (c.passes == 0) return Failed;
  if (c.passes < c.runs) return SomeFailed;
  if (c.margin < 0 || bestMargin <= 0) return Passed;
  return Blend(LowMargin, HighMargin, std::min(1.0, static_cast<double>(c.margin) / bestMargin));
}

// Title, cells, tick labels and gap. WriteDramPlot uses this for the image height and for the step
// between rows, so anything DrawRow adds must be counted here.
int RowHeight() { return LineHeight + CellHeight + LineHeight + RowGap; }

void DrawRow(Sheet& sheet, const board::CalibrationSweep& sweep, size_t index, int y) {
  RowLayout layout = LayoutOf(sweep);
  // Starting at 0 keeps negative margins from becoming the best, and a result of 0 turns off both
  // the shading and the margin in the title.
  int bestMargin = 0;
  for (const auto& c : sweep.candidates) bestMargin = std::max(bestMargin, c.margin);
  uint32_t finalLabel = board::CandidateLabel(sweep.finalValue);
  std::string title = sweep.name + ": " + std::to_string(sweep.candidates.size()) +
                      " candidates, final 0x" + Hex(finalLabel);
  if (bestMargin > 0) title += ", best margin " + std::to_string(bestMargin);
  const int x0 = Margin + RowLabelWidth;
  sheet.Text(Labels, title, x0, y, 1, Ink);
  const int cellsY = y + LineHeight;
  sheet.Text(Labels, std::to_string(index + 1), Margin, cellsY + (CellHeight - LineHeight) / 2, 1, AxisInk);
  // Painted before the candidates, so whatever they don't cover stays grey. A row in the order
  // tried has no untried places and gets no background.
  if (layout.byValue) sheet.Fill(x0, cellsY, int(layout.cells) * CellWidth, CellHeight, Untried);

  int finalCell = -1;
  // When two candidates share a label in a by-value row, the later one paints over the earlier.
  for (size_t i = 0; i < sweep.candidates.size(); i++) {
    const auto& c = sweep.candidates[i];
    uint32_t label = board::CandidateLabel(c.value);
    size_t cell = layout.byValue ? label - layout.first : i;
    // Drops candidates past the cell limit in a row laid out in the order tried; by value, each
    // label already lies inside the span.
    if (cell >= layout.cells) continue;
    sheet.Fill(x0 + int(cell) * CellWidth, cellsY, CellWidth - 1, CellHeight, CellColour(c, bestMargin));
    if (c.value == sweep.finalValue || label == finalLabel) finalCell = int(cell);
  }
  // The final value may be one the sweep did not try; if it falls inside the span, its grey cell
  // is framed. The lower bound is tested first because the unsigned subtraction would wrap below
  // it. Outside the span no frame is drawn and just the title gives the value.
  if (layout.byValue && finalCell < 0 && finalLabel >= layout.first &&
      finalLabel - layout.first < layout.cells) {
    finalCell = int(finalLabel - layout.first);
  }
  // Drawn after all the fills, which would otherwise paint over the frame.
  if (finalCell >= 0) {
    sheet.Frame(x0 + finalCell * CellWidth, cellsY, CellWidth - 1, CellHeight, 2, Ink);
  }

  // Ticks: every step-th cell, the step wide enough for its label.
  const int tickY = cellsY + CellHeight + 3;
  // The last label is the largest and so the longest; positions in the order tried reach 256 at
  // most, hence three digits.
  int labelChars = layout.byValue ? int(Hex(layout.first + uint32_t(layout.cells) - 1).size()) : 3;
  // Doubles until a label plus one blank glyph fits. If a glyph were 8 pixels wide, two-digit
  // labels would need 24 pixels, so every second 12-pixel cell would get a tick.
  size_t step = 1;
  while (int(step) * CellWidth < (labelChars + 1) * GlyphWidth) step *= 2;
  for (size_t cell = 0; cell < layout.cells; cell += step) {
    std::string text = layout.byValue ? Hex(layout.first + uint32_t(cell)) : std::to_string(cell + 1);
    sheet.Fill(x0 + int(cell) * CellWidth, cellsY + CellHeight, 1, 3, AxisInk);
    sheet.Text(Labels, text, x0 + int(cell) * CellWidth, tickY, 1, AxisInk);
  }
}

struct LegendKey {
  uint32_t colour;
  const char* text;
};
constexpr LegendKey LegendKeys[] = {{Passed, "passed"},           {LowMargin, "passed, small margin"},
                                    {HighMargin, "large margin"}, {SomeFailed, "some runs failed"},
                                    {Failed, "failed"},           {Untried, "not tried"}};
constexpr const char* FinalKey = "value written at the end";

// Adds up the same advances DrawLegend makes, so a change to the spacing in one must be made in
// the other or the legend may run off the sheet.
int LegendWidth() {
  int width = 2 * Margin + CellWidth + 8 + int(std::string(FinalKey).size()) * GlyphWidth;
  for (const LegendKey& k : LegendKeys) width += CellWidth + 4 + int(std::string(k.text).size() + 2) * GlyphWidth;
  return width;
}

void DrawLegend(Sheet& sheet, int x, int y) {
  for (const LegendKey& k : LegendKeys) {
    sheet.Fill(x, y + 4, CellWidth - 1, LineHeight - 8, k.colour);
    sheet.Text(Labels, k.text, x + CellWidth + 4, y, 1, Ink);
    x += CellWidth + 4 + int(std::string(k.text).size() + 2) * GlyphWidth;
  }
  sheet.Frame(x + 2, y + 4, CellWidth - 1, LineHeight - 8, 2, Ink);
  sheet.Text(Labels, FinalKey, x + CellWidth + 8, y, 1, Ink);
}

}  // namespace

// Fails when the board has no graphics chip or the file cannot be written. A Class20 controller is
// handed to its own plot before any sweep is derived.
bool WriteDramPlot(board::VirtualBoard& b, const std::string& path, std::string* error) {
  auto* chip = b.component<board::GraphicsChip>();
  if (!chip) {
    if (error) *error = "this board has no graphics chip to plot";
    return false;
  }
  board::MemoryController& mc = chip->memoryController();
  if (mc.dramClass() == board::DramClass::Class20) return WriteClass20Plot(b, path, error);
  // Filled before DeriveSweeps, which takes these values as the ones the settings ended at.
  board::SettingValues finalValues{};
  mc.training().settingValues(finalValues);
  std::vector<board::CalibrationSweep> sweeps =
      board::DeriveSweeps(mc.engine().runs(), mc.training().settingNames(), finalValues,
                          mc.training().marginSetting());
  size_t rows = std::min(sweeps.size(), MaxRows);

  // The floor of 48 cells keeps 576 pixels for the cells even when the sweeps are narrow or none
  // ran.
  size_t widestRow = 48;
  for (size_t i = 0; i < rows; i++) widestRow = std::max(widestRow, LayoutOf(sweeps[i]).cells);
  const int width = std::max<int>(2 * Margin + RowLabelWidth + int(widestRow) * CellWidth, LegendWidth());
  // Room for the margins, the heading lines, the rows, and four lines beneath for the note on
  // undrawn sweeps and the legend, which is placed from the bottom edge.
  const int height = 2 * Margin + 2 * LineHeight * 2 + int(rows) * RowHeight() + 4 * LineHeight;
  Sheet sheet{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};

  int y = Margin;
  std::string heading = std::string("DRAM calibration sweeps, ") + board::DramClassName(mc.dramClass()) +
                        ", " + std::to_string(mc.engine().runs().size()) + " engine runs";
  sheet.Text(Labels, heading, Margin, y, 2, Ink);
  y += 2 * LineHeight + 4;
  sheet.Text(Labels, "rows: sweeps in the order run; x: candidate value of the swept setting (hex)",
             Margin, y, 1, AxisInk);
  y += LineHeight + 8;
  if (sweeps.empty()) {
    sheet.Text(Labels, "no calibration sweep ran", Margin, y, 1, Ink);
  }
  for (size_t i = 0; i < rows; i++) {
    DrawRow(sheet, sweeps[i], i, y);
    y += RowHeight();
  }
  if (sweeps.size() > rows) {
    sheet.Text(Labels, std::to_string(sweeps.size() - rows) + " more sweeps not drawn", Margin, y, 1, Ink);
  }
  DrawLegend(sheet, Margin, height - Margin - LineHeight);
  return board::WritePng(path, sheet.Image(), error);
}

}  // namespace qelboard
