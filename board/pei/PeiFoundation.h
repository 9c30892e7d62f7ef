#pragma once
// The PEI foundation as the PI specification describes it: a real EFI_PEI_SERVICES table, a PPI
// database with callback notifications, a bounded HOB list that moves when permanent memory is
// installed, and pool allocation. Everything it publishes lives below 4 GiB.
#include <cstdint>
#include <string>
#include <vector>

#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiHob.h"
#include "QelEarlyVideo/QelEarlyVideoPeim/qelpi/QelPiPeiServices.h"
#include "board/core/Arena32.h"
#include "board/pei/StatusCodeReports.h"

namespace board {

struct PeiFoundationSettings {
  uint32_t hobSpace = 0x10000;
  uint32_t poolSpace = 0x40000;
  // When non-zero, InstallPpi from a module fails with this status and installs nothing.
  EFI_STATUS installPpiStatus = EFI_SUCCESS;
};

class PeiFoundation {
 public:
  PeiFoundation(Arena32& arena, const PeiFoundationSettings& settings);

  const EFI_PEI_SERVICES** services() const { return servicesPointer_; }
  // Address of the IDT base; the 32-bit word just below it holds the services pointer's address.
  uint32_t idtBase() const { return idtBase_; }

  // Installation by the board itself (other platform modules); notifications fire as for InstallPpi.
  EFI_STATUS install(const EFI_GUID& guid, void* ppi);
  EFI_STATUS installDescriptors(const EFI_PEI_PPI_DESCRIPTOR* list, bool fromModule);
  EFI_STATUS locate(const EFI_GUID* guid, UINTN instance, EFI_PEI_PPI_DESCRIPTOR** descriptor,
                    void** ppi) const;
  EFI_STATUS notify(const EFI_PEI_NOTIFY_DESCRIPTOR* list);
  EFI_STATUS createHob(UINT16 type, UINT16 length, void** hob);
  EFI_STATUS allocatePool(UINTN size, void** buffer);

  EFI_HOB_GENERIC_HEADER* hobList() const { return hobList_; }
  std::vector<EFI_HOB_GENERIC_HEADER*> hobs() const;

  // Permanent memory is installed: the HOB list and the services pointer move to new memory, the
  // old copies are poisoned, and EFI_PEI_MEMORY_DISCOVERED_PPI is installed.
  void discoverMemory();
  bool memoryDiscovered() const { return memoryDiscovered_; }
  size_t notificationCount() const { return notifications_.size(); }
  size_t ppiCount() const { return ppis_.size(); }
  // What modules reported through ReportStatusCode, whether a router was there or not.
  StatusCodeReports& statusCodeReports() { return statusCodeReports_; }
  const StatusCodeReports& statusCodeReports() const { return statusCodeReports_; }

 private:
  struct Notification {
    const EFI_PEI_NOTIFY_DESCRIPTOR* descriptor;
  };
  void placeServicesPointer();
  void dispatch(const EFI_PEI_PPI_DESCRIPTOR* installed);

  Arena32& arena_;
  PeiFoundationSettings settings_;
  EFI_PEI_SERVICES* table_ = nullptr;
  const EFI_PEI_SERVICES** servicesPointer_ = nullptr;
  uint32_t idtBase_ = 0;
  uint32_t* idtWord_ = nullptr;
  EFI_HOB_GENERIC_HEADER* hobList_ = nullptr;
  uint32_t hobCapacity_ = 0;
  uint8_t* pool_ = nullptr;
  uint32_t poolUsed_ = 0;
  std::vector<const EFI_PEI_PPI_DESCRIPTOR*> ppis_;
  std::vector<Notification> notifications_;
  bool memoryDiscovered_ = false;
  StatusCodeReports statusCodeReports_;
};

std::string GuidToString(const EFI_GUID& guid);

}  // namespace board
