#pragma once
// One boot of a campaign point on a board of its own, and the JSON line that records it: what a
// sweep writes for every point and what `qelboard boot --sweep-line` writes for one boot.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/qelboard/SweepCampaign.h"

namespace board {
class VirtualBoard;
}

namespace qelboard {

// The warm picture of each board a campaign meets: the same settings with the chip's memory
// started before the host runs, no fault and the default eye, booted once per process.
class WarmPictures {
 public:
  uint64_t of(const PointSettings& settings);

 private:
  std::map<std::string, uint64_t> hashes_;
};

// 64-bit digest of what the monitor shows; 0 for a board without a display.
uint64_t ScreenDigest(board::VirtualBoard& board);

// The line of a board that has booted with these settings (its explicit ones): settings, class,
// trained, gave_up, registers (the calibrated settings at the end), margins (each to its eye's
// edges) and min_margin, engine_runs, board_ns, screen_matches_warm and replay.
nlohmann::json BootedLine(board::VirtualBoard& board, const PointSettings& settings, WarmPictures& warm);
// Builds the board, boots it and gives its line; a board that cannot be built gives a line with
// `error` and the replay that shows it.
nlohmann::json BootLine(const PointSettings& settings, WarmPictures& warm);

// The qelboard boot command that gives the same boot, quoted for a POSIX shell.
std::string ReplayCommand(const PointSettings& settings);

}  // namespace qelboard
