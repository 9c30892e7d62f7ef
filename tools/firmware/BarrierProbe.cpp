// Built by scripts/firmware-build at -O2 with link-time optimisation together with the IA-32
// provider, which LTO then inlines here. The plain stores stand for memory that a device reads
// once a port or register write has started it: each must stay, in order, on its side of the
// device access, although an optimiser would drop the first two as overwritten. The script
// disassembles the probe and fails when they have moved or gone.
#include "platform/PlatformServices.h"

extern "C" UINT32 BarrierProbe(UINT32 *Buffer) {
  Buffer[0] = 0x11111111u;
  PortWrite8(0x80, 0x22);
  Buffer[0] = 0x33333333u;
  MemoryWrite32(0xFED40F80u, 0x44444444u);
  Buffer[0] = 0x55555555u;
  return Buffer[1];
}
