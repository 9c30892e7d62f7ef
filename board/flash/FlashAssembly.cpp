#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "QelEarlyVideo/QelEarlyVideoPeim/bootscreen/FlashLayout.h"
#include "board/Assembly.h"
#include "board/VirtualBoard.h"
#include "board/flash/BootScreenVolumes.h"
#include "board/flash/FirmwareVolumeBuilder.h"
#include "board/flash/FlashDevice.h"
#include "board/flash/FlashMap.h"

namespace board {
namespace {

// Reading stops one byte past the limit, so that a source that never ends (a device such as
// /dev/zero) is refused like any file too large instead of filling the host's memory; a
// directory or a failing read is refused as unreadable.
std::vector<uint8_t> ReadFile(const std::string& key, const std::string& path, uint64_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(key + ": cannot read " + path);
  std::vector<uint8_t> bytes;
  try {
    std::vector<char> chunk(1u << 16);
    while (bytes.size() <= limit) {
      uint64_t want = std::min<uint64_t>(chunk.size(), limit + 1 - bytes.size());
      in.read(chunk.data(), static_cast<std::streamsize>(want));
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + in.gcount());
      if (!in) break;
    }
  } catch (const std::exception&) {
    throw std::runtime_error(key + ": cannot read " + path);
  }
  if (in.bad()) throw std::runtime_error(key + ": cannot read " + path);
  if (bytes.size() > limit) {
    std::error_code error;
    uintmax_t size = std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    std::string holds = size > limit && !error ? std::to_string(size) + " bytes, more" : "more";
    throw std::runtime_error(key + ": " + path + " holds " + holds + " than the " +
                             std::to_string(limit) + " bytes of flash it may take");
  }
  return bytes;
}

std::vector<uint8_t> MainVolume(const BoardSettings& settings) {
  std::string main = settings.get("flash.main");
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
  if (choice == "mismatch") return LogoFingerprint{static_cast<uint16_t>(~check), true};
  return LogoFingerprint{check, choice != "unchecked"};
}

}  // namespace

void AssembleFlash(VirtualBoard& board) {
  const BoardSettings& settings = board.settings();
  auto device = std::make_unique<FlashDevice>();

  if (settings.has("flash.image")) {
    std::vector<uint8_t> image = ReadFile("flash.image", settings.get("flash.image"), FlashDevice::Size);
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

  FlashDevice* flash = board.addComponent(std::move(device));
  board.memory().attach(FlashDevice::Base, FlashDevice::Size, flash);
}

}  // namespace board
