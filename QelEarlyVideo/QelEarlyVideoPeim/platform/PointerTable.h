// Start-up obligations of the shared pointer table: create or adopt it, keep MM7 pointing at it
// on every processor, and apply its relocation once permanent memory exists.
#pragma once

#include "../qelpi/QelPiPpis.h"

EFI_STATUS PointerTableStartup(VOID);
EFI_STATUS EFIAPI RelocatePointerTable(EFI_PEI_SERVICES **PeiServices,
                                       EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor, VOID *Ppi);
EFI_STATUS EFIAPI PropagatePointerTable(EFI_PEI_SERVICES **PeiServices,
                                        EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor, VOID *Ppi);
VOID EFIAPI LoadPointerTableRegister(VOID *Value);
VOID ValidatePointerTable(VOID *Data);
// TRUE when DataAddress is the data of a pointer-table HOB in the current HOB list: what MM7
// holds is followed only then, since after memory discovery an MM7 that nobody reloaded still
// names the table's old copy in temporary memory, which no longer exists.
BOOLEAN IsLivePointerTable(UINT32 DataAddress);

extern const EFI_PEI_NOTIFY_DESCRIPTOR MemoryDiscoveredNotifyDescriptor;
extern const EFI_PEI_NOTIFY_DESCRIPTOR MpServicesNotifyDescriptor;
