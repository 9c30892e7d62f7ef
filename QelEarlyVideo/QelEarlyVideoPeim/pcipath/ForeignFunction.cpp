#include "ForeignFunction.h"

#include "../platform/DebugLog.h"
#include "../platform/ModuleGuids.h"
#include "../platform/PciConfig.h"
#include "../platform/PeiServicesLib.h"

// One record per place: the module checks only four, so the records are few. The record is made
// before the report, so that what the report sets off finds it and stays quiet; without HOB space
// nothing is reported, for the same reason.
VOID LogForeignFunction(UINT32 Function) {
  UINT16 VendorId = PciConfigRead16(Function + 0x00);
  if (VendorId == 0xFFFF) {
    return;
  }
  for (EFI_HOB_GUID_TYPE *Hob = FindGuidHob(&ForeignFunctionGuid); Hob != nullptr;
       Hob = FindNextGuidHob(Hob, &ForeignFunctionGuid)) {
    ForeignFunctionRecord *Record = (ForeignFunctionRecord *)GuidHobData(Hob);
    if (Record->Function == Function) {
      if (Record->Meetings != 0xFFFF) {
        Record->Meetings++;
      }
      return;
    }
  }
  UINT16 DeviceId = PciConfigRead16(Function + 0x02);
  UINT32 ClassWord = PciConfigRead32(Function + 0x08);
  ForeignFunctionRecord *Record =
      (ForeignFunctionRecord *)CreateGuidHobData(&ForeignFunctionGuid, sizeof(ForeignFunctionRecord));
  if (Record == nullptr) {
    return;
  }
  Record->Function = Function;
  Record->VendorId = VendorId;
  Record->DeviceId = DeviceId;
  Record->ClassWord = ClassWord;
  Record->Meetings = 1;
  Record->Reserved = 0;
  QEL_LOG(LOG_ERRORS, "pci: %p is %4:%4 class %6, not the board's, left alone%e", Function, VendorId,
      DeviceId, ClassWord >> 8, FOREIGN_FUNCTION_TYPE, FOREIGN_FUNCTION_VALUE);
  PeiReportStatusCode(FOREIGN_FUNCTION_TYPE, FOREIGN_FUNCTION_VALUE, nullptr);
}
