#include "ForeignFunction.h"

#include "../platform/ModuleGuids.h"
#include "../platform/PciConfig.h"
#include "../platform/PeiServicesLib.h"

// The record is made before the report, so that what the report sets off finds it and stays
// quiet; without HOB space nothing is reported, for the same reason.
VOID LogForeignFunction(UINT32 Function) {
  UINT16 VendorId = PciConfigRead16(Function + 0x00);
  if (VendorId == 0xFFFF) {
    return;
  }
  EFI_HOB_GUID_TYPE *Hob = FindGuidHob(&ForeignFunctionGuid);
  if (Hob != nullptr) {
    ForeignFunctionRecord *Record = (ForeignFunctionRecord *)GuidHobData(Hob);
    if (Record->Meetings != 0xFFFF) {
      Record->Meetings++;
    }
    return;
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
  PeiReportStatusCode(FOREIGN_FUNCTION_TYPE, FOREIGN_FUNCTION_VALUE, nullptr);
}
