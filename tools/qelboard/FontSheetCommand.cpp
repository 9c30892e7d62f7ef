/*
 * Draws two fonts side by side on one sheet and writes it as a PNG. FontSheetCommand first works
 * out the height of both panels, because the sheet is created at its full size before anything is
 * drawn. In each panel DrawGrid paints the 256 glyphs and returns the height it used, which gives
 * the y where DrawSample starts its text. The panel constants below are shared by the size
 * calculation and the drawing, so a change to the layout has to be made in both.
 */
#include "tools/qelboard/FontSheetCommand.h"
#include "tools/qelboard/ExitStatus.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/console/ConsoleFont.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/mode/TextModeFont.h"
#include "board/image/PngImage.h"
#include "tools/qelboard/PictureSheet.h"

namespace qelboard {
namespace {

// Also the font of the titles and labels in both panels, so LabelHeight is derived from its line
// count.
constexpr Font ConsoleGlyphs{ConsoleFont, CONSOLE_FONT_GLYPH_LINES};
constexpr Font TextModeGlyphs{TextModeFont, TEXT_MODE_FONT_GLYPH_ROWS};

constexpr uint32_t Paper = 0xDCDCDC;  // shows each cell's extent in the grids
constexpr uint32_t Ink = 0x000000;
constexpr uint32_t LabelInk = 0x1F3F9F;

constexpr int GridScale = 3;
constexpr int LabelScale = 2;
constexpr int SampleScale = 2;
constexpr int CellGap = 4;
constexpr int Margin = 16;

// With glyphs 8 pixels wide a label cell is 16 wide, the row label column 48 and the grid pitch 8
// * 3 + 4 = 28. That makes a panel 48 + 16 * 28 = 496 pixels wide, and 496 / 16 = 31 sample
// columns fit in it.
constexpr int LabelWidth = GlyphWidth * LabelScale;
constexpr int LabelHeight = CONSOLE_FONT_GLYPH_LINES * LabelScale;
constexpr int RowLabelWidth = 3 * LabelWidth;
constexpr int GridPitchX = GlyphWidth * GridScale + CellGap;
constexpr int PanelWidth = RowLabelWidth + 16 * GridPitchX;
constexpr int SampleColumns = PanelWidth / (GlyphWidth * SampleScale);

// Depends on the font, unlike GridPitchX: 19 lines give 19 * 3 + 4 = 61 pixels, 16 lines give 52.
int GridPitchY(const Font& font) { return font.lines * GridScale + CellGap; }

// The mask keeps the index inside the 16 digits for any value.
char HexDigit(int value) { return "0123456789ABCDEF"[value & 15]; }

// A title, column digits 0-F, row labels 00-F0 and the 256 glyphs; returns the height used.
int DrawGrid(Sheet& sheet, const Font& font, const std::string& title, int x, int y) {
  const Font& labels = ConsoleGlyphs;
  sheet.Text(labels, title, x, y, LabelScale, Ink);
  y += LabelHeight + CellGap;
  // Column digits are smaller than the glyphs beneath, so each is centred on its cell: with
  // 8-pixel glyphs, (24 - 16) / 2 = 4 pixels in.
  for (int column = 0; column < 16; ++column)
    sheet.Text(labels, std::string(1, HexDigit(column)),
               x + RowLabelWidth + column * GridPitchX + (GlyphWidth * GridScale - LabelWidth) / 2,
               y, LabelScale, LabelInk);
  y += LabelHeight;
  const int cellHeight = font.lines * GridScale;
  for (int row = 0; row < 16; ++row) {
    const int rowY = y + row * GridPitchY(font);
    sheet.Text(labels, std::string{HexDigit(row), '0'}, x, rowY + (cellHeight - LabelHeight) / 2,
               LabelScale, LabelInk);
    // The glyph code is the row label plus the column digit: row 4, column 1 is 0x41. Paper fills
    // only the cell, so the CellGap strips keep the sheet's own background and separate the
    // glyphs.
    for (int column = 0; column < 16; ++column)
      sheet.Glyph(font, uint8_t(row * 16 + column), x + RowLabelWidth + column * GridPitchX, rowY,
                  GridScale, Ink, &Paper);
  }
  // FontSheetCommand repeats this sum when it sizes the sheet; the two have to stay equal.
  return LabelHeight + CellGap + LabelHeight + 16 * GridPitchY(font);
}

// Lines of text set cell against cell, on the paper colour; returns the height used.
int DrawSample(Sheet& sheet, const Font& font, const std::vector<std::string>& lines, int x,
               int y) {
  const int lineHeight = font.lines * SampleScale;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Cutting and then padding gives each line exactly SampleColumns cells, so the paper forms one
    // even block and no line runs into the neighbouring panel.
    std::string line = lines[i].substr(0, SampleColumns);
    line.resize(SampleColumns, ' ');
    sheet.Text(font, line, x, y + int(i) * lineHeight, SampleScale, Ink, &Paper);
  }
  return int(lines.size()) * lineHeight;
}

// Latin-1 and code page 437 bytes, written as escapes; the literals are split so that a letter
// after an escape is not read as one more hex digit.
const std::vector<std::string> ConsoleSample = {
    "The quick brown fox jumps over",
    "the lazy dog. 0123456789",
    "!\"#$%&'()*+,-./:;<=>?@",
    "[\\]^_`{|}~",
    "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7 \xC8\xC9\xCA\xCB \xCC\xCD\xCE\xCF \xD0\xD1",
    "\xD2\xD3\xD4\xD5\xD6\xD8 \xD9\xDA\xDB\xDC \xDD\xDE\xDF \xD7",
    "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7 \xE8\xE9\xEA\xEB \xEC\xED\xEE\xEF \xF0\xF1",
    "\xF2\xF3\xF4\xF5\xF6\xF8 \xF9\xFA\xFB\xFC \xFD\xFE\xFF \xF7",
    "\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF",
    "\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF",
    "Gar\xE7on, \xBF" "d\xF3nde est\xE1 el ni\xF1o?",
    "Stra\xDF" "e: 25\xB0" "C, 10 \xB5m, \xA3" "5, \xA9 Qel",
    "\xC9t\xE9 \xC0 L'H\xD4PITAL, \xDC" "BER \xC5S",
    "Placeholder \x80\x9F, own \x8D \x9C",
};

// The first five strings are the rows of one picture: their frame pieces meet only if the rows
// stay adjacent and equally long. Each has 31 characters, the full sample width for 8-pixel
// glyphs, so a narrower panel would cut off the right edge.
const std::vector<std::string> TextModeSample = {
    "\xC9\xCD\xCD\xCD\xCB\xCD\xCD\xCD\xBB \xDA\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xBF \xD5\xCD\xD1\xCD\xB8"
    " \xD6\xC4\xD2\xC4\xB7",
    "\xBA" " A \xBA" " B \xBA \xB3" " C \xB3" " D \xB3 \xB3 \xB3 \xB3 \xBA \xBA \xBA",
    "\xCC\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xB9 \xC3\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xB4 \xC6\xCD\xD8\xCD\xB5"
    " \xC7\xC4\xD7\xC4\xB6",
    "\xBA" " E \xBA" " F \xBA \xB3" " G \xB3" " H \xB3 \xB3 \xB3 \xB3 \xBA \xBA \xBA",
    "\xC8\xCD\xCD\xCD\xCA\xCD\xCD\xCD\xBC \xC0\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xD9 \xD4\xCD\xCF\xCD\xBE"
    " \xD3\xC4\xD0\xC4\xBD",
    "\xB0\xB0\xB0\xB1\xB1\xB1\xB2\xB2\xB2\xDB\xDB\xDB\xDC\xDC\xDC\xDD\xDD\xDD\xDE\xDE\xDE\xDF\xDF"
    "\xDF \xFE \xF9\xFA",
    "The quick brown fox jumps over",
    "the lazy dog. 0123456789",
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F",
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x7F",
    "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F",
    "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F",
    "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF",
    "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF",
    "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE \xF4\xF5",
};

}  // namespace

int FontSheetCommand(const std::string& outputPath, std::ostream& err) {
  // Title and digit rows, grid, margin and sample, in the order they are drawn. A 19-line font
  // with 14 sample lines needs 76 + 4 + 976 + 16 + 532 = 1604 pixels.
  const int consoleHeight = 2 * LabelHeight + CellGap + 16 * GridPitchY(ConsoleGlyphs) + Margin +
                            int(ConsoleSample.size()) * ConsoleGlyphs.lines * SampleScale;
  const int textModeHeight = 2 * LabelHeight + CellGap + 16 * GridPitchY(TextModeGlyphs) + Margin +
                             int(TextModeSample.size()) * TextModeGlyphs.lines * SampleScale;
  // Three margins: left, between the panels and right. The taller panel decides the height.
  Sheet sheet(3 * Margin + 2 * PanelWidth, 2 * Margin + std::max(consoleHeight, textModeHeight));

  const int left = Margin, right = 2 * Margin + PanelWidth;
  // DrawGrid returns a height, not a position, so the top margin is added again here, and the last
  // Margin separates grid and sample.
  int y = Margin + DrawGrid(sheet, ConsoleGlyphs, "Console font 8x19", left, Margin) + Margin;
  DrawSample(sheet, ConsoleGlyphs, ConsoleSample, left, y);
  y = Margin + DrawGrid(sheet, TextModeGlyphs, "Text mode font 8x16, CP 437", right,
                        Margin) + Margin;
  DrawSample(sheet, TextModeGlyphs, TextModeSample, right, y);

  std::string error;
  if (!board::WritePng(outputPath, sheet.Image(), &error)) {
    err << "font-sheet: " << error << "\n";
    return ExitFailure;
  }
  return ExitSuccess;
}

}  // namespace qelboard
