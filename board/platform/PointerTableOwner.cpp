/*
 * Registers a notification for the discovery of permanent memory and, when it fires, repairs the
 * pointer table found in the HOB list. The constructor only registers; the work is done in
 * relocate, which can also be called directly. It rewrites the slots first and then points the
 * processors at the table.
 */
#include "board/platform/PointerTableOwner.h"

#include <cstring>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/ModuleGuids.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/platform/PlatformPointerTable.h"

namespace board {
namespace {

EFI_STATUS EFIAPI OwnerMemoryDiscovered(EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  VirtualBoard* b = VirtualBoard::current();
  // The callback is given no owner, so it finds one through the current board; without a board or
  // owner it does nothing and still succeeds.
  if (auto* owner = b ? b->component<PointerTableOwner>() : nullptr) owner->relocate();
  return EFI_SUCCESS;
}

}  // namespace

PointerTableOwner::PointerTableOwner(VirtualBoard& board) : board_(board) {
  // Descriptor and GUID come from the arena because the notification fires after this constructor
  // has returned.
  auto* descriptor = board.arena().make<EFI_PEI_NOTIFY_DESCRIPTOR>();
  auto* guid = board.arena().make<EFI_GUID>();
  *guid = PeiMemoryDiscoveredPpiGuid;
  descriptor->Flags = EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
  descriptor->Guid = guid;
  descriptor->Notify = OwnerMemoryDiscovered;
  board.pei().notify(descriptor);
}

void PointerTableOwner::relocate() {
  for (EFI_HOB_GENERIC_HEADER* h : board_.pei().hobs()) {
    auto* hob = reinterpret_cast<EFI_HOB_GUID_TYPE*>(h);
    if (h->HobType != EFI_HOB_TYPE_GUID_EXTENSION || h->HobLength < POINTER_TABLE_HOB_LENGTH ||
        std::memcmp(&hob->Name, &PlatformPointerTableGuid, sizeof(EFI_GUID)) != 0) {
      continue;
    }
    auto* table = reinterpret_cast<PlatformPointerTable*>(hob + 1);
    for (unsigned slot = 0; slot < POINTER_TABLE_SLOT_COUNT; slot++) {
      // A zero slot is empty and stays zero, whatever its relocation entry holds.
      if (table->Slot[slot] == 0) continue;
      uint32_t relocated = 0;
      std::memcpy(&relocated, &table->RelocationArea[POINTER_TABLE_RELOCATION_STEP * slot],
                  sizeof relocated);
      table->Slot[slot] = relocated;
    }
    for (unsigned cpu = 0; cpu < board_.processors().count(); cpu++) {
      board_.processors().setMm7(cpu, Address32(table));
    }
    relocations_++;
    // Only the first matching HOB is handled; without a match, slots, MM7 and the count stay as
    // they were.
    return;
  }
}

}  // namespace board
