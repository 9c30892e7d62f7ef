#pragma once
// The commands that turn the firmware build's PE32 image into what an integrator ships.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace qelboard {

// check-pe: prints the image's text, read-only data and relocation sizes and every reason it
// cannot run in place as an IA-32 PEIM. 0 when there is none, 1 when there is, 2 when the file
// is no PE32 image or cannot be read.
int CheckPeCommand(const std::string& imagePath, std::optional<uint32_t> entryRva, std::ostream& out,
                   std::ostream& err);

// pack-peim: writes the PEIM FFS file; with fileAddress, laid out and rebased for that place in
// flash. 0, 1 when the output cannot be written, 2 for an unreadable image, one check-pe fails
// (each reason printed) or an impossible place.
int PackPeimCommand(const std::string& imagePath, const std::string& outputPath,
                    std::optional<uint32_t> fileAddress, std::ostream& out, std::ostream& err);

// "0x1234ABCD" or a decimal, up to 0xFFFFFFFF; nothing for anything else.
std::optional<uint32_t> ParseAddress(const std::string& text);

}  // namespace qelboard
