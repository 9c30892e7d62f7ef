#pragma once

#include <ostream>
#include <string>

namespace qelboard {

// decode-section: decodes one LZMA GUID-defined section file (header and body as flash stores
// them) with the module's own section handlers and writes the decoded bytes to outputPath.
// Returns 0 on success; 2 when the section file cannot be read or is no section the handlers
// decode, with the cause in terms of the file (a foreign GUID, a DataOffset outside the section,
// bad properties, a stream cut or corrupt at byte N); 1 when the output cannot be written.
int DecodeSectionCommand(const std::string& sectionPath, const std::string& outputPath,
                         std::ostream& err);

}  // namespace qelboard
