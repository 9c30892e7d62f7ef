#include "board/emulator/PiBridge.h"

#include <array>
#include <cstring>
#include <utility>

#include "QelEarlyVideo/QelEarlyVideoPeim/console/TextConsolePpi.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiGraphics.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformPointerTable.h"
#include "board/VirtualBoard.h"

namespace board {
namespace {

// The services table as the image reads it: the header, then one 32-bit word per slot.
constexpr unsigned ServiceSlots = (sizeof(EFI_PEI_SERVICES) - sizeof(EFI_TABLE_HEADER)) / sizeof(void*);
struct GuestServicesTable {
  EFI_TABLE_HEADER Hdr;
  uint32_t Slot[ServiceSlots];
};
static_assert(offsetof(EFI_PEI_SERVICES, InstallPpi) == sizeof(EFI_TABLE_HEADER), "slots follow the header");
static_assert(sizeof(GuestServicesTable) == 24 + 4 * 28, "the IA-32 services table");
constexpr const char* ServiceNames[ServiceSlots] = {
    "InstallPpi", "ReInstallPpi", "LocatePpi", "NotifyPpi", "GetBootMode", "SetBootMode", "GetHobList",
    "CreateHob", "FfsFindNextVolume", "FfsFindNextFile", "FfsFindSectionData", "InstallPeiMemory",
    "AllocatePages", "AllocatePool", "CopyMem", "SetMem", "ReportStatusCode", "ResetSystem", "CpuIo",
    "PciCfg", "FfsFindFileByName", "FfsGetFileInfo", "FfsGetVolumeInfo", "RegisterForShadow",
    "FindSectionData3", "FfsGetFileInfo2", "ResetSystem2", "FreePages"};
static_assert(offsetof(EFI_PEI_SERVICES, GetBootMode) == sizeof(EFI_TABLE_HEADER) + 4 * sizeof(void*) &&
                  offsetof(EFI_PEI_SERVICES, FreePages) == sizeof(EFI_TABLE_HEADER) + 27 * sizeof(void*),
              "the names follow the slots");

enum Service : unsigned {
  InstallPpiSlot = 0, ReInstallPpiSlot = 1, LocatePpiSlot = 2, NotifyPpiSlot = 3, GetHobListSlot = 6,
  CreateHobSlot = 7, AllocatePoolSlot = 13, ReportStatusCodeSlot = 16, CpuIoSlot = 18, PciCfgSlot = 19,
};

// PPI and notify descriptors as the image lays them out.
struct GuestDescriptor {
  uint32_t Flags;
  uint32_t Guid;
  uint32_t Target;  // Ppi or Notify
};
static_assert(sizeof(GuestDescriptor) == 12, "IA-32 descriptor");

// EFI_STATUS_CODE_STRING_DATA with a 32-bit string pointer.
struct GuestStringData {
  EFI_STATUS_CODE_DATA DataHeader;
  uint32_t StringType;
  uint32_t String;
  uint32_t Hii;  // the rest of the union (EFI_STATUS_CODE_STRING_TOKEN is 8 bytes on IA-32)
};
static_assert(sizeof(GuestStringData) == 32, "IA-32 string data");

constexpr uint32_t MaxListLength = 256;
constexpr uint32_t ScratchBytes = 256 * 1024;
constexpr unsigned ListenerSlots = 16;
constexpr uint32_t MaxNameCharacters = 1024;

bool Same(const EFI_GUID* a, const EFI_GUID& b) { return a && std::memcmp(a, &b, sizeof b) == 0; }

EFI_STATUS EFIAPI NotifyTrampoline(EFI_PEI_SERVICES** services, EFI_PEI_NOTIFY_DESCRIPTOR* d, VOID* ppi) {
  return PiBridge::Active()->runNotify(services, d, ppi);
}

template <unsigned Slot>
EFI_STATUS EFIAPI ListenerTrampoline(const EFI_PEI_SERVICES** services, EFI_STATUS_CODE_TYPE type,
                                     EFI_STATUS_CODE_VALUE value, UINT32 instance, const EFI_GUID* caller,
                                     const EFI_STATUS_CODE_DATA* data) {
  return PiBridge::Active()->runListener(Slot, services, type, value, instance, caller, data);
}

template <size_t... Slot>
constexpr std::array<EFI_PEI_RSC_HANDLER_CALLBACK, sizeof...(Slot)> ListenerTable(std::index_sequence<Slot...>) {
  return {&ListenerTrampoline<Slot>...};
}
constexpr auto Listeners = ListenerTable(std::make_index_sequence<ListenerSlots>());

VOID EFIAPI ApTrampoline(VOID* argument) { PiBridge::Active()->runApProcedure(argument); }

// The console as the board's side calls it: each slot runs the image's.
EFI_STATUS EFIAPI ConsoleClear() { return static_cast<EFI_STATUS>(PiBridge::Active()->runConsole(0, {})); }
EFI_STATUS EFIAPI ConsoleCursor(UINT8 visible) {
  return static_cast<EFI_STATUS>(PiBridge::Active()->runConsole(1, {visible}));
}
VOID EFIAPI ConsolePutChar(UINT8 column, UINT8 row, UINT8 attribute, UINT8 c) {
  PiBridge::Active()->runConsole(2, {column, row, attribute, c});
}
VOID EFIAPI ConsoleFillLine(UINT8 row) { PiBridge::Active()->runConsole(3, {row}); }
UINT8 EFIAPI ConsolePutString(UINT8 column, UINT8 row, UINT8 attribute, const UINT8* text) {
  const char* s = reinterpret_cast<const char*>(text);
  return static_cast<UINT8>(PiBridge::Active()->runConsole(
      4, {column, row, attribute, s ? GuestArg::Bytes(s) : GuestArg(0)}));
}
VOID EFIAPI ConsoleStatusLine(UINT8 row, const UINT8* text) {
  const char* s = reinterpret_cast<const char*>(text);
  PiBridge::Active()->runConsole(5, {row, s ? GuestArg::Bytes(s) : GuestArg(0)});
}

// The graphics PPI as the board's side calls it (a DXE-style consumer reading the mode).
EFI_STATUS EFIAPI GraphicsInit(VOID* policy) { return PiBridge::Active()->runGraphicsInit(policy); }
EFI_STATUS EFIAPI GraphicsGetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* mode) {
  return PiBridge::Active()->runGraphicsGetMode(mode);
}

// EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE as the image lays it out: pointer and UINTN are four bytes,
// the 64-bit base stays at 16.
struct GuestGraphicsMode {
  uint32_t MaxMode;
  uint32_t Mode;
  uint32_t Info;
  uint32_t SizeOfInfo;
  uint64_t FrameBufferBase;
  uint32_t FrameBufferSize;
  uint32_t Padding;
};
static_assert(offsetof(GuestGraphicsMode, FrameBufferBase) == 16 && sizeof(GuestGraphicsMode) == 32,
              "IA-32 graphics mode");

}  // namespace

PiBridge::PiBridge(GuestCpu& cpu) : cpu_(cpu), listeners_(ListenerSlots, 0) {
  if (active_) throw std::runtime_error("image boot: one image boot at a time");
  Arena32& arena = cpu_.board().arena();
  scratch_ = static_cast<uint8_t*>(arena.allocateHigh(ScratchBytes, 16));
  table_ = buildServicesTable();
  auto* idt = static_cast<uint8_t*>(arena.allocateHigh(4 + 256 * 8, 16));
  idtWord_ = reinterpret_cast<uint32_t*>(idt);
  idtBase_ = Address32(idt + 4);
  uc_x86_mmr idtr{0, idtBase_, 256 * 8 - 1, 0};
  uc_reg_write(cpu_.engine(), UC_X86_REG_IDTR, &idtr);
  consoleProxy_ = arena.makeHigh<TextConsolePpi>();
  consoleProxy_->ClearScreen = ConsoleClear;
  consoleProxy_->EnableCursor = ConsoleCursor;
  consoleProxy_->PutChar = ConsolePutChar;
  consoleProxy_->FillLine = ConsoleFillLine;
  consoleProxy_->PutString = ConsolePutString;
  consoleProxy_->PutStatusLine = ConsoleStatusLine;
  graphicsProxy_ = arena.makeHigh<EFI_PEI_GRAPHICS_PPI>();
  graphicsProxy_->GraphicsPpiInit = GraphicsInit;
  graphicsProxy_->GraphicsPpiGetMode = GraphicsGetMode;
  active_ = this;
  sync();
  publishRegisterAccess();
}

// The register-access service is reached through shared 32-bit records only (pointer table slot,
// object, function table), so the image calls the board's functions by their own addresses.
void PiBridge::publishRegisterAccess() {
  uint32_t object = cpu_.board().registerAccess().objectAddress();
  uint32_t table = cpu_.read32(object + REGISTER_ACCESS_OBJECT_TABLE_OFFSET, "the register-access object");
  GuestCpu& cpu = cpu_;
  for (unsigned i = 0; i <= REGISTER_ACCESS_ADDRESS_ENTRY; i++) {
    uint32_t function = cpu_.read32(table + 4 * i, "the register-access table");
    if (!function) continue;
    cpu_.addHostEntry(function, [&cpu, function](uint32_t esp) -> uint64_t {
      uint32_t request = cpu.arg(esp, 0);
      auto map = reinterpret_cast<REGISTER_ADDRESS_FUNCTION>(static_cast<uintptr_t>(function));
      return map(request ? reinterpret_cast<RegisterAddressRequest*>(
                               cpu.checkedPointer(request, sizeof(RegisterAddressRequest), true, "a register request"))
                         : nullptr);
    });
  }
}

PiBridge::~PiBridge() {
  if (active_ == this) active_ = nullptr;
}

uint32_t PiBridge::scratch(const void* bytes, uint32_t length) {
  uint32_t size = (length + 15) & ~15u;
  if (size > ScratchBytes) cpu_.fail(GuestFaultKind::BadPointer, "a record of " + std::to_string(length) + " bytes");
  if (scratchUsed_ + size > ScratchBytes) scratchUsed_ = 0;
  std::memcpy(scratch_ + scratchUsed_, bytes, length);
  uint32_t at = Address32(scratch_ + scratchUsed_);
  scratchUsed_ += size;
  return at;
}

void PiBridge::sync() {
  const EFI_PEI_SERVICES** host = cpu_.board().pei().services();
  if (host == lastHost_) return;
  auto* cell = static_cast<uint32_t*>(cpu_.board().arena().allocateHigh(4, 8));
  *cell = *host ? table_ : 0;
  // The old pointer reads null, as the board's does once permanent memory has moved it.
  if (lastCell_) *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(lastCell_)) = 0;
  lastCell_ = Address32(cell);
  lastHost_ = host;
  guestCells_[host] = lastCell_;
  hostCells_[lastCell_] = host;
  *idtWord_ = lastCell_;
}

uint32_t PiBridge::guestServices() {
  sync();
  return lastCell_;
}

const EFI_PEI_SERVICES** PiBridge::hostServices(uint32_t guestCell) const {
  auto it = hostCells_.find(guestCell);
  if (it != hostCells_.end()) return static_cast<const EFI_PEI_SERVICES**>(const_cast<void*>(it->second));
  return cpu_.board().pei().services();
}

uint32_t PiBridge::guestServicesFor(const void* hostCell) {
  sync();
  auto it = guestCells_.find(hostCell);
  return it != guestCells_.end() ? it->second : lastCell_;
}

const EFI_GUID* PiBridge::guestGuid(uint32_t address, const char* what) {
  if (address == 0) return nullptr;
  return reinterpret_cast<const EFI_GUID*>(cpu_.checkedPointer(address, sizeof(EFI_GUID), false, what));
}

// What the image gets for a PPI of the board's side: a 32-bit shadow of the board's own PPIs,
// the image's own PPI for a proxy of it, anything else as it is.
uint32_t PiBridge::guestPpiFor(const EFI_GUID* guid, void* hostPpi) {
  if (!hostPpi) return 0;
  if (auto it = moduleProxies_.find(hostPpi); it != moduleProxies_.end()) return it->second;
  if (auto it = shadows_.find(hostPpi); it != shadows_.end()) return it->second;
  uint32_t shadow = 0;
  if (Same(guid, PcdPpiGuid)) shadow = shadowPcd(static_cast<PCD_PPI*>(hostPpi));
  if (Same(guid, PeiReadOnlyVariable2PpiGuid)) {
    shadow = shadowVariables(static_cast<EFI_PEI_READ_ONLY_VARIABLE2_PPI*>(hostPpi));
  }
  if (Same(guid, PeiRscHandlerPpiGuid)) shadow = shadowStatusCodes(static_cast<EFI_PEI_RSC_HANDLER_PPI*>(hostPpi));
  if (Same(guid, PeiMpServicesPpiGuid)) shadow = shadowMp(static_cast<EFI_PEI_MP_SERVICES_PPI*>(hostPpi));
  if (shadow) {
    shadows_[hostPpi] = shadow;
    return shadow;
  }
  return Address32(hostPpi);
}

uint32_t PiBridge::guestDescriptorFor(EFI_PEI_PPI_DESCRIPTOR* host) {
  if (!host) return 0;
  if (auto it = guestDescriptors_.find(host); it != guestDescriptors_.end()) return it->second;
  auto* d = cpu_.board().arena().makeHigh<GuestDescriptor>();
  d->Flags = static_cast<uint32_t>(host->Flags);
  std::optional<uint32_t> guid = cpu_.guestAddress(host->Guid);
  d->Guid = guid ? *guid : (host->Guid ? scratch(host->Guid, sizeof(EFI_GUID)) : 0);
  d->Target = guestPpiFor(host->Guid, host->Ppi);
  guestDescriptors_[host] = Address32(d);
  return Address32(d);
}

void* PiBridge::hostPpiFor(const EFI_GUID& guid, uint32_t guestPpi) {
  if (Same(&guid, TextConsolePpiGuid) && guestPpi) {
    console_ = guestPpi;
    moduleProxies_[consoleProxy_] = guestPpi;
    return consoleProxy_;
  }
  if (Same(&guid, PeiGraphicsPpiGuid) && guestPpi) {
    graphics_ = guestPpi;
    moduleProxies_[graphicsProxy_] = guestPpi;
    return graphicsProxy_;
  }
  return reinterpret_cast<void*>(static_cast<uintptr_t>(guestPpi));
}

EFI_PEI_PPI_DESCRIPTOR* PiBridge::hostDescriptors(uint32_t guestList) {
  std::vector<GuestDescriptor> list;
  for (uint32_t at = guestList;; at += sizeof(GuestDescriptor)) {
    GuestDescriptor d;
    std::memcpy(&d, cpu_.checkedPointer(at, sizeof d, false, "a PPI descriptor"), sizeof d);
    list.push_back(d);
    if (d.Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) break;
    if (list.size() >= MaxListLength) cpu_.fail(GuestFaultKind::BadPointer, "a descriptor list without its end");
  }
  auto* host = static_cast<EFI_PEI_PPI_DESCRIPTOR*>(
      cpu_.board().arena().allocateHigh(sizeof(EFI_PEI_PPI_DESCRIPTOR) * list.size(), 16));
  for (size_t i = 0; i < list.size(); i++) {
    host[i].Flags = list[i].Flags;
    host[i].Guid = const_cast<EFI_GUID*>(guestGuid(list[i].Guid, "a PPI's GUID"));
    host[i].Ppi = host[i].Guid ? hostPpiFor(*host[i].Guid, list[i].Target)
                               : reinterpret_cast<void*>(static_cast<uintptr_t>(list[i].Target));
  }
  return host;
}

uint32_t PiBridge::buildServicesTable() {
  const EFI_PEI_SERVICES* host = *cpu_.board().pei().services();
  auto* table = cpu_.board().arena().makeHigh<GuestServicesTable>();
  table->Hdr = host->Hdr;
  table->Hdr.HeaderSize = sizeof(GuestServicesTable);
  auto hostSlot = [this](unsigned slot) {
    const EFI_PEI_SERVICES* t = *cpu_.board().pei().services();
    void* p;
    std::memcpy(&p, reinterpret_cast<const uint8_t*>(t) + sizeof(EFI_TABLE_HEADER) + sizeof(void*) * slot, sizeof p);
    return p;
  };
  for (unsigned slot = 0; slot < ServiceSlots; slot++) {
    void* p;
    std::memcpy(&p, reinterpret_cast<const uint8_t*>(host) + sizeof(EFI_TABLE_HEADER) + sizeof(void*) * slot, sizeof p);
    if (!p) continue;
    if (slot == CpuIoSlot || slot == PciCfgSlot) {
      table->Slot[slot] = Address32(p);
      continue;
    }
    GuestCpu& cpu = cpu_;
    GuestCpu::ThunkHandler handler;
    switch (slot) {
      case InstallPpiSlot:
        handler = [this, &cpu, hostSlot](uint32_t esp) -> uint64_t {
          auto install = reinterpret_cast<EFI_PEI_INSTALL_PPI>(hostSlot(InstallPpiSlot));
          const EFI_PEI_SERVICES** s = hostServices(cpu.arg(esp, 0));
          uint32_t list = cpu.arg(esp, 1);
          return install(s, list ? hostDescriptors(list) : nullptr);
        };
        break;
      case ReInstallPpiSlot:
        handler = [this, &cpu, hostSlot](uint32_t esp) -> uint64_t {
          auto reinstall = reinterpret_cast<EFI_PEI_REINSTALL_PPI>(hostSlot(ReInstallPpiSlot));
          uint32_t old = cpu.arg(esp, 1), replacement = cpu.arg(esp, 2);
          return reinstall(hostServices(cpu.arg(esp, 0)), old ? hostDescriptors(old) : nullptr,
                           replacement ? hostDescriptors(replacement) : nullptr);
        };
        break;
      case LocatePpiSlot:
        handler = [this, &cpu, hostSlot](uint32_t esp) -> uint64_t {
          auto locate = reinterpret_cast<EFI_PEI_LOCATE_PPI>(hostSlot(LocatePpiSlot));
          const EFI_GUID* guid = guestGuid(cpu.arg(esp, 1), "the GUID to locate");
          uint32_t descriptorOut = cpu.arg(esp, 3), ppiOut = cpu.arg(esp, 4);
          EFI_PEI_PPI_DESCRIPTOR* descriptor = nullptr;
          void* ppi = nullptr;
          EFI_STATUS status = locate(hostServices(cpu.arg(esp, 0)), guid, cpu.arg(esp, 2),
                                     descriptorOut ? &descriptor : nullptr, ppiOut ? &ppi : nullptr);
          if (status == EFI_SUCCESS) {
            if (ppiOut) cpu.write32(ppiOut, guestPpiFor(guid, ppi), "LocatePpi's PPI pointer");
            if (descriptorOut) cpu.write32(descriptorOut, guestDescriptorFor(descriptor), "LocatePpi's descriptor");
          }
          return status;
        };
        break;
      case NotifyPpiSlot:
        handler = [this, &cpu, hostSlot](uint32_t esp) -> uint64_t {
          auto notify = reinterpret_cast<EFI_PEI_NOTIFY_PPI>(hostSlot(NotifyPpiSlot));
          uint32_t list = cpu.arg(esp, 1);
          if (!list) return notify(hostServices(cpu.arg(esp, 0)), nullptr);
          std::vector<GuestDescriptor> guest;
          for (uint32_t at = list;; at += sizeof(GuestDescriptor)) {
            GuestDescriptor d;
            std::memcpy(&d, cpu.checkedPointer(at, sizeof d, false, "a notify descriptor"), sizeof d);
            guest.push_back(d);
            if (d.Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) break;
            if (guest.size() >= MaxListLength) cpu.fail(GuestFaultKind::BadPointer, "a notify list without its end");
          }
          auto* host = static_cast<EFI_PEI_NOTIFY_DESCRIPTOR*>(
              cpu.board().arena().allocateHigh(sizeof(EFI_PEI_NOTIFY_DESCRIPTOR) * guest.size(), 16));
          for (size_t i = 0; i < guest.size(); i++) {
            host[i].Flags = guest[i].Flags;
            host[i].Guid = const_cast<EFI_GUID*>(guestGuid(guest[i].Guid, "a notification's GUID"));
            host[i].Notify = guest[i].Target ? NotifyTrampoline : nullptr;
            notifies_[&host[i]] = GuestNotify{list + static_cast<uint32_t>(i * sizeof(GuestDescriptor)), guest[i].Target};
          }
          return notify(hostServices(cpu.arg(esp, 0)), host);
        };
        break;
      case GetHobListSlot:
        handler = [this, &cpu, hostSlot](uint32_t esp) -> uint64_t {
          auto get = reinterpret_cast<EFI_PEI_GET_HOB_LIST>(hostSlot(GetHobListSlot));
          uint32_t out = cpu.arg(esp, 1);
          void* list = nullptr;
          EFI_STATUS status = get(hostServices(cpu.arg(esp, 0)), out ? &list : nullptr);
          if (out && status == EFI_SUCCESS) cpu.write32(out, Address32(list), "GetHobList's result");
          return status;
        };
        break;
      case CreateHobSlot:
        handler = [this, &cpu, hostSlot](uint32_t esp) -> uint64_t {
          auto create = reinterpret_cast<EFI_PEI_CREATE_HOB>(hostSlot(CreateHobSlot));
          uint32_t out = cpu.arg(esp, 3);
          void* hob = nullptr;
          EFI_STATUS status = create(hostServices(cpu.arg(esp, 0)), static_cast<UINT16>(cpu.arg(esp, 1)),
                                     static_cast<UINT16>(cpu.arg(esp, 2)), out ? &hob : nullptr);
          if (out && status == EFI_SUCCESS) cpu.write32(out, Address32(hob), "CreateHob's result");
          return status;
        };
        break;
      case AllocatePoolSlot:
        handler = [this, &cpu, hostSlot](uint32_t esp) -> uint64_t {
          auto allocate = reinterpret_cast<EFI_PEI_ALLOCATE_POOL>(hostSlot(AllocatePoolSlot));
          uint32_t out = cpu.arg(esp, 2);
          void* buffer = nullptr;
          EFI_STATUS status = allocate(hostServices(cpu.arg(esp, 0)), cpu.arg(esp, 1), out ? &buffer : nullptr);
          if (out && status == EFI_SUCCESS) cpu.write32(out, Address32(buffer), "AllocatePool's result");
          return status;
        };
        break;
      case ReportStatusCodeSlot:
        handler = [this](uint32_t esp) -> uint64_t { return reportStatusCode(esp); };
        break;
      default:
        // The board's function would read 64-bit arguments the image never pushed: a service
        // the module starts to call needs its own case above before an image may call it.
        handler = [&cpu, slot](uint32_t) -> uint64_t {
          cpu.fail(GuestFaultKind::Unbridged, std::string("the PEI service ") + ServiceNames[slot] +
                                                  " has no 32-bit bridge to the board's");
        };
        break;
    }
    table->Slot[slot] = cpu_.addThunk(std::move(handler));
  }
  return Address32(table);
}

// String data comes in the image's layout (a 32-bit pointer) and goes on in the board's.
uint64_t PiBridge::reportStatusCode(uint32_t esp) {
  GuestCpu& cpu = cpu_;
  const EFI_PEI_SERVICES* t = *cpu.board().pei().services();
  EFI_PEI_REPORT_STATUS_CODE report = t->ReportStatusCode;
  const EFI_GUID* caller = guestGuid(cpu.arg(esp, 4), "the caller's GUID");
  uint32_t data = cpu.arg(esp, 5);
  EFI_STATUS_CODE_STRING_DATA text{};
  const EFI_STATUS_CODE_DATA* hostData = nullptr;
  if (data) {
    const auto* header = reinterpret_cast<const EFI_STATUS_CODE_DATA*>(
        cpu.checkedPointer(data, sizeof(EFI_STATUS_CODE_DATA), false, "status-code data"));
    hostData = header;
    if (Same(&header->Type, EfiStatusCodeDataTypeStringGuid) && header->HeaderSize == sizeof(EFI_STATUS_CODE_DATA) &&
        header->Size >= 8) {
      GuestStringData g{};
      std::memcpy(&g, cpu.checkedPointer(data, 28, false, "string data"), 28);
      text.DataHeader = g.DataHeader;
      text.DataHeader.Size = sizeof(text) - sizeof(EFI_STATUS_CODE_DATA);
      text.StringType = g.StringType;
      text.String.Ascii = reinterpret_cast<const CHAR8*>(g.String ? cpu.hostPointer(g.String, 1) : nullptr);
      hostData = &text.DataHeader;
    }
  }
  return report(hostServices(cpu.arg(esp, 0)), cpu.arg(esp, 1), cpu.arg(esp, 2), cpu.arg(esp, 3), caller, hostData);
}

uint32_t PiBridge::shadowPcd(PCD_PPI* ppi) {
  auto* shadow = cpu_.board().arena().makeHigh<PCD_PPI>();
  GuestCpu& cpu = cpu_;
  for (unsigned i = 0; i < PCD_PPI_ENTRY_COUNT; i++) {
    if (ppi->Function[i] == 0) continue;
    auto at = [ppi, i] { return static_cast<uintptr_t>(ppi->Function[i]); };
    GuestCpu::ThunkHandler handler;
    switch (i) {
      case PCD_PPI_GET8:
        handler = [&cpu, at](uint32_t esp) -> uint64_t { return reinterpret_cast<PCD_PPI_GET8_FUNCTION>(at())(cpu.arg(esp, 0)); };
        break;
      case PCD_PPI_GET16:
        handler = [&cpu, at](uint32_t esp) -> uint64_t {
          return reinterpret_cast<UINT16(EFIAPI*)(UINTN)>(at())(cpu.arg(esp, 0));
        };
        break;
      case PCD_PPI_GET32:
        handler = [&cpu, at](uint32_t esp) -> uint64_t { return reinterpret_cast<PCD_PPI_GET32_FUNCTION>(at())(cpu.arg(esp, 0)); };
        break;
      case PCD_PPI_GET64:
        handler = [&cpu, at](uint32_t esp) -> uint64_t { return reinterpret_cast<PCD_PPI_GET64_FUNCTION>(at())(cpu.arg(esp, 0)); };
        break;
      case PCD_PPI_SET8:
        handler = [&cpu, at](uint32_t esp) -> uint64_t {
          return reinterpret_cast<PCD_PPI_SET8_FUNCTION>(at())(cpu.arg(esp, 0), static_cast<UINT8>(cpu.arg(esp, 1)));
        };
        break;
      case PCD_PPI_SET16:
        handler = [&cpu, at](uint32_t esp) -> uint64_t {
          return reinterpret_cast<EFI_STATUS(EFIAPI*)(UINTN, UINT16)>(at())(cpu.arg(esp, 0),
                                                                            static_cast<UINT16>(cpu.arg(esp, 1)));
        };
        break;
      case PCD_PPI_SET32:
        handler = [&cpu, at](uint32_t esp) -> uint64_t {
          return reinterpret_cast<PCD_PPI_SET32_FUNCTION>(at())(cpu.arg(esp, 0), cpu.arg(esp, 1));
        };
        break;
      default:
        continue;  // an entry whose arguments nobody here knows stays empty
    }
    shadow->Function[i] = cpu_.addThunk(std::move(handler));
  }
  return Address32(shadow);
}

uint32_t PiBridge::shadowVariables(EFI_PEI_READ_ONLY_VARIABLE2_PPI* ppi) {
  auto* shadow = static_cast<uint32_t*>(cpu_.board().arena().allocateHigh(2 * 4, 16));
  GuestCpu& cpu = cpu_;
  shadow[0] = cpu_.addThunk([&cpu, ppi](uint32_t esp) -> uint64_t {
    uint32_t name = cpu.arg(esp, 1);
    // The name must end inside memory; the store reads it up to its NUL.
    for (uint32_t n = 0; name && n <= MaxNameCharacters; n++) {
      uint16_t c;
      std::memcpy(&c, cpu.checkedPointer(name + 2 * n, 2, false, "a variable name"), 2);
      if (c == 0) break;
    }
    const EFI_GUID* guid = nullptr;
    if (uint32_t g = cpu.arg(esp, 2)) {
      guid = reinterpret_cast<const EFI_GUID*>(cpu.checkedPointer(g, 16, false, "a variable GUID"));
    }
    uint32_t attributes = cpu.arg(esp, 3), sizeCell = cpu.arg(esp, 4), data = cpu.arg(esp, 5);
    UINTN size = sizeCell ? cpu.read32(sizeCell, "GetVariable's size") : 0;
    EFI_STATUS status = ppi->GetVariable(
        ppi, name ? reinterpret_cast<const CHAR16*>(cpu.checkedPointer(name, 2, false, "a variable name")) : nullptr,
        guid,
        attributes ? reinterpret_cast<UINT32*>(cpu.checkedPointer(attributes, 4, true, "GetVariable's attributes"))
                   : nullptr,
        sizeCell ? &size : nullptr,
        data ? cpu.checkedPointer(data, static_cast<uint32_t>(size ? size : 1), true, "GetVariable's buffer") : nullptr);
    if (sizeCell) cpu.write32(sizeCell, static_cast<uint32_t>(size), "GetVariable's size");
    return status;
  });
  shadow[1] = cpu_.addThunk([&cpu, ppi](uint32_t esp) -> uint64_t {
    uint32_t sizeCell = cpu.arg(esp, 1);
    UINTN size = sizeCell ? cpu.read32(sizeCell, "NextVariableName's size") : 0;
    uint32_t name = cpu.arg(esp, 2), guid = cpu.arg(esp, 3);
    auto* nameAt = name ? reinterpret_cast<CHAR16*>(cpu.checkedPointer(
                              name, static_cast<uint32_t>(size ? size : 2), true, "NextVariableName's buffer"))
                        : nullptr;
    auto* guidAt = guid ? reinterpret_cast<EFI_GUID*>(cpu.checkedPointer(guid, 16, true, "NextVariableName's GUID"))
                        : nullptr;
    EFI_STATUS status = ppi->NextVariableName(ppi, sizeCell ? &size : nullptr, nameAt, guidAt);
    if (sizeCell) cpu.write32(sizeCell, static_cast<uint32_t>(size), "NextVariableName's size");
    return status;
  });
  return Address32(shadow);
}

uint32_t PiBridge::listenerSlot(uint32_t guestFunction) {
  for (unsigned i = 0; i < ListenerSlots; i++) {
    if (listeners_[i] == guestFunction) return i;
  }
  for (unsigned i = 0; i < ListenerSlots; i++) {
    if (listeners_[i] == 0) {
      listeners_[i] = guestFunction;
      return i;
    }
  }
  return ListenerSlots;
}

uint32_t PiBridge::shadowStatusCodes(EFI_PEI_RSC_HANDLER_PPI* ppi) {
  auto* shadow = static_cast<uint32_t*>(cpu_.board().arena().allocateHigh(2 * 4, 16));
  GuestCpu& cpu = cpu_;
  shadow[0] = cpu_.addThunk([this, &cpu, ppi](uint32_t esp) -> uint64_t {
    uint32_t callback = cpu.arg(esp, 0);
    if (!callback) return ppi->Register(nullptr);
    uint32_t slot = listenerSlot(callback);
    if (slot >= ListenerSlots) return EFI_OUT_OF_RESOURCES;
    return ppi->Register(Listeners[slot]);
  });
  shadow[1] = cpu_.addThunk([this, &cpu, ppi](uint32_t esp) -> uint64_t {
    uint32_t callback = cpu.arg(esp, 0);
    if (!callback) return ppi->Unregister(nullptr);
    uint32_t slot = listenerSlot(callback);
    if (slot >= ListenerSlots) return EFI_NOT_FOUND;
    return ppi->Unregister(Listeners[slot]);
  });
  return Address32(shadow);
}

uint32_t PiBridge::shadowMp(EFI_PEI_MP_SERVICES_PPI* ppi) {
  constexpr unsigned Slots = sizeof(EFI_PEI_MP_SERVICES_PPI) / sizeof(void*);
  auto* shadow = static_cast<uint32_t*>(cpu_.board().arena().allocateHigh(Slots * 4, 16));
  GuestCpu& cpu = cpu_;
  shadow[0] = cpu_.addThunk([this, &cpu, ppi](uint32_t esp) -> uint64_t {
    uint32_t count = cpu.arg(esp, 2), enabled = cpu.arg(esp, 3);
    UINTN n = 0, e = 0;
    EFI_STATUS status = ppi->GetNumberOfProcessors(hostServices(cpu.arg(esp, 0)), ppi, count ? &n : nullptr,
                                                   enabled ? &e : nullptr);
    if (count) cpu.write32(count, static_cast<uint32_t>(n), "the processor count");
    if (enabled) cpu.write32(enabled, static_cast<uint32_t>(e), "the enabled count");
    return status;
  });
  shadow[2] = cpu_.addThunk([this, &cpu, ppi](uint32_t esp) -> uint64_t {
    uint32_t procedure = cpu.arg(esp, 2);
    uint32_t saved = apProcedure_;
    apProcedure_ = procedure;
    struct Restore {
      uint32_t& at;
      uint32_t value;
      ~Restore() { at = value; }
    } restore{apProcedure_, saved};
    return ppi->StartupAllAPs(hostServices(cpu.arg(esp, 0)), ppi, procedure ? ApTrampoline : nullptr,
                              static_cast<BOOLEAN>(cpu.arg(esp, 3)), cpu.arg(esp, 4),
                              reinterpret_cast<void*>(static_cast<uintptr_t>(cpu.arg(esp, 5))));
  });
  const EFI_PEI_MP_SERVICES_UNUSED unused[] = {ppi->GetProcessorInfo, ppi->StartupThisAP, ppi->SwitchBSP,
                                               ppi->EnableDisableAP, ppi->WhoAmI};
  const unsigned unusedSlots[] = {1, 3, 4, 5, 6};
  for (unsigned i = 0; i < 5; i++) {
    EFI_PEI_MP_SERVICES_UNUSED f = unused[i];
    if (f) shadow[unusedSlots[i]] = cpu_.addThunk([f](uint32_t) -> uint64_t { return f(); });
  }
  return Address32(shadow);
}

EFI_STATUS PiBridge::runNotify(EFI_PEI_SERVICES** services, EFI_PEI_NOTIFY_DESCRIPTOR* descriptor, void* ppi) {
  auto it = notifies_.find(descriptor);
  if (it == notifies_.end()) return EFI_NOT_FOUND;
  uint32_t guestPpi = guestPpiFor(descriptor->Guid, ppi);
  return static_cast<EFI_STATUS>(
      cpu_.call(it->second.function, {guestServicesFor(services), it->second.descriptor, guestPpi}));
}

EFI_STATUS PiBridge::runListener(unsigned slot, const EFI_PEI_SERVICES** services, EFI_STATUS_CODE_TYPE type,
                                 EFI_STATUS_CODE_VALUE value, UINT32 instance, const EFI_GUID* caller,
                                 const EFI_STATUS_CODE_DATA* data) {
  uint32_t function = slot < listeners_.size() ? listeners_[slot] : 0;
  if (!function) return EFI_NOT_FOUND;
  uint32_t guestCaller = 0;
  if (caller) {
    guestCaller = cpu_.guestAddress(caller).value_or(0);
    if (!guestCaller) guestCaller = scratch(caller, 16);
  }
  uint32_t guestData = 0;
  if (data) {
    const auto* text = reinterpret_cast<const EFI_STATUS_CODE_STRING_DATA*>(data);
    if (Same(&data->Type, EfiStatusCodeDataTypeStringGuid) && data->HeaderSize == sizeof(EFI_STATUS_CODE_DATA) &&
        data->Size >= sizeof(EFI_STATUS_CODE_STRING_DATA) - sizeof(EFI_STATUS_CODE_DATA)) {
      GuestStringData g{};
      g.DataHeader = text->DataHeader;
      g.DataHeader.Size = sizeof(g) - sizeof(EFI_STATUS_CODE_DATA);
      g.StringType = text->StringType;
      const CHAR8* s = text->String.Ascii;
      if (std::optional<uint32_t> at = cpu_.guestAddress(s)) {
        g.String = *at;
      } else if (s) {
        std::string copy(text->String.Ascii);
        g.String = scratch(copy.c_str(), static_cast<uint32_t>(copy.size() + 1));
      }
      guestData = scratch(&g, sizeof g);
    } else {
      uint32_t length = uint32_t{data->HeaderSize} + data->Size;
      guestData = cpu_.guestAddress(data).value_or(0);
      if (!guestData) guestData = scratch(data, length);
    }
  }
  return static_cast<EFI_STATUS>(
      cpu_.call(function, {guestServicesFor(services), type, value, instance, guestCaller, guestData}));
}

void PiBridge::runApProcedure(void* argument) {
  if (apProcedure_) cpu_.call(apProcedure_, {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument))});
}

uint64_t PiBridge::runConsole(unsigned slot, const std::vector<GuestArg>& args) {
  uint32_t function = cpu_.read32(console_ + 4 * slot, "a console slot");
  return cpu_.call(function, args);
}

EFI_STATUS PiBridge::runGraphicsInit(void* policy) {
  uint32_t function = cpu_.read32(graphics_, "the graphics PPI's init");
  return static_cast<EFI_STATUS>(cpu_.call(function, {policy ? Address32(policy) : 0u}));
}

// The caller's record is rebuilt in the image's layout, filled there, and widened back; the
// mode information it points at is the image's own, in memory both sides see at one address.
EFI_STATUS PiBridge::runGraphicsGetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* mode) {
  uint32_t function = cpu_.read32(graphics_ + 4, "the graphics PPI's get-mode");
  GuestGraphicsMode guest{};
  uint32_t at = mode ? scratch(&guest, sizeof guest) : 0;
  auto status = static_cast<EFI_STATUS>(cpu_.call(function, {at}));
  if (!mode) return status;
  std::memcpy(&guest, cpu_.checkedPointer(at, sizeof guest, false, "the graphics mode"), sizeof guest);
  mode->MaxMode = guest.MaxMode;
  mode->Mode = guest.Mode;
  mode->Info = reinterpret_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION*>(static_cast<uintptr_t>(guest.Info));
  mode->SizeOfInfo = guest.SizeOfInfo;
  mode->FrameBufferBase = guest.FrameBufferBase;
  mode->FrameBufferSize = guest.FrameBufferSize;
  return status;
}

}  // namespace board
