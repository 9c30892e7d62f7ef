/*
 * Fills the flash part from the board's settings and attaches it to the memory bus. Either one raw
 * image is programmed so that it ends at 4 GiB, or the main and logo volumes go to their own
 * bases. The main volume is settled first, because the built-in logo's fingerprint is taken from
 * its contents.
 */
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/FlashLayout.h"
#include "board/Assembly.h"
#include "board/VirtualBoard.h"
#include "board/core/BoundedFile.h"
#include "board/flash/BootScreenVolumes.h"
#include "board/flash/FirmwareVolumeBuilder.h"
#include "board/flash/FlashDevice.h"
#include "board/flash/FlashMap.h"

namespace board {
namespace {

std::vector<uint8_t> ReadFile(const std::string& key, const std::string& path, uint64_t limit) {
  std::vector<uint8_t> bytes;
  FileRead read = ReadBoundedFile(path, limit, bytes);
  if (read == FileRead::Unreadable) throw std::runtime_error(key + ": cannot read " + path);
  if (read == FileRead::TooLarge) {
    std::error_code error;
    // The size only serves the message. Something other than a regular file has no useful size,
    // and then the text just says "more than" the limit.
    uintmax_t size = std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    std::string holds = size > limit && !error ? std::to_string(size) + " bytes, more" : "more";
    throw std::runtime_error(key + ": " + path + " holds " + holds + " than the " +
                             std::to_string(limit) + " bytes of flash it may take");
  }
  return bytes;
}

std::vector<uint8_t> MainVolume(const BoardSettings& settings) {
  std::string main = settings.get("flash.main");
  // An empty result means nothing is programmed, so that area stays erased.
  if (main == "absent") return {};
  if (main == "builtin") return BuiltinMainVolume();
  return ReadFile("flash.main", main, MainVolumeLimit);
}

// The built-in logo's fingerprint is stated against whatever main volume the board carries; with
// no default logo file there, no stored value can match, and 0 is stored.
std::optional<LogoFingerprint> Fingerprint(const BoardSettings& settings,
                                           const std::vector<uint8_t>& main) {
  std::string choice = settings.get("flash.fingerprint");
  if (choice == "absent") return std::nullopt;
  uint16_t check = FindFileIntegrityCheck(main, DefaultLogoFileGuid).value_or(0);
  // Inverting every bit gives a value that differs from the real one whatever it is: 0x1234
  // becomes 0xEDCB.
  if (choice == "mismatch") return LogoFingerprint{static_cast<uint16_t>(~check), true};
  // "unchecked" keeps the matching value and clears only the flag.
  return LogoFingerprint{check, choice != "unchecked"};
}

}  // namespace

void AssembleFlash(VirtualBoard& board) {
  const BoardSettings& settings = board.settings();
  auto device = std::make_unique<FlashDevice>();

  if (settings.has("flash.image")) {
    std::vector<uint8_t> image = ReadFile("flash.image", settings.get("flash.image"), FlashDevice::Size);
    // The image is aligned to its end: 8 MiB start at 0xFF800000. For an empty file the address
    // wraps to 0, which program refuses with an exception.
    device->program(static_cast<uint32_t>(FlashEnd - image.size()), image);
  } else {
    std::vector<uint8_t> main = MainVolume(settings);
    if (!main.empty()) device->program(MainVolumeBase, main);
    std::string logo = settings.get("flash.logo");
    if (logo == "builtin") {
      device->program(LogoVolumeBase, BuiltinLogoVolume(Fingerprint(settings, main)));
    } else if (logo != "absent") {
      device->program(LogoVolumeBase, ReadFile("flash.logo", logo, LogoVolumeLimit));
    }
  }

  // The board takes over the device here, so the returned pointer is what the bus is given.
  FlashDevice* flash = board.addComponent(std::move(device));
  board.memory().attach(FlashDevice::Base, FlashDevice::Size, flash);
}

}  // namespace board
