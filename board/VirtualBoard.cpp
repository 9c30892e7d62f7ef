#include "board/VirtualBoard.h"

#include <cstring>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleEntry.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformPointerTable.h"
#include "board/Assembly.h"
#include "board/platform/PointerTableOwner.h"

namespace board {
namespace {

constexpr size_t ArenaSize = 64u << 20;

// The arena below 4 GiB holds the HOB space three times over (temporary memory, then permanent
// memory of twice the size) and the pool once, beside the board's own objects.
constexpr uint64_t MaxHobSpace = 8u << 20;
constexpr uint64_t MaxPoolSpace = 16u << 20;
constexpr uint64_t MaxApplicationProcessors = 255;

// A number setting that must fit what it describes: a larger value is refused, never cut down.
uint64_t BoundedSetting(const BoardSettings& s, const std::string& key, uint64_t limit) {
  uint64_t value = s.getUint(key);
  if (value > limit) {
    throw SettingsError("setting " + key + ": " + std::to_string(value) + " is more than " +
                        std::to_string(limit));
  }
  return value;
}

PeiFoundationSettings FoundationSettingsFrom(const BoardSettings& s) {
  PeiFoundationSettings f;
  f.hobSpace = static_cast<uint32_t>(BoundedSetting(s, "pei.hob_space", MaxHobSpace));
  f.poolSpace = static_cast<uint32_t>(BoundedSetting(s, "pei.pool_space", MaxPoolSpace));
  f.installPpiStatus =
      static_cast<EFI_STATUS>(BoundedSetting(s, "pei.install_ppi_status", 0xFFFFFFFFu));
  return f;
}

}  // namespace

void VirtualBoard::makeCurrent() { current_ = this; }

VirtualBoard::VirtualBoard(const BoardSettings& settings)
    : settings_(settings),
      arena_(ArenaSize),
      processors_(static_cast<unsigned>(BoundedSetting(settings, "cpu.aps", MaxApplicationProcessors))),
      config_(pci_),
      ecam_(pci_),
      pei_(arena_, FoundationSettingsFrom(settings)),
      pcd_(arena_),
      variables_(arena_),
      statusCodes_(arena_),
      mp_(arena_),
      registerAccess_(arena_) {
  previous_ = current_;
  current_ = this;
  io_.attach(&config_);
  io_.attach(&port80_);
  io_.setFallback(&pci_);
  memory_.attach(Ecam::Base, Ecam::Size, &ecam_);
  memory_.attach(CheckpointRegister::Address, 1, &checkpoint_);
  memory_.setFallback(&pci_);

  acpi_ = pci_.own<AcpiPmFunction>(clock_, settings_.getBool("acpi.decode"));
  if (settings_.get("acpi.function") == "sata") {
    // A SATA controller whose registers 0x40-0x47 take any write, so a write meant for the ACPI
    // base shows; the power-management function is then nowhere the processor reaches.
    PciFunction* sata = pci_.own<RegisterOnlyFunction>(0x8086, 0x2922, 0x010601, 0x02, 0x00);
    sata->setWritable(0x04, 2, 0x0507);
    sata->setWritable(0x40, 4, 0xFFFFFFFF);
    sata->setWritable(0x44, 4, 0xFFFFFFFF);
    pci_.rootBus(0).attach(31, 2, sata);
  } else {
    pci_.rootBus(0).attach(31, 2, acpi_);
    io_.attach(acpi_);
  }

  // Token numbers are 32 bits wide; a longer one would land on another token.
  for (const auto& [key, value] : settings_.withPrefix("pcd_fixed.")) {
    uint64_t token = BoardSettings::parseUint(key.substr(10));
    if (token > 0xFFFFFFFFu) throw SettingsError("setting " + key + ": no such PCD token (0-4294967295)");
    if (settings_.getBool(key)) pcd_.fix(static_cast<uint32_t>(token));
  }
  for (const auto& [key, value] : settings_.withPrefix("pcd.")) {
    uint64_t token = 0;
    try {
      token = BoardSettings::parseUint(key.substr(4));
    } catch (const SettingsError&) {
      token = uint64_t{1} << 32;
    }
    if (token > 0xFFFFFFFFu) {
      throw SettingsError("setting " + Excerpt(key) + ": no such PCD token (0-4294967295)");
    }
    pcd_.set(static_cast<uint32_t>(token), BoardSettings::parseUint(value));
  }

  // A part that cannot be built (an unreadable flash file, say) leaves no dangling current board.
  try {
    AssemblePciTopology(*this);
    AssembleGraphics(*this);
    AssembleFlash(*this);
    AssembleVariables(*this);
    if (settings_.get("pointer_table") == "present") createPointerTable();
    describeSystemMemory();
    installPlatformPpis();
  } catch (...) {
    current_ = previous_;
    throw;
  }
}

VirtualBoard::~VirtualBoard() {
  if (current_ == this) current_ = previous_;
}

// The memory PEIM's description of system memory, as the module finds it in the HOB list.
void VirtualBoard::describeSystemMemory() {
  uint64_t bytes = settings_.getUint("pei.system_memory");
  if (bytes == 0) return;
  if (bytes > (uint64_t{1} << 32)) throw SettingsError("setting pei.system_memory: at most 4294967296 bytes");
  void* hob = nullptr;
  if (pei_.createHob(EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, sizeof(EFI_HOB_RESOURCE_DESCRIPTOR), &hob) != EFI_SUCCESS) {
    throw SettingsError("setting pei.system_memory: no HOB space for its descriptor");
  }
  auto* descriptor = static_cast<EFI_HOB_RESOURCE_DESCRIPTOR*>(hob);
  std::memset(&descriptor->Owner, 0, sizeof(*descriptor) - sizeof(descriptor->Header));
  descriptor->ResourceType = EFI_RESOURCE_SYSTEM_MEMORY;
  descriptor->ResourceAttribute = 0x07;  // present, initialized, tested
  descriptor->PhysicalStart = 0;
  descriptor->ResourceLength = bytes;
}

// An earlier platform module's table: slot 2 leads to the register-access service, and its
// relocation word names the copy of that object in permanent memory. That module also moves the
// table when permanent memory is installed.
void VirtualBoard::createPointerTable() {
  void* hob = nullptr;
  if (pei_.createHob(EFI_HOB_TYPE_GUID_EXTENSION, POINTER_TABLE_HOB_LENGTH, &hob) != EFI_SUCCESS) {
    return;
  }
  auto* guidHob = static_cast<EFI_HOB_GUID_TYPE*>(hob);
  guidHob->Name = PlatformPointerTableGuid;
  auto* table = reinterpret_cast<PlatformPointerTable*>(guidHob + 1);
  placeRegisterAccess(table);
  processors_.setMm7(0, Address32(table));
  addComponent(std::make_unique<PointerTableOwner>(*this));
}

void VirtualBoard::fillPointerTableSlot() {
  uint32_t address = static_cast<uint32_t>(processors_.mm7(0));
  if (address == 0) return;
  placeRegisterAccess(reinterpret_cast<PlatformPointerTable*>(static_cast<uintptr_t>(address)));
}

void VirtualBoard::placeRegisterAccess(PlatformPointerTable* table) {
  table->Slot[POINTER_TABLE_REGISTER_ACCESS_SLOT] = registerAccess_.objectAddress();
  uint32_t relocated = registerAccess_.relocatedCopy(arena_);
  std::memcpy(&table->RelocationArea[POINTER_TABLE_RELOCATION_STEP * POINTER_TABLE_REGISTER_ACCESS_SLOT],
              &relocated, sizeof relocated);
}

void VirtualBoard::installPlatformPpis() {
  pei_.install(PcdPpiGuid, pcd_.ppi());
  std::string variables = settings_.get("ppi.variables");
  if (variables != "absent") {
    if (variables == "fail") variables_.setFailure(EFI_DEVICE_ERROR);
    pei_.install(PeiReadOnlyVariable2PpiGuid, variables_.ppi());
  }
  std::string statusCode = settings_.get("ppi.status_code");
  if (statusCode != "absent") {
    if (statusCode == "fail") statusCodes_.setRegisterFailure(EFI_OUT_OF_RESOURCES);
    pei_.install(PeiRscHandlerPpiGuid, statusCodes_.ppi());
  }
  std::string mp = settings_.get("ppi.mp");
  if (mp == "fail") mp_.setFailure(EFI_DEVICE_ERROR);
  if (mp == "present" || mp == "fail") installMpServices();
}

void VirtualBoard::installMpServices() {
  if (mpInstalled_) return;
  mpInstalled_ = true;
  makeCurrent();
  pei_.install(PeiMpServicesPpiGuid, mp_.ppi());
}

EFI_STATUS VirtualBoard::runEntryPoint() {
  makeCurrent();
  EFI_STATUS status = entryPoint_ ? entryPoint_(nullptr, pei_.services())
                                  : QelEarlyVideoPeimEntry(nullptr, pei_.services());
  entryStatus_ = status;
  return status;
}

EFI_STATUS VirtualBoard::boot() {
  EFI_STATUS status = runEntryPoint();
  if (settings_.get("pointer_table") == "absent" && settings_.getBool("pointer_table.fill")) {
    fillPointerTableSlot();
  }
  if (settings_.getBool("pei.memory_discovered")) discoverMemory();
  if (settings_.get("ppi.mp") == "late") installMpServices();
  return status;
}

void VirtualBoard::discoverMemory() {
  makeCurrent();
  pei_.discoverMemory();
}

// What another module does: report the code through the PEI services table.
EFI_STATUS VirtualBoard::reportStatusCode(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value) {
  makeCurrent();
  const EFI_PEI_SERVICES** services = pei_.services();
  return (*services)->ReportStatusCode(services, type, value, 0, nullptr, nullptr);
}

uint32_t VirtualBoard::portRead(uint16_t port, unsigned width) {
  uint32_t value = io_.read(port, width);
  clock_.advance(AccessCost::Port);
  trace_.record(TraceOp::IoRead, width * 8, port, value);
  return value;
}

void VirtualBoard::portWrite(uint16_t port, unsigned width, uint32_t value) {
  trace_.record(TraceOp::IoWrite, width * 8, port, value);
  clock_.advance(AccessCost::Port);
  io_.write(port, width, value);
}

uint32_t VirtualBoard::interruptsOff() {
  bool was = processors_.interruptsEnabled();
  processors_.setInterruptsEnabled(false);
  clock_.advance(AccessCost::Register);
  trace_.record(TraceOp::IrqOff, 32, 0, was ? 1 : 0);
  return was ? 0x200 : 0;
}

void VirtualBoard::interruptsRestore(uint32_t savedState) {
  if (savedState & 0x200) processors_.setInterruptsEnabled(true);
  clock_.advance(AccessCost::Register);
  trace_.record(TraceOp::IrqRestore, 32, 0, savedState & 0x200 ? 1 : 0);
}

uint64_t VirtualBoard::readMm7() {
  uint64_t value = processors_.mm7(processors_.current());
  clock_.advance(AccessCost::Register);
  trace_.record(TraceOp::Mm7Read, 64, processors_.current(), value);
  return value;
}

void VirtualBoard::writeMm7(uint64_t value) {
  processors_.setMm7(processors_.current(), value);
  clock_.advance(AccessCost::Register);
  trace_.record(TraceOp::Mm7Write, 64, processors_.current(), value);
}

void VirtualBoard::cpuPause() {
  clock_.advance(AccessCost::Pause);
  trace_.record(TraceOp::Pause, 8, 0, 0);
}

uint32_t VirtualBoard::busRead(uint32_t address, unsigned width) {
  uint32_t value = memory_.read(address, width);
  clock_.advance(AccessCost::MemoryRead);
  trace_.record(TraceOp::MemRead, width * 8, address, value);
  return value;
}

uint32_t VirtualBoard::busWrite(uint32_t address, unsigned width, uint32_t value) {
  trace_.record(TraceOp::MemWrite, width * 8, address, value);
  clock_.advance(AccessCost::MemoryWrite);
  memory_.write(address, width, value);
  if (width == 4 && (address & 3) == 0 && !directHolds(address)) decideDirectWindow(address);
  return value;
}

// Host bus, root complex, function and chip each narrow the window to what they decided from.
// A cycle elsewhere (a register, say) leaves the last window as it was: it checks for itself
// whether it still holds.
void VirtualBoard::decideDirectWindow(uint32_t address) {
  DirectMemoryWindow w;
  w.first = 0;
  w.extent = 0xFFFFFFFFu;
  w.valid = true;
  if (memory_.leavesToFallback(address, w) && pci_.directMemory(address, w) && w.covers(address)) {
    memory_.directWindow() = w;
  }
}

}  // namespace board
