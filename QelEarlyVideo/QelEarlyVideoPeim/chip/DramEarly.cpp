// Memory start-up for chips of revision below 0x20.
#include "DramInit.h"

VOID InitDramEarly(VideoDeviceContext *Context) {
  DramSession Session;
  StartDramSession(&Session, Context->RegisterBase);
  if (!ChipMemoryRunning()) {
    // Cold chip: its DRAM start-up sequence is not built yet (it comes with the work on this
    // class's DRAM initialisation), so a cold chip goes straight to the ready wait.
  }
  EndDramPhase(&Session);
}
