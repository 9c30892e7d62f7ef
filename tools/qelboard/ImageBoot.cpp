/*
 * Turns an image file into a PEIM file laid out for its flash address and attaches an emulator for
 * it to the board, with a linker map if one is found. Failures while reading, packing or attaching
 * come out as ImageBootError with a message naming the option.
 */
#include "tools/qelboard/ImageBoot.h"

#include <filesystem>

#include "board/core/BoundedFile.h"
#include "board/emulator/ImageEmulator.h"
#include "tools/qelboard/PeImage.h"
#include "tools/qelboard/PeimFile.h"

namespace qelboard {
namespace {

constexpr uint64_t MaxImageBytes = 16 << 20;

// FILE.map beside FILE.efi, as lld-link and link.exe name it, or FILE.efi.map.
std::string MapBeside(const std::string& image) {
  // For dir/a.efi this tries dir/a.map, then dir/a.efi.map; an empty result means neither exists.
  std::filesystem::path p(image);
  for (std::filesystem::path candidate : {std::filesystem::path(p).replace_extension(".map"),
                                          std::filesystem::path(image + ".map")}) {
    // The error_code overload makes a failed lookup count as no file instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
  }
  return "";
}

}  // namespace

void AttachImage(board::VirtualBoard& board, const ImageOptions& options) {
  std::vector<uint8_t> bytes;
  switch (board::ReadBoundedFile(options.path, MaxImageBytes, bytes)) {
    case board::FileRead::Read:
      break;
    case board::FileRead::Unreadable:
      throw ImageBootError("--image: cannot read " + options.path);
    case board::FileRead::TooLarge:
      throw ImageBootError("--image: " + options.path + " is larger than any PEIM image");
  }
  board::ImageBootConfig config;
  config.path = options.path;
  // Set before packing, because BuildPeimFile builds the file for this address.
  config.fileAddress = board::ImageEmulator::DefaultFileAddress;
  config.instructionBudget = options.budget;
  try {
    PeimFile file = BuildPeimFile(PeImage(std::move(bytes)), config.fileAddress);
    config.peimFile = std::move(file.bytes);
  } catch (const std::exception& e) {
    throw ImageBootError("--image: " + options.path + ": " + e.what());
  }
  config.mapPath = options.map.empty() ? MapBeside(options.path) : options.map == "none" ? "" : options.map;
  if (!config.mapPath.empty()) {
    config.map = board::LinkMap::Read(config.mapPath);
    // A map named by the user must be readable as one; a map merely found beside the image is
    // dropped if it is not, and its path cleared with it.
    if (!config.map && !options.map.empty() && options.map != "none") throw ImageBootError("--image-map: " + options.map + " is no linker map");
    if (!config.map) config.mapPath.clear();
  }
  try {
    board.addComponent(std::make_unique<board::ImageEmulator>(board, std::move(config)));
  } catch (const std::exception& e) {
    throw ImageBootError(std::string("--image: ") + e.what());
  }
}

void AddImageReport(board::VirtualBoard& board, nlohmann::json& report) {
  // A board without an emulator gets no image key.
  if (auto* image = board.component<board::ImageEmulator>()) report["image"] = image->report();
}

}  // namespace qelboard
