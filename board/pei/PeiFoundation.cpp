/*
 * Plays the PEI foundation for the modules: a services table, the PPI list with its notifications,
 * the HOB list and a simple pool, all laid out in arena memory. Modules call through the table,
 * whose static functions forward to the current board's foundation. Installing and notifying meet
 * from both sides: a new PPI is offered to the registered callbacks, and a new callback is offered
 * the PPIs already there. discoverMemory() moves the HOB list and the services pointer once, so
 * addresses of either taken earlier are dead after it.
 */
#include "board/pei/PeiFoundation.h"

#include <cstdio>
#include <cstring>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "board/VirtualBoard.h"

namespace board {
namespace {

// The service signatures have no room for an object, so it comes from the current board; one must
// be current whenever a module calls a service.
PeiFoundation& Foundation() { return VirtualBoard::current()->pei(); }

EFI_STATUS EFIAPI ServiceInstallPpi(const EFI_PEI_SERVICES**, const EFI_PEI_PPI_DESCRIPTOR* list) {
  // `true` marks the call as a module's, which lets the configured install failure apply to it.
  return Foundation().installDescriptors(list, true);
}
EFI_STATUS EFIAPI ServiceReInstallPpi(const EFI_PEI_SERVICES**, const EFI_PEI_PPI_DESCRIPTOR*,
                                      const EFI_PEI_PPI_DESCRIPTOR*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI ServiceLocatePpi(const EFI_PEI_SERVICES**, const EFI_GUID* guid, UINTN instance,
                                   EFI_PEI_PPI_DESCRIPTOR** descriptor, void** ppi) {
  return Foundation().locate(guid, instance, descriptor, ppi);
}
EFI_STATUS EFIAPI ServiceNotifyPpi(const EFI_PEI_SERVICES**, const EFI_PEI_NOTIFY_DESCRIPTOR* list) {
  return Foundation().notify(list);
}
EFI_STATUS EFIAPI ServiceGetHobList(const EFI_PEI_SERVICES**, void** list) {
  // The address is good only until memory is discovered, when the list moves.
  if (!list) return EFI_INVALID_PARAMETER;
  *list = Foundation().hobList();
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ServiceCreateHob(const EFI_PEI_SERVICES**, UINT16 type, UINT16 length, void** hob) {
  return Foundation().createHob(type, length, hob);
}
EFI_STATUS EFIAPI ServiceAllocatePool(const EFI_PEI_SERVICES**, UINTN size, void** buffer) {
  return Foundation().allocatePool(size, buffer);
}
// A module's status code goes to the platform's status-code router, as the PEI foundation passes
// it on; without a router it has nowhere to go yet.
EFI_STATUS EFIAPI ServiceReportStatusCode(const EFI_PEI_SERVICES** services, EFI_STATUS_CODE_TYPE type,
                                          EFI_STATUS_CODE_VALUE value, UINT32 instance,
                                          const EFI_GUID* caller, const EFI_STATUS_CODE_DATA* data) {
  VirtualBoard& b = *VirtualBoard::current();
  // Recorded before the router is looked up, so a code reported while there is no router is
  // recorded too.
  std::optional<size_t> index = b.pei().statusCodeReports().record(type, value, instance, caller, data);
  void* router = nullptr;
  if (b.pei().locate(&PeiRscHandlerPpiGuid, 0, nullptr, &router) != EFI_SUCCESS) {
    return EFI_NOT_AVAILABLE_YET;
  }
  // Counted before the report, so that only bytes the listeners add during it are credited to this
  // code.
  size_t checkpointBytes = b.checkpointRegister().bytes().size();
  size_t portBytes = b.port80().bytes().size();
  b.statusCodes().report(services, type, value, instance, caller, data);
  // What the latches took while the listeners had the code: the checkpoint byte first, port 0x80
  // for a listener that writes only the port.
  if (index) {
    // If the listeners write several bytes, the last one is kept: 0x11 and then 0x22 leaves 0x22.
    // A byte on port 0x80 counts only when the checkpoint register took none.
    if (b.checkpointRegister().bytes().size() > checkpointBytes) {
      b.pei().statusCodeReports().setCheckpoint(*index, b.checkpointRegister().bytes().back());
    } else if (b.port80().bytes().size() > portBytes) {
      b.pei().statusCodeReports().setCheckpoint(*index, b.port80().bytes().back());
    }
  }
  return EFI_SUCCESS;
}
// Declared without parameters yet used for services that have some: with cdecl the caller clears
// the stack, so one function fits them all.
EFI_STATUS EFIAPI ServiceUnused() { return EFI_UNSUPPORTED; }

// Fills the abandoned HOB list. A stale header then reads as type 0xAFAF, which is not the end
// marker 0xFFFF, so a late reader does not take it for an empty list.
constexpr uint8_t Poison = 0xAF;

}  // namespace

std::string GuidToString(const EFI_GUID& g) {
  // The text is 32 hex digits and 4 dashes, 37 bytes with its terminator.
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// The order counts: placeServicesPointer() stores the table's address and writes the word before
// the IDT, so both must exist by then.
PeiFoundation::PeiFoundation(Arena32& arena, const PeiFoundationSettings& settings)
    : arena_(arena), settings_(settings) {
  table_ = arena_.make<EFI_PEI_SERVICES>();
  table_->Hdr.Signature = PEI_SERVICES_SIGNATURE;
  // Major version in the high half, minor in the low: 1.70 is 0x00010046.
  table_->Hdr.Revision = (1u << 16) | 70;
  table_->Hdr.HeaderSize = sizeof(EFI_PEI_SERVICES);
  table_->InstallPpi = ServiceInstallPpi;
  table_->ReInstallPpi = ServiceReInstallPpi;
  table_->LocatePpi = ServiceLocatePpi;
  table_->NotifyPpi = ServiceNotifyPpi;
  table_->GetHobList = ServiceGetHobList;
  table_->CreateHob = ServiceCreateHob;
  table_->AllocatePool = ServiceAllocatePool;
  table_->ReportStatusCode = ServiceReportStatusCode;
  // The services not modelled return EFI_UNSUPPORTED, so a module that calls one gets a status
  // instead of jumping through an unset pointer.
  for (EFI_PEI_UNUSED_SERVICE* s :
       {&table_->GetBootMode, &table_->SetBootMode, &table_->FfsFindNextVolume,
        &table_->FfsFindNextFile, &table_->FfsFindSectionData, &table_->InstallPeiMemory,
        &table_->AllocatePages, &table_->CopyMem, &table_->SetMem, &table_->ResetSystem, &table_->FfsFindFileByName, &table_->FfsGetFileInfo,
        &table_->FfsGetVolumeInfo, &table_->RegisterForShadow, &table_->FindSectionData3,
        &table_->FfsGetFileInfo2, &table_->ResetSystem2, &table_->FreePages}) {
    *s = ServiceUnused;
  }

  // A small IDT whose preceding word points at the services pointer.
  auto* idt = static_cast<uint8_t*>(arena_.allocate(4 + 256 * 8, 16));
  idtWord_ = reinterpret_cast<uint32_t*>(idt);
  idtBase_ = Address32(idt + 4);
  placeServicesPointer();

  // There is at least room for the handoff HOB and the 8-byte end HOB; a larger size is rounded
  // down to a multiple of 8, so 1003 becomes 1000.
  hobCapacity_ = settings_.hobSpace < sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + 8
                     ? static_cast<uint32_t>(sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + 8)
                     : (settings_.hobSpace & ~7u);
  auto* space = static_cast<uint8_t*>(arena_.allocate(hobCapacity_, 8));
  auto* phit = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(space);
  phit->Header.HobType = EFI_HOB_TYPE_HANDOFF;
  phit->Header.HobLength = sizeof(EFI_HOB_HANDOFF_INFO_TABLE);
  phit->Version = 0x0009;
  phit->EfiMemoryBottom = Address32(space);
  phit->EfiMemoryTop = Address32(space) + hobCapacity_;
  phit->EfiFreeMemoryBottom = Address32(space) + sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + 8;
  phit->EfiFreeMemoryTop = phit->EfiMemoryTop;
  // This is the address of the end HOB, not the one past it: createHob() puts the next HOB here,
  // over the old end marker.
  phit->EfiEndOfHobList = Address32(space) + sizeof(EFI_HOB_HANDOFF_INFO_TABLE);
  auto* end = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(space + sizeof(EFI_HOB_HANDOFF_INFO_TABLE));
  end->HobType = EFI_HOB_TYPE_END_OF_HOB_LIST;
  end->HobLength = sizeof(EFI_HOB_GENERIC_HEADER);
  hobList_ = &phit->Header;

  // With no pool configured, 8 bytes still give pool_ a real address, but allocatePool() goes by
  // the configured size and refuses any request above zero bytes.
  pool_ = static_cast<uint8_t*>(arena_.allocate(settings_.poolSpace ? settings_.poolSpace : 8, 16));
}

// Each call takes a new slot for the services pointer and redirects the IDT word to it. The old
// slot keeps its content; clearing it is up to the caller.
void PeiFoundation::placeServicesPointer() {
  auto** pointer = static_cast<const EFI_PEI_SERVICES**>(arena_.allocate(sizeof(void*), 8));
  *pointer = table_;
  servicesPointer_ = pointer;
  *idtWord_ = Address32(pointer);
}

EFI_STATUS PeiFoundation::install(const EFI_GUID& guid, void* ppi) {
  // Descriptor and GUID go into the arena because the PPI list keeps pointers to them; locals
  // would dangle after the return.
  auto* descriptor = arena_.make<EFI_PEI_PPI_DESCRIPTOR>();
  auto* name = arena_.make<EFI_GUID>();
  *name = guid;
  descriptor->Flags = EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
  descriptor->Guid = name;
  descriptor->Ppi = ppi;
  return installDescriptors(descriptor, false);
}

// Checks the whole list before it adds anything, so one bad entry means that none is installed.
EFI_STATUS PeiFoundation::installDescriptors(const EFI_PEI_PPI_DESCRIPTOR* list, bool fromModule) {
  if (!list) return EFI_INVALID_PARAMETER;
  // The configured failure hits modules only; the board's own install() passes false and still
  // gets through.
  if (fromModule && settings_.installPpiStatus != EFI_SUCCESS) return settings_.installPpiStatus;
  std::vector<const EFI_PEI_PPI_DESCRIPTOR*> added;
  // There is no count: the walk ends at the terminate flag or at an invalid entry, so the last
  // descriptor must carry the flag.
  for (const EFI_PEI_PPI_DESCRIPTOR* d = list;; d++) {
    if ((d->Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) == 0 || d->Guid == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    added.push_back(d);
    if (d->Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) break;
  }
  for (const EFI_PEI_PPI_DESCRIPTOR* d : added) {
    // Added before its callbacks run, so that they can locate it. Entries go one at a time: with A
    // and B in a list, A's callback finds A but not yet B. The pointer is kept, not a copy, so the
    // descriptor must outlive the foundation's use of it.
    ppis_.push_back(d);
    dispatch(d);
  }
  return EFI_SUCCESS;
}

// Instances count the matching GUIDs in order of installation from 0, so instance 1 is the second
// one installed. `descriptor` may be null, `ppi` may not; both outputs are left alone when nothing
// matches.
EFI_STATUS PeiFoundation::locate(const EFI_GUID* guid, UINTN instance,
                                 EFI_PEI_PPI_DESCRIPTOR** descriptor, void** ppi) const {
  if (!guid || !ppi) return EFI_INVALID_PARAMETER;
  UINTN seen = 0;
  for (const EFI_PEI_PPI_DESCRIPTOR* d : ppis_) {
    if (std::memcmp(d->Guid, guid, sizeof(EFI_GUID)) != 0) continue;
    if (seen++ == instance) {
      if (descriptor) *descriptor = const_cast<EFI_PEI_PPI_DESCRIPTOR*>(d);
      *ppi = d->Ppi;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// Callback notifications run when a matching PPI is installed, and at once for a PPI that is
// already installed when the notification is registered.
EFI_STATUS PeiFoundation::notify(const EFI_PEI_NOTIFY_DESCRIPTOR* list) {
  if (!list) return EFI_INVALID_PARAMETER;
  // Collected first, so an invalid entry leaves no notification registered and no callback run.
  std::vector<const EFI_PEI_NOTIFY_DESCRIPTOR*> added;
  for (const EFI_PEI_NOTIFY_DESCRIPTOR* d = list;; d++) {
    if ((d->Flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_TYPES) == 0 || d->Guid == nullptr || !d->Notify) {
      return EFI_INVALID_PARAMETER;
    }
    added.push_back(d);
    if (d->Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) break;
  }
  for (const EFI_PEI_NOTIFY_DESCRIPTOR* d : added) {
    // Registered before the replay below, so a PPI that the callback itself installs reaches it
    // through dispatch().
    notifications_.push_back(Notification{d});
    if ((d->Flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK) == 0) continue;
    // A copy, because a callback may install PPIs and make ppis_ reallocate under the loop. It
    // also keeps such a PPI from being delivered twice, by dispatch() and by this loop.
    std::vector<const EFI_PEI_PPI_DESCRIPTOR*> installed = ppis_;
    for (const EFI_PEI_PPI_DESCRIPTOR* p : installed) {
      if (std::memcmp(p->Guid, d->Guid, sizeof(EFI_GUID)) == 0) {
        d->Notify(const_cast<EFI_PEI_SERVICES**>(servicesPointer_),
                  const_cast<EFI_PEI_NOTIFY_DESCRIPTOR*>(d), p->Ppi);
      }
    }
  }
  return EFI_SUCCESS;
}

void PeiFoundation::dispatch(const EFI_PEI_PPI_DESCRIPTOR* installed) {
  // A copy, because a callback may register notifications. Those miss this round without loss: the
  // PPI is already in ppis_, so notify() replays it to them.
  std::vector<Notification> pending = notifications_;
  for (const Notification& n : pending) {
    const EFI_PEI_NOTIFY_DESCRIPTOR* d = n.descriptor;
    if ((d->Flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK) == 0) continue;
    if (std::memcmp(d->Guid, installed->Guid, sizeof(EFI_GUID)) != 0) continue;
    d->Notify(const_cast<EFI_PEI_SERVICES**>(servicesPointer_),
              const_cast<EFI_PEI_NOTIFY_DESCRIPTOR*>(d), installed->Ppi);
  }
}

// Appends a HOB by writing it over the end marker and placing a new marker behind it. The new HOB
// is zeroed past its header, and its recorded length is the rounded one: a request for 13 bytes
// gives 16.
EFI_STATUS PeiFoundation::createHob(UINT16 type, UINT16 length, void** hob) {
  if (!hob || length < sizeof(EFI_HOB_GENERIC_HEADER)) return EFI_INVALID_PARAMETER;
  auto* phit = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(hobList_);
  uint32_t size = (static_cast<uint32_t>(length) + 7u) & ~7u;  // HOBs stay 8-byte aligned
  // HobLength has 16 bits. A length of 0xFFF9 or more rounds up to 0x10000, which would be stored
  // as 0.
  if (size > 0xFFF8) return EFI_OUT_OF_RESOURCES;
  uint64_t end = phit->EfiEndOfHobList;
  // The sum is made in 64 bits and so cannot wrap; it includes the end marker that must follow the
  // new HOB.
  if (end + size + sizeof(EFI_HOB_GENERIC_HEADER) > phit->EfiMemoryTop) {
    return EFI_OUT_OF_RESOURCES;
  }
  auto* created = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(static_cast<uintptr_t>(end));
  std::memset(created, 0, size);
  created->HobType = type;
  created->HobLength = static_cast<UINT16>(size);
  phit->EfiEndOfHobList = end + size;
  phit->EfiFreeMemoryBottom = phit->EfiEndOfHobList + sizeof(EFI_HOB_GENERIC_HEADER);
  auto* terminator = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(
      static_cast<uintptr_t>(phit->EfiEndOfHobList));
  terminator->HobType = EFI_HOB_TYPE_END_OF_HOB_LIST;
  terminator->HobLength = sizeof(EFI_HOB_GENERIC_HEADER);
  terminator->Reserved = 0;
  *hob = created;
  return EFI_SUCCESS;
}

// Hands out the pool front to back and takes nothing back. Starts are aligned to 8 bytes: after a
// 5-byte block the next one begins at offset 8. The pool stays in place when memory is discovered.
EFI_STATUS PeiFoundation::allocatePool(UINTN size, void** buffer) {
  if (!buffer) return EFI_INVALID_PARAMETER;
  uint64_t start = (poolUsed_ + 7u) & ~7ull;
  // The first test bounds the size, so the sum in the second cannot wrap.
  if (size > settings_.poolSpace || start + size > settings_.poolSpace) return EFI_OUT_OF_RESOURCES;
  *buffer = pool_ + start;
  poolUsed_ = static_cast<uint32_t>(start + size);
  return EFI_SUCCESS;
}

// The walk stays inside the HOB space whatever a module wrote into a header.
std::vector<EFI_HOB_GENERIC_HEADER*> PeiFoundation::hobs() const {
  std::vector<EFI_HOB_GENERIC_HEADER*> list;
  auto* start = reinterpret_cast<uint8_t*>(hobList_);
  size_t offset = 0;
  while (offset + sizeof(EFI_HOB_GENERIC_HEADER) <= hobCapacity_) {
    auto* h = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(start + offset);
    // A length below the header's own size ends the walk: a zero would keep the offset in place
    // forever. The end marker is not part of the result.
    if (h->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || h->HobLength < sizeof(EFI_HOB_GENERIC_HEADER) ||
        offset + h->HobLength > hobCapacity_) {
      break;
    }
    list.push_back(h);
    offset += h->HobLength;
  }
  return list;
}

// Acts out the move from temporary to permanent memory. Only the first call does anything, so the
// list moves once and the PPI is installed once.
void PeiFoundation::discoverMemory() {
  if (memoryDiscovered_) return;
  memoryDiscovered_ = true;
  auto* old = reinterpret_cast<uint8_t*>(hobList_);
  auto* oldPhit = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(hobList_);
  // Counts the end marker too, so that the copy is a complete list.
  uint32_t used = static_cast<uint32_t>(oldPhit->EfiEndOfHobList - Address32(old)) +
                  sizeof(EFI_HOB_GENERIC_HEADER);
  // Permanent memory gives the list room to grow.
  uint32_t capacity = hobCapacity_ * 2;
  auto* moved = static_cast<uint8_t*>(arena_.allocate(capacity, 8));
  std::memcpy(moved, old, used);
  auto* phit = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(moved);
  // Signed, since the new block may lie below the old one. A list moved from 0x1000 to 0x5000 has
  // a delta of 0x4000, and an end at 0x1038 becomes 0x5038.
  int64_t delta = static_cast<int64_t>(Address32(moved)) - static_cast<int64_t>(Address32(old));
  phit->EfiMemoryBottom = Address32(moved);
  phit->EfiMemoryTop = Address32(moved) + capacity;
  phit->EfiFreeMemoryTop = phit->EfiMemoryTop;
  // Still reads the old handoff HOB, so the poisoning has to wait until after this.
  phit->EfiEndOfHobList = static_cast<uint64_t>(static_cast<int64_t>(oldPhit->EfiEndOfHobList) + delta);
  phit->EfiFreeMemoryBottom = phit->EfiEndOfHobList + sizeof(EFI_HOB_GENERIC_HEADER);
  hobList_ = &phit->Header;
  hobCapacity_ = capacity;
  // Temporary memory is gone: whoever still reads the old list or services pointer reads garbage.
  std::memset(old, Poison, used);
  // Saved first, because placeServicesPointer() overwrites the member. The old slot is then
  // nulled, so a module that kept its address finds no table there.
  const EFI_PEI_SERVICES** oldPointer = servicesPointer_;
  placeServicesPointer();
  *oldPointer = nullptr;
  // Comes last because installing runs the callbacks at once, and they must see the moved list and
  // the new services pointer.
  install(PeiMemoryDiscoveredPpiGuid, arena_.allocate(16));
}

}  // namespace board
