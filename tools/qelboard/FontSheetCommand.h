#pragma once
#include <ostream>
#include <string>

namespace qelboard {

// Writes one PNG with every glyph of the console font and of the text-mode font, enlarged in a
// labelled 16x16 grid each, and beneath them samples set without gaps, where the box drawing has
// to join. Exit status 0, or 1 (with a message on `err`) when the file cannot be written.
int FontSheetCommand(const std::string& outputPath, std::ostream& err);

}  // namespace qelboard
