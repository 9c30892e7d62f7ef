// --print, --status-line, --clear and --cursor: another module of the boot using the text console.
// The tool finds the console the way such a module would, through the PEI services table, and
// calls its slots; when it is not installed the action draws nothing and says so, as a module
// would find nothing to draw with.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PeiServicesLib.h"
#include "board/BoardSettings.h"
#include "tools/qelboard/BootActions.h"
#include "tools/qelboard/ConsoleLog.h"

namespace qelboard {

const TextConsolePpi* LocateTextConsole(board::VirtualBoard& board) {
  const EFI_PEI_SERVICES** services = board.pei().services();
  EFI_PEI_PPI_DESCRIPTOR* descriptor = nullptr;
  void* ppi = nullptr;
  if ((*services)->LocatePpi(services, &TextConsolePpiGuid, 0, &descriptor, &ppi) != EFI_SUCCESS) {
    return nullptr;
  }
  return static_cast<const TextConsolePpi*>(ppi);
}

namespace {

constexpr uint32_t PixelsPerCell = CONSOLE_CELL_WIDTH * CONSOLE_CELL_LINES;

// A console argument byte: decimal or 0x hexadecimal digits only (no sign, no spaces), 0-255.
UINT8 ParseByte(const std::string& option, const std::string& text, const char* what) {
  std::optional<uint64_t> value = board::ParseUintAtMost(text, UINT8_MAX);
  if (value) return static_cast<UINT8>(*value);
  bool number = board::ParseUintAtMost(text, UINT64_MAX).has_value();
  const char* fault = number ? "' is above 255" : "' is not a decimal or 0x hexadecimal number";
  throw ActionError("--" + option + ": " + what + " '" + board::Excerpt(text) + fault);
}

// Text from a UTF-8 terminal that stays within Latin-1 becomes the Latin-1 bytes the font draws;
// anything else (not UTF-8, or characters above U+00FF) goes to the console byte for byte.
std::string ConsoleBytes(const std::string& text) {
  std::string latin1;
  for (size_t i = 0; i < text.size(); i++) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      latin1 += static_cast<char>(lead);
      continue;
    }
    if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if ((next & 0xC0) == 0x80) {
        latin1 += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
        i++;
        continue;
      }
    }
    return text;
  }
  return latin1;
}

// The report is UTF-8 JSON, but console text may be any bytes. Text that is not UTF-8 is reported
// as its Latin-1 reading, which keeps every byte and is what the console draws for it.
std::string ReportText(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return text;
  } catch (const nlohmann::json::type_error&) {
  }
  std::string utf8;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

// Characters drawn, told by the hardware side: each drawn character is one cell of 32-bit pixel
// writes into the frame. The base is taken before and after, since a placement check may move it.
class FrameWriteCounter : public board::TraceObserver {
 public:
  explicit FrameWriteCounter(uint32_t baseBefore) : baseBefore_(baseBefore) {}
  void observe(const board::TraceEntry& e) override {
    if (e.op != board::TraceOp::MemWrite || e.width != 32) return;
    if (InFrame(e.address, baseBefore_)) {
      pixels_++;
    } else {
      elsewhere_.push_back(e.address);  // in the frame at the base after the call, perhaps
    }
  }
  uint32_t cells(uint32_t baseAfter) const {
    uint64_t pixels = pixels_;
    for (uint32_t address : elsewhere_) pixels += InFrame(address, baseAfter) ? 1 : 0;
    return static_cast<uint32_t>(pixels / PixelsPerCell);
  }

 private:
  static bool InFrame(uint32_t address, uint32_t base) {
    return address >= base && uint64_t{address} - base < CONSOLE_FRAME_BYTES;
  }
  uint32_t baseBefore_;
  uint64_t pixels_ = 0;
  std::vector<uint32_t> elsewhere_;
};

}  // namespace

bool RunConsoleAction(board::VirtualBoard& board, const Action& action, nlohmann::json& entry) {
  const std::string& kind = action.kind;
  if (kind != "print" && kind != "status-line" && kind != "clear" && kind != "cursor") return false;
  const std::string& argument = action.argument;
  std::string reported = ReportText(argument);
  entry["argument"] = reported;

  // Arguments are checked before the console is looked for: a malformed one is the caller's
  // mistake whether or not a console is there.
  UINT8 column = 0, row = 0, attribute = 0, visible = 0;
  std::string text;
  if (kind == "print") {
    size_t first = argument.find(',');
    size_t second = first == std::string::npos ? first : argument.find(',', first + 1);
    size_t third = second == std::string::npos ? second : argument.find(',', second + 1);
    if (third == std::string::npos) {
      throw ActionError("--print expects COLUMN,ROW,ATTRIBUTE,TEXT (for example 10,5,0xF0,ABC), got '" +
                        board::Excerpt(argument) + "'");
    }
    column = ParseByte(kind, argument.substr(0, first), "column");
    row = ParseByte(kind, argument.substr(first + 1, second - first - 1), "row");
    attribute = ParseByte(kind, argument.substr(second + 1, third - second - 1), "attribute");
    text = ConsoleBytes(argument.substr(third + 1));
  } else if (kind == "status-line") {
    size_t comma = argument.find(',');
    if (comma == std::string::npos) {
      throw ActionError("--status-line expects ROW,TEXT (for example 38,Hello), got '" +
                        board::Excerpt(argument) + "'");
    }
    row = ParseByte(kind, argument.substr(0, comma), "row");
    text = ConsoleBytes(argument.substr(comma + 1));
  } else if (kind == "cursor") {
    visible = ParseByte(kind, argument, "value");
    if (visible > 2) {
      throw ActionError("--cursor expects 0 (hide), 1 (show) or 2 (leave as it is), got '" +
                        board::Excerpt(argument) + "'");
    }
  }

  auto* log = board.component<ConsoleLog>();
  if (!log) log = board.addComponent(std::make_unique<ConsoleLog>());
  const TextConsolePpi* console = LocateTextConsole(board);
  entry["installed"] = console != nullptr;
  if (console == nullptr) {
    std::cerr << "qelboard: --" << kind << ": the text console is not installed; nothing drawn\n";
    entry["drawn"] = 0;
    log->records.push_back(ConsoleActionRecord{kind, reported, false, 0});
    return true;
  }

  uint32_t drawn = 0;
  if (kind == "print") {
    drawn = console->PutString(column, row, attribute, reinterpret_cast<const UINT8*>(text.c_str()));
  } else if (kind == "status-line") {
    FrameWriteCounter counter(static_cast<uint32_t>(board.pcd().get(PCD_FRAME_BUFFER_BASE)));
    board.trace().setObserver(&counter);
    console->PutStatusLine(row, reinterpret_cast<const UINT8*>(text.c_str()));
    board.trace().setObserver(nullptr);
    drawn = counter.cells(static_cast<uint32_t>(board.pcd().get(PCD_FRAME_BUFFER_BASE)));
  } else if (kind == "clear") {
    entry["status"] = console->ClearScreen();
  } else {
    entry["status"] = console->EnableCursor(visible);
  }
  entry["drawn"] = drawn;
  log->records.push_back(ConsoleActionRecord{kind, reported, true, drawn});
  return true;
}

}  // namespace qelboard
