#pragma once
// The virtual board: buses, clock, trace, processors, the PEI foundation with the platform's
// PPIs, the PCI root complex and whatever the assembly steps add. One board is current at a time;
// the module's platform operations reach it through the board provider.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/BoardSettings.h"
#include "board/dram/ChipMemory.h"
#include "board/core/Arena32.h"
#include "board/core/BoardClock.h"
#include "board/core/Bus.h"
#include "board/core/Processors.h"
#include "board/core/Trace.h"
#include "board/pci/AcpiPmFunction.h"
#include "board/pci/ConfigMechanism.h"
#include "board/pci/PciBus.h"
#include "board/pei/MpServices.h"
#include "board/pei/PcdDatabase.h"
#include "board/pei/PeiFoundation.h"
#include "board/pei/StatusCodeRouter.h"
#include "board/pei/VariableStore.h"
#include "board/platform/PostCodeLatches.h"
#include "board/platform/RegisterAccessService.h"

struct PlatformPointerTable;

namespace board {

// Anything an assembly step adds; found again by type.
class BoardComponent {
 public:
  virtual ~BoardComponent() = default;
};

class VirtualBoard {
 public:
  explicit VirtualBoard(const BoardSettings& settings = BoardSettings());
  ~VirtualBoard();
  VirtualBoard(const VirtualBoard&) = delete;
  VirtualBoard& operator=(const VirtualBoard&) = delete;

  static VirtualBoard* current() { return current_; }
  void makeCurrent();

  // The whole boot: the entry point once, then what the platform does after it (another module
  // filling the pointer table, permanent memory, late MP services), as the settings say.
  EFI_STATUS boot();
  EFI_STATUS runEntryPoint();
  void fillPointerTableSlot();
  void discoverMemory();
  void installMpServices();
  EFI_STATUS reportStatusCode(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value);
  // What runEntryPoint enters: the linked-in module unless another form of it (the shipped image
  // run by the emulator) takes its place.
  using EntryPoint = std::function<EFI_STATUS(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**)>;
  void setEntryPoint(EntryPoint entry) { entryPoint_ = std::move(entry); }

  const BoardSettings& settings() const { return settings_; }
  Arena32& arena() { return arena_; }
  BoardClock& clock() { return clock_; }
  Trace& trace() { return trace_; }
  Processors& processors() { return processors_; }
  IoBus& io() { return io_; }
  MemoryBus& memory() { return memory_; }
  PciRootComplex& pci() { return pci_; }
  ConfigMechanism& configMechanism() { return config_; }
  AcpiPmFunction& acpi() { return *acpi_; }
  PeiFoundation& pei() { return pei_; }
  PcdDatabase& pcd() { return pcd_; }
  VariableStore& variables() { return variables_; }
  StatusCodeRouter& statusCodes() { return statusCodes_; }
  MpServices& mp() { return mp_; }
  RegisterAccessService& registerAccess() { return registerAccess_; }
  PostCodePort& port80() { return port80_; }
  CheckpointRegister& checkpointRegister() { return checkpoint_; }
  std::optional<EFI_STATUS> entryStatus() const { return entryStatus_; }

  template <typename T>
  T* addComponent(std::unique_ptr<T> component) {
    T* raw = component.get();
    components_.push_back(std::move(component));
    return raw;
  }
  template <typename T>
  T* component() const {
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }

  // Platform-layer entry points of the board provider: trace, clock and bus in one place.
  uint32_t portRead(uint16_t port, unsigned width);
  void portWrite(uint16_t port, unsigned width, uint32_t value);
  // The processor operations, with their trace rows and clock costs, for every way of driving the
  // board. interruptsOff returns the saved state as EFLAGS holds it (bit 9).
  uint32_t interruptsOff();
  void interruptsRestore(uint32_t savedState);
  uint64_t readMm7();
  void writeMm7(uint64_t value);
  void cpuPause();
  // Memory cycles inline: an aligned 32-bit one inside the last decoded window whose decision
  // still holds goes straight to the storage (see DirectMemoryWindow.h), the rest over the bus.
  // The common case (window holds, trace unlistened or streamed with room) makes no call.
  uint32_t memoryRead(uint32_t address, unsigned width) {
    if (width == 4 && directHolds(address)) {
      uint32_t value = direct().storage->readWord(directCell(address));
      clock_.advance(AccessCost::MemoryRead);
      if (!trace_.tryRecord(TraceOp::MemRead, 32, address, value)) {
        trace_.record(TraceOp::MemRead, 32, address, value);
      }
      return value;
    }
    return busRead(address, width);
  }
  // Returns the value, so that the slow way is the caller's last call.
  uint32_t memoryWrite(uint32_t address, unsigned width, uint32_t value) {
    if (width == 4 && directHolds(address) && trace_.tryRecord(TraceOp::MemWrite, 32, address, value)) {
      clock_.advance(AccessCost::MemoryWrite);
      direct().storage->writeWord(directCell(address), value);
      return value;
    }
    return busWrite(address, width, value);
  }

 private:
  void createPointerTable();
  void describeSystemMemory();
  // Slot 2 leads to the register-access service; its relocation word names the service's copy in
  // permanent memory.
  void placeRegisterAccess(PlatformPointerTable* table);
  void installPlatformPpis();
  // Whether an aligned 32-bit cycle at `address` may take the window: it covers the address and
  // everything it was decided from still holds. (An empty window covers no aligned address.)
  bool directHolds(uint32_t address) const {
    const DirectMemoryWindow& w = direct();
    return (address & 3) == 0 && w.covers(address) &&
           w.pciGeneration == pci_.configurationGeneration() && *w.stateCounter == w.state;
  }
  const DirectMemoryWindow& direct() const { return memory_.directWindow(); }
  uint64_t directCell(uint32_t address) const { return (address - direct().busBase) & direct().cellMask; }
  // The slow way, trace and clock included; a 32-bit write then decides the window again.
  uint32_t busRead(uint32_t address, unsigned width);
  uint32_t busWrite(uint32_t address, unsigned width, uint32_t value);
  void decideDirectWindow(uint32_t address);

  BoardSettings settings_;
  Arena32 arena_;
  BoardClock clock_;
  Trace trace_;
  Processors processors_;
  IoBus io_;
  MemoryBus memory_;
  PciRootComplex pci_;
  ConfigMechanism config_;
  Ecam ecam_;
  AcpiPmFunction* acpi_ = nullptr;
  PostCodePort port80_;
  CheckpointRegister checkpoint_;
  PeiFoundation pei_;
  PcdDatabase pcd_;
  VariableStore variables_;
  StatusCodeRouter statusCodes_;
  MpServices mp_;
  RegisterAccessService registerAccess_;
  std::vector<std::unique_ptr<BoardComponent>> components_;
  std::optional<EFI_STATUS> entryStatus_;
  EntryPoint entryPoint_;
  bool mpInstalled_ = false;
  VirtualBoard* previous_ = nullptr;
  // The board the platform operations reach; every access looks it up.
  static inline VirtualBoard* current_ = nullptr;
};

}  // namespace board
