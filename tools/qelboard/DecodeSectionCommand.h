#pragma once

#include <ostream>
#include <string>

namespace qelboard {

// decode-section: decodes one LZMA GUID-defined section file (header and body as flash stores
// them) with the module's own section handlers and writes the decoded bytes to outputPath.
// Returns 0 on success, 1 when the section cannot be decoded (the module's status is printed in
// hex), 2 when a file cannot be read or written.
int DecodeSectionCommand(const std::string& sectionPath, const std::string& outputPath,
                         std::ostream& err);

}  // namespace qelboard
