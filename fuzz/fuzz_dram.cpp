// The memory phase of chip enable (InitializeChip with CHIP_INIT_MEMORY), for revisions of all
// three DRAM classes, against a chip whose every answer the fuzzer controls: each read of the
// register window (the MC and SC blocks, the test engine's status, the DRAM probes) and each read
// of a VGA data port (CRD0 among them) takes its answer from the input. The ACPI timer is the
// board's own, counting from the board clock, so the time-bounded waits run as on the real board.
//
// Input: a header, then answer records until the input ends.
//   u8 revision (0x50 and above count modulo 0x50, so that every input starts a DRAM class)
//   u8 flags: bit 0 keys are acknowledged, bit 1 starts complete (MC 0x60 bit 0 clears, MC 0x04
//     bit 19 follows bit 12, MC 0x80 shows its measurement), bit 2 engine runs finish, bit 3 they
//     pass, bit 4 CRD0 shows the memory running, bit 5 CRD0 shows ready, bit 6 MC 0x1C shows a
//     passing phase, bit 7 MC 0x300 shows a failed interface start
//   u8 more flags: bit 0 MC 0x120 asks for the early delay calibration, bits 1-2 the DRAM size
//     (64 MiB << code, addresses aliased by it)
//   u32 SC 0x70 (the strap) as the chip powers on
//   u16 latency: reads of a status register after its last write before it shows what flags say
//   u8 stall: every answered read takes stall x 80 ns longer (a chip slow to complete its reads,
//     as a device may be up to its completion timeout): the waits' time bounds then end a poll
//     after few reads, so that an input whose waits run to the deadline stays cheap to fuzz
//   records, each: u16 skip, u8 mode, u32 value, u16 hold. The next `skip` answers (below 0x8000
//     as it is, else (skip & 0x7FFF) << 8) are the controller's own, the `hold + 1` after them
//     are the record's (hold 0xFFFF: every later answer, the answer stays this way): mode modulo
//     4 is the value itself, or the controller's answer XOR, OR or AND the value.
// Once the records are used up every answer is the controller's own. The controller answers from
// the flags above; otherwise a register reads what was last written to it (0 before that), so a
// short input is a plausible chip and a long poll costs the fuzzer one record.
//
// Properties (QEL_FUZZ_VERBOSE in the environment prints each input's board time, accesses and
// give-up, and lets the phase run on past its limit until it ends):
//  - the phase ends within DRAM_PHASE_DEADLINE_TICKS of board time plus PhaseAllowanceNs (below),
//    counted from the call, not from the phase's first timer reading;
//  - a give-up is reported at most once;
//  - every access of the phase is a window access (the register BAR's 0xF000-0xF007 and
//    0x10000-0x1FFFF, 32 bits wide) or a port access to the ACPI timer or a VGA port.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/ChipInit.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramInit.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/chip/dram/DramTestEngine.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiStatusCode.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PciConfig.h"
#include "board/core/BoardClock.h"
#include "board/core/Trace.h"
#include "support/FuzzBoard.h"

namespace {

constexpr uint32_t RegisterBase = 0x92000000u;
constexpr uint32_t WindowBytes = 0x20000u;
constexpr uint32_t Mc(uint32_t offset) { return MC_BLOCK + offset; }
constexpr uint32_t Sc(uint32_t offset) { return SC_BLOCK + offset; }

// What the phase may take beyond its deadline: a wait notices the deadline at its next timer
// reading (DRAM_TIMER_STRIDE reads, 0.3 ms, at most), and the sequence then writes on to its end
// with every wait returning at once; its fixed delays and writes take a few milliseconds. 100 ms
// is far above both and far below a wait that would run on past the deadline.
constexpr uint64_t PhaseAllowanceNs = 100'000'000u;
constexpr uint64_t PhaseLimitNs = static_cast<uint64_t>(DRAM_PHASE_DEADLINE_TICKS) * 1'000'000'000u /
                                      board::BoardClock::AcpiTimerHz +
                                  1'000u + PhaseAllowanceNs;

enum Flags : uint8_t {
  KeysAcknowledged = 0x01,
  StartsComplete = 0x02,
  EngineFinishes = 0x04,
  EnginePasses = 0x08,
  MemoryRunning = 0x10,
  ChipReady = 0x20,
  PhasePasses = 0x40,
  InterfaceStartFails = 0x80,
};
enum MoreFlags : uint8_t { CalibrateEarlyDelay = 0x01 };

// The answers to the phase's reads: the controller's own or a record's.
class AnswerStream {
 public:
  AnswerStream(fuzzsupport::ByteReader& in, board::BoardClock& clock, uint64_t stallNs)
      : in_(in), clock_(clock), stallNs_(stallNs) {}
  uint32_t answer(uint32_t own) {
    clock_.advance(stallNs_);
    for (;;) {
      if (forever_ || held_ != 0) {
        if (held_ != 0) held_--;
        return Apply(own);
      }
      if (skip_ != 0) {
        skip_--;
        return own;
      }
      if (in_.empty()) return own;
      uint16_t skip = in_.u16();
      skip_ = skip < 0x8000 ? skip : static_cast<uint32_t>(skip & 0x7FFF) << 8;
      mode_ = in_.u8() % 4;
      value_ = in_.u32();
      uint16_t hold = in_.u16();
      forever_ = hold == 0xFFFF;
      held_ = static_cast<uint32_t>(hold) + 1;
    }
  }

 private:
  uint32_t Apply(uint32_t own) const {
    switch (mode_) {
      case 0: return value_;
      case 1: return own ^ value_;
      case 2: return own | value_;
      default: return own & value_;
    }
  }
  fuzzsupport::ByteReader& in_;
  board::BoardClock& clock_;
  uint64_t stallNs_;
  uint32_t skip_ = 0, held_ = 0, value_ = 0;
  uint8_t mode_ = 0;
  bool forever_ = false;
};

// What one input's chip is: its header and its answers.
struct ChipScript {
  uint8_t flags = 0, moreFlags = 0;
  uint32_t dramBytes = 0;
  uint16_t latency = 0;
  AnswerStream* answers = nullptr;
};

// The chip behind the register window: the page and enable registers, and a controller that
// answers as the script's flags say, through the script's answers.
class FuzzChipWindow : public board::MemoryDevice, public board::BoardComponent {
 public:
  void start(const ChipScript* script, uint32_t strap) {
    script_ = script;
    registers_.clear();
    readsSinceWrite_.clear();
    registers_[Sc(SC_STRAP)] = strap;
    page_ = 0;
  }
  bool memoryRead(uint32_t address, unsigned width, uint32_t& value) override {
    uint32_t offset = address - RegisterBase;
    uint32_t own = 0xFFFFFFFFu;
    if (width == 4 && offset >= CHIP_WINDOW_DATA) own = controllerRead(page_ | (offset - CHIP_WINDOW_DATA));
    value = script_->answers->answer(own);
    return true;
  }
  bool memoryWrite(uint32_t address, unsigned width, uint32_t value) override {
    uint32_t offset = address - RegisterBase;
    if (offset == CHIP_WINDOW_PAGE) {
      page_ = value & 0xFFFF0000u;
    } else if (width == 4 && offset >= CHIP_WINDOW_DATA) {
      uint32_t chip = dramAddress(page_ | (offset - CHIP_WINDOW_DATA));
      registers_[chip] = value;
      readsSinceWrite_[chip] = 0;
    }
    return true;
  }

 private:
  bool has(uint8_t flag) const { return (script_->flags & flag) != 0; }
  uint32_t dramAddress(uint32_t address) const {
    if (address < CHIP_DRAM_CLASS20) return address;
    uint32_t base = address >= CHIP_DRAM_CLASS40 ? CHIP_DRAM_CLASS40 : CHIP_DRAM_CLASS20;
    return base + ((address - base) & (script_->dramBytes - 1));
  }
  uint32_t stored(uint32_t address) const {
    auto it = registers_.find(address);
    return it == registers_.end() ? 0 : it->second;
  }
  // A status register shows its news only after the script's latency in reads.
  bool shows(uint32_t address) { return readsSinceWrite_[address]++ >= script_->latency; }
  uint32_t engineStatus(uint32_t control) {
    if (control == 0 || !has(EngineFinishes) || !shows(Mc(MC_TEST_CONTROL))) return control;
    uint32_t kind = control & 0xC7;  // all but the mode bits
    bool pass = has(EnginePasses);
    if (kind == ENGINE_TWO_STEP_FIRST || kind == ENGINE_TWO_STEP_SECOND) {
      return control | MC_TEST_CONTROL_STEP_DONE | (pass ? 0 : MC_TEST_CONTROL_STEP_FAILED);
    }
    return control | MC_TEST_CONTROL_DONE | (pass ? 0 : MC_TEST_CONTROL_FAILED);
  }
  uint32_t controllerRead(uint32_t address) {
    address = dramAddress(address);
    uint32_t value = stored(address);
    switch (address) {
      case Sc(SC_PROTECTION):
      case Mc(MC_PROTECTION):
        return has(KeysAcknowledged) && shows(address) ? 1 : value;
      case Mc(MC_EARLY_KEY):
        return has(KeysAcknowledged) && shows(address) ? value : 0;
      case Mc(MC_INTERFACE):
        return has(StartsComplete) && shows(address) ? value & ~MC_INTERFACE_STARTING : value;
      case Mc(MC_CONFIG):
        return has(StartsComplete) && (value & MC_CONFIG_INIT_START) != 0 && shows(address)
                   ? value | MC_CONFIG_INIT_DONE
                   : value;
      case Mc(MC_DESKEW_0):
        return has(StartsComplete) && shows(address) ? value | MC_DESKEW_0_MEASURED : value;
      case Mc(MC_PHASE_STATUS):
        return has(PhasePasses) ? value | (MC_PHASE_STATUS_PASS << MC_PHASE_STATUS_SHIFT) : value;
      case Mc(MC_PHY_STATUS):
        return has(InterfaceStartFails) ? value | MC_PHY_STATUS_START_FAILED : value;
      case Mc(MC_CLOCK_SETTING):
        return (script_->moreFlags & CalibrateEarlyDelay) != 0 ? MC_CLOCK_SETTING_EARLY_CALIBRATE : value;
      case Mc(MC_TEST_CONTROL):
        return engineStatus(value);
      case Mc(MC_TEST_RESULT):
        return has(EnginePasses) ? 0 : 0xFFFFFFFFu;
      default:
        return value;
    }
  }

  const ChipScript* script_ = nullptr;
  uint32_t page_ = 0;
  std::unordered_map<uint32_t, uint32_t> registers_;
  std::unordered_map<uint32_t, uint32_t> readsSinceWrite_;
};

// The VGA ports: index registers that read back, data registers whose reads are answers (CRD0
// from the flags, every other register what was last written).
class FuzzVgaPorts : public board::IoDevice, public board::BoardComponent {
 public:
  void start(const ChipScript* script) {
    script_ = script;
    for (auto& file : files_) file.fill(0);
    for (auto& index : index_) index = 0;
    crd0Reads_ = 0;
  }
  bool ioRead(uint16_t port, unsigned width, uint32_t& value) override {
    if (width != 1 || port < 0x3C0 || port > 0x3DF) return false;
    value = script_->answers->answer(own(port)) & 0xFF;
    return true;
  }
  bool ioWrite(uint16_t port, unsigned width, uint32_t value) override {
    if (width != 1 || port < 0x3C0 || port > 0x3DF) return false;
    int file = fileOf(port & ~1u);
    if (file < 0) return true;
    if ((port & 1) == 0) {
      index_[file] = static_cast<uint8_t>(value);
    } else {
      files_[file][index_[file]] = static_cast<uint8_t>(value);
    }
    return true;
  }

 private:
  static int fileOf(uint16_t indexPort) {
    switch (indexPort) {
      case VGA_SEQUENCER_INDEX: return 0;
      case VGA_GRAPHICS_INDEX: return 1;
      case VGA_CRTC_INDEX: return 2;
      default: return -1;
    }
  }
  uint32_t own(uint16_t port) {
    int file = fileOf(port & ~1u);
    if (file < 0) return 0;
    if ((port & 1) == 0) return index_[file];
    uint8_t index = index_[file];
    if (file == 2 && index == CRTC_CHIP_STATUS) {
      uint8_t status = files_[2][index] & 0x3F;
      if ((script_->flags & MemoryRunning) != 0) status |= CHIP_STATUS_MEMORY_RUNNING;
      // The ready bit mirrors the handshake after the script's latency in reads.
      if ((script_->flags & ChipReady) != 0 && crd0Reads_++ >= script_->latency) status |= CHIP_STATUS_READY;
      return status;
    }
    return files_[file][index];
  }

  const ChipScript* script_ = nullptr;
  std::array<std::array<uint8_t, 256>, 3> files_{};
  std::array<uint8_t, 3> index_{};
  uint32_t crd0Reads_ = 0;
};

// Sees every access of the phase: each must lie in the register window or on the timer and VGA
// ports, and the phase must not outlast its limit (checked as it runs, so that a phase that would
// run on for ever is a finding at once rather than a timeout).
class PhaseWatch : public board::TraceObserver {
 public:
  PhaseWatch(const board::BoardClock& clock, uint64_t start, bool timed)
      : clock_(clock), start_(start), timed_(timed) {}
  void observe(const board::TraceEntry& e) override {
    if (timed_ && clock_.nanoseconds() - start_ > PhaseLimitNs) {
      fuzzsupport::Fail("the memory phase ends within its deadline");
    }
    switch (e.op) {
      case board::TraceOp::MemRead:
      case board::TraceOp::MemWrite:
        if (!InWindow(e.address, e.width)) Fail("memory", e);
        break;
      case board::TraceOp::IoRead:
      case board::TraceOp::IoWrite:
        if (e.address == ACPI_TIMER_PORT) noteTimerReading();
        if (!(e.address == ACPI_TIMER_PORT && e.width == 32 && e.op == board::TraceOp::IoRead) &&
            !(e.address >= 0x3C0 && e.address <= 0x3DF && e.width == 8)) {
          Fail("port", e);
        }
        break;
      case board::TraceOp::Pause:
        break;
      default:
        Fail("processor", e);
    }
  }

 private:
  static bool InWindow(uint32_t address, unsigned widthBits) {
    uint32_t offset = address - RegisterBase;
    if (widthBits != 32 || address < RegisterBase || offset >= WindowBytes) return false;
    return offset == CHIP_WINDOW_ENABLE || offset == CHIP_WINDOW_PAGE || offset >= CHIP_WINDOW_DATA;
  }
  [[noreturn]] static void Fail(const char* kind, const board::TraceEntry& e) {
    char text[160];
    std::snprintf(text, sizeof text, "no access outside the register window (%s %s, %u bits at 0x%x)",
                  kind, board::TraceOpName(e.op), e.width, e.address);
    fuzzsupport::Fail(text);
  }
  const board::BoardClock& clock_;
  uint64_t start_;
  bool timed_;

 public:
  // For QEL_FUZZ_VERBOSE: how often the phase looked at the clock.
  uint64_t timerReadings = 0, longestGapNs = 0;

 private:
  uint64_t lastReading_ = start_;
  void noteTimerReading() {
    timerReadings++;
    uint64_t now = clock_.nanoseconds();
    if (now - lastReading_ > longestGapNs) longestGapNs = now - lastReading_;
    lastReading_ = now;
  }
};

// The give-up reports of the phase under way, taken from the services table instead of the
// board's log (which would grow with every input of the process's one board).
struct GiveUpReports {
  unsigned count = 0;
  std::string last;
};
GiveUpReports Reports;

// Only the give-up's own code counts: the bring-up log's debug lines and a search that found
// nothing report codes of their own in the same phase.
EFI_STATUS EFIAPI CaptureReport(const EFI_PEI_SERVICES**, EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value,
                                UINT32, const EFI_GUID*, const EFI_STATUS_CODE_DATA* data) {
  if (type != (EFI_ERROR_CODE | EFI_ERROR_MAJOR) ||
      value != (EFI_PERIPHERAL_LOCAL_CONSOLE | EFI_P_EC_CONTROLLER_ERROR)) {
    return EFI_SUCCESS;
  }
  Reports.count++;
  Reports.last.clear();
  if (data != nullptr && data->Size == sizeof(EFI_STATUS_CODE_STRING_DATA) - sizeof(EFI_STATUS_CODE_DATA)) {
    auto* text = reinterpret_cast<const EFI_STATUS_CODE_STRING_DATA*>(data);
    if (text->StringType == EfiStringAscii && text->String.Ascii != nullptr) Reports.last = text->String.Ascii;
  }
  return EFI_SUCCESS;
}

std::unique_ptr<board::VirtualBoard> MakeBoard() {
  auto b = fuzzsupport::QuietBoard({});
  const_cast<EFI_PEI_SERVICES*>(*b->pei().services())->ReportStatusCode = CaptureReport;
  auto* chip = b->addComponent(std::make_unique<FuzzChipWindow>());
  auto* vga = b->addComponent(std::make_unique<FuzzVgaPorts>());
  b->memory().attach(RegisterBase, WindowBytes, chip);
  b->io().attach(vga);
  EnsureAcpiTimerBase();
  return b;
}

// The memory phase reads the revision and the register window's base, nothing else.
VideoDeviceContext Context(uint8_t revision) {
  VideoDeviceContext c{};
  c.Revision = revision;
  c.RegisterBase = RegisterBase;
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return fuzzsupport::PrepareBoards({MakeBoard});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool verbose = std::getenv("QEL_FUZZ_VERBOSE") != nullptr;
  board::VirtualBoard& b = fuzzsupport::SharedBoard(MakeBoard);
  fuzzsupport::ByteReader in(data, size);
  uint8_t revision = in.u8();
  if (revision >= 0x50) revision %= 0x50;
  ChipScript script;
  script.flags = in.u8();
  script.moreFlags = in.u8();
  script.dramBytes = (64u << 20) << ((script.moreFlags >> 1) & 3);
  uint32_t strap = in.u32();
  script.latency = in.u16();
  uint64_t stallNs = uint64_t{in.u8()} * 80;
  AnswerStream answers(in, b.clock(), stallNs);
  script.answers = &answers;
  b.component<FuzzChipWindow>()->start(&script, strap);
  b.component<FuzzVgaPorts>()->start(&script);

  VideoDeviceContext context = Context(revision);
  Reports = GiveUpReports{};
  uint64_t start = b.clock().nanoseconds();
  uint64_t accesses = b.trace().total();
  PhaseWatch watch(b.clock(), start, !verbose);
  b.trace().setObserver(&watch);
  InitializeChip(&context, CHIP_INIT_MEMORY);
  b.trace().setObserver(nullptr);
  if (verbose) {
    std::fprintf(stderr,
                 "fuzz_dram: revision 0x%02x: %.3f ms of board time, %llu accesses, %llu timer readings "
                 "at most %.3f ms apart, %s%s\n",
                 revision, (b.clock().nanoseconds() - start) / 1e6,
                 static_cast<unsigned long long>(b.trace().total() - accesses),
                 static_cast<unsigned long long>(watch.timerReadings), watch.longestGapNs / 1e6,
                 Reports.count != 0 ? "gave up at " : "no give-up", Reports.last.c_str());
  }
  fuzzsupport::Require(Reports.count <= 1, "a give-up is reported once");
  fuzzsupport::Require(b.clock().nanoseconds() - start <= PhaseLimitNs, "the memory phase ends within its deadline");
  return 0;
}
