#pragma once
// qelboard boot --image FILE.efi: the shipped PE32 image in place of the linked-in module.
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "board/VirtualBoard.h"

namespace qelboard {

struct ImageOptions {
  std::string path;
  std::string map;      // empty: FILE.map beside the image, if there is one; "none": no map
  uint64_t budget = 0;  // 0: the emulator's default
};

struct ImageBootError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads and checks the image, packs it into its PEIM file for its place in the board's flash
// (as pack-peim --base does) and attaches the emulator as the board's entry point. Throws
// ImageBootError for an image or map that cannot be used.
void AttachImage(board::VirtualBoard& board, const ImageOptions& options);
// The report's image section, for a board that boots an image.
void AddImageReport(board::VirtualBoard& board, nlohmann::json& report);

}  // namespace qelboard
