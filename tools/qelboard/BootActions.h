#pragma once
// Actions after the boot, run in command-line order, and the report sections each part of the
// board adds. Every part keeps its actions and its section in its own file.
#include <nlohmann/json.hpp>
#include <string>

#include "board/VirtualBoard.h"

namespace qelboard {

struct Action {
  std::string kind;  // the option name without dashes: "event", "set-mode", "print", ...
  std::string argument;
};

class ActionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Each returns true when it knows the action's kind; a malformed argument throws ActionError.
// `log` is the report's list of actions; an action may add what it did to its entry.
bool RunPciAction(board::VirtualBoard& board, const Action& action, nlohmann::json& entry);
bool RunModeAction(board::VirtualBoard& board, const Action& action, nlohmann::json& entry);
bool RunConsoleAction(board::VirtualBoard& board, const Action& action, nlohmann::json& entry);
bool RunStatusCodeAction(board::VirtualBoard& board, const Action& action, nlohmann::json& entry);

void AddFoundationReport(board::VirtualBoard& board, nlohmann::json& report);
void AddPciReport(board::VirtualBoard& board, nlohmann::json& report);
void AddDisplayReport(board::VirtualBoard& board, nlohmann::json& report);
void AddConsoleReport(board::VirtualBoard& board, nlohmann::json& report);
void AddBootScreenReport(board::VirtualBoard& board, nlohmann::json& report);
void AddDramReport(board::VirtualBoard& board, nlohmann::json& report);
void AddGraphicsReport(board::VirtualBoard& board, nlohmann::json& report);
// The wait the memory phase gave up on (its status code's text), null where it did not give up.
nlohmann::json MemoryPhaseGaveUp(board::VirtualBoard& board);

// The monitor's picture; false with a message when the board shows nothing that can be written.
bool WriteScreen(board::VirtualBoard& board, const std::string& path, std::string* error);
// Every calibration sweep the module ran, as the memory controller saw it; false with a message
// when there is no chip or the file cannot be written.
bool WriteDramPlot(board::VirtualBoard& board, const std::string& path, std::string* error);

}  // namespace qelboard
