#include "Address32.h"
#include "BaseLib.h"
#include "PciConfig.h"
#include "PlatformPointerTable.h"
#include "PlatformServices.h"
#include "PointerTable.h"

UINT32 PciExpressRegisterAddress(UINT16 Segment, UINT8 Bus, UINT32 Device, UINT32 Function,
                                 UINT32 Register) {
  RegisterAddressRequest Request;
  Request.Address = ((UINT32)Bus << 20) | ((Device & 0x1F) << 15) | ((Function & 0x7) << 12) |
                    (Register & 0xFFF);
  Request.Segment = Segment;
  Request.Kind = REGISTER_ADDRESS_REQUEST_KIND;
  Request.Reserved = 0;

  // Without a live table in MM7, or with slot 2 still empty, no service is reachable: answer 0
  // and let the caller skip its access rather than call through a null object or through the
  // remains of a table whose memory is gone.
  UINT32 TableAddress = (UINT32)ReadMm7();
  if (TableAddress == 0 || !IsLivePointerTable(TableAddress)) {
    return 0;
  }
  CONST PlatformPointerTable *Table = PointerFrom<CONST PlatformPointerTable>(TableAddress);
  UINT32 ObjectAddress = (UINT32)Table->Slot[POINTER_TABLE_REGISTER_ACCESS_SLOT];
  if (ObjectAddress == 0) {
    return 0;
  }
  UINT32 FunctionTable =
      ReadUnaligned32(PointerFrom<CONST UINT8>(ObjectAddress) + REGISTER_ACCESS_OBJECT_TABLE_OFFSET);
  if (FunctionTable == 0) {
    return 0;
  }
  UINT32 Entry = PointerFrom<CONST UINT32>(FunctionTable)[REGISTER_ACCESS_ADDRESS_ENTRY];
  if (Entry == 0) {
    return 0;
  }
  return FunctionFrom<REGISTER_ADDRESS_FUNCTION>(Entry)(&Request);
}
