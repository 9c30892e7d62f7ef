// The revision-0x20 class's searches as grids: the phase scans (one row per scan, one cell per
// phase, the status the controller gave), the phase-offset measurements per field, the
// lane-setting map per lane selector (setting x delay), the per-bit deskew windows and the
// lane-delay centring (delay per bit or lane), and the delay groups (group x sub-setting). Each
// grid frames the value the setting holds at the end of the boot.
//
// Which engine runs belong to which search is read from the runs themselves: the check runs
// before the first compare run are the lane-setting search's, those after the last compare run
// the delay groups'; compare runs fall into scans where the lane delay starts again, and a scan
// with runs of modes other than 0 is a centring scan (lane tests), one without a deskew scan
// (bit tests).
#include "tools/qelboard/Class20Plot.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "board/chip/ChipRegisterNames.h"
#include "board/dram/Class20Training.h"
#include "board/chip/GraphicsChip.h"
#include "tools/qelboard/PictureSheet.h"
#include "tools/qelboard/PlotPalette.h"

namespace qelboard {
namespace {

using namespace plot;

constexpr int CellWidth = 8;
constexpr int CellHeight = 10;
// Row labels are drawn to the left of the cells in this width; one of more than nine characters
// would run into the first column.
constexpr int LabelWidth = 9 * GlyphWidth;
constexpr int PanelGap = 14;
constexpr size_t MaxPhaseRows = 40;
// Columns of the lane-delay grids. A delay is read from a whole byte and can exceed this, so each
// use compares it with LaneDelays before indexing.
constexpr int LaneDelays = 76;
constexpr int LaneSettings = 32;

constexpr uint32_t Exact = Strong;
constexpr uint32_t NotLocked = 0x707070;

// Several runs can fall into one cell, and the colour sums them up: 3 passes of 3 give Passed, 1
// of 3 SomeFailed, 0 of 3 Failed. Zero runs must be tested first, since 0 passes of 0 runs would
// otherwise count as passed.
struct Tally {
  unsigned runs = 0, passes = 0;
  void add(bool passed) {
    runs++;
    passes += passed ? 1 : 0;
  }
  uint32_t colour() const {
    if (runs == 0) return Untried;
    if (passes == runs) return Passed;
    return passes ? SomeFailed : Failed;
  }
};

// One grid: rows of cells, the column axis labelled from `firstValue`, marked cells framed.
struct Grid {
  std::string title;
  std::string axis;
  std::vector<std::string> rows;
  int columns = 0;
  std::vector<std::vector<uint32_t>> cells;  // [row][column]
  std::vector<std::pair<int, int>> marks;    // (row, column)
  int cellHeight;  // a few rows get a label each; many get one every few rows

  // Each cell starts as Untried, so whatever the searches did not reach shows as such without
  // further work.
  Grid(std::string t, std::string a, size_t rowCount, int columnCount)
      : title(std::move(t)), axis(std::move(a)), rows(rowCount), columns(columnCount),
        cells(rowCount, std::vector<uint32_t>(static_cast<size_t>(columnCount), Untried)),
        cellHeight(rowCount <= 4 ? LineHeight + 1 : CellHeight) {}
  // Title line, rows, tick line and 4 pixels of space. WriteClass20Plot sizes the sheet from this
  // before anything is drawn, so a change to the layout in Draw has to be made here as well.
  int height() const { return LineHeight + int(rows.size()) * cellHeight + LineHeight + 4; }
  int width() const { return LabelWidth + columns * CellWidth; }
};

int Draw(Sheet& sheet, const Grid& g, int x, int y) {
  sheet.Text(Labels, g.title, x, y, 1, Ink);
  int top = y + LineHeight;
  const int x0 = x + LabelWidth;
  const int h = g.cellHeight;
  // Rounded up, so that labels do not overlap: a text line of 11 to 20 pixels over rows of 10
  // labels every second row. Grids of up to four rows have rows taller than a line and get a step
  // of 1.
  const size_t labelStep = static_cast<size_t>((LineHeight + h - 1) / h);
  for (size_t r = 0; r < g.rows.size(); r++) {
    int ry = top + int(r) * h;
    if (!g.rows[r].empty() && r % labelStep == 0) sheet.Text(Labels, g.rows[r], x, ry, 1, AxisInk);
    for (int c = 0; c < g.columns; c++) {
      sheet.Fill(x0 + c * CellWidth, ry, CellWidth - 1, h - 1, g.cells[r][static_cast<size_t>(c)]);
    }
  }
  for (const auto& [r, c] : g.marks) {
    // Final values come from registers and may lie outside the grid, such as a lane delay of 200
    // against 76 columns. Such a mark is left out.
    if (r < 0 || r >= int(g.rows.size()) || c < 0 || c >= g.columns) continue;
    // A cell is filled 7 pixels wide, leaving one free. The frame starts one pixel before it and
    // is 9 wide, so it surrounds the colour instead of covering it.
    sheet.Frame(x0 + c * CellWidth - 1, top + r * h - 1, CellWidth + 1, h + 1, 1, Ink);
  }
  int ticksY = top + int(g.rows.size()) * h + 2;
  for (int c = 0; c < g.columns; c += 8) {
    sheet.Fill(x0 + c * CellWidth, ticksY - 2, 1, 3, AxisInk);
    sheet.Text(Labels, std::to_string(c), x0 + c * CellWidth, ticksY, 1, AxisInk);
  }
  // Counting at least 8 columns keeps the axis name clear of the tick label when the grid has only
  // a column or two.
  sheet.Text(Labels, g.axis, x0 + std::max(g.columns, 8) * CellWidth + 8, ticksY, 1, AxisInk);
  return g.height();
}

uint8_t Byte(uint32_t word, unsigned index) { return static_cast<uint8_t>(word >> (8 * index)); }
// Bits 16 apart count as the same one: for bit 3 the mask is 0x00080008, so a failure in either
// half fails it.
uint32_t FoldedBits(unsigned bit) { return (1u << bit) | (1u << (bit + 16)); }

// A phase status: 0 while the delay line is unlocked; every passing status holds the exact one's bits.
uint32_t StatusColour(uint32_t status) {
  if (status == 0) return NotLocked;
  if (status == board::mc::PhaseStatusExact) return Exact;
  // With the exact status 0x96, a status of 0x9E still has all its bits and passes, while 0x86
  // lacks bit 4 and fails.
  return (status & board::mc::PhaseStatusExact) == board::mc::PhaseStatusExact ? Passed : Failed;
}

// Register values at the end of the boot, used to frame the chosen settings. From its lowest byte
// up, delayWord holds phase A, phase B, the lane 0 delay and the lane 1 delay.
struct Finals {
  uint32_t delayWord, control, field, deskew0, deskew1, lineLength;
};

std::vector<Grid> PhaseGrids(const board::Class20Log& log, const Finals& f) {
  std::vector<Grid> grids;
  // The columns cover the line length and also the highest phase probed, because probes index
  // their cell by phase: a length of 64 with a probe at phase 70 gives 71 columns.
  int n = std::max<int>(1, int(f.lineLength));
  for (const auto& p : log.probes) n = std::max(n, int(p.phase) + 1);
  // Scans: a new one where the offset field or the delay line's enable count changes.
  std::vector<std::pair<std::string, std::vector<const board::PhaseProbe*>>> scans;
  for (const auto& p : log.probes) {
    if (scans.empty() || scans.back().second.back()->offsetField != p.offsetField ||
        scans.back().second.back()->enables != p.enables) {
      scans.push_back({"f" + std::to_string(p.offsetField) + " e" + std::to_string(p.enables), {}});
    }
    // A new scan receives its first probe here at once, so the comparison with the last probe
    // above never meets an empty scan. The pointers refer into log.probes, which must not change
    // meanwhile.
    scans.back().second.push_back(&p);
  }
  size_t shown = std::min(scans.size(), MaxPhaseRows);
  char title[160];
  std::snprintf(title, sizeof title,
                "Phase scans (MC 0x1C status by phase A; f = MC 0x60 field, e = delay-line enable): %zu "
                "scans%s, final A %u, B %u",
                scans.size(), shown < scans.size() ? " (last ones shown)" : "", f.delayWord & 0xFF,
                f.delayWord >> 8 & 0xFF);
  Grid g(title, "phase", shown, n);
  // When there are too many scans the earliest are dropped: of 55 scans, rows 0 to 39 show scans
  // 15 to 54.
  size_t first = scans.size() - shown;
  int finalRow = -1;
  for (size_t r = 0; r < shown; r++) {
    const auto& scan = scans[first + r];
    g.rows[r] = scan.first;
    for (const auto* p : scan.second) {
      g.cells[r][p->phase] = StatusColour(p->status);
    }
    // Later rows overwrite earlier ones, so the frame goes to the last shown scan made with the
    // final offset field. If none used that field, finalRow stays -1 and nothing is framed.
    if (scan.second.back()->offsetField == f.field) finalRow = int(r);
  }
  if (finalRow >= 0) g.marks.push_back({finalRow, int(f.delayWord & 0xFF)});
  grids.push_back(std::move(g));

  if (!log.measurements.empty()) {
    std::map<int, std::pair<uint64_t, unsigned>> scores;
    for (const auto& m : log.measurements) {
      scores[m.field].first += m.value;
      scores[m.field].second++;
    }
    Grid o("Phase-offset measurements (mean of MC 0x8C samples; dark: above 64000), final field " +
               std::to_string(f.field),
           "field", 1, 32);
    o.rows[0] = "score";
    for (const auto& [field, s] : scores) {
      uint64_t mean = s.first / s.second;
      // The mean is a whole number and 0xF000 is 61440, so 64001 shows as Exact, 64000 and 61440
      // as Passed, and 61439 as Failed.
      o.cells[0][static_cast<size_t>(field)] = mean > 64000 ? Exact : mean >= 0xF000 ? Passed : Failed;
    }
    o.marks.push_back({0, int(f.field)});
    grids.push_back(std::move(o));
  }
  return grids;
}

std::vector<Grid> EngineGrids(const std::vector<board::EngineRun>& runs, const Finals& f) {
  std::vector<Grid> grids;
  // Without a compare run firstCompare stays at runs.size(), and all check runs then count towards
  // the lane-setting map.
  size_t firstCompare = runs.size(), lastCompare = 0;
  for (size_t i = 0; i < runs.size(); i++) {
    if (runs[i].kind != board::EngineRunKind::Compare) continue;
    firstCompare = std::min(firstCompare, i);
    lastCompare = i;
  }
  // Lane-setting map: check runs before the first compare run, by selector, setting and delay.
  std::map<std::tuple<int, int, int>, Tally> lane;
  std::map<std::pair<int, int>, Tally> groups;
  for (size_t i = 0; i < runs.size(); i++) {
    const auto& r = runs[i];
    if (r.kind != board::EngineRunKind::Check) continue;
    uint32_t control = r.settings[1];
    // Check runs between the first and the last compare run belong to neither search and are not
    // drawn.
    if (i < firstCompare) {
      lane[{board::mc::LaneSelectorOf(control), board::mc::LaneSettingOf(control), Byte(r.settings[0], 2)}].add(
          r.passed());
    } else if (i > lastCompare || firstCompare == runs.size()) {
      groups[{board::mc::DelayGroupOf(control), board::mc::DelaySubSettingOf(control)}].add(r.passed());
    }
  }
  uint32_t finalSetting = board::mc::LaneSettingOf(f.control), finalSelector = board::mc::LaneSelectorOf(f.control);
  // Both maps are drawn even if the search used one selector only; the other then stays untried
  // throughout.
  for (int l = 0; l < 2; l++) {
    char title[160];
    std::snprintf(title, sizeof title, "Lane-setting map, lane selector %d (quick sweeps: setting x delay)%s", l,
                  unsigned(l) == finalSelector ? ", chosen setting framed at the final lane delays" : "");
    Grid g(title, "delay", LaneSettings, LaneDelays);
    for (int s = 0; s < LaneSettings; s++) g.rows[static_cast<size_t>(s)] = "s" + std::to_string(s);
    for (const auto& [key, tally] : lane) {
      auto [sel, s, j] = key;
      if (sel == l && j < LaneDelays) g.cells[static_cast<size_t>(s)][static_cast<size_t>(j)] = tally.colour();
    }
    if (unsigned(l) == finalSelector) {
      // One frame for each lane's final delay, in the same row. Equal delays put both frames on
      // one cell.
      g.marks.push_back({int(finalSetting), Byte(f.delayWord, 2)});
      g.marks.push_back({int(finalSetting), Byte(f.delayWord, 3)});
    }
    grids.push_back(std::move(g));
  }

  // Compare runs: scans restart where the lane-0 delay goes down.
  struct Scan {
    bool centring = false;
    std::map<std::pair<int, int>, Tally> cells;  // (row, delay)
  };
  std::vector<Scan> deskew, centring;
  Scan current;
  int lastDelay = -1;
  bool open = false;
  // Files the open scan under its kind and starts afresh. With no scan open it does nothing, so it
  // can be called after the loop whether or not there were compare runs.
  auto close = [&]() {
    if (!open) return;
    (current.centring ? centring : deskew).push_back(current);
    current = Scan{};
    open = false;
  };
  // The second condition is for an empty list, where firstCompare and lastCompare are both 0 and
  // the first condition alone would let index 0 through.
  for (size_t i = firstCompare; i <= lastCompare && i < runs.size(); i++) {
    const auto& r = runs[i];
    if (r.kind != board::EngineRunKind::Compare) continue;
    int j = Byte(r.settings[0], 2);
    // Only a falling delay ends a scan. Delays 0, 1, 1, 2, 0 make two scans, and the repeated 1
    // adds a second run to the same cells.
    if (open && j < lastDelay) close();
    open = true;
    lastDelay = j;
    // A single run with a mode other than 0 makes the whole scan a centring scan, even if its
    // earlier runs had mode 0.
    if (r.control & board::mc::TestControlMode) current.centring = true;
    for (unsigned b = 0; b < 16; b++) current.cells[{int(b), j}].add((r.failingBits & FoldedBits(b)) == 0);
  }
  // The last scan has no falling delay after it to end it, so it would be lost without this call.
  close();
  if (!deskew.empty()) {
    std::string fields;
    for (unsigned b = 0; b < 16; b++) {
      fields += (b == 8 ? " |" : "") + std::string(" ") +
                std::to_string(b < 8 ? board::mc::DeskewField(f.deskew0, b) : board::mc::DeskewField(f.deskew1, b - 8));
    }
    Grid g("Deskew windows, last of " + std::to_string(deskew.size()) + " scans; final fields:" + fields,
           "delay", 16, LaneDelays);
    for (unsigned b = 0; b < 16; b++) {
      g.rows[b] = "bit " + std::to_string(b);
      // Bits 0 to 7 are framed at the lane 0 delay in byte 2, bits 8 to 15 at the lane 1 delay in
      // byte 3.
      g.marks.push_back({int(b), Byte(f.delayWord, 2 + b / 8)});
    }
    for (const auto& [key, tally] : deskew.back().cells) {
      if (key.second < LaneDelays) g.cells[static_cast<size_t>(key.first)][static_cast<size_t>(key.second)] = tally.colour();
    }
    grids.push_back(std::move(g));
  }
  if (!centring.empty()) {
    Grid g("Lane-delay centring (lane sweeps; last of " + std::to_string(centring.size()) +
               " scans), final lane delays framed",
           "delay", 2, LaneDelays);
    for (int lane = 0; lane < 2; lane++) {
      g.rows[static_cast<size_t>(lane)] = "lane " + std::to_string(lane);
      std::map<int, Tally> byDelay;
      for (const auto& [key, tally] : centring.back().cells) {
        if (key.first / 8 != lane) continue;
        Tally& t = byDelay[key.second];
        // A lane passes a run when all its bits do: the lane's tally is its worst bit's.
        if (t.runs == 0 || tally.passes < t.passes) t = tally;
      }
      for (const auto& [j, tally] : byDelay) {
        if (j < LaneDelays) g.cells[static_cast<size_t>(lane)][static_cast<size_t>(j)] = tally.colour();
      }
      g.marks.push_back({lane, Byte(f.delayWord, 2 + unsigned(lane))});
    }
    grids.push_back(std::move(g));
  }
  if (!groups.empty()) {
    Grid g("Delay groups (quick sweeps per MC 0x18 bits 0-4), final framed", "sub-setting", 2, 16);
    g.rows = {"group 0", "group 1"};
    // Group and sub-setting index the cells directly, so the grid's 2 by 16 must match the ranges
    // that DelayGroupOf and DelaySubSettingOf return.
    for (const auto& [key, tally] : groups) g.cells[static_cast<size_t>(key.first)][static_cast<size_t>(key.second)] = tally.colour();
    g.marks.push_back({int(board::mc::DelayGroupOf(f.control)), int(board::mc::DelaySubSettingOf(f.control))});
    grids.push_back(std::move(g));
  }
  return grids;
}

void Legend(Sheet& sheet, int x, int y) {
  const std::pair<uint32_t, const char*> keys[] = {{Passed, "passed"},        {Exact, "status exactly 0x96 / above 64000"},
                                                   {SomeFailed, "some runs failed"}, {Failed, "failed"},
                                                   {NotLocked, "delay line not locked"}, {Untried, "not tried"}};
  for (const auto& [colour, text] : keys) {
    sheet.Fill(x, y + 5, CellWidth, CellHeight, colour);
    sheet.Text(Labels, text, x + CellWidth + 4, y, 1, Ink);
    x += CellWidth + 4 + int(std::string(text).size() + 2) * GlyphWidth;
  }
}

}  // namespace

bool WriteClass20Plot(board::VirtualBoard& b, const std::string& path, std::string* error) {
  // The chip is dereferenced without a test, so the caller must have made sure that the board has
  // one.
  auto& chip = *b.component<board::GraphicsChip>();
  board::MemoryController& mc = chip.memoryController();
  const board::Class20Log* log = board::Class20LogOf(mc.training());
  // The values are matched to Finals by position and all have the same type, so reordering either
  // side would compile and frame the wrong cells.
  Finals f{mc.peek(board::mc::DelayWord),   mc.peek(board::mc::DelayControl),
           mc.peek(board::mc::Interface) >> 8 & 31, mc.peek(board::mc::DeskewLane0),
           mc.peek(board::mc::DeskewLane1), mc.peek(board::mc::DelayLine) & 0xFF};
  std::vector<Grid> grids;
  if (log) grids = PhaseGrids(*log, f);
  for (Grid& g : EngineGrids(mc.engine().runs(), f)) grids.push_back(std::move(g));

  // The sheet has a fixed size once it is made, so width and height are added up over all grids
  // first. The extra 14 glyphs per grid leave room for the axis name to the right of the cells.
  int width = 120 * GlyphWidth, height = 2 * Margin + 3 * LineHeight + 2 * LineHeight;
  for (const Grid& g : grids) {
    width = std::max(width, 2 * Margin + g.width() + 14 * GlyphWidth);
    height += g.height() + PanelGap;
  }
  Sheet sheet{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  int y = Margin;
  sheet.Text(Labels, "DRAM calibration, class20, " + std::to_string(mc.engine().runs().size()) + " engine runs", Margin,
             y, 2, Ink);
  y += 2 * LineHeight + 8;
  if (grids.empty() || (log && log->probes.empty() && mc.engine().runs().empty())) {
    sheet.Text(Labels, "no calibration search ran", Margin, y, 1, Ink);
  }
  for (const Grid& g : grids) y += Draw(sheet, g, Margin, y) + PanelGap;
  Legend(sheet, Margin, height - Margin - LineHeight);
  return board::WritePng(path, sheet.Image(), error);
}

}  // namespace qelboard
