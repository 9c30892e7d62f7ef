#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace qelboard {

// How the packed logo volume's fingerprint file is written.
struct PackLogoFingerprint {
  std::optional<uint16_t> value;  // nothing: the built-in main volume's default logo checksum
  bool unchecked = false;         // flag 0x00: the picture is shown without comparing
};

// pack-logo: turns a 1024x768 PNG into the logo data volume. Returns 0 on success, 1 when the
// volume cannot be written, 2 when the picture cannot be read or has another size.
int PackLogoCommand(const std::string& imagePath, const std::string& outputPath,
                    const PackLogoFingerprint& fingerprint, std::ostream& err);

// pack-main: writes the main firmware volume with the default logo file. 0, or 1 when the file
// cannot be written.
int PackMainCommand(const std::string& outputPath, std::ostream& err);

// "0x1234" or "4660", up to 0xFFFF; nothing for anything else.
std::optional<uint16_t> ParseFingerprint(const std::string& text);

}  // namespace qelboard
