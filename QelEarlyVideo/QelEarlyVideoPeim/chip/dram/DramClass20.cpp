// Memory start-up for chips of revision 0x20-0x3F.
#include "DramClass20.h"

#include "DramInit.h"
#include "../../platform/DebugLog.h"

// The parameter set, with the session as its first field, is this frame's: it lives for the
// start-up only. As in every class, a wait that gives up (a key never acknowledged, say) does not
// stop the sequence: it writes on to its end without waiting, and the give-up is reported once.
VOID InitDramClass20(VideoDeviceContext *Context) {
  DramParameterSet Set;
  StartDramSession(&Set.Session, Context->RegisterBase);
  BOOLEAN Running = ChipMemoryRunning();
  LogDramPath(Running);
  if (!Running) {
    // The phase deadline runs from here, not from the first long wait.
    ReadDramClock(&Set.Session);
    UnlockSystemControl(&Set.Session);
    UnlockMemoryController(&Set.Session);
    ScOr(&Set.Session, SC_RESET_CONTROL, SC_RESET_CONTROL_DRAM);
    if ((ScRead(&Set.Session, SC_STRAP) & SC_STRAP_DRAM_TYPE) != 0) {
      QEL_LOG(LOG_PROGRESS, "memory: class 20, DDR2");
      BuildDdr2Parameters(&Set);
      ProgramDdr2(&Set);
    } else {
      QEL_LOG(LOG_PROGRESS, "memory: class 20, DDR3");
      BuildDdr3Parameters(&Set);
      ProgramDdr3(&Set);
    }
    // SC 0x40 ends as exactly this, written whole: the early revisions OR the same bits in instead.
    ScWrite(&Set.Session, SC_HANDSHAKE, SC_HANDSHAKE_DRAM_DONE);
  }
  EndDramPhase(&Set.Session);
}
