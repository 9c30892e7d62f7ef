#pragma once
// A scriptable stand-in for the chip behind its register window, for module-level tests of the
// DRAM sequences: it decodes the window (page, enable, data word) and answers each chip-address
// read from a script, or else with the last value written there; it models nothing else. A
// scripted test engine answers MC 0x70/0x78 from a verdict the test supplies. Tests read the
// chip accesses back from the board's trace (ChipAccesses), so order is checked where the
// module's accesses are recorded.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/ChipRegisters.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramSession.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "board/core/Bus.h"
#include "chip/ModuleChipVgaStub.h"
#include "support/BoardFixture.h"

namespace dramtest {

constexpr uint32_t kRegisterBase = 0x92000000;
constexpr uint32_t Mc(uint32_t offset) { return MC_BLOCK + offset; }
constexpr uint32_t Sc(uint32_t offset) { return SC_BLOCK + offset; }

// One chip access as the trace shows it (a window triple folded into one), or a port access.
struct ChipAccess {
  enum Kind { Read, Write, PortRead, PortWrite } kind;
  uint32_t address;  // chip address, or port
  uint32_t value;
  bool operator==(const ChipAccess&) const = default;
};
inline ChipAccess R(uint32_t a, uint32_t v) { return {ChipAccess::Read, a, v}; }
inline ChipAccess W(uint32_t a, uint32_t v) { return {ChipAccess::Write, a, v}; }

inline void PrintTo(const ChipAccess& a, std::ostream* os) {
  static const char* names[] = {"read", "write", "port-read", "port-write"};
  *os << names[a.kind] << " 0x" << std::hex << a.address << "=0x" << a.value << std::dec;
}

// Folds the window triples of a trace slice into chip accesses; ports stay as they are. A triple
// that is not page, enable and data in that order fails the test.
std::vector<ChipAccess> ChipAccesses(const std::vector<board::TraceEntry>& entries,
                                     bool withPorts = false, uint32_t registerBase = kRegisterBase);
// Equal sequences, or a failure naming the first access where they part.
inline void ExpectSameAccesses(const std::vector<ChipAccess>& actual,
                               const std::vector<ChipAccess>& expected, const std::string& what) {
  size_t n = std::min(actual.size(), expected.size());
  for (size_t i = 0; i < n; i++) {
    if (!(actual[i] == expected[i])) {
      ADD_FAILURE() << what << ": access " << i << " is " << ::testing::PrintToString(actual[i])
                    << ", expected " << ::testing::PrintToString(expected[i]);
      return;
    }
  }
  EXPECT_EQ(actual.size(), expected.size()) << what;
}
// Only the writes, or only the accesses to one chip address.
std::vector<ChipAccess> WritesOf(const std::vector<ChipAccess>& accesses);
std::vector<ChipAccess> To(const std::vector<ChipAccess>& accesses, uint32_t address);

// What a scripted engine run does.
struct EngineVerdict {
  bool finishes = true;
  bool passes = true;          // check and two-step runs
  uint32_t failingBits = 0;    // compare runs: MC 0x78
};

class ChipWindowStub : public board::MemoryDevice {
 public:
  // Answer for a read of a chip address; nullopt falls back to the stored value.
  std::function<std::optional<uint32_t>(uint32_t address)> script;
  // Called on every write after it is stored.
  std::function<void(uint32_t address, uint32_t value)> onWrite;
  // Engine: when set, MC 0x70 reads and MC 0x78 reads come from it. The argument is the control
  // word of the run (the last non-zero write to MC 0x70).
  std::function<EngineVerdict(uint32_t control)> engine;
  // DRAM of this size at 0x80000000 and 0x40000000, aliased by its size; 0 = none.
  uint32_t dramBytes = 0;

  std::map<uint32_t, uint32_t> stored;
  uint64_t engineRuns = 0;

  uint32_t value(uint32_t address) const {
    auto it = stored.find(address);
    return it == stored.end() ? 0 : it->second;
  }

  bool memoryRead(uint32_t address, unsigned width, uint32_t& value) override;
  bool memoryWrite(uint32_t address, unsigned width, uint32_t value) override;

 private:
  uint32_t chipRead(uint32_t address);
  void chipWrite(uint32_t address, uint32_t value);
  uint32_t dramAddress(uint32_t address) const;
  uint32_t page_ = 0;
  uint32_t control_ = 0;
  std::optional<EngineVerdict> verdict_;
};

// A board with the VGA stub on the ports, the chip stub on the register window, the ACPI timer
// decoded, and a session on the window.
class DramStubTest : public testsupport::ChipBoardTest {
 protected:
  DramStubTest() {
    board_->memory().attach(kRegisterBase, 0x20000, &chip_);
    EnsureAcpiTimerBase();
    vga_.cr[0xD0] = 0x40;  // cold: memory not running; ready once asked
    StartDramSession(&session_, kRegisterBase);
    // Keys are acknowledged as a chip does.
    keysAnswer_ = true;
    chip_.script = [this](uint32_t a) { return Answer(a); };
  }
  virtual std::optional<uint32_t> Answer(uint32_t address) {
    if (extra_) {
      if (auto answer = extra_(address)) return answer;
    }
    if (keysAnswer_ && (address == Sc(SC_PROTECTION) || address == Mc(MC_PROTECTION))) return 1u;
    if (keysAnswer_ && address == Mc(MC_EARLY_KEY)) return chip_.value(address);
    if (address == Mc(MC_INTERFACE)) return chip_.value(address) & ~1u;  // starts at once
    if (address == Mc(MC_CONFIG)) return chip_.value(address) | (chip_.value(address) & 0x1000 ? 0x80000 : 0);
    return std::nullopt;
  }
  size_t Mark() const { return board_->trace().size(); }
  // Every status code reported on this board so far, as its PEI foundation recorded them, the
  // lines of the bring-up log left out: what the phase reported as its outcome.
  std::vector<board::StatusCodeReport> Reports() const {
    std::vector<board::StatusCodeReport> outcome;
    for (const auto& r : board_->pei().statusCodeReports().reports()) {
      if (!board::IsLogLine(r)) outcome.push_back(r);
    }
    return outcome;
  }
  std::vector<ChipAccess> Since(size_t mark, bool withPorts = false) {
    return ChipAccesses(board_->trace().since(mark), withPorts);
  }

  ChipWindowStub chip_;
  DramSession session_;
  bool keysAnswer_ = true;
  std::function<std::optional<uint32_t>(uint32_t)> extra_;
};

}  // namespace dramtest
