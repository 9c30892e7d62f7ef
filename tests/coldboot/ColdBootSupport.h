#pragma once
// Whole boots of the module on a cold chip, judged as the board sees them: the memory
// controller's verdict, the registers the boot leaves, and the monitor's picture against the
// picture of the same board with its memory already running.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "board/chip/ChipRegisterNames.h"
#include "board/chip/GraphicsChip.h"
#include "board/display/Scanout.h"
#include "support/BoardFixture.h"
#include "tools/qelboard/BootActions.h"

namespace coldboot {

using Settings = std::vector<std::pair<std::string, std::string>>;

struct Boot {
  std::unique_ptr<board::VirtualBoard> board;
  board::GraphicsChip* chip = nullptr;

  board::MemoryController& mc() { return chip->memoryController(); }
  uint32_t mcRegister(uint32_t offset) { return mc().peek(offset); }
  uint32_t scRegister(uint32_t offset) { return chip->systemControl().peek(offset); }
  board::RgbImage screen() const { return board::ScanOut(*chip, board::DecodeDisplay(*chip)); }
  // The name of the wait the memory phase gave up on, as qelboard's report gives it; "" for none.
  std::string gaveUp() const {
    nlohmann::json report;
    qelboard::AddDramReport(*board, report);
    const nlohmann::json& named = report["dram"]["gave_up"];
    return named.is_null() ? "" : named.get<std::string>();
  }
};

// Builds the board; `prepare` may set what the board holds at power-on before the module runs.
template <typename Prepare>
Boot BootWith(const Settings& settings, Prepare prepare) {
  board::BoardSettings s;
  for (const auto& [k, v] : settings) s.set(k, v);
  Boot boot;
  boot.board = std::make_unique<board::VirtualBoard>(s);
  // A cold boot makes tens of millions of accesses and nothing here reads them back: kept in
  // memory they would take GiBs per test.
  boot.board->trace().setRecording(false);
  boot.board->makeCurrent();
  boot.chip = boot.board->component<board::GraphicsChip>();
  prepare(*boot.chip);
  boot.board->boot();
  return boot;
}
inline Boot BootWith(const Settings& settings) {
  return BootWith(settings, [](board::GraphicsChip&) {});
}

// The same board with its memory started before the host ran: the picture a cold boot must show.
inline const board::RgbImage& WarmScreen(const std::string& revision) {
  static std::map<std::string, board::RgbImage> screens;
  auto it = screens.find(revision);
  if (it == screens.end()) {
    Boot warm = BootWith({{"chip.revision", revision}});
    it = screens.emplace(revision, warm.screen()).first;
  }
  return it->second;
}
inline bool SamePicture(const board::RgbImage& a, const board::RgbImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

}  // namespace coldboot
