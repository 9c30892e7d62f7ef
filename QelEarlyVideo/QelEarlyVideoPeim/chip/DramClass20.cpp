// Memory start-up for chips of revision 0x20-0x3F.
#include "DramInit.h"

VOID InitDramClass20(VideoDeviceContext *Context) {
  DramSession Session;
  StartDramSession(&Session, Context->RegisterBase);
  if (!ChipMemoryRunning()) {
    // Cold chip: its DRAM start-up sequence is not built yet (it comes with the work on this
    // class's DRAM initialisation), so a cold chip goes straight to the ready wait.
  }
  EndDramPhase(&Session);
}
