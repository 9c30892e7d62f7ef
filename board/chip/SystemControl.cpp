/*
 * Describes the registers of the key-guarded block at 0x1E6E2000 once, at construction.
 */
#include "board/chip/SystemControl.h"

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "board/chip/ChipRegisterNames.h"

namespace board {

constexpr uint32_t SystemControlBase = 0x1E6E2000;

SystemControl::SystemControl(uint32_t strap, UnmodelledAccesses* unmodelled)
    : strap_(strap), block_(SystemControlBase, SystemControlKey, unmodelled) {
  RegisterTable& t = block_.table();
  t.define(Register(sc::ClockControl, "SC 0x08 clock and reset control"));
  t.define(Register(sc::ClockStop, "SC 0x0C clock stop"));
  t.define(Register(sc::MemoryClock, "SC 0x20 memory clock"));
  t.define(Register(sc::Handshake, "SC 0x40 handshake scratch"));
  // The strap value doubles as the reset value, so a table reset restores it, and the zero
  // writable mask keeps table writes from changing it.
  t.define(Register(sc::Strap, "SC 0x70 strap").resetsTo(strap).readOnly());
}

}  // namespace board
